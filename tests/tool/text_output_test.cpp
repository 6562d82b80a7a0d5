// The number writers every dump format goes through: each value's text is
// std::to_string's, at every digit count and sign, and a padded value takes
// its width whether it fits it, fills it or is wider.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "text_output.hpp"

namespace {

using kivtool::TextOutput;

std::vector<std::int64_t> values() {
    std::vector<std::int64_t> all{0, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                                  std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    std::int64_t power = 1;
    for (int digits = 1; digits <= 19; ++digits) {
        for (const std::int64_t value : {power - 1, power, power + 1, 5 * power}) {
            all.push_back(value);
            all.push_back(-value);
        }
        if (digits < 19) {
            power *= 10;
        }
    }
    return all;
}

// A line's worth of room with marks around it, so that a write past the
// promised overrun shows.
struct Room {
    std::string bytes = std::string(200, '#');
    char* at() { return bytes.data() + 50; }
};

TEST(TextOutputNumbers, AreWhatToStringWrites) {
    for (const std::int64_t value : values()) {
        const std::string expected = std::to_string(value);
        Room room;
        char* const end = TextOutput::writeDecimal(room.at(), value);
        EXPECT_EQ(std::string(room.at(), end), expected);
        EXPECT_EQ(room.bytes.substr(0, 50), std::string(50, '#'));
        EXPECT_EQ(
            room.bytes.substr(static_cast<std::size_t>(end - room.bytes.data()) + TextOutput::kOverrun),
            std::string(room.bytes.size() - static_cast<std::size_t>(end - room.bytes.data()) - TextOutput::kOverrun,
                        '#'))
            << value;
        EXPECT_EQ(std::string(TextOutput::integerText(value).view()), expected);

        for (const std::size_t width : {std::size_t{0}, expected.size() - 1, expected.size(), expected.size() + 1,
                                        expected.size() + 33, std::size_t{90}}) {
            Room padded;
            char* const paddedEnd = TextOutput::writeDecimalPadded(padded.at(), value, width);
            const std::string text(padded.at(), paddedEnd);
            const std::string spaces(width > expected.size() ? width - expected.size() : 0, ' ');
            EXPECT_EQ(text, spaces + expected) << value << " in " << width;
            const auto after = static_cast<std::size_t>(paddedEnd - padded.bytes.data()) + TextOutput::kOverrun;
            EXPECT_EQ(padded.bytes.find_first_not_of('#', after), std::string::npos) << value << " in " << width;
        }
    }
}

}  // namespace
