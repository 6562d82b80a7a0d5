/*
 * Builds images in memory with SifImageBuilder, parses them and checks both the result code and
 * what is left in the table. An image is a 32-byte header, 16 magic bytes and four 32-bit words,
 * followed by entries that each begin with their own length and key. The tests pin two different
 * failure rules: a bad header leaves the caller's table untouched, while a bad entry leaves the
 * entries read before it.
 */
#include "product_info/sif_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sif_image_builder.hpp"

namespace kiv {
namespace {

using test::distinctProductInfo;
using test::sameMembers;
using test::SifImageBuilder;

KivResult parseImage(const std::vector<std::uint8_t>& image, ProductInfoTable& table) {
    return parse(image.data(), static_cast<std::int32_t>(image.size()), table);
}

// Key 777 marks a table that parse has not touched, so a test can tell a kept table from one that
// was cleared or refilled.
ProductInfoTable tableWithOneEntry() {
    ProductInfoTable table(1);
    table[0].installerScenarioKey = 777;
    return table;
}

TEST(SifParser, HeaderAloneGivesAnEmptyTable) {
    ProductInfoTable table = tableWithOneEntry();  // emptied once the header is accepted
    EXPECT_EQ(parseImage(SifImageBuilder().bytes(), table), KIV_OK);
    EXPECT_TRUE(table.empty());
}

TEST(SifParser, FourthHeaderWordIsIgnored) {
    // Only the first three words, 1 0 0, select the format; a negative fourth word must not turn
    // the image away.
    ProductInfoTable table;
    EXPECT_EQ(parseImage(SifImageBuilder(std::string("Tarvo KIV SIF   ", 16), {1, 0, 0, -123456}).bytes(), table),
              KIV_OK);
}

struct HeaderFault {
    const char* name;
    std::vector<std::uint8_t> image;
    std::int32_t length;  // as passed to parse, which may differ from the bytes held
    KivResult expected;
};

std::vector<std::uint8_t> headerWith(std::string magic, std::array<std::int32_t, 4> words) {
    return SifImageBuilder(std::move(magic), words).bytes();
}

std::vector<HeaderFault> headerFaults() {
    const std::vector<std::uint8_t> valid = SifImageBuilder().bytes();
    std::vector<std::uint8_t> nulInMagic = valid;
    // Byte 15 is the last of the 16 magic bytes and a blank in a valid header, so this case is
    // caught only if the trailing blanks are compared as well.
    nulInMagic[15] = 0;
    // The length cases pass a complete 32-byte header and vary only the stated length, 31 being
    // one byte too few. The case with both a wrong magic and wrong words fixes the order of the
    // checks: magic first, then format words.
    return {
        {"ThirtyOneBytes", valid, 31, KIV_ERR_BUFFER},
        {"ZeroLength", valid, 0, KIV_ERR_BUFFER},
        {"NegativeLength", valid, -1, KIV_ERR_BUFFER},
        {"MostNegativeLength", valid, INT32_MIN, KIV_ERR_BUFFER},
        {"MagicEndsInNul", nulInMagic, 32, KIV_ERR_MAGIC},
        {"MagicInLowerCase", headerWith(std::string("tarvo kiv sif   ", 16), {1, 0, 0, 0}), 32, KIV_ERR_MAGIC},
        {"WrongMagicBeatsWrongWords", headerWith(std::string("Tarvo KIV SIF  X", 16), {2, 2, 2, 0}), 32,
         KIV_ERR_MAGIC},
        {"FormatWords100Then1", headerWith(std::string("Tarvo KIV SIF   ", 16), {1, 0, 1, 0}), 32, KIV_ERR_VERSION},
        {"FormatWords000", headerWith(std::string("Tarvo KIV SIF   ", 16), {0, 0, 0, 0}), 32, KIV_ERR_VERSION},
        {"FormatWords2", headerWith(std::string("Tarvo KIV SIF   ", 16), {2, 0, 0, 0}), 32, KIV_ERR_VERSION},
        {"FormatWords010", headerWith(std::string("Tarvo KIV SIF   ", 16), {1, 1, 0, 0}), 32, KIV_ERR_VERSION},
    };
}

class SifParserHeaderFault : public ::testing::TestWithParam<HeaderFault> {};

TEST_P(SifParserHeaderFault, FailsAndLeavesTheTableAsGiven) {
    const HeaderFault& c = GetParam();
    ProductInfoTable table = tableWithOneEntry();
    EXPECT_EQ(parse(c.image.data(), c.length, table), c.expected);
    // The old entry must survive, so parse may clear the table only after the whole header has
    // passed.
    ASSERT_EQ(table.size(), 1U);
    EXPECT_EQ(table[0].installerScenarioKey, 777);
}

// GoogleTest builds test names from these strings, so each must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SifParserHeaderFault, ::testing::ValuesIn(headerFaults()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SifParser, NullImageOfZeroLengthIsShort) {
    ProductInfoTable table;
    // With a length of 0 the answer has to come from the length alone, as there is nothing behind
    // the pointer to read.
    EXPECT_EQ(parse(nullptr, 0, table), KIV_ERR_BUFFER);
}

TEST(SifParser, ReadsEveryFieldOfAnEntry) {
    const InstallerProductInfo stored = distinctProductInfo(3);
    ProductInfoTable table;
    ASSERT_EQ(parseImage(SifImageBuilder().entry(-42, stored).bytes(), table), KIV_OK);
    ASSERT_EQ(table.size(), 1U);
    EXPECT_EQ(table[0].installerScenarioKey, -42);
    EXPECT_TRUE(sameMembers(table[0].info, stored));
}

TEST(SifParser, KeepsEntriesInImageOrderDuplicatesIncluded) {
    // Key 5 occurs twice with different records. Parsing neither merges nor sorts, so the second
    // one must turn up at index 2 with its own record.
    const auto image = SifImageBuilder()
                           .entry(5, distinctProductInfo(1))
                           .entry(9, distinctProductInfo(2))
                           .entry(5, distinctProductInfo(3))
                           .bytes();
    ProductInfoTable table = tableWithOneEntry();
    ASSERT_EQ(parseImage(image, table), KIV_OK);
    // Three and not four: the entry already in the table is dropped, not appended to.
    ASSERT_EQ(table.size(), 3U);
    EXPECT_EQ(table[0].installerScenarioKey, 5);
    EXPECT_EQ(table[1].installerScenarioKey, 9);
    EXPECT_EQ(table[2].installerScenarioKey, 5);
    EXPECT_TRUE(sameMembers(table[2].info, distinctProductInfo(3)));
}

TEST(SifParser, SkipsPaddingUpToTheEntryLength) {
    // An entry's fields take 94 bytes, so a length of 100 leaves 6 bytes of padding. The second
    // entry starts at 32 + 100 = 132; a parser that read on from the last field would start at 126
    // and take padding for a length.
    const auto image = SifImageBuilder().entry(1, distinctProductInfo(1), 100).entry(2, distinctProductInfo(2)).bytes();
    ASSERT_EQ(image.size(), 32U + 100U + 94U);
    ProductInfoTable table;
    ASSERT_EQ(parseImage(image, table), KIV_OK);
    ASSERT_EQ(table.size(), 2U);
    EXPECT_EQ(table[1].installerScenarioKey, 2);
    EXPECT_TRUE(sameMembers(table[1].info, distinctProductInfo(2)));
}

TEST(SifParser, EntryLongerThanTheRestIsKeptAndEndsTheParse) {
    ProductInfoTable table;
    // The entry starts at offset 32, and 32 + 0x7FFFFFFF does not fit in 32 signed bits, so the
    // parser cannot find the next entry by plain addition. The fields themselves are complete,
    // which is why the entry is kept and the result is KIV_OK.
    ASSERT_EQ(parseImage(SifImageBuilder().entry(8, distinctProductInfo(1), 0x7FFFFFFF, false).bytes(),
                         table),
              KIV_OK);
    ASSERT_EQ(table.size(), 1U);
    EXPECT_EQ(table[0].installerScenarioKey, 8);
}

TEST(SifParser, ShortLengthMakesEntriesOverlap) {
    // L = 4: the next entry starts where this one's key is; its fields run
    // into the following bytes and the last reads hit the image end.
    const auto image = SifImageBuilder().entry(3, distinctProductInfo(1), 4).bytes();
    ProductInfoTable table;
    EXPECT_EQ(parseImage(image, table), KIV_ERR_BUFFER);
    // The first entry stays because its own fields were complete; only the second, which takes key
    // 3 as its length, runs out of bytes.
    ASSERT_EQ(table.size(), 1U);
    EXPECT_EQ(table[0].installerScenarioKey, 3);
}

struct EntryFault {
    const char* name;
    std::vector<std::uint8_t> image;
    std::size_t entriesBefore;
};

// Each image breaks at one entry, and entriesBefore counts the good ones ahead of it. Even a
// single stray zero byte is an error and not an end mark. A length of 0 would never move the
// parser forward and a negative one would move it back, so such an entry is refused and not
// stored, although its fields are all there.
std::vector<EntryFault> entryFaults() {
    const InstallerProductInfo p = distinctProductInfo(1);
    return {
        {"CutInsideFields", SifImageBuilder().entry(1, p).entry(2, p).truncateBy(1).bytes(), 1},
        {"OnlyTheLength", SifImageBuilder().entry(1, p).raw({94, 0, 0, 0}).bytes(), 1},
        {"OneStrayByte", SifImageBuilder().entry(1, p).raw({0}).bytes(), 1},
        {"ThreeStrayBytes", SifImageBuilder().entry(1, p).raw({1, 2, 3}).bytes(), 1},
        {"ZeroLength", SifImageBuilder().entry(1, p).entry(2, p, 0).bytes(), 1},
        {"NegativeLength", SifImageBuilder().entry(1, p, -94).bytes(), 0},
        {"MostNegativeLength", SifImageBuilder().entry(1, p, INT32_MIN).bytes(), 0},
    };
}

class SifParserEntryFault : public ::testing::TestWithParam<EntryFault> {};

TEST_P(SifParserEntryFault, FailsWithShortImageAndKeepsEarlierEntries) {
    const EntryFault& c = GetParam();
    ProductInfoTable table;
    EXPECT_EQ(parseImage(c.image, table), KIV_ERR_BUFFER);
    // Unlike a header fault, an entry fault does not restore the table: the caller gets an error
    // and a partly filled table together.
    EXPECT_EQ(table.size(), c.entriesBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, SifParserEntryFault, ::testing::ValuesIn(entryFaults()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kiv
