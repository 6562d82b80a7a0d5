// diff: what changes for a caller between two databases. Keys are compared
// by what a lookup of each returns: the record of its first entry.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

#include "cli.hpp"
#include "commands.hpp"
#include "file_io.hpp"
#include "key_ranges.hpp"
#include "messages.hpp"
#include "product_fields.hpp"
#include "sif_image.hpp"
#include "text_output.hpp"

namespace kivtool {

namespace {

// Each entry's key and byte offset, in entry order.
KeyWalk keysOf(std::span<const std::uint8_t> image) {
    return [image](const KeyVisit& visit) {
        walkImage(image, [&](const EntryView& entry) { visit(entry.key(), static_cast<std::uint32_t>(entry.offset)); });
    };
}

InstallerProductInfo recordAt(std::span<const std::uint8_t> image, std::uint32_t offset) {
    InstallerProductInfo record{};
    kiv::sif::decodeEntry(image.data() + offset, record);
    return record;
}

// What a comparison does with a kind of difference it is not asked for:
// nothing, and for changed fields not even the reading of the records.
struct Ignore {
    void operator()(auto&&... /*difference*/) const noexcept {}
};

// Whether a lookup would see other values: the alignment gaps do not count.
bool differ(const InstallerProductInfo& before, const InstallerProductInfo& after) {
    for (const ProductField& field : kProductFields) {
        if (integerValue(before, field) != integerValue(after, field)) {
            return true;
        }
    }
    return false;
}

// A JSON string; bytes that are not UTF-8 become U+FFFD.
std::string jsonText(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string valueText(const ProductField& field, std::int64_t value) {
    return std::string(field.kind == FieldKind::Bitmap ? TextOutput::hexText(static_cast<std::uint64_t>(value)).view()
                                                       : TextOutput::integerText(value).view());
}

struct DiffOptions {
    std::string first;
    std::string second;
    bool json = false;
};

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
    std::optional<SifFault> firstFault = walkImage(*first, [](const EntryView&) {});
    std::optional<SifFault> secondFault = walkImage(*second, [](const EntryView&) {});
    if (firstFault || secondFault) {
        if (firstFault) {
            printError(err, inputName(options.first) + ": " + describeFault(*firstFault));
        }
        if (secondFault) {
            printError(err, inputName(options.second) + ": " + describeFault(*secondFault));
        }
        return kExitUsage;
    }
    // The keys of both a range at a time, so that what is held beside the
    // images stays the same however many entries they have.
    const KeyWalk walks[] = {keysOf(*first), keysOf(*second)};
    const KeyRanges ranges(walks);

    // Every difference, in key order: a key only in A, only in B, or in both
    // with fields that differ. Only each key's first entry counts, and a
    // range holds all entries of its keys. Ends early once `enough`.
    bool enough = false;
    auto compare = [&](auto&& onlyInA, auto&& onlyInB, auto&& changed) {
        ranges.visit([&](std::span<const RangeEntries> entries) {
            const std::span<const KeyedEntry> a = entries[0].byKey;
            const std::span<const KeyedEntry> b = entries[1].byKey;
            std::size_t i = 0;
            std::size_t j = 0;
            auto pastKey = [](std::span<const KeyedEntry> side, std::size_t& at) {
                const std::int32_t key = side[at].key;
                while (at < side.size() && side[at].key == key) {
                    ++at;
                }
            };
            while ((i < a.size() || j < b.size()) && !enough) {
                if (j == b.size() || (i < a.size() && a[i].key < b[j].key)) {
                    onlyInA(a[i].key);
                    pastKey(a, i);
                } else if (i == a.size() || b[j].key < a[i].key) {
                    onlyInB(b[j].key);
                    pastKey(b, j);
                } else {
                    if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(changed)>, Ignore>) {
                        const InstallerProductInfo before = recordAt(*first, a[i].place);
                        const InstallerProductInfo after = recordAt(*second, b[j].place);
                        if (differ(before, after)) {
                            changed(a[i].key, before, after);
                        }
                    }
                    pastKey(a, i);
                    pastKey(b, j);
                }
            }
            return !enough;
        });
    };
    const Ignore none;
    TextOutput text(out);
    if (!options.json) {
        bool same = true;
        auto onlyIn = [&](const char* side) {
            return [&text, &same, side](std::int32_t key) {
                same = false;
                text.put("key ");
                text.putInteger(key);
                text.put(": only in ");
                text.put(side);
                text.put('\n');
            };
        };
        compare(onlyIn("A"), onlyIn("B"), [&](std::int32_t key, const auto& before, const auto& after) {
            same = false;
            std::string line;
            for (const ProductField& field : kProductFields) {
                const std::int64_t from = integerValue(before, field);
                const std::int64_t to = integerValue(after, field);
                if (from != to) {
                    line += (line.empty() ? "" : ", ") + std::string(field.name) + " " + valueText(field, from) +
                            " -> " + valueText(field, to);
                }
            }
            text.put("key " + std::to_string(key) + ": " + line + "\n");
        });
        return same ? kExitOk : kExitFailed;
    }

