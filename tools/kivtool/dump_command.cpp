// dump: every entry in image order, with where it sits in the image.
#include <cstdint>

#include "cli.hpp"
#include "commands.hpp"
#include "entry_json.hpp"
#include "file_io.hpp"
#include "record_text.hpp"
#include "result_codes.hpp"

namespace kivtool {

int runDump(const DumpOptions& options, std::ostream& out, std::ostream& err) {
    auto bytes = readWholeFile(options.file, static_cast<std::uintmax_t>(kLargestImage));
    if (const auto* failure = std::get_if<FileError>(&bytes)) {
        err << failure->message << '\n';
        return kExitFailed;
    }
    const SifWalk walk = walkImage(std::get<std::vector<std::uint8_t>>(bytes));
    if (options.json) {
        nlohmann::ordered_json entries = nlohmann::ordered_json::array();
        for (const SifEntry& entry : walk.entries) {
            entries.push_back(entryToJson(entry));
        }
        printJson(out, entries);
    } else {
        printEntryTable(out, walk.entries);
    }
    if (walk.fault) {
        err << "fault: " << describeFinding(*walk.fault) << '\n';
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace kivtool
