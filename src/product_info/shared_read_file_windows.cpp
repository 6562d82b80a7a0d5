#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "product_info/shared_read_file.hpp"

namespace kiv {

// The path is 8-bit text in the system's ANSI code page, as the C runtime's
// narrow functions take it.
KivResult openSharedRead(const char* path, SharedReadFile& file) noexcept {
    struct _stat64 status {};
    if (::_stat64(path, &status) != 0) {
        return KIV_ERR_OPEN;
    }
    // Deny nothing: other readers and writers keep working on the file.
    FileStream stream(::_fsopen(path, "rb", _SH_DENYNO));
    if (!stream) {
        return KIV_ERR_OPEN;
    }
    file.stream = std::move(stream);
    file.size = static_cast<std::int64_t>(status.st_size);
    return KIV_OK;
}

}  // namespace kiv