    // JSON, written as the comparison goes, a list at a time, so that memory
    // does not grow with the differences: a first comparison, ending at the
    // first difference, tells whether there are any.
    bool same = true;
    auto differs = [&](auto&&...) {
        same = false;
        enough = true;
    };
    compare(differs, differs, differs);
    enough = false;
    text.put("{\n  \"a\": " + jsonText(inputName(options.first)) +
             ",\n  \"b\": " + jsonText(inputName(options.second)) + ",\n  \"same\": " + (same ? "true" : "false"));
    auto list = [&](const char* name, auto&& fill) {
        text.put(",\n  \"");
        text.put(name);
        text.put("\": [");
        bool any = false;
        auto item = [&](std::string_view itemText) {
            text.put(any ? ",\n    " : "\n    ");
            text.put(itemText);
            any = true;
        };
        fill(item);
        text.put(any ? "\n  ]" : "]");
    };
    list("onlyInA", [&](auto& item) {
        compare([&](std::int32_t key) { item(TextOutput::integerText(key).view()); }, none, none);
    });
    list("onlyInB", [&](auto& item) {
        compare(
            none, [&](std::int32_t key) { item(TextOutput::integerText(key).view()); }, none);
    });
    list("changed", [&](auto& item) {
        compare(none, none, [&](std::int32_t key, const auto& before, const auto& after) {
            std::string entry = "{\n      \"key\": " + std::to_string(key) + ",\n      \"fields\": {";
            const char* separator = "\n";
            for (const ProductField& field : kProductFields) {
                const std::int64_t from = integerValue(before, field);
                const std::int64_t to = integerValue(after, field);
                if (from != to) {
                    entry += separator;
                    entry += "        \"" + std::string(field.name) +
                             "\": {\n          \"from\": " + std::to_string(from) +
                             ",\n          \"to\": " + std::to_string(to) + "\n        }";
                    separator = ",\n";
                }
            }
            entry += "\n      }\n    }";
            item(entry);
        });
    });
    text.put("\n}\n");
    return same ? kExitOk : kExitFailed;
}

}  // namespace

void addDiffCommand(CLI::App& app, CommandStreams& streams) {
    auto options = std::make_shared<DiffOptions>();
    auto* command =
        app.add_subcommand("diff", "What changes for a caller between two SIF files: keys and looked-up fields");
    command->add_option("A", options->first, "The old SIF file (- reads standard input)")->required();
    command->add_option("B", options->second, "The new SIF file (- reads standard input)")->required();
    command->add_flag("--json", options->json, "The differences as one JSON object");
    command->footer("Exit status: 0 every lookup answers the same, 1 some differ, 2 a usage error or a faulty file.");
    command->callback(
        [options, &streams] { streams.status = runDiff(*options, streams.in, streams.out, streams.err); });
}

}  // namespace kivtool
