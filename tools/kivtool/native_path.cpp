/*
 * Converts file names between UTF-16 units and WTF-8 bytes, and opens or wraps them in the form
 * the platform takes. The two converters work one code point at a time, and units turned into text
 * come back unchanged, lone surrogates included. On Windows the file functions go through them to
 * reach the wide-character calls; elsewhere a name passes through as its bytes, unconverted.
 */
#include "native_path.hpp"

#include <cstdint>

namespace kivtool {

std::string wtf8FromUtf16(std::u16string_view units) {
    std::string text;
    // A floor, not the final size: each unit yields at least one byte, and up to three.
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t point = units[i];
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // The pre-increment consumes the low surrogate, so the loop moves past both units.
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which takes the four-byte branch
            // below.
            point = 0x10000 + ((point - 0xD800) << 10U) + (units[++i] - 0xDC00U);
        }
        // A lone surrogate is written as if it were a code point.
        if (point < 0x80) {
            text += static_cast<char>(point);
        } else if (point < 0x800) {
            text += static_cast<char>(0xC0 | (point >> 6U));
            text += static_cast<char>(0x80 | (point & 0x3FU));
        } else if (point < 0x10000) {
            text += static_cast<char>(0xE0 | (point >> 12U));
            text += static_cast<char>(0x80 | ((point >> 6U) & 0x3FU));
            text += static_cast<char>(0x80 | (point & 0x3FU));
        } else {
            text += static_cast<char>(0xF0 | (point >> 18U));
            text += static_cast<char>(0x80 | ((point >> 12U) & 0x3FU));
            text += static_cast<char>(0x80 | ((point >> 6U) & 0x3FU));
            text += static_cast<char>(0x80 | (point & 0x3FU));
        }
    }
    return text;
}

std::u16string utf16FromWtf8(std::string_view text) {
    std::u16string units;
    // Enough for any input, as no sequence yields more units than it has bytes: four bytes make
    // one pair.
    units.reserve(text.size());
    auto byteAt = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    // The bounds test comes first, so a sequence cut off by the end of the text fails here and its
    // lead byte becomes U+FFFD.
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
            // Surrogates are let through, which keeps the round trip exact: ED A0 80 gives D800.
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
        // After a rejected sequence only the lead is skipped, so E0 80 80 comes out as three
        // U+FFFD.
        i += length;
    }
    return units;
}

#ifdef _WIN32
std::wstring widePath(const std::string& name) {
    const std::u16string units = utf16FromWtf8(name);
    return {units.begin(), units.end()};
}

std::FILE* openFile(const std::string& name, const char* mode) {
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(widePath(name).c_str(), wideMode.c_str());
}

std::filesystem::path fileSystemPath(const std::string& name) {
    return {widePath(name)};
}

std::string nameOf(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    return wtf8FromUtf16(std::u16string(wide.begin(), wide.end()));
}
#else
std::FILE* openFile(const std::string& name, const char* mode) {
    return std::fopen(name.c_str(), mode);
}

std::filesystem::path fileSystemPath(const std::string& name) {
    return {name};
}

std::string nameOf(const std::filesystem::path& path) {
    return path.native();
}
#endif

}  // namespace kivtool
