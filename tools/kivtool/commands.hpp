// kivtool's subcommands. Each adds itself to the command line: its
// arguments, its options and what it runs. A command reads "-" arguments
// from `in`, writes its answer to `out` and one line per failure or warning
// to `err`, and leaves its exit status in `status`.
#pragma once

#include <nlohmann/json.hpp>

#include <istream>
#include <ostream>
#include <string_view>

#include "cli.hpp"

namespace CLI {
class App;
}

namespace kivtool {

struct CommandStreams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    int status = kExitUsage;
};

void addVersionCommand(CLI::App& app, CommandStreams& streams);
void addLookupCommand(CLI::App& app, CommandStreams& streams);
void addDumpCommand(CLI::App& app, CommandStreams& streams);
void addCheckCommand(CLI::App& app, CommandStreams& streams);
void addDiffCommand(CLI::App& app, CommandStreams& streams);
void addBuildCommand(CLI::App& app, CommandStreams& streams);
void addCipherCommands(CLI::App& app, CommandStreams& streams);

// Says `text` as kivtool's error on `err`; the status of a failed operation.
int failed(std::ostream& err, std::string_view text);

// Indented JSON; bytes that are not UTF-8 become U+FFFD instead of failing.
inline void printJson(std::ostream& out, const nlohmann::ordered_json& value) {
    out << value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace kivtool
