#include <stdio.h>
#include <sys/stat.h>

#include "product_info/shared_read_file.hpp"

namespace kiv::platform {

bool fileSizeByPath(const char* path, std::int64_t& size) noexcept {
    struct stat status {};
    if (::stat(path, &status) != 0) {
        return false;
    }
    size = static_cast<std::int64_t>(status.st_size);
    return true;
}

// POSIX opens take no sharing locks, so other readers and writers go on.
std::FILE* openForSharedRead(const char* path) noexcept {
    return std::fopen(path, "rb");
}

bool fileSizeOfStream(std::FILE* stream, std::int64_t& size) noexcept {
    struct stat status {};
    if (::fstat(::fileno(stream), &status) != 0) {
        return false;
    }
    size = static_cast<std::int64_t>(status.st_size);
    return true;
}

}  // namespace kiv::platform
