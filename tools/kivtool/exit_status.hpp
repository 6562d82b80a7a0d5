// kivtool's exit statuses: 0 done (a check found the image sound), 1 the
// operation failed or was refused (with one line saying why), 2 a usage
// error; 141 when the reader of standard output went away (a pipe into
// head, a pager quit), as a shell shows a death by SIGPIPE.
#pragma once

namespace kivtool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitClosedPipe = 141;

}  // namespace kivtool
