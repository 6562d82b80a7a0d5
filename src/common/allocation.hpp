// The one place the library takes memory from: file buffers, handles and the
// Java bridge's byte copies.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv {

// Returns null when the block cannot be had; never throws.
void* allocateBlock(std::size_t size) noexcept;
// `size` must be the size the block was allocated with.
void releaseBlock(void* block, std::size_t size) noexcept;

// A buffer of bytes from allocateBlock, released with it. A buffer of no
// bytes asks for nothing and holds null.
class ByteBlock {
public:
    explicit ByteBlock(std::size_t size) noexcept
        : data_(size == 0 ? nullptr : static_cast<std::uint8_t*>(allocateBlock(size))),
          size_(data_ != nullptr ? size : 0) {}
    ByteBlock(const ByteBlock&) = delete;
    ByteBlock& operator=(const ByteBlock&) = delete;
    ~ByteBlock() {
        if (data_ != nullptr) {
            releaseBlock(data_, size_);
        }
    }

    [[nodiscard]] std::uint8_t* data() const noexcept { return data_; }
    [[nodiscard]] explicit operator bool() const noexcept { return data_ != nullptr; }

private:
    std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace kiv
