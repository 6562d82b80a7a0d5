// How many file descriptors (Windows: handles) the process holds, to show that a call that
// fails gives back every descriptor it opened.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <system_error>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace kiv::test {

// The count of /proc/self/fd's entries (the iterator's own descriptor
// included, the same on every call); none where there is no /proc. On
// Windows, the process's handles.
inline std::optional<std::size_t> openDescriptorCount() {
#if defined(_WIN32)
    DWORD handles = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &handles) == 0) {
        return std::nullopt;
    }
    return handles;
#else
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc/self/fd", error);
    if (error) {
        return std::nullopt;
    }
    std::size_t count = 0;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        ++count;
    }
    return count;
#endif
}

}  // namespace kiv::test
