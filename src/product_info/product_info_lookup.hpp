// The file lookup behind kivInst_getKivProductInfo, for the library's own
// callers: on Windows the Java bridge names the file by a wide (UTF-16)
// path, and both paths go through the same steps.
#pragma once

#include <cstdint>

#include "kiveu.h"

namespace kiv {

// `path` is 8-bit text in the system's file-name encoding (the ANSI code
// page on Windows). `info` is written only on KIV_OK.
KivResult lookUpInFile(std::int32_t key, const char* path, InstallerProductInfo& info) noexcept;

#if defined(_WIN32)
// The same lookup of a file named by a NUL-terminated UTF-16 path.
KivResult lookUpInFile(std::int32_t key, const wchar_t* path, InstallerProductInfo& info) noexcept;
#endif

}  // namespace kiv
