// File names between UTF-16, as Windows gives them, and the 8-bit text
// kivtool holds: every sequence of units comes back exactly, lone
// surrogates included (NTFS names may hold them), and each byte of text
// that no units spell becomes U+FFFD, never a crash or a silent drop.
#include <gtest/gtest.h>

#include <string>

#include "native_path.hpp"

namespace {

TEST(NativePath, UnitsAndTextSpellEachOther) {
    struct Case {
        const char* what;
        std::u16string units;
        std::string text;
    };
    const Case cases[] = {
        {"ASCII", u"C:\\db\\products.sif", "C:\\db\\products.sif"},
        {"the edges of two and three bytes", u"\u007f\u0080\u07ff\u0800\uffff",
         "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
        {"Greek, Cyrillic and CJK", u"\u03a9mega \u043f\u0440 \u88fd\u54c1",
         "\xce\xa9mega \xd0\xbf\xd1\x80 \xe8\xa3\xbd\xe5\x93\x81"},
        {"a pair: one four-byte point", u"\U0001F600\U0010FFFF", "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
        {"a lone high surrogate", std::u16string{u'a', char16_t{0xD800}, u'b'},
         "a\xed\xa0\x80"
         "b"},
        {"a lone low surrogate", std::u16string{char16_t{0xDC00}}, "\xed\xb0\x80"},
        {"a high surrogate last", std::u16string{u'x', char16_t{0xDBFF}}, "x\xed\xaf\xbf"},
        {"two highs, then a pair", std::u16string{char16_t{0xD800}, char16_t{0xD83D}, char16_t{0xDE00}},
         "\xed\xa0\x80\xf0\x9f\x98\x80"},
        {"nothing", u"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kivtool::wtf8FromUtf16(c.units), c.text) << c.what;
        EXPECT_EQ(kivtool::utf16FromWtf8(c.text), c.units) << c.what;
    }
}

TEST(NativePath, TextNoUnitsSpellBecomesReplacementCharacters) {
    struct Case {
        const char* what;
        std::string text;
        std::u16string units;
    };
    const Case cases[] = {
        {"a stray continuation byte", "a\x80z", u"a\ufffdz"},
        {"an overlong two-byte form", "\xc0\xaf", u"\ufffd\ufffd"},
        {"an overlong three-byte form", "\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
        {"cut short at the end", "ok\xe2\x82", u"ok\ufffd\ufffd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kivtool::utf16FromWtf8(c.text), c.units) << c.what;
    }
}

}  // namespace
