// diff: what changes for a caller between two databases. Keys are compared
// by what a lookup of each returns: the record of its first entry. Each
// image is indexed once (each entry's key and offset, sorted) and the two
// indexes are merged.
#include <cstring>
#include <memory>

#include "commands.hpp"
#include "file_io.hpp"
#include "json_writer.hpp"
#include "key_table.hpp"
#include "messages.hpp"
#include "fields.hpp"
#include "sif_image.hpp"

namespace kivtool {

namespace {

// An image in memory and its index.
struct IndexedImage {
    Bytes bytes;
    KeyTable keys;
};

// Calls onlyInA(key), onlyInB(key) and changed(key, before, after) in key
// order, for each key's first entry; a call that returns false ends it.
template <class OnlyInA, class OnlyInB, class Changed>
void compare(const IndexedImage& a, const IndexedImage& b, OnlyInA&& onlyInA, OnlyInB&& onlyInB, Changed&& changed) {
    const auto left = a.keys.entries();
    const auto right = b.keys.entries();
    auto keyAt = [](std::span<const std::uint64_t> side, std::size_t at) { return KeyTable::keyOf(side[at]); };
    auto pastKey = [&](std::span<const std::uint64_t> side, std::size_t& at) {
        const std::int32_t key = keyAt(side, at);
        while (at < side.size() && keyAt(side, at) == key) {
            ++at;
        }
    };
    for (std::size_t i = 0, j = 0; i < left.size() || j < right.size();) {
        bool goOn = true;
        if (j == right.size() || (i < left.size() && keyAt(left, i) < keyAt(right, j))) {
            goOn = onlyInA(keyAt(left, i));
            pastKey(left, i);
        } else if (i == left.size() || keyAt(right, j) < keyAt(left, i)) {
            goOn = onlyInB(keyAt(right, j));
            pastKey(right, j);
        } else {
            const std::uint8_t* before = a.bytes.data() + KeyTable::placeOf(left[i]);
            const std::uint8_t* after = b.bytes.data() + KeyTable::placeOf(right[j]);
            // The stored fields, from structureSize to the end, side by side.
            constexpr std::size_t kFields = kEntryFieldsSize - 8;
            if (std::memcmp(before + 8, after + 8, kFields) != 0) {
                goOn = changed(keyAt(left, i), before, after);
            }
            pastKey(left, i);
            pastKey(right, j);
        }
        if (!goOn) {
            return;
        }
    }
}

std::string valueText(const ProductField& field, std::int64_t value) {
    return field.kind == FieldKind::Bitmap ? TextOutput::hexText(static_cast<std::uint64_t>(value))
                                           : std::to_string(value);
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
    IndexedImage images[2];
    const std::string* names[2] = {&options.first, &options.second};
    bool faulty = false;
    for (int side = 0; side < 2; ++side) {
        auto read = readInput(*names[side], in, kLargestImage);
        if (const auto* failure = std::get_if<FileError>(&read)) {
            printError(err, failure->message);
            return kExitUsage;
        }
        images[side].bytes = std::move(std::get<Bytes>(read));
        KeyTable& keys = images[side].keys;
        keys.reserveFor(static_cast<std::int64_t>(images[side].bytes.size()));
        if (const auto fault = walkImage(images[side].bytes.span(), [&](const EntryView& entry) {
                keys.add(entry.key(), static_cast<std::uint32_t>(entry.offset));
            })) {
            printError(err, inputName(*names[side]) + ": " + describeFault(*fault));
            faulty = true;
        }
        keys.sort();
    }
    if (faulty) {
        return kExitUsage;
    }
    // The fields whose values differ, each as `say(field, from, to)`.
    auto eachChange = [](const std::uint8_t* before, const std::uint8_t* after, auto&& say) {
        for (const ProductField& field : kProductFields) {
            const std::int64_t from = storedValue(before, field);
            const std::int64_t to = storedValue(after, field);
            if (from != to) {
                say(field, from, to);
            }
        }
    };
    TextOutput text(out);
    bool same = true;
    if (!options.json) {
        auto onlyIn = [&](const char* side) {
            return [&text, &same, side](std::int32_t key) {
                same = false;
                text.put("key " + std::to_string(key) + ": only in " + side + "\n");
                return true;
            };
        };
        compare(images[0], images[1], onlyIn("A"), onlyIn("B"), [&](std::int32_t key, auto* before, auto* after) {
            same = false;
            std::string line;
            eachChange(before, after, [&](const ProductField& field, std::int64_t from, std::int64_t to) {
                line += (line.empty() ? "" : ", ") + std::string(field.name) + " " + valueText(field, from) + " -> " +
                        valueText(field, to);
            });
            text.put("key " + std::to_string(key) + ": " + line + "\n");
            return true;
        });
        return same ? kExitOk : kExitFailed;
    }

    // JSON, written as the comparison goes, a list at a time, so that memory
    // does not grow with the differences; a first comparison, ending at the
    // first difference, tells whether there are any.
    auto different = [&same](auto&&...) { return same = false; };
    compare(images[0], images[1], different, different, different);
    const auto none = [](auto&&...) { return true; };
    JsonWriter json(text);
    json.object().key("a").string(inputName(options.first)).key("b").string(inputName(options.second));
    json.key("same").boolean(same).key("onlyInA").array();
    compare(images[0], images[1], [&](std::int32_t key) { return json.number(key), true; }, none, none);
    json.end().key("onlyInB").array();
    compare(images[0], images[1], none, [&](std::int32_t key) { return json.number(key), true; }, none);
    json.end().key("changed").array();
    compare(images[0], images[1], none, none, [&](std::int32_t key, auto* before, auto* after) {
        json.object().key("key").number(key).key("fields").object();
        eachChange(before, after, [&](const ProductField& field, std::int64_t from, std::int64_t to) {
            json.key(field.name).object().key("from").number(from).key("to").number(to).end();
        });
        json.end().end();
        return true;
    });
    json.end().end().finish();
    return same ? kExitOk : kExitFailed;
}

}  // namespace

Command diffCommand() {
    auto options = std::make_shared<DiffOptions>();
    return {"diff",
            "What changes for a caller between two SIF files: keys and looked-up fields",
            {{"A", "The old SIF file (- reads standard input)", &options->first, true},
             {"B", "The new SIF file (- reads standard input)", &options->second, true}},
            {{"--json", "The differences as one JSON object", &options->json}},
            {},
            "Exit status: 0 every lookup answers the same, 1 some differ, 2 a usage error or a faulty file.",
            [options](CommandStreams& streams) { return runDiff(*options, streams.in, streams.out, streams.err); }};
}

}  // namespace kivtool
