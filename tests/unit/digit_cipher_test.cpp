/*
 * Checks that digit strings are encrypted and decrypted in place by a substitution that depends on
 * each digit's position, and that refused input is left unchanged. One test inspects the alphabets
 * and the position map directly; the others call encrypt and decrypt, often through two helpers
 * that take the count from the string. The pinned strings hold the tables to their present
 * contents, which the random round trips cannot do: those would pass with any valid tables.
 */
#include "cipher/digit_cipher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "cipher/digit_cipher_tables.hpp"

namespace kiv::cipher {
namespace {

KivResult encryptString(std::string& s) {
    return encrypt(nullptr, s.data(), static_cast<std::int32_t>(s.size()));
}
KivResult decryptString(std::string& s) {
    return decrypt(nullptr, s.data(), static_cast<std::int32_t>(s.size()));
}

TEST(DigitCipherTables, FollowTheAlphabetRules) {
    std::array<bool, kAlphabetCount> used{};
    for (const std::uint16_t a : kPositionMap) {
        // Stops the test before an entry that is too large can index past the end of `used`.
        ASSERT_LT(a, kAlphabetCount);
        used[a] = true;
    }
    for (std::size_t a = 0; a < kAlphabetCount; ++a) {
        EXPECT_TRUE(used[a]) << "alphabet " << a << " is used by no position";
        // Sorting a copy shows whether each digit occurs exactly once. If one occurred twice, two
        // plain digits would share a cipher digit and could not be told apart when decrypting.
        Alphabet sorted = kAlphabets[a];
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (Alphabet{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << "alphabet " << a << " is no permutation";
        EXPECT_NE(kAlphabets[a], (Alphabet{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << "alphabet " << a << " is the identity";
    }
}

// Pinned encryptions: these change only if a table is edited, which would
// break every string encrypted by an earlier build.
TEST(DigitCipher, GoldenVectors) {
    // The position matters as well as the digit: 7 becomes 5 at position 0 in the second pair, but
    // 4 at position 7 in "0123456789".
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"7", "5"},
        {"0123", "7215"},
        {"0123456789", "7215904420"},
        {"000000000000000000000000", "762671067561015215511617"},
        {"999999999999999999999999", "100017701007760070077061"},
        {"314159265358979323846264", "326247214975790329668849"},
    };
    for (const auto& [plain, cipher] : vectors) {
        std::string s = plain;
        ASSERT_EQ(encryptString(s), KIV_OK);
        EXPECT_EQ(s, cipher) << "encrypting " << plain;
        ASSERT_EQ(decryptString(s), KIV_OK);
        EXPECT_EQ(s, plain) << "decrypting " << cipher;
    }
}

// Every (position, digit) substitution: string d holds digit d at all 24
// positions, so the ten strings fix all 240 entries of the tables as they
// are used. An edit that keeps each alphabet a permutation (a swap of two
// entries) still changes one of these and is caught here.
constexpr std::pair<const char*, const char*> kEverySubstitution[] = {
#include "support/every_substitution.inc"
};

TEST(DigitCipher, EverySubstitutionIsPinned) {
    for (const auto& [plain, cipher] : kEverySubstitution) {
        std::string s = plain;
        ASSERT_EQ(encryptString(s), KIV_OK);
        EXPECT_EQ(s, cipher) << "encrypting " << plain;
        // Decryption starts from the pinned text rather than from what encrypt just produced, so
        // matching errors in the two directions cannot cancel out.
        s = cipher;
        ASSERT_EQ(decryptString(s), KIV_OK);
        EXPECT_EQ(s, plain) << "decrypting " << cipher;
    }
}

TEST(DigitCipher, RoundTripsBothWaysAtEveryLength) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> digit(0, 9);
    // Runs from the empty string up to and including the longest length accepted.
    for (std::size_t length = 0; length <= kMaxDigits; ++length) {
        for (int sample = 0; sample < 200; ++sample) {
            std::string original(length, '0');
            for (char& c : original) {
                c = static_cast<char>('0' + digit(random));
            }
            std::string s = original;
            ASSERT_EQ(encryptString(s), KIV_OK);
            ASSERT_EQ(decryptString(s), KIV_OK);
            ASSERT_EQ(s, original);
            // `s` equals the original again here, and the operations now run in the other order.
            // Plain digits can be decrypted first because each alphabet is a permutation, which
            // makes any digit string a valid cipher text.
            ASSERT_EQ(decryptString(s), KIV_OK);
            ASSERT_EQ(encryptString(s), KIV_OK);
            ASSERT_EQ(s, original);
        }
    }
}

// No digit's result may depend on the length or on the digits around it. The golden vectors show
// the same: "0123" gives "7215", which is how the result for "0123456789" begins.
TEST(DigitCipher, EncryptingAPrefixGivesThePrefixOfTheWhole) {
    const std::string plain = "904718263554017283946150";
    std::string whole = plain;
    ASSERT_EQ(encryptString(whole), KIV_OK);
    for (std::size_t length = 0; length <= plain.size(); ++length) {
        std::string prefix = plain.substr(0, length);
        ASSERT_EQ(encryptString(prefix), KIV_OK);
        EXPECT_EQ(prefix, whole.substr(0, length));
    }
}

struct Rejection {
    // Becomes part of the test's name, so it has to be unique within the list and made of letters
    // and digits.
    const char* name;
    std::string text;
    // Passed as it stands, apart from the text's real length, so that negative counts can be
    // tried.
    std::int32_t count;
};

class DigitCipherRejection : public ::testing::TestWithParam<Rejection> {};

TEST_P(DigitCipherRejection, LeavesEveryCharacterAsItWas) {
    const Rejection& c = GetParam();
    // Both operations must check all the characters before writing any. In LetterLast, 23 good
    // digits precede the x, and changing them on the way to it would fail the comparison.
    for (const auto operation : {&encrypt, &decrypt}) {
        std::string s = c.text;
        EXPECT_EQ(operation(nullptr, s.data(), c.count), KIV_ERR_BAD_ARGUMENT);
        EXPECT_EQ(s, c.text);
    }
}

// Slash and colon are the characters just below '0' and just above '9'. The byte B1 is '1' with
// its high bit set, and is negative where char is signed. The split literals keep the following 4
// out of the escape, and the explicit length of 4 keeps the string from ending at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, DigitCipherRejection,
    ::testing::Values(Rejection{"CountOf25", std::string(25, '1'), 25}, Rejection{"CountOfMinusOne", "1234", -1},
                      Rejection{"MostNegativeCount", "1234", INT32_MIN}, Rejection{"LetterInside", "12a4", 4},
                      Rejection{"LetterLast", "12345678901234567890123x", 24}, Rejection{"SlashBelowZero", "/123", 4},
                      Rejection{"ColonAboveNine", "123:", 4},
                      Rejection{"NulByte",
                                std::string("12\0"
                                            "4",
                                            4),
                                4},
                      Rejection{"HighByte",
                                "12\xB1"
                                "4",
                                4}),
    [](const auto& p) { return std::string(p.param.name); });

// The same text is refused as LetterInside when the count is 4. With a count of 2 the letter is
// outside the range, so it is neither checked nor changed.
TEST(DigitCipher, CountCoversOnlyThePrefix) {
    std::string s = "12a4";
    ASSERT_EQ(encrypt(nullptr, s.data(), 2), KIV_OK);
    std::string expected = "12";
    ASSERT_EQ(encryptString(expected), KIV_OK);
    EXPECT_EQ(s, expected + "a4");
}

// A null pointer is accepted only together with a count of zero; the next test has the same
// pointer refused once there are characters to read.
TEST(DigitCipher, CountOfZeroReadsNothing) {
    EXPECT_EQ(encrypt(nullptr, nullptr, 0), KIV_OK);
    EXPECT_EQ(decrypt(nullptr, nullptr, 0), KIV_OK);
}

TEST(DigitCipher, NullCharactersWithACountAreRefused) {
    EXPECT_EQ(encrypt(nullptr, nullptr, 4), KIV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(decrypt(nullptr, nullptr, 1), KIV_ERR_BAD_ARGUMENT);
}

}  // namespace
}  // namespace kiv::cipher
