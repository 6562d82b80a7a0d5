// kivtool's subcommands, each as the command line offers it: its
// arguments, options and flags, each with its help and a check of its value,
// and what it runs. cli.cpp alone turns them into CLI11's command line, so
// that no command compiles CLI11. A command reads "-" arguments from `in`,
// writes its answer to `out` and one line per failure or warning to `err`,
// and returns its exit status.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "exit_status.hpp"

namespace kivtool {

struct CommandStreams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

struct Command {
    // An argument ("FILE") or an option that takes a value ("-o,--output").
    struct Value {
        std::string names;
        std::string help;
        std::string* into;
        bool required = false;
        std::function<std::string(const std::string&)> check = {};  // "" or what is wrong
        std::string checkName = {};                                  // the value's kind in the help: "DECIMAL"
    };
    struct Flag {
        std::string names;
        std::string help;
        bool* into;
    };
    std::string name;
    std::string description;
    std::vector<Value> values;
    std::vector<Flag> flags;
    std::vector<std::pair<std::string, std::string>> exclusive;  // options that cannot be given together
    std::string footer;
    std::function<int(CommandStreams&)> run;
};

Command versionCommand();
Command lookupCommand();
Command dumpCommand();
Command checkCommand();
Command diffCommand();
Command buildCommand();
Command encryptCommand();
Command decryptCommand();

}  // namespace kivtool
