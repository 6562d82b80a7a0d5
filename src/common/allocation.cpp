#include "common/allocation.hpp"

#include "common/system_blocks.hpp"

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
    return system_blocks::take(size);
}

void releaseBlock(void* block, std::size_t size) noexcept {
    system_blocks::giveBack(block, size);
}

}  // namespace kiv
