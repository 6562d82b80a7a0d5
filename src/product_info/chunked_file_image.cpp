#include "product_info/chunked_file_image.hpp"

#include <algorithm>
#include <cstring>

namespace kiv {

std::int32_t ChunkedFileImage::bufferCapacity(std::int32_t size, std::int32_t chunk) noexcept {
    // A carried window plus a whole chunk; a smaller file needs only itself.
    return static_cast<std::int32_t>(std::min<std::int64_t>(size, static_cast<std::int64_t>(chunk) + sif::kWalkWindow));
}

const std::uint8_t* ChunkedFileImage::refill(std::int32_t offset, std::int32_t count) noexcept {
    while (bufferEnd_ < offset + count) {
        if (offset >= bufferEnd_) {
            bufferStart_ = bufferEnd_;  // nothing to keep: the walk steps over what is buffered
        } else if (offset > bufferStart_) {
            // Fewer than `count` bytes are kept, so a whole chunk fits after them.
            const std::int32_t kept = bufferEnd_ - offset;
            std::memmove(buffer_, buffer_ + (offset - bufferStart_), static_cast<std::size_t>(kept));
            bufferStart_ = offset;
        }
        if (!readMore()) {
            return nullptr;
        }
    }
    return buffer_ + (offset - bufferStart_);
}

bool ChunkedFileImage::readMore() noexcept {
    if (failed_) {
        return false;
    }
    const std::int32_t buffered = bufferEnd_ - bufferStart_;
    const std::int32_t wanted = std::min({chunk_, capacity_ - buffered, size_ - bufferEnd_});
    const std::int32_t got = file_.readSome(buffer_ + buffered, wanted);
    if (got <= 0) {
        failed_ = true;  // an error, or the end of the file before its size
        return false;
    }
    bufferEnd_ += got;
    return true;
}

bool ChunkedFileImage::readRest() noexcept {
    while (bufferEnd_ < size_) {
        bufferStart_ = bufferEnd_;
        if (!readMore()) {
            return false;
        }
    }
    return !failed_;
}

}  // namespace kiv
