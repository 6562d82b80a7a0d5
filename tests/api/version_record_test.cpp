/*
 * Checks the version record by filling it with known bytes, calling the library and examining the
 * result. The record is compared field by field, byte by byte between two calls, and with the
 * version macros of the public header. Most text fields go through a helper that also checks their
 * padding, so fill left behind a short string counts as a failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kiveu.h"

namespace {

// The text of a field, checked to be followed by NUL bytes to the field's end.
template <std::size_t N>
std::string paddedText(const char (&field)[N]) {
    // The search stops at N, so a field without a NUL gives length N: the padding loop is skipped
    // and the whole field is returned without reading past it.
    const std::size_t length = strnlen(field, N);
    for (std::size_t i = length; i < N; ++i) {
        if (field[i] != '\0') {
            // Records the failure without leaving the function, so each bad byte is reported and
            // the caller still gets the text to compare.
            ADD_FAILURE() << "byte " << i << " of a " << N << "-byte field is not NUL";
        }
    }
    return std::string(field, length);
}

TEST(GetKivVersion, NullRecordIsABufferError) {
    EXPECT_EQ(GetKivVersion(nullptr), KIV_ERR_BUFFER);
}

TEST(GetKivVersion, OverwritesEveryByteOfAFilledRecord) {
    KivVersion v;
    std::memset(&v, 0xFF, sizeof v);
    ASSERT_EQ(GetKivVersion(&v), KIV_OK);

    EXPECT_EQ(v.structureSize, 2096);
    EXPECT_EQ(paddedText(v.productName), "KIV");
    EXPECT_EQ(paddedText(v.productVersionString), "1.60x2, EndUser, Release");
    EXPECT_EQ(paddedText(v.originalFileName), "KIV.DLL");
    EXPECT_EQ(paddedText(v.internalName), "KIV");
    EXPECT_EQ(paddedText(v.fileVersionString), "1.60x2, EndUser, Release");
    EXPECT_EQ(paddedText(v.locale), "en-US");
    EXPECT_EQ(paddedText(v.description), "KIV Dynamic Library");
    // For these two fields the test requires some text but does not fix its wording.
    EXPECT_FALSE(paddedText(v.companyName).empty());
    EXPECT_FALSE(paddedText(v.copyright).empty());
    for (const auto* numbers : {&v.productVersion, &v.fileVersion}) {
        EXPECT_EQ((*numbers)[0], 1);
        EXPECT_EQ((*numbers)[1], 6);
        EXPECT_EQ((*numbers)[2], 0);
        EXPECT_EQ((*numbers)[3], 2);
    }
    EXPECT_EQ(v.fileBuildType, 128);
}

TEST(GetKivVersion, IsTheSameOnEveryCallWhateverTheRecordHeld) {
    KivVersion first;
    KivVersion second;
    std::memset(&first, 0x00, sizeof first);
    // The two fills differ in every byte, so a byte that the library left unwritten would make the
    // final whole-record comparison fail.
    std::memset(&second, 0xA5, sizeof second);
    second.structureSize = 12;  // neither read nor honoured
    ASSERT_EQ(GetKivVersion(&first), KIV_OK);
    ASSERT_EQ(GetKivVersion(&second), KIV_OK);
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
}

TEST(GetKivVersion, LocaleIsFollowedByThreeNuls) {
    KivVersion v;
    std::memset(&v, 0xFF, sizeof v);
    ASSERT_EQ(GetKivVersion(&v), KIV_OK);
    // Five letters and three NULs make the eight bytes. A string comparison would stop at the
    // first NUL and miss the other two.
    EXPECT_EQ(std::memcmp(v.locale, "en-US\0\0\0", 8), 0);
}

// The header's version macros are the version the library reports.
TEST(GetKivVersion, ReportsTheHeadersVersion) {
    KivVersion v;
    ASSERT_EQ(GetKivVersion(&v), KIV_OK);
    const std::int32_t expected[4] = {KIV_LIB_VERSION_MAJOR, KIV_LIB_VERSION_MINOR, KIV_LIB_VERSION_PATCH,
                                      KIV_LIB_VERSION_TWEAK};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v.productVersion[i], expected[i]) << "part " << i;
        EXPECT_EQ(v.fileVersion[i], expected[i]) << "part " << i;
    }
}

}  // namespace
