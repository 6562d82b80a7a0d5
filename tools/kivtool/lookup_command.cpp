// lookup: the record for a key, found by the library's own lookup: the file
// lookup for a file, the memory lookup for standard input.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "cli.hpp"
#include "commands.hpp"
#include "decimal_arguments.hpp"
#include "entry_json.hpp"
#include "file_io.hpp"
#include "messages.hpp"
#include "native_path.hpp"
#include "record_text.hpp"
#include "result_names.hpp"

namespace kivtool {

namespace {

// The key stays text here: the validator checks it during parsing, and runLookup converts it.
struct LookupOptions {
    std::string file;
    std::string key;
    bool json = false;
};

// Fills one record through either lookup, so that error reporting and printing below are common to
// both. Returns the exit status, which is kExitOk only once the record has been printed.
int runLookup(const LookupOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    std::int32_t key = 0;
    parseDecimalKey(options.key, key);  // checked while parsing
    InstallerProductInfo record;
    kivInst_InstallerProductInfo_constructor(&record);
    KivResult result = KIV_OK;
    if (options.file == "-") {
        auto read = readInput(options.file, in, kLargestImageInput);
        if (const auto* failure = std::get_if<FileError>(&read)) {
            return failed(err, failure->message);
        }
        const auto* image = &std::get<std::vector<std::uint8_t>>(read);
        // The size fits 32 bits because readInput refused anything above kLargestImageInput.
        // `image` points into `read`, which therefore has to live until the call returns.
        result = kivInst_getKivProductInfoInMem(key, image->data(), static_cast<std::int32_t>(image->size()), &record);
    } else {
#ifdef _WIN32
        // By its wide name, as given: any name opens.
        result = kivInst_getKivProductInfoW(key, widePath(options.file).c_str(), &record);
#else
        result = kivInst_getKivProductInfo(key, options.file.c_str(), &record);
#endif
    }
    // A failed open is explained by whyNotOpened, which gives the system's reason for the path.
    // Other results are worded from the result itself, the input's name and the key.
    if (result != KIV_OK) {
        return failed(err, resultLabel(result) + ": " +
                               (result == KIV_ERR_OPEN ? whyNotOpened(options.file)
                                                       : resultMessage(result, inputName(options.file), key)));
    }
    if (options.json) {
        printJson(out, recordToJson(record));
    } else {
        printRecord(out, record);
    }
    return kExitOk;
}

}  // namespace

void addLookupCommand(CLI::App& app, CommandStreams& streams) {
    // The parser writes into these options after this function has returned, so they are shared:
    // the callback's copy of the pointer keeps them alive as long as the command.
    auto options = std::make_shared<LookupOptions>();
    auto* command = app.add_subcommand("lookup", "Look a key up in a SIF file through the library");
    command->add_option("FILE", options->file, "The SIF file (- reads standard input: the memory lookup)")->required();
    command->add_option("KEY", options->key, "The installerScenarioKey: a decimal 32-bit integer")
        ->required()
        ->check(CLI::Validator(
            [](std::string& text) {
                // Only the verdict matters here, an empty string being CLI11's sign of acceptance;
                // the number is discarded.
                std::int32_t ignored = 0;
                return parseDecimalKey(text, ignored);
            },
            "DECIMAL"));
    command->add_flag("--json", options->json, "One JSON object with the Java field names");
    // CLI11 callbacks return nothing, so the exit status travels through `streams`. It is captured
    // by reference and must outlive the parse.
    command->callback(
        [options, &streams] { streams.status = runLookup(*options, streams.in, streams.out, streams.err); });
}

}  // namespace kivtool
