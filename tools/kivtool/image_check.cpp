/*
 * Walks an image and turns what it finds into a fault, an entry count and a list of warnings. A
 * single walk in checkImage counts entries, hands every key to a RepeatedKeyFinder and sends odd
 * lengths to noteUnusualLength. The image may be walked again for keys out of order, and is walked
 * once more for byte offsets when a key repeats, so the input has to be one that can be walked
 * several times. A length warning counts every case but keeps only a few examples, and
 * describeWarning later renders a finished warning as one line.
 */
#include "image_check.hpp"

#include <map>

#include "messages.hpp"

namespace kivtool {

// Sums entries per kind, not kinds: an entry that is both too short and a repeat of an earlier key
// adds two.
std::size_t ImageCheck::warningCount() const noexcept {
    std::size_t count = 0;
    for (const ImageWarning& warning : warnings) {
        count += warning.count;
    }
    return count;
}

namespace {

std::string entriesDo(std::size_t count, const char* one, const char* many) {
    return countOfEntries(count) + " " + (count == 1 ? one : many);
}

}  // namespace

namespace {

// Holds the wording both overloads share; `first` is left empty for them to fill with examples.
ImageWarning repeatedKeysWarningOf(const RepeatedKeys& repeated) {
    return {"repeatedKey",
            repeated.count,
            entriesDo(repeated.count, "repeats", "repeat") +
                " the key of an earlier entry, and a lookup only ever finds the first",
            {}};
}

}  // namespace

ImageWarning repeatedKeysWarning(const RepeatedKeys& repeated,
                                 const std::function<std::int64_t(std::size_t)>& offsetOf) {
    // `offsetOf` is asked only for the repeating entry, never for the first holder of the key.
    // `place` stays empty, which makes describeWarning print the byte offset.
    ImageWarning warning = repeatedKeysWarningOf(repeated);
    for (const RepeatedKey& example : repeated.first) {
        warning.first.push_back(
            {example.index,
             offsetOf(example.index),
             "repeats key " + std::to_string(example.key) + " of entry " + std::to_string(example.firstIndex),
             {}});
    }
    return warning;
}

ImageWarning repeatedKeysWarning(const RepeatedKeys& repeated, std::span<const EntryContent> entries) {
    ImageWarning warning = repeatedKeysWarningOf(repeated);
    // Indexes without a check, so `entries` must be the same entries, in the same order, that were
    // numbered for `repeated`. The non-empty place it gives also keeps the 0 offset below from
    // being printed.
    auto line = [&](std::size_t index) { return "line " + std::to_string(entries[index].line); };
    for (const RepeatedKey& example : repeated.first) {
        warning.first.push_back({example.index, 0,
                                 "repeats key " + std::to_string(example.key) + " of entry " +
                                     std::to_string(example.firstIndex) + " (" + line(example.firstIndex) + ")",
                                 line(example.index)});
    }
    return warning;
}

namespace {

// Out of the walk's way: most entries have lengths that need no word.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void noteUnusualLength(const EntryView& entry, ImageWarning& shortLength, ImageWarning& pastEnd) {
    const auto index = static_cast<std::size_t>(entry.index);
    // The caller passes only entries that are too short or too long, so the else branch needs no
    // test of its own. An entry that is both counts as short only. The count rises for each one,
    // while examples stop after kWarningExamples.
    if (entry.length < kEntryFieldsSize) {
        if (++shortLength.count <= kWarningExamples) {
            shortLength.first.push_back({index, entry.offset, "has length " + std::to_string(entry.length), {}});
        }
    } else if (++pastEnd.count <= kWarningExamples) {
        pastEnd.first.push_back(
            {index,
             entry.offset,
             "has length " + std::to_string(entry.length) + ", " + std::to_string(entry.remaining) + " bytes are left",
             {}});
    }
}

}  // namespace

ImageCheck checkImage(ImageInput& image) {
    ImageCheck check;
    ImageWarning shortLength{"shortLength", 0, "", {}};
    ImageWarning pastEnd{"lengthPastEnd", 0, "", {}};
    RepeatedKeyFinder repeats(kWarningExamples);
    check.fault = image.walk([&](const EntryView& entry) {
        repeats.add(entry.key());
        ++check.entries;
        if (entry.length < kEntryFieldsSize || entry.length > entry.remaining) [[unlikely]] {
            noteUnusualLength(entry, shortLength, pastEnd);
        }
    });
    // The sentence is built only now because its verb and pronoun depend on the final count. The
    // order of these blocks is the order in which warnings are listed: short lengths, lengths past
    // the end, repeated keys.
    if (shortLength.count > 0) {
        shortLength.what = entriesDo(shortLength.count, "has", "have") + " a length below 94, so the next entry " +
                           "starts inside " + (shortLength.count == 1 ? "its" : "their") + " fields";
        check.warnings.push_back(std::move(shortLength));
    }
    if (pastEnd.count > 0) {
        pastEnd.what = entriesDo(pastEnd.count, "claims", "claim") + " more bytes than the image has left";
        check.warnings.push_back(std::move(pastEnd));
    }
    // Keys out of order are walked again, up to the same fault.
    const RepeatedKeys repeated = repeats.finish([&image](const KeyVisit& visit) {
        // This walk's own fault is dropped, since the first walk has already recorded it in
        // `check.fault`.
        image.walk([&](const EntryView& entry) { visit(entry.key(), static_cast<std::uint32_t>(entry.index)); });
    });
    if (repeated.count > 0) {
        // The offsets of the few entries shown, from a second walk.
        std::map<std::size_t, std::int64_t> offsets;
        // The wanted indices go in before the walk, so that it only fills slots that exist and the
        // map stays as small as the list of examples.
        for (const RepeatedKey& example : repeated.first) {
            offsets[example.index] = 0;
        }
        image.walk([&](const EntryView& entry) {
            if (const auto at = offsets.find(static_cast<std::size_t>(entry.index)); at != offsets.end()) {
                at->second = entry.offset;
            }
        });
        check.warnings.push_back(repeatedKeysWarning(repeated, [&](std::size_t index) { return offsets[index]; }));
    }
    return check;
}

std::string describeWarning(const ImageWarning& warning) {
    std::vector<std::string> first;
    for (const WarningExample& example : warning.first) {
        first.push_back("entry " + std::to_string(example.index) + " (" +
                        (example.place.empty() ? "byte " + std::to_string(example.offset) : example.place) + ") " +
                        example.detail);
    }
    return withExamples(warning.what, first, warning.count);
}

}  // namespace kivtool
