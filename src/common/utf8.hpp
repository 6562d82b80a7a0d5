// UTF-16 units written as UTF-8, in one place: the Java bridge's paths, in
// which a surrogate without its partner names no file, and kivtool's
// Windows names, held as WTF-8, which spells such a surrogate as if it were
// a code point so that every name comes back as it went.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv::text {

// The code point the units from `at` stand for: a surrogate pair's, or one
// unit's own (`lone` for a surrogate without its partner); `units` used.
struct CodePoint {
    std::uint32_t value;
    std::size_t units;
    bool lone;
};
constexpr CodePoint codePointAt(const char16_t* units, std::size_t count, std::size_t at) noexcept {
    const std::uint32_t first = units[at];
    if (first >= 0xD800 && first <= 0xDBFF && at + 1 < count && units[at + 1] >= 0xDC00 && units[at + 1] <= 0xDFFF) {
        return {0x10000 + ((first - 0xD800) << 10U) + (static_cast<std::uint32_t>(units[at + 1]) - 0xDC00), 2, false};
    }
    return {first, 1, first >= 0xD800 && first <= 0xDFFF};
}

// Calls put(byte) for each of the 1 to 4 bytes of `point` in UTF-8.
template <class Put>
constexpr void putUtf8(std::uint32_t point, Put&& put) {
    if (point < 0x80) {
        put(point);
    } else if (point < 0x800) {
        put(0xC0 | (point >> 6U));
        put(0x80 | (point & 0x3FU));
    } else if (point < 0x10000) {
        put(0xE0 | (point >> 12U));
        put(0x80 | ((point >> 6U) & 0x3FU));
        put(0x80 | (point & 0x3FU));
    } else {
        put(0xF0 | (point >> 18U));
        put(0x80 | ((point >> 12U) & 0x3FU));
        put(0x80 | ((point >> 6U) & 0x3FU));
        put(0x80 | (point & 0x3FU));
    }
}

}  // namespace kiv::text
