#include "jni/java_path.hpp"

#include "common/utf8.hpp"

namespace kiv::jni {

bool toUtf8Path(const char16_t* units, std::size_t count, char* out) noexcept {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count;) {
        const text::CodePoint point = text::codePointAt(units, count, i);
        if (point.value == 0 || point.lone) {
            return false;
        }
        text::putUtf8(point.value, [&](std::uint32_t byte) { out[at++] = static_cast<char>(static_cast<unsigned char>(byte)); });
        i += point.units;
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
