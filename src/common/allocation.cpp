/*
 * Takes blocks from the free store and reports failure as null; under KIV_FAULT_INJECTION a test
 * can make a chosen allocation fail.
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
#endif
    return ::operator new(size, std::nothrow);
}

void releaseBlock(void* block, std::size_t /*size*/) noexcept {
    ::operator delete(block);
}

}  // namespace kiv
