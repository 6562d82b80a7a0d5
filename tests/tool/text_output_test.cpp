// The numbers every dump format writes: each value's text is
// std::to_string's, at every digit count and sign, in a table column as in
// a line, and a padded value takes its width whether it fits it, fills it or
// is wider.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <sstream>

#include "entry_format.hpp"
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

TEST(TextOutputNumbers, AreWhatToStringWrites) {
    for (const std::int64_t value : values()) {
        const std::string expected = std::to_string(value);
        std::ostringstream line;
        {
            TextOutput text(line);
            text.putInteger(value);
            text.put('|');
            for (const std::size_t width : {std::size_t{0}, expected.size() - 1, expected.size(), expected.size() + 1,
                                            expected.size() + 33, std::size_t{90}}) {
                text.putPadded(expected, width);
                text.put('|');
            }
        }
        std::string wanted = expected + "|";
        for (const std::size_t width : {std::size_t{0}, expected.size() - 1, expected.size(), expected.size() + 1,
                                        expected.size() + 33, std::size_t{90}}) {
            wanted += std::string(width > expected.size() ? width - expected.size() : 0, ' ') + expected + "|";
        }
        EXPECT_EQ(line.str(), wanted) << value;
    }
}

// A table column as wide as the widest value it holds, from both ends of
// the range, each value right-aligned in it.
TEST(TextOutputNumbers, ATableColumnTakesItsWidestValue) {
    const auto columns = kivtool::allDumpColumns();
    const kivtool::DumpColumn& revision = columns[6];  // productRevision, an int32
    ASSERT_EQ(revision.name, "productRevision");
    EXPECT_EQ(kivtool::EntryFormat::widthOf(revision, -2147483647 - 1, 5), 11U);
    EXPECT_EQ(kivtool::EntryFormat::widthOf(revision, 0, 7), revision.label.size());
    EXPECT_EQ(kivtool::EntryFormat::widthOf(revision, 1, 0), revision.label.size()) << "no entry at all";
    EXPECT_EQ(kivtool::EntryFormat::widthOf(columns[8], 0, 0), 18U) << "a bitmap is 0x and 16 digits";
}

}  // namespace
