// The path is 8-bit text in the system's ANSI code page, as the C runtime's
// narrow functions take it.
#include <share.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "product_info/shared_read_file.hpp"

namespace kiv::platform {

bool fileSizeByPath(const char* path, std::int64_t& size) noexcept {
    struct _stat64 status {};
    if (::_stat64(path, &status) != 0) {
        return false;
    }
    size = static_cast<std::int64_t>(status.st_size);
    return true;
}

// Deny nothing: other readers and writers keep working on the file.
std::FILE* openForSharedRead(const char* path) noexcept {
    return ::_fsopen(path, "rb", _SH_DENYNO);
}

bool fileSizeOfStream(std::FILE* stream, std::int64_t& size) noexcept {
    struct _stat64 status {};
    if (::_fstat64(::_fileno(stream), &status) != 0) {
        return false;
    }
    size = static_cast<std::int64_t>(status.st_size);
    return true;
}

}  // namespace kiv::platform
