/*
 * Turns a Java string's UTF-16 units into a NUL-terminated file name in a buffer the caller has
 * sized, and returns false at the first unit it cannot accept, leaving the output unterminated.
 */
#include "jni/java_path.hpp"

namespace kiv::jni {
namespace {

bool isHighSurrogate(char16_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

bool toUtf8Path(const char16_t* units, std::size_t count, char* out) noexcept {
    std::size_t at = 0;
    // No bound is checked here: a single unit gives at most 3 bytes and a surrogate pair 4 for its
    // two units, which utf8PathCapacity covers.
    auto put = [&](std::uint32_t byte) { out[at++] = static_cast<char>(static_cast<unsigned char>(byte)); };
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t code = units[i];
        if (code == 0 || isLowSurrogate(units[i])) {
            return false;
        }
        if (isHighSurrogate(units[i])) {
            // The end test comes first, so units[i + 1] is not read past count.
            if (i + 1 == count || !isLowSurrogate(units[i + 1])) {
                return false;
            }
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below
            // as F0 9F 98 80.
            code = 0x10000 + ((code - 0xD800) << 10U) + (static_cast<std::uint32_t>(units[i + 1]) - 0xDC00);
            ++i;
        }
        if (code < 0x80) {
            put(code);
        } else if (code < 0x800) {
            put(0xC0 | (code >> 6U));
            put(0x80 | (code & 0x3FU));
        } else if (code < 0x10000) {
            put(0xE0 | (code >> 12U));
            put(0x80 | ((code >> 6U) & 0x3FU));
            put(0x80 | (code & 0x3FU));
        } else {
            put(0xF0 | (code >> 18U));
            put(0x80 | ((code >> 12U) & 0x3FU));
            put(0x80 | ((code >> 6U) & 0x3FU));
            put(0x80 | (code & 0x3FU));
        }
    }
    out[at] = '\0';
    return true;
}

// Surrogates pass through unchecked, paired or not, as nothing is re-encoded.
bool toWidePath(const char16_t* units, std::size_t count, char16_t* out) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        if (units[i] == 0) {
            return false;
        }
        out[i] = units[i];
    }
    out[count] = 0;
    return true;
}

}  // namespace kiv::jni
