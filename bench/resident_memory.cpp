/*
 * Reads this process's memory figures from Linux's /proc afresh on each call; to measure one
 * operation's peak, reset the mark, run the operation, then read the mark.
 */
#include "resident_memory.hpp"

#include <cstdio>
#include <cstring>

namespace kiv::bench {
namespace {

std::size_t statusField(const char* name) noexcept {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return 0;
    }
    char line[256];
    std::size_t kilobytes = 0;
    const std::size_t length = std::strlen(name);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // The colon rules out longer field names that merely start with `name`.
        if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
            std::sscanf(line + length + 1, "%zu", &kilobytes);
            break;
        }
    }
    std::fclose(status);
    // The kernel gives kB; 0 also means the field was not read.
    return kilobytes * 1024;
}

}  // namespace

bool resetResidentPeak() noexcept {
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (clear == nullptr) {
        return false;
    }
    const bool written = std::fputs("5", clear) >= 0;
    // Output is buffered, so a refused write may only show when fclose flushes it.
    return std::fclose(clear) == 0 && written;
}

std::size_t residentBytes() noexcept {
    return statusField("VmRSS");
}
std::size_t residentPeakBytes() noexcept {
    return statusField("VmHWM");
}

}  // namespace kiv::bench
