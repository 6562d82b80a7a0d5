// The substitution tables of the digit cipher. They are fixed for good: two
// builds decrypt each other's output only when they share these values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kiv::cipher {

inline constexpr std::size_t kAlphabetCount = 8;
inline constexpr std::size_t kMaxDigits = 24;

using Alphabet = std::array<std::uint16_t, 10>;

// Entry j of an alphabet is the value digit j becomes where that alphabet is used.
inline constexpr std::array<Alphabet, kAlphabetCount> kAlphabets = {{
    {0, 6, 2, 5, 8, 9, 4, 1, 3, 7},
    {7, 8, 0, 3, 9, 4, 6, 5, 2, 1},
    {5, 3, 2, 9, 8, 4, 7, 1, 6, 0},
    {1, 3, 2, 9, 6, 0, 8, 4, 5, 7},
    {2, 6, 7, 3, 5, 8, 4, 1, 9, 0},
    {1, 2, 8, 5, 0, 7, 4, 9, 3, 6},
    {6, 2, 8, 5, 3, 7, 1, 4, 9, 0},
    {2, 5, 1, 4, 6, 7, 3, 9, 8, 0},
}};

// The alphabet used at each character position.
inline constexpr std::array<std::uint16_t, kMaxDigits> kPositionMap = {
    1, 6, 7, 6, 1, 3, 0, 6, 1, 2, 6, 3, 0, 5, 2, 4, 3, 2, 2, 3, 3, 6, 5, 1,
};

}  // namespace kiv::cipher
