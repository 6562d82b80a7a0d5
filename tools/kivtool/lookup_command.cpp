// lookup: the record for a key, found by the library's own file lookup.
#include "cli.hpp"
#include "commands.hpp"
#include "entry_json.hpp"
#include "record_text.hpp"
#include "result_codes.hpp"

namespace kivtool {

int runLookup(const LookupOptions& options, std::ostream& out, std::ostream& err) {
    InstallerProductInfo record;
    kivInst_InstallerProductInfo_constructor(&record);
    const KivResult result = kivInst_getKivProductInfo(options.key, options.file.c_str(), &record);
    if (result != KIV_OK) {
        err << resultLabel(result) << ": " << resultMessage(result, options.file, options.key) << '\n';
        return kExitFailed;
    }
    if (options.json) {
        printJson(out, recordToJson(record));
    } else {
        printRecord(out, record);
    }
    return kExitOk;
}

}  // namespace kivtool
