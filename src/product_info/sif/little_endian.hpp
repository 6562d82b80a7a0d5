// SIF images store every integer little-endian. The library's targets
// (x86-64, i386, i686) are little-endian hosts, so a value is its bytes as
// they are stored, and a record member can be copied straight from an entry.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kiv::sif {

static_assert(std::endian::native == std::endian::little,
              "SIF integers and the record's members are copied byte for byte: a little-endian host is needed");

// The integer stored at `at`, whose sizeof(T) bytes the caller knows are there.
template <class T>
[[nodiscard]] T loadLittle(const std::uint8_t* at) noexcept {
    static_assert(std::is_integral_v<T>);
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void storeLittle(std::uint8_t* at, T value) noexcept {
    static_assert(std::is_integral_v<T>);
    std::memcpy(at, &value, sizeof value);
}

}  // namespace kiv::sif
