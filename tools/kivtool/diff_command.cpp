// diff: what changes for a caller between two databases. Keys are compared
// by what a lookup of each returns: the record of its first entry.
#include <algorithm>
#include <cstdint>

#include "cli.hpp"
#include "commands.hpp"
#include "file_io.hpp"
#include "messages.hpp"
#include "product_fields.hpp"
#include "repeated_keys.hpp"
#include "text_output.hpp"

namespace kivtool {

namespace {

// The first entry of each key, sorted by key: 12 bytes an entry.
struct FirstEntry {
    std::int32_t key;
    std::int32_t index;
    std::int32_t offset;
};

std::vector<FirstEntry> firstEntries(std::span<const std::uint8_t> image, std::optional<SifFault>& fault) {
    std::vector<std::int32_t> keys;
    std::vector<std::int32_t> offsets;
    fault = walkImage(image, [&](const EntryView& entry) {
        keys.push_back(entry.key());
        offsets.push_back(entry.offset);
    });
    std::vector<FirstEntry> entries;
    for (const KeyedEntry& entry : entriesByKey(keys)) {
        if (entries.empty() || entries.back().key != entry.key) {
            entries.push_back({entry.key, static_cast<std::int32_t>(entry.index), offsets[entry.index]});
        }
    }
    return entries;
}

InstallerProductInfo recordAt(std::span<const std::uint8_t> image, const FirstEntry& entry) {
    InstallerProductInfo record{};
    kiv::sif::decodeEntry(image.data() + entry.offset, record);
    return record;
}

std::string valueText(const ProductField& field, std::int64_t value) {
    return std::string(field.kind == FieldKind::Bitmap ? TextOutput::hexText(static_cast<std::uint64_t>(value)).view()
                                                       : TextOutput::integerText(value).view());
}

}  // namespace

int runDiff(const DiffOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    if (options.first == "-" && options.second == "-") {
        printError(err, "A and B cannot both be standard input");
        return kExitUsage;
    }
    // Both whole in memory: a key's record is read wherever it lies.
    std::optional<std::vector<std::uint8_t>> first;
    std::optional<std::vector<std::uint8_t>> second;
    for (auto [name, image] : {std::pair{&options.first, &first}, std::pair{&options.second, &second}}) {
        auto read = readInput(*name, in, kLargestImageInput);
        if (const auto* failure = std::get_if<FileError>(&read)) {
            printError(err, failure->message);
            return kExitUsage;
        }
        *image = std::move(std::get<std::vector<std::uint8_t>>(read));
    }
    std::optional<SifFault> firstFault;
    std::optional<SifFault> secondFault;
    const std::vector<FirstEntry> a = firstEntries(*first, firstFault);
    const std::vector<FirstEntry> b = firstEntries(*second, secondFault);
    if (firstFault || secondFault) {
        if (firstFault) {
            printError(err, inputName(options.first) + ": " + describeFault(*firstFault));
        }
        if (secondFault) {
            printError(err, inputName(options.second) + ": " + describeFault(*secondFault));
        }
        return kExitUsage;
    }

    nlohmann::ordered_json onlyInA = nlohmann::ordered_json::array();
    nlohmann::ordered_json onlyInB = nlohmann::ordered_json::array();
    nlohmann::ordered_json changed = nlohmann::ordered_json::array();
    TextOutput text(out);
    std::size_t differences = 0;
    auto onlyIn = [&](const char* side, std::int32_t key, nlohmann::ordered_json& list) {
        ++differences;
        if (options.json) {
            list.push_back(key);
        } else {
            text.put("key ");
            text.putInteger(key);
            text.put(": only in ");
            text.put(side);
            text.put('\n');
        }
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i].key < b[j].key)) {
            onlyIn("A", a[i++].key, onlyInA);
            continue;
        }
        if (i == a.size() || b[j].key < a[i].key) {
            onlyIn("B", b[j++].key, onlyInB);
            continue;
        }
        const InstallerProductInfo before = recordAt(*first, a[i]);
        const InstallerProductInfo after = recordAt(*second, b[j]);
        nlohmann::ordered_json fields = nlohmann::ordered_json::object();
        std::string line;
        for (const ProductField& field : kProductFields) {
            const std::int64_t from = integerValue(before, field);
            const std::int64_t to = integerValue(after, field);
            if (from == to) {
                continue;
            }
            fields[std::string(field.name)] = {{"from", from}, {"to", to}};
            line += (line.empty() ? "" : ", ") + std::string(field.name) + " " + valueText(field, from) + " -> " +
                    valueText(field, to);
        }
        if (!fields.empty()) {
            ++differences;
            if (options.json) {
                changed.push_back({{"key", a[i].key}, {"fields", fields}});
            } else {
                text.put("key " + std::to_string(a[i].key) + ": " + line + "\n");
            }
        }
        ++i;
        ++j;
    }
    const bool same = differences == 0;
    text.flush();
    if (options.json) {
        printJson(out, {{"a", inputName(options.first)},
                        {"b", inputName(options.second)},
                        {"same", same},
                        {"onlyInA", onlyInA},
                        {"onlyInB", onlyInB},
                        {"changed", changed}});
    }
    return same ? kExitOk : kExitFailed;
}

}  // namespace kivtool
