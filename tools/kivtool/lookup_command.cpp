// lookup: the record for a key, found by the library's own file lookup.
#include "cli.hpp"
#include "commands.hpp"
#include "entry_json.hpp"
#include "record_text.hpp"
#include "result_codes.hpp"

namespace kivtool {

namespace {

std::string whyNotFound(KivResult result, const LookupOptions& options) {
    switch (result) {
        case KIV_ERR_NOT_FOUND: return "no entry carries key " + std::to_string(options.key);
        case KIV_ERR_OPEN: return "cannot read the status of " + options.file + " or open it";
        case KIV_ERR_READ: return "fewer bytes could be read from " + options.file + " than its size";
        case KIV_ERR_MAGIC: return options.file + " does not start with the SIF magic";
        case KIV_ERR_VERSION: return "the header's format words of " + options.file + " are not 1, 0, 0";
        case KIV_ERR_BUFFER:
            return options.file + " ends inside its header or inside an entry (kivtool check tells where)";
        case KIV_ERR_NO_MEMORY: return "out of memory, or " + options.file + " is larger than 2147483647 bytes";
        default: return "the lookup failed";
    }
}

}  // namespace

int runLookup(const LookupOptions& options, std::ostream& out, std::ostream& err) {
    InstallerProductInfo record;
    kivInst_InstallerProductInfo_constructor(&record);
    const KivResult result = kivInst_getKivProductInfo(options.key, options.file.c_str(), &record);
    if (result != KIV_OK) {
        err << resultLabel(result) << ": " << whyNotFound(result, options) << '\n';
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
