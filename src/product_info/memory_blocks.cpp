#include "product_info/memory_blocks.hpp"

#include <atomic>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kiv {

#if defined(__linux__)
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
#endif

namespace {

std::atomic<std::uint64_t> failingAllocation{0};
std::atomic<std::uint64_t> allocationCount{0};

bool injectedFailure() noexcept {
    if (failingAllocation.load(std::memory_order_relaxed) == 0) {
        return false;  // the normal case: one relaxed load per block
    }
    const std::uint64_t number = allocationCount.fetch_add(1, std::memory_order_relaxed) + 1;
    return number == failingAllocation.load(std::memory_order_relaxed);
}

}  // namespace

void failNthAllocation(std::uint64_t n) noexcept {
    allocationCount.store(0, std::memory_order_relaxed);
    failingAllocation.store(n, std::memory_order_relaxed);
}

std::uint64_t allocationsSinceArmed() noexcept {
    return allocationCount.load(std::memory_order_relaxed);
}

void* allocateBlock(std::size_t size) noexcept {
    if (injectedFailure()) {
        return nullptr;
    }
#if defined(__linux__)
    if (isLarge(size)) {
        return mapHugeAligned(size);
    }
#endif
    return ::operator new(size, std::nothrow);
}

void releaseBlock(void* block, std::size_t size) noexcept {
#if defined(__linux__)
    if (isLarge(size)) {
        ::munmap(block, roundUpToHugePage(size));
        return;
    }
#endif
    static_cast<void>(size);
    ::operator delete(block);
}

}  // namespace kiv
