// Builds SIF images byte by byte for tests, independent of the library's parser.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kiveu.h"

namespace kiv::test {

inline constexpr std::int32_t kFieldsSize = 94;

class SifImageBuilder {
public:
    // A valid 32-byte header; the pieces can be overridden to make faulty ones.
    explicit SifImageBuilder(std::string magic = std::string("Tarvo KIV SIF   ", 16),
                             std::array<std::int32_t, 4> words = {1, 0, 0, 0})
        : bytes_(magic.begin(), magic.end()) {
        for (const std::int32_t word : words) {
            put32(word);
        }
    }

    // One entry: its length (94 when the fields alone, more to pad, anything
    // to make a faulty one), the key and every record field in stored order.
    // With `pad`, filler bytes follow the fields up to a length above 94;
    // without, the length is written as given and nothing follows.
    SifImageBuilder& entry(std::int32_t key, const InstallerProductInfo& p, std::int32_t length = kFieldsSize,
                           bool pad = true) {
        put32(length);
        put32(key);
        put32(p.structureSize);
        put16(p.productIdentifier);
        put32(p.productRevision);
        putBitmap(p.productPlatformsControlValue, p.productPlatformsBitmap);
        putBitmap(p.productLocalesControlValue, p.productLocalesBitmap);
        putBitmap(p.defaultProductLocaleControlValue, p.defaultProductLocaleBitmap);
        put32(p.seatNumber);
        putBitmap(p.productAttributesControlValue, p.productAttributesBitmap);
        putBitmap(p.deliveryMethodsControlValue, p.deliveryMethodsBitmap);
        put16(p.expirationType);
        put32(p.expirationValue);
        putBitmap(p.customerAttributesControlValue, p.customerAttributesBitmap);
        put16(p.customerIdentifier);
        put16(p.oemIdentifier);
        put16(p.oemRelease);
        for (std::int32_t at = kFieldsSize; pad && at < length; ++at) {
            bytes_.push_back(0xA5);
        }
        return *this;
    }

    SifImageBuilder& raw(const std::vector<std::uint8_t>& extra) {
        bytes_.insert(bytes_.end(), extra.begin(), extra.end());
        return *this;
    }

    SifImageBuilder& truncateBy(std::size_t count) {
        bytes_.resize(bytes_.size() - count);
        return *this;
    }

    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    [[nodiscard]] std::int32_t size() const { return static_cast<std::int32_t>(bytes_.size()); }

private:
    void put16(std::int16_t value) {
        const auto u = static_cast<std::uint16_t>(value);
        bytes_.push_back(static_cast<std::uint8_t>(u & 0xFFU));
        bytes_.push_back(static_cast<std::uint8_t>(u >> 8U));
    }
    void put32(std::int32_t value) {
        const auto u = static_cast<std::uint32_t>(value);
        for (unsigned shift = 0; shift < 32; shift += 8) {
            bytes_.push_back(static_cast<std::uint8_t>((u >> shift) & 0xFFU));
        }
    }
    void putBitmap(std::int16_t control, const std::uint8_t (&bitmap)[8]) {
        put16(control);
        bytes_.insert(bytes_.end(), bitmap, bitmap + 8);
    }

