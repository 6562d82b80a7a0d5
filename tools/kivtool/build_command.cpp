// build: a SIF image from a JSON list of entries. Everything is checked
// before anything is written, so bad input leaves no file behind.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "cli.hpp"
#include "commands.hpp"
#include "entry_json.hpp"
#include "file_io.hpp"
#include "image_check.hpp"
#include "messages.hpp"

namespace kivtool {

namespace {

struct BuildOptions {
    std::string input;
    std::string output;
    bool force = false;
    bool strict = false;  // refuse keys given twice
};

int runBuild(const BuildOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    // JSON input of any sensible size; the image limit is checked per entry.
    constexpr std::uintmax_t kLargestInput = std::uintmax_t{1} << 30U;
    const std::string inputLabel = inputName(options.input);
    const std::string outputLabel = options.output == "-" ? "standard output" : options.output;
    auto text = readInput(options.input, in, kLargestInput);
    if (const auto* failure = std::get_if<FileError>(&text)) {
        return failed(err, failure->message);
    }
    StoredByteBitmaps storedBytes;
    auto entries = entriesFromJson(std::get<std::vector<std::uint8_t>>(text), &storedBytes);
    text = FileError{};  // the input's bytes are not needed any more
    if (const auto* failure = std::get_if<EntryInputError>(&entries)) {
        return failed(err, inputLabel + ": " + failure->message);
    }
    const auto& contents = std::get<std::vector<EntryContent>>(entries);
    // A warning, which --strict makes a refusal: whether build goes on.
    auto warned = [&](const std::string& what) {
        if (options.strict) {
            printError(err, inputLabel + ": " + what + "; --strict refuses it, nothing was written");
            return false;
        }
        printWarning(err, inputLabel + ": " + what);
        return true;
    };
    if (storedBytes.count > 0 &&
        !warned(withExamples(countOf(storedBytes.count, "bitmap is", "bitmaps are") +
                                 " 16 hex digits without 0x, read as the bytes in stored order, not as the value",
                             storedBytes.first, storedBytes.count) +
                " (write the value as an integer, or as 0x and its hex digits)")) {
        return kExitFailed;
    }

    // A key given twice is found only at its first entry: check warns of it
    // in the same words, build names the entries by their lines.
    std::vector<std::int32_t> keys;
    for (const EntryContent& entry : contents) {
        keys.push_back(entry.key);
    }
    const RepeatedKeys repeated = findRepeatedKeys(keys, kWarningExamples);
    if (repeated.count > 0 && !warned(describeWarning(repeatedKeysWarning(repeated, contents)))) {
        return kExitFailed;
    }

    const std::vector<std::uint8_t> image = encodeImage(contents);
    if (const auto failure = writeOutput(options.output, image, options.force, out)) {
        return failed(err, failure->message);
    }
    if (options.output != "-") {
        out << outputLabel << ": " << countOfEntries(contents.size()) << ", " << image.size() << " bytes\n";
    }
    return kExitOk;
}

}  // namespace

void addBuildCommand(CLI::App& app, CommandStreams& streams) {
    auto options = std::make_shared<BuildOptions>();
    auto* command = app.add_subcommand("build", "Write a SIF file from a JSON list of entries");
    command
        ->add_option("INPUT", options->input,
                     "JSON array of entries: key, optional length, record fields (- reads standard input)")
        ->required();
    command
        ->add_option("-o,--output", options->output,
                     "The SIF file to write (- writes standard output). Through a symbolic link, the file it points "
                     "to is replaced and the link stays")
        ->required();
    command->add_flag("-f,--force", options->force, "Replace OUTPUT if it exists (keeping its permission bits)");
    command->add_flag("--strict", options->strict, "Refuse a key given twice (only its first entry is ever found)");
    command->callback(
        [options, &streams] { streams.status = runBuild(*options, streams.in, streams.out, streams.err); });
}

}  // namespace kivtool
