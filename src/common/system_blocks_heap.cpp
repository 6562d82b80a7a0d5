// Blocks from the free store.
#include <new>

#include "common/system_blocks.hpp"

namespace kiv::system_blocks {

void* take(std::size_t size) noexcept {
    return ::operator new(size, std::nothrow);
}

void giveBack(void* block, std::size_t /*size*/) noexcept {
    ::operator delete(block);
}

}  // namespace kiv::system_blocks
