/*
 * Adds the `version` subcommand, which asks the library for its version record and prints it as
 * text or JSON. Parsing fills the flag, then the callback runs the command and leaves its exit
 * status in the shared streams object.
 */
#include <CLI/CLI.hpp>

#include <memory>

#include "cli.hpp"
#include "commands.hpp"
#include "messages.hpp"
#include "result_names.hpp"
#include "version_output.hpp"

namespace kivtool {

namespace {

int runVersion(bool json, std::ostream& out, std::ostream& err) {
    KivVersion version{};
    const KivResult result = GetKivVersion(&version);
    if (result != KIV_OK) {
        return failed(err, resultLabel(result) + ": the library gave no version record");
    }
    if (json) {
        printJson(out, versionToJson(version));
    } else {
        printVersion(out, version);
    }
    return kExitOk;
}

}  // namespace

void addVersionCommand(CLI::App& app, CommandStreams& streams) {
    auto* command = app.add_subcommand("version", "Print the library's version record, one field a line");
    // The callback runs after this function has returned, so the flag lives on the heap and the
    // lambda's copy of the pointer keeps it alive. `streams` is held by reference and must outlive
    // the parse.
    auto json = std::make_shared<bool>(false);
    command->add_flag("--json", *json, "One JSON object with the Java field names");
    command->callback([json, &streams] { streams.status = runVersion(*json, streams.out, streams.err); });
}

}  // namespace kivtool
