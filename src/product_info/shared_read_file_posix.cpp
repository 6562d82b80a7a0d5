#include <sys/stat.h>

#include "product_info/shared_read_file.hpp"

namespace kiv {

KivResult openSharedRead(const char* path, SharedReadFile& file) noexcept {
    struct stat status {};
    if (::stat(path, &status) != 0) {
        return KIV_ERR_OPEN;
    }
    // POSIX opens take no sharing locks, so other readers and writers go on.
    FileStream stream(std::fopen(path, "rb"));
    if (!stream) {
        return KIV_ERR_OPEN;
    }
    file.stream = std::move(stream);
    file.size = static_cast<std::int64_t>(status.st_size);
    return KIV_OK;
}

}  // namespace kiv
