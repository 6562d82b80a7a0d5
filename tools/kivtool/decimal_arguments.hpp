// The command line's numbers: a key is a decimal 32-bit integer and nothing
// else, so that "010" is ten (not eight) and "0x3E8" is refused rather than
// read as 1000; a digit string is what the cipher takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kivtool {

// An optional sign, then one or more decimal digits (leading zeros allowed),
// in int32 range. Returns "" with `value` set, or what is wrong.
std::string parseDecimalKey(std::string_view text, std::int32_t& value);

// 0 to 24 decimal digits. Returns "", or what is wrong: too long, or the
// first character that is not a digit and its position (from 1).
std::string checkDigits(std::string_view text);

}  // namespace kivtool
