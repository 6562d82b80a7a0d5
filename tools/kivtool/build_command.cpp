// build: a SIF image from a JSON list of entries. Everything is checked
// before anything is written, so bad input leaves no file behind.
#include <cstdint>

#include "cli.hpp"
#include "commands.hpp"
#include "entry_json.hpp"
#include "file_io.hpp"
#include "image_check.hpp"
#include "messages.hpp"

namespace kivtool {

int runBuild(const BuildOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    // JSON input of any sensible size; the image limit is checked per entry.
    constexpr std::uintmax_t kLargestInput = std::uintmax_t{1} << 30U;
    const std::string inputLabel = inputName(options.input);
    const std::string outputLabel = options.output == "-" ? "standard output" : options.output;
    auto text = readInput(options.input, in, kLargestInput);
    if (const auto* failure = std::get_if<FileError>(&text)) {
        printError(err, failure->message);
        return kExitFailed;
    }
    auto entries = entriesFromJson(std::get<std::vector<std::uint8_t>>(text));
    text = FileError{};  // the input's bytes are not needed any more
    if (const auto* failure = std::get_if<EntryInputError>(&entries)) {
        printError(err, inputLabel + ": " + failure->message);
        return kExitFailed;
    }
    const auto& contents = std::get<std::vector<EntryContent>>(entries);

    // A key given twice is found only at its first entry: check warns of it
    // in the same words.
    std::vector<std::int32_t> keys;
    std::vector<std::int64_t> offsets;
    std::int64_t offset = kHeaderSize;
    for (const EntryContent& entry : contents) {
        keys.push_back(entry.key);
        offsets.push_back(offset);
        offset += entry.length;
    }
    const RepeatedKeys repeated = findRepeatedKeys(keys, kWarningExamples);
    if (repeated.count > 0) {
        const ImageWarning warning = repeatedKeysWarning(repeated, [&](std::size_t i) { return offsets[i]; });
        if (options.strict) {
            printError(err,
                       inputLabel + ": " + describeWarning(warning) + "; --strict refuses it, nothing was written");
            return kExitFailed;
        }
        printWarning(err, inputLabel + ": " + describeWarning(warning));
    }

    const std::vector<std::uint8_t> image = encodeImage(contents);
    if (const auto failure = writeOutput(options.output, image, options.force, out)) {
        printError(err, failure->message);
        return kExitFailed;
    }
    if (options.output != "-") {
        out << outputLabel << ": " << countOfEntries(contents.size()) << ", " << image.size() << " bytes\n";
    }
    return kExitOk;
}

}  // namespace kivtool
