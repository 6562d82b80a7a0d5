// Blocks from the free store, and large ones as transparent huge pages where
// the system offers them, which cuts the cost of first touching a buffer of
// many megabytes by two orders of magnitude in page faults.
#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "common/system_blocks.hpp"

namespace kiv::system_blocks {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20U;

// Below this, blocks come from the heap, which reuses them warm from call to
// call; above it the heap maps fresh pages for every block anyway.
constexpr std::size_t kMappedBlockThreshold = std::size_t{32} << 20U;

std::size_t roundUpToHugePage(std::size_t size) noexcept {
    return (size + kHugePage - 1) & ~(kHugePage - 1);
}

bool isLarge(std::size_t size) noexcept {
    return size >= kMappedBlockThreshold && size <= static_cast<std::size_t>(-1) - 2 * kHugePage;
}

// An anonymous mapping aligned to a huge page, so that the whole of it can
// be backed by huge pages.
void* mapHugeAligned(std::size_t size) noexcept {
    const std::size_t rounded = roundUpToHugePage(size);
    const std::size_t span = rounded + kHugePage;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        return nullptr;
    }
    const auto rawStart = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (rawStart + kHugePage - 1) & ~static_cast<std::uintptr_t>(kHugePage - 1);
    const std::size_t head = start - rawStart;
    const std::size_t tail = span - head - rounded;
    if (head != 0) {
        ::munmap(raw, head);
    }
    if (tail != 0) {
        ::munmap(reinterpret_cast<void*>(start + rounded), tail);
    }
    auto* block = reinterpret_cast<void*>(start);
    ::madvise(block, rounded, MADV_HUGEPAGE);  // a hint: without it the block still works
    return block;
}

}  // namespace

void* take(std::size_t size) noexcept {
    if (isLarge(size)) {
        return mapHugeAligned(size);
    }
    return ::operator new(size, std::nothrow);
}

void giveBack(void* block, std::size_t size) noexcept {
    if (isLarge(size)) {
        ::munmap(block, roundUpToHugePage(size));
        return;
    }
    ::operator delete(block);
}

}  // namespace kiv::system_blocks
