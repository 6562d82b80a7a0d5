// Byte format of a SIF product-information image.
#pragma once

#include <array>
#include <cstdint>

namespace kiv::sif {

// The 16 bytes every SIF image starts with; no terminator.
inline constexpr std::array<std::uint8_t, 16> kMagic = {'T', 'a', 'r', 'v', 'o', ' ', 'K', 'I',
                                                        'V', ' ', 'S', 'I', 'F', ' ', ' ', ' '};

// The three format words that follow the magic; a fourth header word is ignored.
inline constexpr std::array<std::int32_t, 3> kFormatWords = {1, 0, 0};

inline constexpr std::int32_t kHeaderSize = 32;

// An entry: its length, its key, then the record fields packed with no gaps.
inline constexpr std::int32_t kEntryFieldsSize = 94;

}  // namespace kiv::sif
