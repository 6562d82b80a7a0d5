/*
 * Runs a SifCursor over small byte vectors and checks the decoded values together with its two
 * counters, offset and remaining. One test walks a buffer from its first byte to its last. The
 * others ask for more than the remaining count allows, or for a negative count, and expect
 * KIV_ERR_BUFFER with the counters unmoved.
 */
#include "product_info/sif_cursor.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kiv {
namespace {

TEST(SifCursor, ReadsLittleEndianValuesAndAdvances) {
    // The 19 bytes split as 2 + 4 + 4 + 8 + 1, in the order of the reads below. F0 FF FF FF is
    // 0xFFFFFFF0 with the low byte first, which is -16 as a signed word.
    const std::vector<std::uint8_t> bytes = {0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xF0, 0xFF, 0xFF, 0xFF,
                                             1,    2,    3,    4,    5,    6,    7,    8,    9};
    SifCursor cursor(bytes.data(), 0, static_cast<std::int32_t>(bytes.size()));
    std::int16_t minusOne = 0;
    std::int32_t word = 0;
    std::int32_t minusSixteen = 0;
    std::uint8_t bitmap[8] = {};
    std::uint8_t last = 0;

    ASSERT_EQ(cursor.readInt16(minusOne), KIV_OK);
    ASSERT_EQ(cursor.readInt32(word), KIV_OK);
    ASSERT_EQ(cursor.readInt32(minusSixteen), KIV_OK);
    ASSERT_EQ(cursor.readBitmap(bitmap), KIV_OK);
    ASSERT_EQ(cursor.readRaw(&last, 1), KIV_OK);

    EXPECT_EQ(minusOne, -1);
    EXPECT_EQ(word, 0x12345678);
    EXPECT_EQ(minusSixteen, -16);
    EXPECT_EQ(std::vector<std::uint8_t>(bitmap, bitmap + 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(last, 9);
    EXPECT_EQ(cursor.offset(), 19);
    EXPECT_EQ(cursor.remaining(), 0);
}

struct ShortRead {
    std::int32_t remaining;
    int width;  // 2, 4 or 8: which primitive
};

class SifCursorShortRead : public ::testing::TestWithParam<ShortRead> {};

// A read that needs more than is left fails with 4, moves nothing and writes
// nothing; a count of zero or below fails every read.
TEST_P(SifCursorShortRead, FailsWithoutMovingOrWriting) {
    const ShortRead c = GetParam();
    const std::vector<std::uint8_t> bytes(16, 0x11);
    // The vector holds 16 bytes and the widest read from offset 3 ends at 11, so only the count
    // passed here makes a read short. A cursor that ignored it would deliver 0x11 bytes in place
    // of the 7s.
    SifCursor cursor(bytes.data(), 3, c.remaining);
    KivResult result = KIV_OK;
    std::int16_t v16 = 7;
    std::int32_t v32 = 7;
    std::uint8_t bitmap[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    switch (c.width) {
        case 2: result = cursor.readInt16(v16); break;
        case 4: result = cursor.readInt32(v32); break;
        default: result = cursor.readBitmap(bitmap); break;
    }
    EXPECT_EQ(result, KIV_ERR_BUFFER);
    EXPECT_EQ(cursor.offset(), 3);
    EXPECT_EQ(cursor.remaining(), c.remaining);
    EXPECT_EQ(v16, 7);
    EXPECT_EQ(v32, 7);
    EXPECT_EQ(bitmap[0], 7);
}

// The positive counts are each one byte below the width: 1 of 2, 3 of 4, 7 of 8. INT32_MIN catches
// a check that subtracts the width first, which would overflow.
INSTANTIATE_TEST_SUITE_P(Primitives, SifCursorShortRead,
                         ::testing::Values(ShortRead{1, 2}, ShortRead{3, 4}, ShortRead{7, 8}, ShortRead{0, 2},
                                           ShortRead{0, 4}, ShortRead{-1, 4}, ShortRead{INT32_MIN, 8}));

TEST(SifCursor, RawReadOfNegativeCountIsRefused) {
    const std::vector<std::uint8_t> bytes(4, 0);
    SifCursor cursor(bytes.data(), 0, 4);
    std::uint8_t out[4];
    EXPECT_EQ(cursor.readRaw(out, -1), KIV_ERR_BUFFER);
    EXPECT_EQ(cursor.remaining(), 4);
}

}  // namespace
}  // namespace kiv
