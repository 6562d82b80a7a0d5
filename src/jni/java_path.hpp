// A Java string as a file name: Java names a file by its characters (UTF-16
// units), so the bridge hands the platform the same characters, in UTF-8 on
// POSIX and as UTF-16 on Windows, never the JVM's modified UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv::jni {

// The most bytes the UTF-8 form of `units` UTF-16 units takes, with its NUL.
constexpr std::size_t utf8PathCapacity(std::size_t units) noexcept {
    return 3 * units + 1;
}

// Writes the standard UTF-8 form of the units, NUL-terminated, into `out`
// (utf8PathCapacity(count) bytes): a surrogate pair as its 4-byte sequence.
// False, with nothing to open, when the string holds U+0000 (it would cut
// the name short) or a surrogate without its partner (no UTF-8 form).
bool toUtf8Path(const char16_t* units, std::size_t count, char* out) noexcept;

// Copies the units, NUL-terminated, into `out` (count + 1 units). False when
// the string holds U+0000.
bool toWidePath(const char16_t* units, std::size_t count, char16_t* out) noexcept;

}  // namespace kiv::jni
