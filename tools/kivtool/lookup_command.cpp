// lookup: the record for a key, found by the library's own lookup: the file
// lookup for a file, the memory lookup for standard input.
#include "cli.hpp"
#include "commands.hpp"
#include "entry_json.hpp"
#include "file_io.hpp"
#include "messages.hpp"
#include "record_text.hpp"
#include "result_codes.hpp"

namespace kivtool {

int runLookup(const LookupOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    InstallerProductInfo record;
    kivInst_InstallerProductInfo_constructor(&record);
    KivResult result = KIV_OK;
    if (options.file == "-") {
        auto read = readInput(options.file, in, kLargestImageInput);
        if (const auto* failure = std::get_if<FileError>(&read)) {
            printError(err, failure->message);
            return kExitFailed;
        }
        const auto* image = &std::get<std::vector<std::uint8_t>>(read);
        result = kivInst_getKivProductInfoInMem(options.key, image->data(), static_cast<std::int32_t>(image->size()),
                                                &record);
    } else {
        result = kivInst_getKivProductInfo(options.key, options.file.c_str(), &record);
    }
    if (result != KIV_OK) {
        printError(err, resultLabel(result) + ": " +
                            (result == KIV_ERR_OPEN ? whyNotOpened(options.file)
                                                    : resultMessage(result, inputName(options.file), options.key)));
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
