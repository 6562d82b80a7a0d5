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
    file.stream = std::move(stream);
    file.size = size;
    return KIV_OK;
}

}  // namespace kiv
