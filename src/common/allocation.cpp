/*
 * Takes and returns raw blocks through the global operator new and delete, the nothrow form giving
 * null on failure; under KIV_FAULT_INJECTION a request may be refused first, and blocks held are
 * counted.
 */
#include "common/allocation.hpp"

#include <new>

#if defined(KIV_FAULT_INJECTION)
#include "common/fault_injection.hpp"
#endif

namespace kiv {

void* allocateBlock(std::size_t size) noexcept {
#if defined(KIV_FAULT_INJECTION)
    if (fault_injection::failsNow()) {
        return nullptr;
    }
    void* block = ::operator new(size, std::nothrow);
    fault_injection::blockTaken(block);
    return block;
#else
    return ::operator new(size, std::nothrow);
#endif
}

void releaseBlock(void* block, std::size_t /*size*/) noexcept {
#if defined(KIV_FAULT_INJECTION)
    fault_injection::blockReleased(block);
#endif
    ::operator delete(block);
}

}  // namespace kiv
