#include "native_path.hpp"

#include <cstdint>

#include "common/utf8.hpp"

namespace kivtool {

std::string wtf8FromUtf16(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size();) {
        const kiv::text::CodePoint point = kiv::text::codePointAt(units.data(), units.size(), i);
        kiv::text::putUtf8(point.value, [&](std::uint32_t byte) { text += static_cast<char>(byte); });
        i += point.units;
    }
    return text;
}

std::u16string utf16FromWtf8(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    auto byteAt = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    auto continuation = [&](std::size_t at) { return at < text.size() && (byteAt(at) & 0xC0U) == 0x80; };
    for (std::size_t i = 0; i < text.size();) {
        const std::uint8_t lead = byteAt(i);
        std::uint32_t point = 0xFFFD;  // what a byte no sequence explains stands for
        std::size_t length = 1;
        if (lead < 0x80) {
            point = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF && continuation(i + 1)) {
            point = ((lead & 0x1FU) << 6U) | (byteAt(i + 1) & 0x3FU);
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
            point = ((lead & 0x0FU) << 12U) | ((byteAt(i + 1) & 0x3FU) << 6U) | (byteAt(i + 2) & 0x3FU);
            length = 3;
            if (point < 0x800) {  // overlong: each byte stands alone
                point = 0xFFFD;
                length = 1;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
            point = ((lead & 0x07U) << 18U) | ((byteAt(i + 1) & 0x3FU) << 12U) | ((byteAt(i + 2) & 0x3FU) << 6U) |
                    (byteAt(i + 3) & 0x3FU);
            length = 4;
            if (point < 0x10000 || point > 0x10FFFF) {
                point = 0xFFFD;
                length = 1;
            }
        }
        if (point >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10U));
            units += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FFU));
        } else {
            units += static_cast<char16_t>(point);
        }
        i += length;
    }
    return units;
}

#ifdef _WIN32
std::wstring widePath(const std::string& name) {
    const std::u16string units = utf16FromWtf8(name);
    return {units.begin(), units.end()};
}
#endif

}  // namespace kivtool
