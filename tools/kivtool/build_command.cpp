// build: a SIF image from a JSON list of entries, read as it comes into the
// image. Everything is checked before anything is written, so bad input
// leaves no file behind.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "commands.hpp"
#include "file_io.hpp"
#include "image_warnings.hpp"
#include "json_input.hpp"
#include "messages.hpp"
#include "standard_streams.hpp"

namespace kivtool {

namespace {

struct BuildOptions {
    std::string input;
    std::string output;
    bool force = false;
    bool strict = false;  // refuse what build warns of
};

std::variant<JsonImage, JsonInputError, FileError> readJson(const std::string& name, std::istream& in) {
    if (name == "-") {
        return imageFromJson(in, "standard input");
    }
    auto opened = openInput(name, std::numeric_limits<std::uint64_t>::max());
    if (auto* failure = std::get_if<FileError>(&opened)) {
        return std::move(*failure);
    }
    OpenedInput& file = std::get<OpenedInput>(opened);
    DescriptorInput buffer(file.file.get());
    std::istream stream(&buffer);
    auto built = imageFromJson(stream, name);
    if (file.state.kind == sys::FileState::Kind::Regular && std::holds_alternative<JsonImage>(built)) {
        const auto now = sys::stateOf(file.file.get());
        const auto* state = std::get_if<sys::FileState>(&now);
        if (state == nullptr || !state->sameContentAs(file.state)) {
            return FileError{changedWhileRead(name)};
        }
    }
    return built;
}

int runBuild(const BuildOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    const std::string inputLabel = inputName(options.input);
    auto read = readJson(options.input, in);
    if (const auto* failure = std::get_if<FileError>(&read)) {
        return printFailure(err, failure->message);
    }
    if (const auto* failure = std::get_if<JsonInputError>(&read)) {
        return printFailure(err, inputLabel + ": " + failure->message);
    }
    JsonImage& built = std::get<JsonImage>(read);
    // A warning, which --strict makes a refusal: whether build goes on.
    auto warned = [&](const std::string& what) {
        if (options.strict) {
            printError(err, inputLabel + ": " + what + "; --strict refuses it, nothing was written");
            return false;
        }
        printWarning(err, inputLabel + ": " + what);
        return true;
    };
    const StoredByteBitmaps& stored = built.storedBytes;
    if (stored.count > 0 &&
        !warned(withExamples(countOf(stored.count, "bitmap is", "bitmaps are") +
                                 " 16 hex digits without 0x, read as the bytes in stored order, not as the value",
                             stored.first, stored.count) +
                " (write the value as an integer, or as 0x and its hex digits)")) {
        return kExitFailed;
    }
    // A key given twice is found only at its first entry: check warns of it
    // in the same words, build names the entries by their lines.
    const RepeatedKeys repeated = built.keys.repeats(kWarningExamples);
    auto line = [&](std::uint32_t index) { return "line " + std::to_string(built.lines[index]); };
    if (repeated.count > 0 && !warned(describeWarning(repeatedKeysWarning(repeated, [&](const RepeatedKey& repeat) {
            return WarningExample{repeat.place, 0,
                                  "repeats key " + std::to_string(repeat.key) + " of entry " +
                                      std::to_string(repeat.firstPlace) + " (" + line(repeat.firstPlace) + ")",
                                  line(repeat.place)};
        })))) {
        return kExitFailed;
    }
    if (const auto failure = writeOutput(options.output, built.image.span(), options.force, out)) {
        return printFailure(err, failure->message);
    }
    if (options.output != "-") {
        out << options.output << ": " << countOfEntries(built.entries) << ", " << built.image.size() << " bytes\n";
    }
    return kExitOk;
}

}  // namespace

Command buildCommand() {
    auto options = std::make_shared<BuildOptions>();
    return {"build",
            "Write a SIF file from a JSON list of entries",
            {{"INPUT", "JSON array of entries: key, optional length, record fields (- reads standard input)",
              &options->input, true},
             {"-o,--output",
              "The SIF file to write (- writes standard output). It is written beside its name and put in place "
              "whole. Through a symbolic link it writes the file the link names, as the system follows links for "
              "this user; a link to nothing, a loop, and a link the system will not follow (in a sticky "
              "world-writable folder, one another user owns) are refused",
              &options->output, true}},
            {{"-f,--force", "Replace OUTPUT if it exists (keeping its permission bits)", &options->force},
             {"--strict",
              "Refuse what build warns of: a key given twice (only its first entry is ever found), and a bitmap "
              "given as 16 hex digits without 0x (read as its stored bytes)",
              &options->strict}},
            {},
            {},
            [options](CommandStreams& streams) { return runBuild(*options, streams.in, streams.out, streams.err); }};
}

}  // namespace kivtool
