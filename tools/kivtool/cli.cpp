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
#include "kiveu.h"
#include "messages.hpp"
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
    std::string usage =
        "usage: kivtool COMMAND [ARGUMENTS] (kivtool help COMMAND or kivtool COMMAND --help tells more)\ncommands:\n";
    for (const CLI::App* command : app.get_subcommands({})) {
        std::string name = command->get_name();
        name.resize(std::max<std::size_t>(name.size(), 10), ' ');
        usage += "  " + name + command->get_description() + "\n";
    }
    return usage;
}

// A usage error in kivtool's scheme, on one line: CLI11's texts in
// kivtool's words, an unknown option with the nearest one kivtool has, and
// where to read more.
std::string usageMessage(const CLI::App* failed, const CLI::Error& error) {
    std::string command = "kivtool";
    for (const CLI::App* sub : failed->get_subcommands()) {
        command += " " + sub->get_name();
        failed = sub;
    }
    std::string text = error.what();
    static const std::string kUnexpected[] = {"The following argument was not expected: ",
                                              "The following arguments were not expected: "};
    for (const std::string& prefix : kUnexpected) {
        if (text.rfind(prefix, 0) != 0) {
            continue;
        }
        const std::string extra = text.substr(prefix.size(), text.find(' ', prefix.size()) - prefix.size());
        if (!extra.empty() && extra[0] == '-') {
            std::vector<std::string> options;
            for (const CLI::Option* option : failed->get_options()) {
                for (const std::string& name : option->get_lnames()) {
                    options.push_back("--" + name);
                }
            }
            text = "unknown option " + excerptOf(extra) + nearestNameHint(extra, options);
        } else {
            text = "one argument too many: " + excerptOf(text.substr(prefix.size()));
        }
    }
    if (const std::string missing = " missing";
        text.size() > missing.size() && text.ends_with(missing) && text.find(": 1 required ") != std::string::npos) {
        text = text.substr(0, text.find(':')) + " needs a value";
    }
    if (const std::size_t notIn = text.find(" not in {"); notIn != std::string::npos && text.find(": ") < notIn) {
        const std::size_t colon = text.find(": ");
        text = text.substr(0, colon) + ": " + excerptOf(text.substr(colon + 2, notIn - colon - 2)) + " is not one of " +
               text.substr(notIn + 8);
    }
    if (const std::size_t excludes = text.find(" excludes "); excludes != std::string::npos && text[0] == '-') {
        text = text.substr(0, excludes) + " and " + text.substr(excludes + 10) + " cannot be given together";
    }
    return "kivtool: error: " + text + " (" + command + " --help tells more)\n";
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
    // Options are --name and -n on every system: a path such as /data/a.sif
    // is a file, not a Windows-style option.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", toolVersion(), "kivtool's version and the library's");
    app.failure_message(usageMessage);
    CommandStreams streams{in, out, err};
    for (auto* add : {addVersionCommand, addLookupCommand, addDumpCommand, addCheckCommand, addDiffCommand,
                      addBuildCommand, addCipherCommands}) {
        add(app, streams);
    }

    const std::string first = argc > 1 ? argv[1] : "";
    auto named = [&app](const std::string& name) -> CLI::App* {
        for (CLI::App* command : app.get_subcommands({})) {
            if (command->get_name() == name) {
                return command;
            }
        }
        return nullptr;
    };
    // "help" asks for help: kivtool's, or a subcommand's ("help build").
    if (first == "help" && argc <= 3) {
        const std::string about = argc == 3 ? argv[2] : "";
        if (about.empty()) {
            out << shortUsage(app);
            return outputWritten(out, err, kExitOk);
        }
        if (CLI::App* command = named(about)) {
            out << command->help("kivtool");
            return outputWritten(out, err, kExitOk);
        }
        printError(err, "there is no subcommand " + excerptOf(about));
        err << shortUsage(app);
        return kExitUsage;
    }
    // No subcommand, or one kivtool does not have: what there is.
    if (named(first) == nullptr && (first.empty() || first[0] != '-')) {
        if (!first.empty()) {
            printError(err, "there is no subcommand " + excerptOf(first));
        }
        err << shortUsage(app);
        return kExitUsage;
    }
    // The chosen command runs while the line is parsed.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        app.exit(error, out, err);
        return outputWritten(out, err, usageStatus(error));
    } catch (const std::bad_alloc&) {
        out.flush();
        return failed(err, "out of memory");
    } catch (const std::exception& error) {
        out.flush();
        return failed(err, error.what());
    }
    return outputWritten(out, err, streams.status);
}

int failed(std::ostream& err, std::string_view text) {
    printError(err, text);
    return kExitFailed;
}

}  // namespace kivtool
