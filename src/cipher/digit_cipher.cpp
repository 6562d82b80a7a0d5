/*
 * Replaces each decimal digit through a table row picked by its position in the string. Both
 * tables are built at compile time from the shared alphabets and position map, after a
 * static_assert has checked that those can be inverted. Encryption and decryption then run the
 * same substitution routine and differ only in the table they pass. No state is changed between
 * calls, and the caller's buffer is written only once the whole string has been accepted.
 */
#include "cipher/digit_cipher.hpp"

#include <array>
#include <cstring>

#include "cipher/digit_cipher_tables.hpp"

namespace kiv::cipher {
namespace {

using SubstitutionTable = std::array<std::array<char, 10>, kMaxDigits>;

// Per position, the character each digit becomes; decryption uses the inverse
// alphabets, so both directions are a single table look-up per character.
constexpr SubstitutionTable makeTable(bool inverse) {
    SubstitutionTable table{};
    for (std::size_t position = 0; position < kMaxDigits; ++position) {
        // Position 0 uses alphabet 1, whose entry 0 is 7: the encrypting table gets '7' at [0][0],
        // the decrypting one '0' at [0][7].
        const Alphabet& alphabet = kAlphabets[kPositionMap[position]];
        for (std::size_t digit = 0; digit < alphabet.size(); ++digit) {
            const auto image = static_cast<std::size_t>(alphabet[digit]);
            if (inverse) {
                table[position][image] = static_cast<char>('0' + digit);
            } else {
                table[position][digit] = static_cast<char>('0' + image);
            }
        }
    }
    return table;
}

// Ten entries, all below 10 and none repeated, must cover every digit, so the inverse table has no
// unfilled cell.
constexpr bool isNonIdentityPermutation(const Alphabet& alphabet) {
    std::array<bool, 10> seen{};
    bool identity = true;
    for (std::size_t digit = 0; digit < alphabet.size(); ++digit) {
        // The range test comes first because it guards the index into seen.
        if (alphabet[digit] >= seen.size() || seen[alphabet[digit]]) {
            return false;
        }
        seen[alphabet[digit]] = true;
        identity = identity && alphabet[digit] == digit;
    }
    return !identity;
}

constexpr bool tablesAreSound() {
    std::array<bool, kAlphabetCount> used{};
    for (const std::uint16_t alphabet : kPositionMap) {
        if (alphabet >= kAlphabetCount) {
            return false;
        }
        used[alphabet] = true;
    }
    for (std::size_t a = 0; a < kAlphabetCount; ++a) {
        if (!used[a] || !isNonIdentityPermutation(kAlphabets[a])) {
            return false;
        }
    }
    return true;
}
static_assert(tablesAreSound(), "every alphabet must be a non-identity permutation used by some position");

constexpr SubstitutionTable kEncryptTable = makeTable(false);
constexpr SubstitutionTable kDecryptTable = makeTable(true);

KivResult substitute(const SubstitutionTable& table, char* digits, std::int32_t count) noexcept {
    const auto length = static_cast<std::uint32_t>(count);  // a negative count becomes huge
    if (length > kMaxDigits) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    // Tested before the null check, so a null pointer with a count of 0 succeeds.
    if (length == 0) {
        return KIV_OK;
    }
    if (digits == nullptr) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    // Work on a copy so that a rejected string is never partly rewritten.
    char work[kMaxDigits];
    // For example, "00" encrypts to "76": position 0 uses alphabet 1, where 0 becomes 7, and
    // position 1 uses alphabet 6, where 0 becomes 6.
    for (std::uint32_t i = 0; i < length; ++i) {
        const char c = digits[i];
        if (c < '0' || c > '9') {
            return KIV_ERR_BAD_ARGUMENT;
        }
        work[i] = table[i][static_cast<std::size_t>(c - '0')];
    }
    std::memcpy(digits, work, length);
    return KIV_OK;
}

}  // namespace

KivResult encrypt(KivHandle /*handle*/, char* digits, std::int32_t count) noexcept {
    return substitute(kEncryptTable, digits, count);
}

KivResult decrypt(KivHandle /*handle*/, char* digits, std::int32_t count) noexcept {
    return substitute(kDecryptTable, digits, count);
}

}  // namespace kiv::cipher
