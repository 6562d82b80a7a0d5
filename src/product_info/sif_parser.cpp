#include "product_info/sif_parser.hpp"

#include <algorithm>
#include <new>

#include "product_info/installer_product_info.hpp"
#include "product_info/sif_cursor.hpp"
#include "product_info/sif_format.hpp"

namespace kiv {
namespace {

KivResult readHeader(SifCursor& cursor) noexcept {
    std::uint8_t magic[sif::kMagic.size()];
    std::int32_t words[4];
    KivResult result = cursor.readRaw(magic, static_cast<std::int32_t>(sizeof magic));
    for (std::int32_t& word : words) {
        if (result != KIV_OK) {
            return result;
        }
        result = cursor.readInt32(word);
    }
    if (result != KIV_OK) {
        return result;
    }
    if (!std::equal(sif::kMagic.begin(), sif::kMagic.end(), magic)) {
        return KIV_ERR_MAGIC;
    }
    if (!std::equal(sif::kFormatWords.begin(), sif::kFormatWords.end(), words)) {
        return KIV_ERR_VERSION;
    }
    return KIV_OK;
}

// Reads the fields that follow an entry's length, in stored order.
KivResult readEntryFields(SifCursor& c, ProductInfoEntry& entry) noexcept {
    InstallerProductInfo& p = entry.info;
    KivResult r = c.readInt32(entry.installerScenarioKey);
    if (r == KIV_OK) r = c.readInt32(p.structureSize);
    if (r == KIV_OK) r = c.readInt16(p.productIdentifier);
    if (r == KIV_OK) r = c.readInt32(p.productRevision);
    if (r == KIV_OK) r = c.readInt16(p.productPlatformsControlValue);
    if (r == KIV_OK) r = c.readBitmap(p.productPlatformsBitmap);
    if (r == KIV_OK) r = c.readInt16(p.productLocalesControlValue);
    if (r == KIV_OK) r = c.readBitmap(p.productLocalesBitmap);
    if (r == KIV_OK) r = c.readInt16(p.defaultProductLocaleControlValue);
    if (r == KIV_OK) r = c.readBitmap(p.defaultProductLocaleBitmap);
    if (r == KIV_OK) r = c.readInt32(p.seatNumber);
    if (r == KIV_OK) r = c.readInt16(p.productAttributesControlValue);
    if (r == KIV_OK) r = c.readBitmap(p.productAttributesBitmap);
    if (r == KIV_OK) r = c.readInt16(p.deliveryMethodsControlValue);
    if (r == KIV_OK) r = c.readBitmap(p.deliveryMethodsBitmap);
    if (r == KIV_OK) r = c.readInt16(p.expirationType);
    if (r == KIV_OK) r = c.readInt32(p.expirationValue);
    if (r == KIV_OK) r = c.readInt16(p.customerAttributesControlValue);
    if (r == KIV_OK) r = c.readBitmap(p.customerAttributesBitmap);
    if (r == KIV_OK) r = c.readInt16(p.customerIdentifier);
    if (r == KIV_OK) r = c.readInt16(p.oemIdentifier);
    if (r == KIV_OK) r = c.readInt16(p.oemRelease);
    return r;
}

// Room for every entry a well-formed image of this length can hold, so that
// the table is allocated once instead of growing by doubling.
std::size_t expectedEntryCount(std::int32_t length) noexcept {
    const std::int32_t body = std::max<std::int32_t>(0, length - sif::kHeaderSize);
    return static_cast<std::size_t>(body / sif::kEntryFieldsSize) + 1U;
}

void discard(ProductInfoTable& table) noexcept {
    ProductInfoTable().swap(table);
}

}  // namespace

KivResult parse(const std::uint8_t* image, std::int32_t length, ProductInfoTable& table) noexcept {
    SifCursor header(image, 0, length);
    if (const KivResult result = readHeader(header); result != KIV_OK) {
        return result;
    }

    table.clear();
    try {
        table.reserve(expectedEntryCount(length));
    } catch (const std::bad_alloc&) {
        discard(table);
        return KIV_ERR_NO_MEMORY;
    }

    std::int32_t entryStart = header.offset();
    std::int32_t remaining = header.remaining();
    while (remaining > 0) {
        // Every field read is bounded by the image end, not by the entry length.
        SifCursor cursor(image, entryStart, remaining);
        std::int32_t entryLength = 0;
        ProductInfoEntry entry{};  // zeroed, so no stale bytes reach the gaps
        setProductInfoDefaults(entry.info);
        entry.installerScenarioKey = 0;
        KivResult result = cursor.readInt32(entryLength);
        if (result == KIV_OK) {
            result = readEntryFields(cursor, entry);
        }
        if (result != KIV_OK) {
            return result;
        }
        if (entryLength <= 0) {
            return KIV_ERR_BUFFER;
        }
        try {
            table.push_back(entry);
        } catch (const std::bad_alloc&) {
            discard(table);
            return KIV_ERR_NO_MEMORY;
        }
        if (entryLength >= remaining) {
            break;  // the entry claims the rest of the image, or more
        }
        entryStart += entryLength;
        remaining -= entryLength;
    }
    return KIV_OK;
}

}  // namespace kiv
