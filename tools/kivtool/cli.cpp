#include "cli.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "commands.hpp"
#include "file_system.hpp"
#include "kiveu.h"
#include "messages.hpp"
#include "standard_streams.hpp"

namespace kivtool {

namespace {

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

// The names an option answers to: "--force", "-f".
std::vector<std::string> optionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            names.push_back("-" + name);
        }
    }
    return names;
}

// A usage error in kivtool's words, on one line, from what CLI11 found by
// its kind and where it is on the command line: an argument left over (an
// unknown option, with the nearest one kivtool has, or one too many), an
// option without its value, a required one missing; a value refused by a
// check of kivtool's own is said in the check's words. Then where to read more.
std::string usageMessage(CLI::App& app, const CLI::Error& error, const std::vector<std::string>& arguments) {
    CLI::App* failed = &app;
    std::string command = "kivtool";
    for (CLI::App* sub = &app; !sub->get_subcommands().empty();) {
        sub = sub->get_subcommands().front();
        command += " " + sub->get_name();
        failed = sub;
    }
    std::string text = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !failed->remaining().empty()) {
        const std::string extra = failed->remaining().front();
        text = extra[0] == '-' ? "unknown option " + excerptOf(extra) + nearestNameHint(extra, optionNames(*failed))
                               : "one argument too many: " + excerptOf(extra);
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        // The option given last without the value it takes.
        for (const CLI::Option* option : failed->get_options()) {
            for (const std::string& name : option->get_lnames()) {
                if (option->get_type_size() > 0 && !arguments.empty() && arguments.back() == "--" + name) {
                    text = "--" + name + " needs a value";
                }
            }
        }
    } else if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        for (const CLI::Option* option : failed->get_options()) {
            if (option->get_required() && option->count() == 0) {
                text = (option->get_lnames().empty() ? option->get_name() : "--" + option->get_lnames().front()) +
                       " is required";
                break;
            }
        }
    }
    return "kivtool: error: " + text + " (" + command + " --help tells more)\n";
}

// The command on CLI11's command line; when it is chosen, it runs with the
// status left in `status`.
void addCommand(CLI::App& app, Command command, CommandStreams& streams, int& status) {
    CLI::App* sub = app.add_subcommand(command.name, command.description);
    for (const Command::Value& value : command.values) {
        CLI::Option* option = sub->add_option(value.names, *value.into, value.help);
        if (value.required) {
            option->required();
        }
        if (value.check) {
            option->check(CLI::Validator([check = value.check](std::string& text) { return check(text); },
                                         value.checkName));
        }
    }
    for (const Command::Flag& flag : command.flags) {
        sub->add_flag(flag.names, *flag.into, flag.help);
    }
    if (!command.footer.empty()) {
        sub->footer(command.footer);
    }
    sub->callback([sub, exclusive = command.exclusive, run = command.run, &streams, &status] {
        for (const auto& [first, second] : exclusive) {
            if (sub->get_option(first)->count() > 0 && sub->get_option(second)->count() > 0) {
                printError(streams.err, first + " and " + second + " cannot be given together (kivtool " +
                                            sub->get_name() + " --help tells more)");
                status = kExitUsage;
                return;
            }
        }
        status = run(streams);
    });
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
    return printFailure(err, "cannot write standard output" + (reason != 0 ? ": " + sys::reasonOf(reason) : ""));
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
    CommandStreams streams{in, out, err};
    int status = kExitUsage;
    for (const auto& make : {versionCommand, lookupCommand, dumpCommand, checkCommand, diffCommand, buildCommand,
                             encryptCommand, decryptCommand}) {
        addCommand(app, make(), streams, status);
    }
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    std::vector<std::string> commandNames;
    for (const CLI::App* command : app.get_subcommands({})) {
        commandNames.push_back(command->get_name());
    }
    auto named = [&app](const std::string& name) -> CLI::App* {
        const auto commands = app.get_subcommands({});
        const auto found = std::find_if(commands.begin(), commands.end(), [&](CLI::App* c) { return c->get_name() == name; });
        return found == commands.end() ? nullptr : *found;
    };
    const std::string first = arguments.empty() ? "" : arguments.front();
    // "help" asks for help: kivtool's, or a subcommand's ("help build").
    if (first == "help" && arguments.size() <= 2) {
        if (arguments.size() == 1) {
            out << shortUsage(app);
            return outputWritten(out, err, kExitOk);
        }
        if (CLI::App* command = named(arguments[1])) {
            out << command->help("kivtool");
            return outputWritten(out, err, kExitOk);
        }
        printError(err, "there is no subcommand " + excerptOf(arguments[1]) + nearestNameHint(arguments[1], commandNames));
        err << shortUsage(app);
        return kExitUsage;
    }
    // No subcommand, or one kivtool does not have: what there is.
    if (named(first) == nullptr && (first.empty() || first[0] != '-')) {
        if (!first.empty()) {
            printError(err, "there is no subcommand " + excerptOf(first) + nearestNameHint(first, commandNames));
        }
        err << shortUsage(app);
        return kExitUsage;
    }
    // The chosen command runs while the line is parsed.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(error, out, err);  // --help of a command, --version
            return outputWritten(out, err, kExitOk);
        }
        err << usageMessage(app, error, arguments);
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        out.flush();
        return printFailure(err, "out of memory");
    } catch (const std::exception& error) {
        out.flush();
        return printFailure(err, error.what());
    }
    return outputWritten(out, err, status);
}

}  // namespace kivtool
