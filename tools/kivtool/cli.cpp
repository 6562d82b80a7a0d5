#include "cli.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "commands.hpp"
#include "decimal_arguments.hpp"
#include "kiveu.h"
#include "messages.hpp"
#include "record_text.hpp"
#include "standard_streams.hpp"

namespace kivtool {

namespace {

// CLI11's own exit codes are above 100; kivtool answers 2 for every usage
// error and 0 for --help.
int usageStatus(const CLI::ParseError& error) {
    return error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success) ? kExitOk : kExitUsage;
}

// kivtool's version is the library's it was built with, and the library's
// own as loaded (they differ only when another library is found at run time).
std::string toolVersion() {
    KivVersion version;
    std::string loaded = "unknown";
    if (GetKivVersion(&version) == KIV_OK) {
        loaded = std::to_string(version.fileVersion[0]) + "." + std::to_string(version.fileVersion[1]) + "." +
                 std::to_string(version.fileVersion[2]) + "." + std::to_string(version.fileVersion[3]) + " (" +
                 version.fileVersionString + ")";
    }
    return "kivtool " + std::to_string(KIV_LIB_VERSION_MAJOR) + "." + std::to_string(KIV_LIB_VERSION_MINOR) + "." +
           std::to_string(KIV_LIB_VERSION_PATCH) + "." + std::to_string(KIV_LIB_VERSION_TWEAK) + ", library " + loaded;
}

std::string shortUsage(CLI::App& app) {
    std::string usage = "usage: kivtool COMMAND [ARGUMENTS] (kivtool COMMAND --help tells more)\ncommands:\n";
    for (const CLI::App* command : app.get_subcommands({})) {
        std::string name = command->get_name();
        name.resize(std::max<std::size_t>(name.size(), 10), ' ');
        usage += "  " + name + command->get_description() + "\n";
    }
    return usage;
}

// `status`, once what was printed has reached standard output: a full disk
// or any other failed write is a failure, not a success; a reader that went
// away ends the command quietly.
int outputWritten(std::ostream& out, std::ostream& err, int status) {
    out.flush();
    if (out) {
        return status;
    }
    const int reason = streamError(out);
    if (reason == EPIPE) {
        return kExitClosedPipe;
    }
    printError(err, "cannot write standard output" + (reason != 0 ? ": " + systemReason(reason) : std::string()));
    return kExitFailed;
}

}  // namespace

