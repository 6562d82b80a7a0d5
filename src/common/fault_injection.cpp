#include "common/fault_injection.hpp"

#include <atomic>

namespace kiv::fault_injection {
namespace {

std::atomic<std::uint64_t> failingAllocation{0};
std::atomic<std::uint64_t> allocationCount{0};

}  // namespace

void failNthAllocation(std::uint64_t n) noexcept {
    allocationCount.store(0, std::memory_order_relaxed);
    failingAllocation.store(n, std::memory_order_relaxed);
}

std::uint64_t allocationsSinceArmed() noexcept {
    return allocationCount.load(std::memory_order_relaxed);
}

bool failsNow() noexcept {
    if (failingAllocation.load(std::memory_order_relaxed) == 0) {
        return false;
    }
    const std::uint64_t number = allocationCount.fetch_add(1, std::memory_order_relaxed) + 1;
    return number == failingAllocation.load(std::memory_order_relaxed);
}

}  // namespace kiv::fault_injection
