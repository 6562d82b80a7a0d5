// The one place the product-information store takes memory from: the file
// buffer and the entry table. Large blocks are asked for as transparent huge
// pages where the system offers them, which cuts the cost of first touching
// a table or buffer of many megabytes by two orders of magnitude in faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace kiv {

// Returns null when the block cannot be had; never throws.
void* allocateBlock(std::size_t size) noexcept;

// For tests of the failure paths: after failNthAllocation(n), the n-th
// allocateBlock from then on returns null (once); 0 turns that off.
// allocationsSinceArmed() counts the allocations asked for since, so that a
// test can tell whether the failure was reached. Not part of the interface:
// the shared library does not export it.
void failNthAllocation(std::uint64_t n) noexcept;
std::uint64_t allocationsSinceArmed() noexcept;
// `size` must be the size the block was allocated with.
void releaseBlock(void* block, std::size_t size) noexcept;

// A buffer of bytes from allocateBlock, released with it.
class ByteBlock {
public:
    explicit ByteBlock(std::size_t size) noexcept
        : data_(static_cast<std::uint8_t*>(allocateBlock(size))), size_(data_ != nullptr ? size : 0) {}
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

// Allocator for the entry table. Elements made without arguments are left
// uninitialised: the parser writes every byte of an entry itself.
template <class T>
struct TableAllocator {
    using value_type = T;

    TableAllocator() noexcept = default;
    template <class U>
    explicit TableAllocator(const TableAllocator<U>& /*other*/) noexcept {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        void* block = allocateBlock(count * sizeof(T));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block);
    }

    void deallocate(T* block, std::size_t count) noexcept { releaseBlock(block, count * sizeof(T)); }

    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        if constexpr (sizeof...(Args) == 0) {
            ::new (static_cast<void*>(at)) U;
        } else {
            ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
        }
    }

    friend bool operator==(const TableAllocator&, const TableAllocator&) noexcept { return true; }
};

}  // namespace kiv
