// kivtool's command line, callable in-process (the tests drive it so).
#pragma once

#include <istream>
#include <ostream>

#include "exit_status.hpp"

namespace kivtool {

// "-" arguments read `in`; build -o - writes the image to `out`.
int runKivtool(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace kivtool
