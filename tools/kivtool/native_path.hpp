// File names as kivtool holds them and as the system takes them. kivtool
// holds a name as 8-bit text: on Windows that text is the UTF-16 name the
// command line gave, in WTF-8 (UTF-8 that also spells a lone surrogate,
// which NTFS names may hold), and it opens the file by that wide name, so
// any name works whatever the ANSI code page can spell. Elsewhere a name is
// its bytes.
#pragma once

#include <string>
#include <string_view>

namespace kivtool {

// UTF-16 units and WTF-8 text, each the other's exact spelling: every
// sequence of units, paired surrogates or not, comes back as it went.
std::string wtf8FromUtf16(std::u16string_view units);
std::u16string utf16FromWtf8(std::string_view text);

#ifdef _WIN32
std::wstring widePath(const std::string& name);
#endif

}  // namespace kivtool
