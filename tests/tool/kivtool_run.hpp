// kivtool's whole command line run in-process, as its suites drive it.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli.hpp"

namespace kiv::test {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the command line with `input` as standard input.
inline ToolRun kivtool(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "kivtool");
    std::vector<const char*> argv;
    for (const auto& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = ::kivtool::runKivtool(static_cast<int>(argv.size()), argv.data(), in, out, err);
    return {status, out.str(), err.str()};
}

inline std::string asText(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace kiv::test
