// lookup: the record for a key, found by the library's own lookup: the file
// lookup for a file, the memory lookup for standard input.
#include <memory>
#include <string>

#include "commands.hpp"
#include "decimal_arguments.hpp"
#include "entry_format.hpp"
#include "file_io.hpp"
#include "messages.hpp"
#include "native_path.hpp"

namespace kivtool {

namespace {

// The key stays text here: the validator checks it during parsing, and runLookup converts it.
struct LookupOptions {
    std::string file;
    std::string key;
    bool json = false;
};

int runLookup(const LookupOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    std::int32_t key = 0;
    parseDecimalKey(options.key, key);  // checked while parsing
    InstallerProductInfo record;
    kivInst_InstallerProductInfo_constructor(&record);
    KivResult result = KIV_OK;
    if (options.file == "-") {
        auto read = readInput(options.file, in, kLargestImage);
        if (const auto* failure = std::get_if<FileError>(&read)) {
            return printFailure(err, failure->message);
        }
        const Bytes& image = std::get<Bytes>(read);
        result = kivInst_getKivProductInfoInMem(key, image.data(), static_cast<std::int32_t>(image.size()), &record);
    } else {
        // The file as the library reads it: a change while it reads is told
        // by its size and times before and after.
        const auto before = sys::stateOfPath(options.file);
#ifdef _WIN32
        result = kivInst_getKivProductInfoW(key, widePath(options.file).c_str(), &record);  // by its wide name
#else
        result = kivInst_getKivProductInfo(key, options.file.c_str(), &record);
#endif
        const auto after = sys::stateOfPath(options.file);
        if (before && after && !before->sameContentAs(*after)) {
            return printFailure(err, options.file + " changed while the library read it: what it read is neither "
                                                    "the old file nor the new one");
        }
    }
    if (result != KIV_OK) {
        return printFailure(err, resultLabel(result) + ": " +
                                     (result == KIV_ERR_OPEN ? whyNotOpened(options.file)
                                                             : resultMessage(result, inputName(options.file), key)));
    }
    const std::vector<std::uint8_t> entry = entryOf(key, record);
    std::vector<DumpColumn> columns;
    for (const DumpColumn& column : allDumpColumns()) {
        if (column.field != nullptr || (options.json && column.source == ColumnSource::Key)) {
            columns.push_back(column);
        }
    }
    const EntryFormat format(options.json ? EntryFormatKind::Object : EntryFormatKind::Records, std::move(columns));
    TextOutput text(out);
    format.begin(text);
    format.entry(text, EntryView{entry.data(), 0, 0, kEntryFieldsSize, kEntryFieldsSize});
    format.end(text, true);
    return kExitOk;
}

}  // namespace

Command lookupCommand() {
    auto options = std::make_shared<LookupOptions>();
    return {"lookup",
            "Look a key up in a SIF file through the library",
            {{"FILE", "The SIF file (- reads standard input: the memory lookup)", &options->file, true},
             {"KEY", "The installerScenarioKey: a decimal 32-bit integer", &options->key, true,
              [](const std::string& text) {
                  std::int32_t ignored = 0;
                  return parseDecimalKey(text, ignored);
              },
              "DECIMAL"}},
            {{"--json", "One JSON object: the key and the record, with the Java field names", &options->json}},
            {},
            {},
            [options](CommandStreams& streams) { return runLookup(*options, streams.in, streams.out, streams.err); }};
}

}  // namespace kivtool
