// kivtool's subcommands. Each adds itself to the command line: its
// arguments, its options and what it runs. A command reads "-" arguments
// from `in`, writes its answer to `out` and one line per failure or warning
// to `err`, and leaves its exit status in `status`.
#pragma once

#include <istream>
#include <ostream>

#include "exit_status.hpp"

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

}  // namespace kivtool
