#include "cli.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "commands.hpp"
#include "decimal_arguments.hpp"
#include "kiveu.h"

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

}  // namespace

int runKivtool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"kivtool: read, check and write SIF product databases, and call the kiveu library", "kivtool"};
    app.require_subcommand(1);
    app.set_version_flag("--version", toolVersion(), "kivtool's version and the library's");

    bool versionJson = false;
    auto* version = app.add_subcommand("version", "Print the library's version record, one field a line");
    version->add_flag("--json", versionJson, "One JSON object with the Java field names");

    LookupOptions lookup;
    auto* lookupCommand = app.add_subcommand("lookup", "Look a key up in a SIF file through the library");
    lookupCommand->add_option("FILE", lookup.file, "The SIF file")->required();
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
    dumpCommand->add_option("FILE", dump.file, "The SIF file")->required();
    dumpCommand->add_flag("--json", dump.json, "A JSON array of entries (which build reads back)");

    CheckOptions check;
    auto* checkCommand = app.add_subcommand("check", "Validate a SIF file: the first fault, and warnings");
    checkCommand->add_option("FILE", check.file, "The SIF file")->required();
    checkCommand->add_flag("--strict", check.strict, "Fail on warnings too");

    BuildOptions build;
    auto* buildCommand = app.add_subcommand("build", "Write a SIF file from a JSON list of entries");
    buildCommand->add_option("INPUT", build.input, "JSON array of entries: key, optional length, record fields")
        ->required();
    buildCommand->add_option("-o,--output", build.output, "The SIF file to write")->required();
    buildCommand->add_flag("-f,--force", build.force, "Replace OUTPUT if it exists");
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
            err << "kivtool: error: there is no subcommand \"" << first.substr(0, 40) << "\"\n";
        }
        err << shortUsage(app);
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        app.exit(error, out, err);
        return usageStatus(error);
    }

    if (lookupCommand->parsed()) {
        parseDecimalKey(lookupKey, lookup.key);  // checked while parsing
    }
    int status = kExitUsage;
    try {
        if (version->parsed()) {
            status = runVersion(versionJson, out, err);
        } else if (lookupCommand->parsed()) {
            status = runLookup(lookup, out, err);
        } else if (dumpCommand->parsed()) {
            status = runDump(dump, out, err);
        } else if (checkCommand->parsed()) {
            status = runCheck(check, out, err);
        } else if (buildCommand->parsed()) {
            status = runBuild(build, out, err);
        } else if (encrypt->parsed()) {
            status = runCipher(CipherDirection::Encrypt, digits, out, err);
        } else if (decrypt->parsed()) {
            status = runCipher(CipherDirection::Decrypt, digits, out, err);
        }
    } catch (const std::exception& error) {
        err << "kivtool: " << error.what() << '\n';
        return kExitFailed;
    }
    // What was printed must have reached standard output: a full disk or a
    // closed pipe is a failure, not a success. (errno still holds the reason
    // of a write that failed while the command ran.)
    out.flush();
    if (!out) {
        const int reason = errno;
        err << "kivtool: error: cannot write standard output"
            << (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string()) << '\n';
        return kExitFailed;
    }
    return status;
}

}  // namespace kivtool
