/*
 * Both functions check text from the command line and answer with "" when it is good, or with the
 * rest of a sentence saying what is wrong with it.
 */
#include "decimal_arguments.hpp"

#include <algorithm>
#include <limits>

#include "messages.hpp"

namespace kivtool {

std::string parseDecimalKey(std::string_view text, std::int32_t& value) {
    const bool signed_ = !text.empty() && (text[0] == '-' || text[0] == '+');
    const std::string_view digits = signed_ ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return "must be a decimal integer (digits with an optional sign), not " + excerptOf(text);
    }
    // Capped once past the range, so that no number of digits overflows.
    constexpr std::int64_t kPastTheRange = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
    // The cap is 2147483649, so a capped number is out of range with either sign, while 2147483648
    // stays exact and "-2147483648" is accepted.
    std::int64_t magnitude = 0;
    for (const char c : digits) {
        magnitude = std::min(magnitude * 10 + (c - '0'), kPastTheRange);
    }
    // `digits` is not empty here, so `text` has a first character to read.
    const std::int64_t number = text[0] == '-' ? -magnitude : magnitude;
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) {
        return "must be from -2147483648 to 2147483647, not " + excerptOf(text);
    }
    value = static_cast<std::int32_t>(number);
    return "";
}

std::string checkDigits(std::string_view text) {
    constexpr std::size_t kMostDigits = 24;
    // A bad character among the first 24 is reported before the length: "12a" fails at character
    // 3.
    for (std::size_t i = 0; i < text.size() && i < kMostDigits; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return "must be decimal digits: character " + std::to_string(i + 1) + " is not a digit";
        }
    }
    if (text.size() > kMostDigits) {
        return "holds " + std::to_string(text.size()) + " characters, more than the 24 digits the cipher takes";
    }
    return "";
}

}  // namespace kivtool
