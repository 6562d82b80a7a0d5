#include "product_info/shared_read_file.hpp"

#include <utility>

namespace kiv {

KivResult openSharedRead(const char* path, SharedReadFile& file) noexcept {
    std::int64_t size = 0;
    if (!platform::fileSizeByPath(path, size)) {
        return KIV_ERR_OPEN;
    }
    FileStream stream(platform::openForSharedRead(path));
    if (!stream) {
        return KIV_ERR_OPEN;
    }
    // The size of what was opened wins over the status by path, which may
    // describe a file that has since been replaced by rename.
    std::int64_t openedSize = 0;
    if (platform::fileSizeOfStream(stream.get(), openedSize)) {
        size = openedSize;
    }
    file.stream = std::move(stream);
    file.size = size;
    return KIV_OK;
}

}  // namespace kiv
