#include "cli.hpp"

#include <CLI/CLI.hpp>

#include <exception>
#include <string>

#include "commands.hpp"

namespace kivtool {

namespace {

// CLI11's own exit codes are above 100; kivtool answers 2 for every usage
// error and 0 for --help.
int usageStatus(const CLI::ParseError& error) {
    return error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success) ? kExitOk : kExitUsage;
}

}  // namespace

int runKivtool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"kivtool: read, check and write SIF product databases, and call the kiveu library", "kivtool"};
    app.require_subcommand(1);

    bool versionJson = false;
    auto* version = app.add_subcommand("version", "Print the library's version record, one field a line");
    version->add_flag("--json", versionJson, "One JSON object with the Java field names");

    LookupOptions lookup;
    auto* lookupCommand = app.add_subcommand("lookup", "Look a key up in a SIF file through the library");
    lookupCommand->add_option("FILE", lookup.file, "The SIF file")->required();
    lookupCommand->add_option("KEY", lookup.key, "The installerScenarioKey (a 32-bit integer)")->required();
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

    std::string digits;
    auto* encrypt = app.add_subcommand("encrypt", "Encrypt a string of up to 24 decimal digits");
    encrypt->add_option("DIGITS", digits, "0 to 24 decimal digits")->required();
    auto* decrypt = app.add_subcommand("decrypt", "Decrypt a string of up to 24 decimal digits");
    decrypt->add_option("DIGITS", digits, "0 to 24 decimal digits")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        app.exit(error, out, err);
        return usageStatus(error);
    }

    try {
        if (version->parsed())
            return runVersion(versionJson, out, err);
        if (lookupCommand->parsed())
            return runLookup(lookup, out, err);
        if (dumpCommand->parsed())
            return runDump(dump, out, err);
        if (checkCommand->parsed())
            return runCheck(check, out, err);
        if (buildCommand->parsed())
            return runBuild(build, out, err);
        if (encrypt->parsed())
            return runCipher(CipherDirection::Encrypt, digits, out, err);
        if (decrypt->parsed())
            return runCipher(CipherDirection::Decrypt, digits, out, err);
    } catch (const std::exception& error) {
        err << "kivtool: " << error.what() << '\n';
        return kExitFailed;
    }
    return kExitUsage;
}

}  // namespace kivtool
