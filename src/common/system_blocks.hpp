// Where allocateBlock gets its memory on this platform: one source file per
// policy, chosen by the build.
#pragma once

#include <cstddef>

namespace kiv::system_blocks {

void* take(std::size_t size) noexcept;
void giveBack(void* block, std::size_t size) noexcept;

}  // namespace kiv::system_blocks
