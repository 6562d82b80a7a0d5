// How many file descriptors the process holds, to show that a call that
// fails gives back every descriptor it opened.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <system_error>

namespace kiv::test {

// The count of /proc/self/fd's entries (the iterator's own descriptor
// included, the same on every call); none where there is no /proc.
inline std::optional<std::size_t> openDescriptorCount() {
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
}

}  // namespace kiv::test
