/*
 * Checks the default product record that the library's constructor writes, after filling the
 * memory with 0xFF so that what was written can be told from what was not. The defaults are
 * compared field by field, then the bytes between fields are read raw to show that they kept the
 * fill. A null record is a case of its own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kiveu.h"

namespace {

// Folds from byte 7 down to byte 0, so the first byte ends up lowest whatever the host's byte
// order: {1, 2, 0, 0, 0, 0, 0, 0} gives 0x0201, which is 513.
std::uint64_t littleEndian64(const std::uint8_t (&bytes)[8]) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8U) | bytes[i];
    }
    return value;
}

TEST(ProductInfoConstructor, WritesEveryDefaultAndLeavesTheGaps) {
    InstallerProductInfo info;
    std::memset(&info, 0xFF, sizeof info);
    EXPECT_EQ(kivInst_InstallerProductInfo_constructor(&info), &info);

    EXPECT_EQ(info.structureSize, 92);
    EXPECT_EQ(info.productIdentifier, 0);
    EXPECT_EQ(info.productRevision, -16);
    EXPECT_EQ(info.seatNumber, -16);
    EXPECT_EQ(info.expirationType, 0);
    EXPECT_EQ(info.expirationValue, -16);
    EXPECT_EQ(info.customerIdentifier, 0);
    EXPECT_EQ(info.oemIdentifier, 0);
    EXPECT_EQ(info.oemRelease, 0);
    const std::int16_t controls[] = {info.productPlatformsControlValue,     info.productLocalesControlValue,
                                     info.defaultProductLocaleControlValue, info.productAttributesControlValue,
                                     info.deliveryMethodsControlValue,      info.customerAttributesControlValue};
    for (const std::int16_t control : controls) {
        EXPECT_EQ(control, 0);
    }
    for (const auto* bitmap :
         {&info.productPlatformsBitmap, &info.productLocalesBitmap, &info.defaultProductLocaleBitmap,
          &info.productAttributesBitmap, &info.deliveryMethodsBitmap, &info.customerAttributesBitmap}) {
        EXPECT_EQ(littleEndian64(*bitmap), 0U);
    }

    // The alignment gaps (bytes 6-7, 42-43, 70-71) carry no value and are not written.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&info);
    for (const std::size_t gap : {6U, 7U, 42U, 43U, 70U, 71U}) {
        EXPECT_EQ(bytes[gap], 0xFF) << "gap byte " << gap;
    }
}

TEST(ProductInfoConstructor, NullGivesNull) {
    EXPECT_EQ(kivInst_InstallerProductInfo_constructor(nullptr), nullptr);
}

}  // namespace
