// check: is the image sound, and if not, where it first goes wrong. One walk
// answers: it counts the entries, notes unusual lengths and collects each
// entry's key and offset into one table, which is then sorted to find
// repeated keys (8 bytes an entry).
#include <cstdint>
#include <memory>
#include <string>

#include "commands.hpp"
#include "image_input.hpp"
#include "image_warnings.hpp"
#include "json_writer.hpp"
#include "messages.hpp"

namespace kivtool {

namespace {

struct ImageCheck {
    std::size_t entries = 0;  // those before the fault, when there is one
    std::optional<SifFault> fault;
    std::vector<ImageWarning> warnings;  // only kinds that occur

    [[nodiscard]] std::size_t warningCount() const noexcept {
        std::size_t count = 0;
        for (const ImageWarning& warning : warnings) {
            count += warning.count;
        }
        return count;
    }
};

// Out of the walk's way: most entries have lengths that need no word.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void noteUnusualLength(const EntryView& entry, ImageWarning& shortLength, ImageWarning& pastEnd) {
    const auto index = static_cast<std::size_t>(entry.index);
    ImageWarning& warning = entry.length < kEntryFieldsSize ? shortLength : pastEnd;
    if (++warning.count <= kWarningExamples) {
        warning.first.push_back({index, entry.offset,
                                 "has length " + std::to_string(entry.length) +
                                     (entry.length < kEntryFieldsSize
                                          ? std::string()
                                          : ", " + std::to_string(entry.remaining) + " bytes are left"),
                                 {}});
    }
}

ImageCheck checkImage(ImageInput& image) {
    ImageCheck check;
    ImageWarning shortLength{"shortLength", 0, "", {}};
    ImageWarning pastEnd{"lengthPastEnd", 0, "", {}};
    KeyTable keys;
    keys.reserveFor(image.size());
    check.fault = image.walk([&](const EntryView& entry) {
        keys.add(entry.key(), static_cast<std::uint32_t>(entry.offset));
        ++check.entries;
        if (entry.length < kEntryFieldsSize || entry.length > entry.remaining) [[unlikely]] {
            noteUnusualLength(entry, shortLength, pastEnd);
        }
    });
    if (shortLength.count > 0) {
        shortLength.what = entriesDo(shortLength.count, "has", "have") + " a length below 94, so the next entry " +
                           "starts inside " + (shortLength.count == 1 ? "its" : "their") + " fields";
        check.warnings.push_back(std::move(shortLength));
    }
    if (pastEnd.count > 0) {
        pastEnd.what = entriesDo(pastEnd.count, "claims", "claim") + " more bytes than the image has left";
        check.warnings.push_back(std::move(pastEnd));
    }
    const RepeatedKeys repeated = keys.repeats(kWarningExamples);
    if (repeated.count > 0) {
        check.warnings.push_back(repeatedKeysWarning(repeated, [&](const RepeatedKey& repeat) {
            return WarningExample{keys.countBefore(repeat.place), repeat.place,
                                  "repeats key " + std::to_string(repeat.key) + " of entry " +
                                      std::to_string(keys.countBefore(repeat.firstPlace)),
                                  {}};
        }));
    }
    return check;
}

void printVerdict(std::ostream& out, const std::string& name, const ImageCheck& check, bool sound,
                  bool lookupRefusesPath) {
    TextOutput text(out);
    JsonWriter json(text);
    json.object().key("file").string(name).key("sound").boolean(sound);
    json.key("entries").number(static_cast<std::int64_t>(check.entries));
    json.key("warningCount").number(static_cast<std::int64_t>(check.warningCount())).key("fault");
    if (check.fault) {
        json.object().key("offset").number(check.fault->offset).key("entry");
        if (check.fault->entryIndex) {
            json.number(static_cast<std::int64_t>(*check.fault->entryIndex));
        } else {
            json.null();
        }
        json.key("message").string(check.fault->message).key("everyLookupAnswers").number(check.fault->result);
        json.key("resultName").string(kiv_result_name(check.fault->result)).end();
    } else {
        json.null();
    }
    json.key("warnings").array();
    for (const ImageWarning& warning : check.warnings) {
        json.object().key("kind").string(warning.kind).key("count").number(static_cast<std::int64_t>(warning.count));
        json.key("message").string(warning.what).key("first").array();
        for (const WarningExample& example : warning.first) {
            json.object().key("entry").number(static_cast<std::int64_t>(example.index));
            json.key("offset").number(example.offset).key("detail").string(example.detail).end();
        }
        json.end().end();
    }
    json.end();
    if (lookupRefusesPath) {
        json.key("lookupOfPathAnswers").number(KIV_ERR_OPEN);
    }
    json.end().finish();
}

struct CheckOptions {
    std::string file;
    bool strict = false;  // warnings fail the check too
    bool json = false;
};

int runCheck(const CheckOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    auto image = ImageInput::open(options.file, in, err);
    if (!image) {
        return kExitFailed;
    }
    const ImageCheck check = checkImage(*image);
    if (const auto failure = image->failure()) {
        return printFailure(err, *failure);
    }
    // A lookup reads only regular files: of this path it answers 12,
    // whatever the bytes read here.
    const bool lookupRefusesPath = options.file != "-" && !image->isRegularFile();
    const std::string& name = image->name();
    const std::size_t warnings = check.warningCount();
    // "sound" only with exit status 0.
    const bool sound = !check.fault && !(options.strict && warnings > 0);
    if (options.json) {
        printVerdict(out, name, check, sound, lookupRefusesPath);
        return sound ? kExitOk : kExitFailed;
    }
    if (lookupRefusesPath) {
        printWarning(err, name + " is not a regular file: a lookup of this path answers " + resultLabel(KIV_ERR_OPEN) +
                              "; what it held is checked as an image");
    }
    for (const ImageWarning& warning : check.warnings) {
        printWarning(err, name + ": " + describeWarning(warning));
    }
    if (check.fault) {
        return printFailure(err, name + ": " + describeFault(*check.fault));
    }
    const std::string counts = countOfEntries(check.entries) + ", " + countOf(warnings, "warning", "warnings");
    if (!sound) {
        return printFailure(err, name + ": " + counts + ", which --strict refuses");
    }
    out << name << ": sound, " << counts << '\n';
    return kExitOk;
}

}  // namespace

Command checkCommand() {
    auto options = std::make_shared<CheckOptions>();
    return {"check",
            "Validate a SIF file: the first fault, and warnings",
            {{"FILE", "The SIF file (- reads standard input)", &options->file, true}},
            {{"--strict", "Fail on warnings too", &options->strict},
             {"--json", "The verdict as one JSON object, on standard output", &options->json}},
            {},
            {},
            [options](CommandStreams& streams) { return runCheck(*options, streams.in, streams.out, streams.err); }};
}

}  // namespace kivtool
