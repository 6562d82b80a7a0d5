/*
 * Holds process-wide switches that make allocations, opens and reads fail, shrink or end early on
 * demand, plus counters of what happened. A test arms a switch through a setter; the code under
 * test asks the matching query at each step and reports back through readDone, blockTaken and
 * blockReleased. Every variable is a separate atomic with relaxed ordering, so single updates are
 * not lost between threads, but no order between two settings is promised.
 */
#include "common/fault_injection.hpp"

#include <algorithm>
#include <atomic>

namespace kiv::fault_injection {
namespace {

std::atomic<std::uint64_t> failingAllocation{0};
std::atomic<std::uint64_t> allocationCount{0};
std::atomic<std::uint32_t> interruptedOpens{0};
std::atomic<std::uint32_t> interruptedReads{0};
std::atomic<std::int32_t> readLimit{0};
std::atomic<std::int64_t> bytesBeforeReadsEnd{-1};
std::atomic<std::int32_t> readOutcomeAtEnd{0};
std::atomic<PathHook> statusToOpenHook{nullptr};
std::atomic<PathHook> whileOpenHook{nullptr};
std::atomic<std::int32_t> chunk{0};
std::atomic<std::int64_t> bytesRead{0};
std::atomic<std::int64_t> heldBlocks{0};

}  // namespace

// Leaves heldBlocks alone: a block taken before the reset is still released later, and a zeroed
// count would then fall below zero.
void reset() noexcept {
    failNthAllocation(0);
    interruptCalls(0, 0);
    limitReadsTo(0);
    endReadsAfter(-1, 0);
    setBetweenStatusAndOpen(nullptr);
    setWhileOpen(nullptr);
    setReadChunk(0);
    bytesRead.store(0, std::memory_order_relaxed);
}

void failNthAllocation(std::uint64_t n) noexcept {
    allocationCount.store(0, std::memory_order_relaxed);
    failingAllocation.store(n, std::memory_order_relaxed);
}

std::uint64_t allocationsSinceArmed() noexcept {
    return allocationCount.load(std::memory_order_relaxed);
}

// Counts only while armed, starting from 1: with n = 3, calls one and two return false, the third
// true, and later ones false again while the count keeps growing.
bool failsNow() noexcept {
    if (failingAllocation.load(std::memory_order_relaxed) == 0) {
        return false;
    }
    const std::uint64_t number = allocationCount.fetch_add(1, std::memory_order_relaxed) + 1;
    return number == failingAllocation.load(std::memory_order_relaxed);
}

void interruptCalls(std::uint32_t opens, std::uint32_t reads) noexcept {
    interruptedOpens.store(opens, std::memory_order_relaxed);
    interruptedReads.store(reads, std::memory_order_relaxed);
}

namespace {

bool takeOne(std::atomic<std::uint32_t>& left) noexcept {
    std::uint32_t now = left.load(std::memory_order_relaxed);
    // A failed exchange reloads `now`, so the loop retries with the current value and stops at
    // zero instead of wrapping. On success `now` keeps the value before the decrement: 1 stores 0
    // and returns true.
    while (now > 0 && !left.compare_exchange_weak(now, now - 1, std::memory_order_relaxed)) {
    }
    return now > 0;
}

}  // namespace

bool openInterruptedNow() noexcept {
    return takeOne(interruptedOpens);
}

bool readInterruptedNow() noexcept {
    return takeOne(interruptedReads);
}

void limitReadsTo(std::int32_t bytes) noexcept {
    readLimit.store(bytes, std::memory_order_relaxed);
}

void endReadsAfter(std::int64_t bytes, std::int32_t outcome) noexcept {
    readOutcomeAtEnd.store(outcome, std::memory_order_relaxed);
    bytesBeforeReadsEnd.store(bytes, std::memory_order_relaxed);
}

// The smaller bound wins: a count of 100 with a limit of 40 and 25 bytes left becomes 25. False
// means the budget is spent and `outcome` replaces the read; a negative budget means no end is
// set.
bool shapeRead(std::int32_t& count, std::int32_t& outcome) noexcept {
    if (const std::int32_t limit = readLimit.load(std::memory_order_relaxed); limit > 0) {
        count = std::min(count, limit);
    }
    if (const std::int64_t left = bytesBeforeReadsEnd.load(std::memory_order_relaxed); left >= 0) {
        if (left == 0) {
            outcome = readOutcomeAtEnd.load(std::memory_order_relaxed);
            return false;
        }
        count = static_cast<std::int32_t>(std::min<std::int64_t>(count, left));
    }
    return true;
}

void readDone(std::int32_t got) noexcept {
    if (got > 0) {
        bytesRead.fetch_add(got, std::memory_order_relaxed);
    }
    // Only a positive budget is reduced, so the -1 that means "no end" stays as it is. Reading 25
    // of the last 25 bytes leaves 0, which makes the next shapeRead return false.
    if (got > 0 && bytesBeforeReadsEnd.load(std::memory_order_relaxed) > 0) {
        bytesBeforeReadsEnd.fetch_sub(got, std::memory_order_relaxed);
    }
}

std::int64_t blocksHeld() noexcept {
    return heldBlocks.load(std::memory_order_relaxed);
}

void blockTaken(const void* block) noexcept {
    if (block != nullptr) {
        heldBlocks.fetch_add(1, std::memory_order_relaxed);
    }
}

void blockReleased(const void* block) noexcept {
    if (block != nullptr) {
        heldBlocks.fetch_sub(1, std::memory_order_relaxed);
    }
}

std::int64_t bytesReadSinceReset() noexcept {
    return bytesRead.load(std::memory_order_relaxed);
}

void setBetweenStatusAndOpen(PathHook hook) noexcept {
    statusToOpenHook.store(hook, std::memory_order_relaxed);
}

void betweenStatusAndOpen(const char* path) noexcept {
    if (const PathHook hook = statusToOpenHook.load(std::memory_order_relaxed); hook != nullptr) {
        hook(path);
    }
}

void setWhileOpen(PathHook hook) noexcept {
    whileOpenHook.store(hook, std::memory_order_relaxed);
}

void whileOpen(const char* path) noexcept {
    if (const PathHook hook = whileOpenHook.load(std::memory_order_relaxed); hook != nullptr) {
        hook(path);
    }
}

void setReadChunk(std::int32_t bytes) noexcept {
    chunk.store(bytes, std::memory_order_relaxed);
}

std::int32_t readChunk(std::int32_t usual) noexcept {
    const std::int32_t bytes = chunk.load(std::memory_order_relaxed);
    return bytes > 0 ? bytes : usual;
}

}  // namespace kiv::fault_injection