int runKivtool(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err) {
    CLI::App app{"kivtool: read, check, compare and write SIF product databases, and call the kiveu library",
                 "kivtool"};
    app.require_subcommand(1);
    app.set_version_flag("--version", toolVersion(), "kivtool's version and the library's");
    app.footer("A FILE or INPUT of - is standard input.");
    app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
        std::string command = "kivtool";
        for (const CLI::App* sub : failed->get_subcommands()) {
            command += " " + sub->get_name();
        }
        return "kivtool: error: " + std::string(error.what()) + "\n(" + command + " --help tells more)\n";
    });

    bool versionJson = false;
    auto* version = app.add_subcommand("version", "Print the library's version record, one field a line");
    version->add_flag("--json", versionJson, "One JSON object with the Java field names");

    LookupOptions lookup;
    auto* lookupCommand = app.add_subcommand("lookup", "Look a key up in a SIF file through the library");
    lookupCommand->add_option("FILE", lookup.file, "The SIF file (- reads standard input: the memory lookup)")
        ->required();
    std::string lookupKey;
    lookupCommand->add_option("KEY", lookupKey, "The installerScenarioKey: a decimal 32-bit integer")
        ->required()
        ->check(CLI::Validator(
            [](std::string& text) {
                std::int32_t ignored = 0;
                return parseDecimalKey(text, ignored);
            },
            "DECIMAL"));
    lookupCommand->add_flag("--json", lookup.json, "One JSON object with the Java field names");

    DumpOptions dump;
    auto* dumpCommand = app.add_subcommand("dump", "Print every entry of a SIF file, in image order");
    dumpCommand->add_option("FILE", dump.file, "The SIF file (- reads standard input)")->required();
    std::string format = "table";
    auto* formatOption =
        dumpCommand
            ->add_option("--format", format,
                         "table (what tells products apart), records (one field a line, as lookup prints), json "
                         "(what build reads back) or csv")
            ->check(CLI::IsMember({"table", "records", "json", "csv"}));
    bool dumpJson = false;
    dumpCommand->add_flag("--json", dumpJson, "The same as --format json")->excludes(formatOption);
    auto* fieldsOption =
        dumpCommand
            ->add_option("--fields", dump.fields, "The columns to print, by name or table label, comma-separated")
            ->check(CLI::Validator(
                [](std::string& text) {
                    const auto columns = dumpColumnsNamed(text);
                    const auto* problem = std::get_if<std::string>(&columns);
                    return problem != nullptr ? *problem : std::string();
                },
                "NAME,..."));
    dumpCommand->add_flag("--all", dump.all, "Every column (the other formats print every column already)")
        ->excludes(fieldsOption);
    std::string columnList = "Columns (name: table label):";
    for (const DumpColumn& column : allDumpColumns()) {
        columnList += "\n  " + std::string(column.name) + ": " + std::string(column.label);
    }
    dumpCommand->footer(columnList);

    CheckOptions check;
    auto* checkCommand = app.add_subcommand("check", "Validate a SIF file: the first fault, and warnings");
    checkCommand->add_option("FILE", check.file, "The SIF file (- reads standard input)")->required();
    checkCommand->add_flag("--strict", check.strict, "Fail on warnings too");
    checkCommand->add_flag("--json", check.json, "The verdict as one JSON object, on standard output");

    DiffOptions diff;
    auto* diffCommand =
        app.add_subcommand("diff", "What changes for a caller between two SIF files: keys and looked-up fields");
    diffCommand->add_option("A", diff.first, "The old SIF file (- reads standard input)")->required();
    diffCommand->add_option("B", diff.second, "The new SIF file (- reads standard input)")->required();
    diffCommand->add_flag("--json", diff.json, "The differences as one JSON object");
    diffCommand->footer(
        "Exit status: 0 every lookup answers the same, 1 some differ, 2 a usage error or a faulty file.");

    BuildOptions build;
    auto* buildCommand = app.add_subcommand("build", "Write a SIF file from a JSON list of entries");
    buildCommand
        ->add_option("INPUT", build.input,
                     "JSON array of entries: key, optional length, record fields (- reads standard input)")
        ->required();
    buildCommand
        ->add_option("-o,--output", build.output,
                     "The SIF file to write (- writes standard output). Through a symbolic link, the file it points "
                     "to is replaced and the link stays")
        ->required();
    buildCommand->add_flag("-f,--force", build.force, "Replace OUTPUT if it exists (keeping its permission bits)");
    buildCommand->add_flag("--strict", build.strict, "Refuse a key given twice (only its first entry is ever found)");

    std::string digits;
    const CLI::Validator digitString([](std::string& text) { return checkDigits(text); }, "DIGITS");
    auto* encrypt = app.add_subcommand("encrypt", "Encrypt a string of up to 24 decimal digits");
    encrypt->add_option("DIGITS", digits, "0 to 24 decimal digits")->required()->check(digitString);
    auto* decrypt = app.add_subcommand("decrypt", "Decrypt a string of up to 24 decimal digits");
    decrypt->add_option("DIGITS", digits, "0 to 24 decimal digits")->required()->check(digitString);

    // No subcommand, "help" or one kivtool does not have: what there is.
    const std::string first = argc > 1 ? argv[1] : "";
    const std::vector<CLI::App*> commands = app.get_subcommands({});
    const bool known = std::any_of(commands.begin(), commands.end(),
                                   [&](const CLI::App* command) { return command->get_name() == first; });
    if (!known && (first.empty() || first[0] != '-')) {
        if (!first.empty() && first != "help") {
            printError(err, "there is no subcommand " + quotedExcerpt(first));
        }
        err << shortUsage(app);
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        app.exit(error, out, err);
        return outputWritten(out, err, usageStatus(error));
    }

    if (lookupCommand->parsed()) {
        parseDecimalKey(lookupKey, lookup.key);  // checked while parsing
    }
    if (dumpJson) {
        format = "json";
    }
    dump.format = format == "records" ? DumpFormat::Records
                  : format == "json"  ? DumpFormat::Json
                  : format == "csv"   ? DumpFormat::Csv
                                      : DumpFormat::Table;
    int status = kExitUsage;
    try {
        if (version->parsed()) {
            status = runVersion(versionJson, out, err);
        } else if (lookupCommand->parsed()) {
            status = runLookup(lookup, in, out, err);
        } else if (dumpCommand->parsed()) {
            status = runDump(dump, in, out, err);
        } else if (checkCommand->parsed()) {
            status = runCheck(check, in, out, err);
        } else if (diffCommand->parsed()) {
            status = runDiff(diff, in, out, err);
        } else if (buildCommand->parsed()) {
            status = runBuild(build, in, out, err);
        } else if (encrypt->parsed()) {
            status = runCipher(CipherDirection::Encrypt, digits, out, err);
        } else if (decrypt->parsed()) {
            status = runCipher(CipherDirection::Decrypt, digits, out, err);
        }
    } catch (const std::bad_alloc&) {
        out.flush();
        printError(err, "out of memory");
        return kExitFailed;
    } catch (const std::exception& error) {
        out.flush();
        printError(err, error.what());
        return kExitFailed;
    }
    return outputWritten(out, err, status);
}

}  // namespace kivtool
