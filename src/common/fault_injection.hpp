// Faults on demand, for the tests of the failure paths: failing allocations,
// interrupted, short and cut-off reads, hooks between a file's status and
// its open and while it is open, and a small read chunk. Only the test build of the library has
// them (KIV_FAULT_INJECTION); the shipped library carries none of this. A
// test sets what it needs and calls reset() when done.
#pragma once

#include <cstdint>

namespace kiv::fault_injection {

// Everything below back to off.
void reset() noexcept;

// After failNthAllocation(n), the n-th allocateBlock from then on returns
// null (once); 0 turns that off. allocationsSinceArmed() counts the
// allocations asked for since, so that a test can tell whether the failure
// was reached.
void failNthAllocation(std::uint64_t n) noexcept;
std::uint64_t allocationsSinceArmed() noexcept;
// Asked by allocateBlock: whether this allocation is the one to fail.
bool failsNow() noexcept;
// The blocks allocateBlock gave and releaseBlock has not yet taken back, so
// that a test sees every failure path release what it took.
std::int64_t blocksHeld() noexcept;
void blockTaken(const void* block) noexcept;
void blockReleased(const void* block) noexcept;

// The next `opens` opens and `reads` reads are interrupted (EINTR) before
// they do anything.
void interruptCalls(std::uint32_t opens, std::uint32_t reads) noexcept;
bool openInterruptedNow() noexcept;
bool readInterruptedNow() noexcept;

// Every read returns at most `bytes` (0: no limit), as network and FUSE file
// systems may. The platform's read asks shapeRead before it reads and tells
// readDone after.
void limitReadsTo(std::int32_t bytes) noexcept;
// Once `bytes` bytes have been read in all, reads return `outcome` (0: the end
// of the file, as when it is cut short while read; -1: an error); a negative
// `bytes` turns it off.
void endReadsAfter(std::int64_t bytes, std::int32_t outcome) noexcept;
// Asked before a read of `count` bytes: shrinks `count` to what the limits
// allow, or returns false with the read's `outcome` when it must not read.
bool shapeRead(std::int32_t& count, std::int32_t& outcome) noexcept;
// Told after each read what it returned.
void readDone(std::int32_t got) noexcept;
// What all reads since reset() returned, in bytes.
std::int64_t bytesReadSinceReset() noexcept;

// Called with the path between a file's status and its open, so that a test
// can replace or remove the file there; null for none.
using PathHook = void (*)(const char* path);
void setBetweenStatusAndOpen(PathHook hook) noexcept;
void betweenStatusAndOpen(const char* path) noexcept;
// Called with the path once the file is open and accepted, before its first
// read, so that another program can rename or remove it there; null for none.
void setWhileOpen(PathHook hook) noexcept;
void whileOpen(const char* path) noexcept;

// File lookups read `bytes` at a time instead of `usual` (0: the usual).
void setReadChunk(std::int32_t bytes) noexcept;
std::int32_t readChunk(std::int32_t usual) noexcept;

}  // namespace kiv::fault_injection
