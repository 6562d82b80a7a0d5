// kivtool's command line, callable in-process (the tests drive it so).
#pragma once

#include <istream>
#include <ostream>

namespace kivtool {

// Exit statuses: 0 done (a check found the image sound), 1 the operation
// failed or was refused (with one line saying why), 2 a usage error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// Standard output closed by its reader (a pipe into head, a pager quit):
// the command ends quietly with the status a shell shows for a death by
// SIGPIPE.
inline constexpr int kExitClosedPipe = 141;

// "-" arguments read `in`; build -o - writes the image to `out`.
int runKivtool(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace kivtool
