// Bounds-checked little-endian reads over a SIF image held in memory, written
// apart from the library's walk so that the lookup fuzzer's oracle is a
// second opinion on the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kiveu.h"

namespace kiv::fuzz {

// A read position in an image plus the signed count of bytes left to its end.
// A pointer into the image is formed only for bytes that are known to be
// there, and the count is compared before every read, so a count of zero or
// below fails the first read and no read ever leaves the image.
class BoundedReader {
public:
    BoundedReader(const std::uint8_t* image, std::int32_t offset, std::int32_t remaining) noexcept
        : image_(image), offset_(offset), remaining_(remaining) {}

    [[nodiscard]] std::int32_t offset() const noexcept { return offset_; }
    [[nodiscard]] std::int32_t remaining() const noexcept { return remaining_; }

    // Each read returns KIV_ERR_BUFFER without moving when fewer bytes are
    // left than it needs; otherwise it stores the value and moves on.
    KivResult readRaw(void* out, std::int32_t count) noexcept {
        if (count < 0 || remaining_ < count) {
            return KIV_ERR_BUFFER;
        }
        if (count > 0) {
            std::memcpy(out, image_ + offset_, static_cast<std::size_t>(count));
        }
        offset_ += count;
        remaining_ -= count;
        return KIV_OK;
    }

    KivResult readBitmap(std::uint8_t (&out)[8]) noexcept { return readRaw(out, 8); }

    KivResult readInt16(std::int16_t& out) noexcept {
        std::uint8_t bytes[2];
        const KivResult result = readRaw(bytes, 2);
        if (result == KIV_OK) {
            out = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8U)));
        }
        return result;
    }

    KivResult readInt32(std::int32_t& out) noexcept {
        std::uint8_t bytes[4];
        const KivResult result = readRaw(bytes, 4);
        if (result == KIV_OK) {
            out = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8U) |
                (static_cast<std::uint32_t>(bytes[2]) << 16U) | (static_cast<std::uint32_t>(bytes[3]) << 24U));
        }
        return result;
    }

private:
    const std::uint8_t* image_;
    std::int32_t offset_;
    std::int32_t remaining_;
};

}  // namespace kiv::fuzz
