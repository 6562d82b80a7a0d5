// A SIF file read chunk by chunk as the walk asks for its bytes, through one
// buffer of a chunk and a walk window however large the file: the bytes of
// an entry that straddles two chunks are carried to the buffer's front, and
// bytes the walk steps over are read and dropped. The file is read from its
// start up to the size its status gave, never further.
#pragma once

#include <cstdint>

#include "product_info/shared_read_file.hpp"
#include "product_info/sif/sif_walk.hpp"

namespace kiv {

class ChunkedFileImage {
public:
    static constexpr bool kBytesStay = false;  // the buffer is refilled as the walk goes on

    // The buffer capacity a file of `size` bytes needs with reads of `chunk`.
    [[nodiscard]] static std::int32_t bufferCapacity(std::int32_t size, std::int32_t chunk) noexcept;

    // `buffer` holds bufferCapacity(size, chunk) bytes.
    ChunkedFileImage(SharedReadFile& file, std::int32_t size, std::int32_t chunk, std::uint8_t* buffer) noexcept
        : file_(file), buffer_(buffer), capacity_(bufferCapacity(size, chunk)), chunk_(chunk), size_(size) {}

    // The walk's source: `count` (at most sif::kWalkWindow) bytes from
    // `offset`, which is never below an offset asked for before; null when
    // the file cannot supply them.
    [[nodiscard]] const std::uint8_t* bytesAt(std::int32_t offset, std::int32_t count) noexcept {
        if (offset + count <= bufferEnd_) {
            return buffer_ + (offset - bufferStart_);
        }
        return refill(offset, count);
    }

    // Reads what is left of the file up to its size; false when the file
    // ended early or a read failed, here or before.
    [[nodiscard]] bool readRest() noexcept;

private:
    const std::uint8_t* refill(std::int32_t offset, std::int32_t count) noexcept;
    // One read into the buffer's free end.
    bool readMore() noexcept;

    SharedReadFile& file_;
    std::uint8_t* buffer_;
    std::int32_t capacity_;
    std::int32_t chunk_;
    std::int32_t size_;
    std::int32_t bufferStart_ = 0;  // the file offset of buffer_[0]
    std::int32_t bufferEnd_ = 0;    // the file offset after the buffer's last byte: all read so far
    bool failed_ = false;
};

}  // namespace kiv