    std::vector<std::uint8_t> bytes_;
};

// The record stored in the 94 bytes at `offset` (the entry's length field
// first), read field by field the way the format lays them out.
inline InstallerProductInfo storedRecordAt(const std::vector<std::uint8_t>& image, std::size_t offset) {
    std::size_t at = offset + 8;  // past the length and the key
    auto get32 = [&]() {
        std::uint32_t u = 0;
        for (unsigned i = 0; i < 4; ++i) {
            u |= static_cast<std::uint32_t>(image.at(at++)) << (8U * i);
        }
        return static_cast<std::int32_t>(u);
    };
    auto get16 = [&]() {
        const auto u = static_cast<std::uint16_t>(image.at(at) | (image.at(at + 1) << 8U));
        at += 2;
        return static_cast<std::int16_t>(u);
    };
    auto getBitmap = [&](std::int16_t& control, std::uint8_t(&bitmap)[8]) {
        control = get16();
        for (std::uint8_t& byte : bitmap) {
            byte = image.at(at++);
        }
    };
    InstallerProductInfo p{};
    p.structureSize = get32();
    p.productIdentifier = get16();
    p.productRevision = get32();
    getBitmap(p.productPlatformsControlValue, p.productPlatformsBitmap);
    getBitmap(p.productLocalesControlValue, p.productLocalesBitmap);
    getBitmap(p.defaultProductLocaleControlValue, p.defaultProductLocaleBitmap);
    p.seatNumber = get32();
    getBitmap(p.productAttributesControlValue, p.productAttributesBitmap);
    getBitmap(p.deliveryMethodsControlValue, p.deliveryMethodsBitmap);
    p.expirationType = get16();
    p.expirationValue = get32();
    getBitmap(p.customerAttributesControlValue, p.customerAttributesBitmap);
    p.customerIdentifier = get16();
    p.oemIdentifier = get16();
    p.oemRelease = get16();
    return p;
}

// A record as kivInst_InstallerProductInfo_constructor leaves it, with its
// alignment gaps zeroed so that records compare byte by byte too.
inline InstallerProductInfo defaultProductInfo() {
    InstallerProductInfo info;
    std::memset(&info, 0, sizeof info);
    kivInst_InstallerProductInfo_constructor(&info);
    return info;
}

// A record whose every member holds a value of its own, derived from `seed`,
// with bytes of 0x80 and above and negative numbers among them.
inline InstallerProductInfo distinctProductInfo(int seed) {
    InstallerProductInfo p{};
    const auto s = static_cast<std::uint8_t>(seed);
    auto fill = [s](std::uint8_t(&bitmap)[8], std::uint8_t base) {
        for (std::uint8_t i = 0; i < 8; ++i) {
            bitmap[i] = static_cast<std::uint8_t>(base + 17U * i + s);
        }
    };
    p.structureSize = 92 + seed;
    p.productIdentifier = static_cast<std::int16_t>(-1000 - seed);
    p.productRevision = 0x01020304 + seed;
    p.productPlatformsControlValue = static_cast<std::int16_t>(1 + seed);
    fill(p.productPlatformsBitmap, 0x10);
    p.productLocalesControlValue = static_cast<std::int16_t>(2 + seed);
    fill(p.productLocalesBitmap, 0x20);
    p.defaultProductLocaleControlValue = static_cast<std::int16_t>(-3 - seed);
    fill(p.defaultProductLocaleBitmap, 0x30);
    p.seatNumber = -250000 - seed;
    p.productAttributesControlValue = static_cast<std::int16_t>(4 + seed);
    fill(p.productAttributesBitmap, 0x40);
    p.deliveryMethodsControlValue = static_cast<std::int16_t>(5 + seed);
    fill(p.deliveryMethodsBitmap, 0x50);
    p.expirationType = static_cast<std::int16_t>(6 + seed);
    p.expirationValue = 0x7FFF0000 + seed;
    p.customerAttributesControlValue = static_cast<std::int16_t>(7 + seed);
    fill(p.customerAttributesBitmap, 0x90);
    p.customerIdentifier = static_cast<std::int16_t>(0x7000 + seed);
    p.oemIdentifier = static_cast<std::int16_t>(-1);
    p.oemRelease = static_cast<std::int16_t>(9 + seed);
    return p;
}

// Member-by-member comparison; the alignment gaps carry no value.
inline bool sameMembers(const InstallerProductInfo& a, const InstallerProductInfo& b) {
    auto bitmaps = [](const std::uint8_t(&x)[8], const std::uint8_t(&y)[8]) { return std::memcmp(x, y, 8) == 0; };
    return a.structureSize == b.structureSize && a.productIdentifier == b.productIdentifier &&
           a.productRevision == b.productRevision && a.productPlatformsControlValue == b.productPlatformsControlValue &&
           bitmaps(a.productPlatformsBitmap, b.productPlatformsBitmap) &&
           a.productLocalesControlValue == b.productLocalesControlValue &&
           bitmaps(a.productLocalesBitmap, b.productLocalesBitmap) &&
           a.defaultProductLocaleControlValue == b.defaultProductLocaleControlValue &&
           bitmaps(a.defaultProductLocaleBitmap, b.defaultProductLocaleBitmap) && a.seatNumber == b.seatNumber &&
           a.productAttributesControlValue == b.productAttributesControlValue &&
           bitmaps(a.productAttributesBitmap, b.productAttributesBitmap) &&
           a.deliveryMethodsControlValue == b.deliveryMethodsControlValue &&
           bitmaps(a.deliveryMethodsBitmap, b.deliveryMethodsBitmap) && a.expirationType == b.expirationType &&
           a.expirationValue == b.expirationValue &&
           a.customerAttributesControlValue == b.customerAttributesControlValue &&
           bitmaps(a.customerAttributesBitmap, b.customerAttributesBitmap) &&
           a.customerIdentifier == b.customerIdentifier && a.oemIdentifier == b.oemIdentifier &&
           a.oemRelease == b.oemRelease;
}

}  // namespace kiv::test
