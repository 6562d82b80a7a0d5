// The process's resident memory and its high-water mark, from /proc, so that
// a benchmark can report the peak one call reached: heap and mapped blocks alike.
#pragma once

#include <cstddef>

namespace kiv::bench {

// Resets the high-water mark to the current resident size; false where unsupported.
bool resetResidentPeak() noexcept;
std::size_t residentBytes() noexcept;
std::size_t residentPeakBytes() noexcept;

}  // namespace kiv::bench
