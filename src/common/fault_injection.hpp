// Allocation failures on demand, for the tests of the failure paths. Only the
// test build of the library has them (KIV_FAULT_INJECTION); the shipped
// library carries none of this.
#pragma once

#include <cstdint>

namespace kiv::fault_injection {

// After failNthAllocation(n), the n-th allocateBlock from then on returns
// null (once); 0 turns that off. allocationsSinceArmed() counts the
// allocations asked for since, so that a test can tell whether the failure
// was reached.
void failNthAllocation(std::uint64_t n) noexcept;
std::uint64_t allocationsSinceArmed() noexcept;

// Asked by allocateBlock: whether this allocation is the one to fail.
bool failsNow() noexcept;

}  // namespace kiv::fault_injection
