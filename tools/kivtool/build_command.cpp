// build: a SIF image from a JSON list of entries. Everything is checked
// before anything is written, so bad input leaves no file behind.
#include <cstdint>
#include <fstream>
#include <map>

#include "cli.hpp"
#include "commands.hpp"
#include "entry_json.hpp"
#include "file_io.hpp"

namespace kivtool {

int runBuild(const BuildOptions& options, std::ostream& out, std::ostream& err) {
    // JSON input of any sensible size; the image limit is checked per entry.
    constexpr std::uintmax_t kLargestInput = std::uintmax_t{1} << 30U;
    auto text = readWholeFile(options.input, kLargestInput);
    if (const auto* failure = std::get_if<FileError>(&text)) {
        err << failure->message << '\n';
        return kExitFailed;
    }
    const auto& bytes = std::get<std::vector<std::uint8_t>>(text);
    nlohmann::json input;
    try {
        input = nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::parse_error& error) {
        err << options.input << ": not valid JSON (near byte " << error.byte << ")\n";
        return kExitFailed;
    }
    auto entries = entriesFromJson(input);
    if (const auto* failure = std::get_if<EntryInputError>(&entries)) {
        err << options.input << ": " << failure->message << '\n';
        return kExitFailed;
    }
    const auto& contents = std::get<std::vector<EntryContent>>(entries);
    // A key given twice is found only at its first entry, as check warns.
    std::map<std::int32_t, std::size_t> firstWithKey;
    std::size_t repeated = 0;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const auto [first, added] = firstWithKey.try_emplace(contents[i].key, i);
        if (!added) {
            ++repeated;
            err << "kivtool: warning: entry " << i << " repeats key " << contents[i].key << " of entry "
                << first->second << ": a lookup only ever finds the first\n";
        }
    }
    if (repeated > 0 && options.strict) {
        err << "kivtool: error: " << options.input << " repeats " << repeated << " key" << (repeated == 1 ? "" : "s")
            << ", which --strict refuses; nothing was written\n";
        return kExitFailed;
    }
    const std::vector<std::uint8_t> image = encodeImage(contents);
    if (const auto failure = writeFileAtomically(options.output, image, options.force)) {
        err << failure->message << '\n';
        return kExitFailed;
    }
    out << options.output << ": " << countOfEntries(contents.size()) << ", " << image.size() << " bytes\n";
    return kExitOk;
}

}  // namespace kivtool
