// A block of bytes for files to be read into, placed for the copy's sake.
// Some processors copy a read from the page cache several times slower
// when it lands 1 to 31 bytes into a page (on AMD EPYC, 1 GB took 0.5 to
// 0.8 s so, 0.12 s anywhere else), and a large block from the heap starts
// 16 bytes into one. This block starts 32 bytes into a page, so a read
// into it up to 4,064 bytes from its start lands where the copy is fast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kivtool {

class ReadBuffer {
public:
    ReadBuffer() = default;
    // `size` bytes, not set to anything.
    explicit ReadBuffer(std::size_t size) : storage_(new std::uint8_t[size + kPage + kIntoPage]), size_(size) {
        const auto past = reinterpret_cast<std::uintptr_t>(storage_.get()) % kPage;
        data_ = storage_.get() + (kPage - past) % kPage + kIntoPage;
    }

    [[nodiscard]] std::uint8_t* data() const noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }

private:
    static constexpr std::size_t kPage = 4096;
    static constexpr std::size_t kIntoPage = 32;
    std::unique_ptr<std::uint8_t[]> storage_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace kivtool
