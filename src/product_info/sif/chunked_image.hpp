// A SIF image read chunk by chunk as the walk asks for its bytes, through one
// buffer of a chunk and a walk window however large the image: the bytes of
// an entry that straddles two chunks are carried to the buffer's front, and
// bytes the walk steps over are read and dropped. The image is read from its
// start up to the size given, never further. The library reads its files so,
// and kivtool its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "product_info/sif/sif_walk.hpp"

#if defined(__GNUC__)
#define KIV_SIF_NOINLINE __attribute__((noinline))
#else
#define KIV_SIF_NOINLINE
#endif

namespace kiv::sif {

// `Reader` has `std::int32_t readSome(std::uint8_t* into, std::int32_t count)`:
// one read of at most `count` bytes, the count read, 0 at the end, -1 on an
// error.
template <class Reader>
class ChunkedImage {
public:
    static constexpr bool kEntryBytesOutliveVisit = false;  // the buffer is refilled as the walk goes on
    static constexpr bool kHoldsWholeImage = false;

    // The buffer capacity an image of `size` bytes needs with reads of `chunk`.
    [[nodiscard]] static std::int32_t bufferCapacity(std::int32_t size, std::int32_t chunk) noexcept {
        // A carried window plus a whole chunk; a smaller image needs only itself.
        return static_cast<std::int32_t>(std::min<std::int64_t>(size, static_cast<std::int64_t>(chunk) + kWalkWindow));
    }

    // `buffer` holds bufferCapacity(size, chunk) bytes.
    ChunkedImage(Reader& reader, std::int32_t size, std::int32_t chunk, std::uint8_t* buffer) noexcept
        : reader_(reader), buffer_(buffer), capacity_(bufferCapacity(size, chunk)), chunk_(chunk), size_(size) {}

    // The walk's source: `count` (at most kWalkWindow) bytes from `offset`,
    // which is never below an offset asked for before; null when the reader
    // cannot supply them.
    [[nodiscard]] const std::uint8_t* bytesAt(std::int32_t offset, std::int32_t count) noexcept {
        if (offset + count <= bufferEnd_) {
            return buffer_ + (offset - bufferStart_);
        }
        return refill(offset, count);
    }

    // The bytes buffered from `offset` (one bytesAt gave) on.
    [[nodiscard]] std::int32_t heldAfter(std::int32_t offset) const noexcept { return bufferEnd_ - offset; }

    // Reads what is left up to the size; false when the reader ended early or
    // a read failed, here or before.
    [[nodiscard]] bool readRest() noexcept {
        while (bufferEnd_ < size_) {
            bufferStart_ = bufferEnd_;
            if (!readMore()) {
                return false;
            }
        }
        return !failed_;
    }

private:
    KIV_SIF_NOINLINE const std::uint8_t* refill(std::int32_t offset, std::int32_t count) noexcept {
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

    // One read into the buffer's free end.
    bool readMore() noexcept {
        if (failed_) {
            return false;
        }
        const std::int32_t buffered = bufferEnd_ - bufferStart_;
        const std::int32_t wanted = std::min({chunk_, capacity_ - buffered, size_ - bufferEnd_});
        const std::int32_t got = reader_.readSome(buffer_ + buffered, wanted);
        if (got <= 0) {
            failed_ = true;  // an error, or the end before the size
            return false;
        }
        bufferEnd_ += got;
        return true;
    }

    Reader& reader_;
    std::uint8_t* buffer_;
    std::int32_t capacity_;
    std::int32_t chunk_;
    std::int32_t size_;
    std::int32_t bufferStart_ = 0;  // the image offset of buffer_[0]
    std::int32_t bufferEnd_ = 0;    // the image offset after the buffer's last byte: all read so far
    bool failed_ = false;
};

}  // namespace kiv::sif
