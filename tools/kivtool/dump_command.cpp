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
    const auto bytes = readImageFile(options.file, err);
    if (!bytes) {
        return kExitFailed;
    }
    const SifWalk walk = walkImage(*bytes);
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
