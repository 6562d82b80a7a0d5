#include "product_info/sif_parser.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

#include "product_info/sif_cursor.hpp"
#include "product_info/sif_format.hpp"

namespace kiv {
namespace {

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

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

// Reads the fields that follow an entry's length, in stored order, each read
// checked against the image end. Used on big-endian hosts only.
[[maybe_unused]] KivResult readEntryFields(SifCursor& c, ProductInfoEntry& entry) noexcept {
    InstallerProductInfo& p = entry.info;
    KivResult r = c.readInt32(entry.installerScenarioKey);
    if (r == KIV_OK)
        r = c.readInt32(p.structureSize);
    if (r == KIV_OK)
        r = c.readInt16(p.productIdentifier);
    if (r == KIV_OK)
        r = c.readInt32(p.productRevision);
    if (r == KIV_OK)
        r = c.readInt16(p.productPlatformsControlValue);
    if (r == KIV_OK)
        r = c.readBitmap(p.productPlatformsBitmap);
    if (r == KIV_OK)
        r = c.readInt16(p.productLocalesControlValue);
    if (r == KIV_OK)
        r = c.readBitmap(p.productLocalesBitmap);
    if (r == KIV_OK)
        r = c.readInt16(p.defaultProductLocaleControlValue);
    if (r == KIV_OK)
        r = c.readBitmap(p.defaultProductLocaleBitmap);
    if (r == KIV_OK)
        r = c.readInt32(p.seatNumber);
    if (r == KIV_OK)
        r = c.readInt16(p.productAttributesControlValue);
    if (r == KIV_OK)
        r = c.readBitmap(p.productAttributesBitmap);
    if (r == KIV_OK)
        r = c.readInt16(p.deliveryMethodsControlValue);
    if (r == KIV_OK)
        r = c.readBitmap(p.deliveryMethodsBitmap);
    if (r == KIV_OK)
        r = c.readInt16(p.expirationType);
    if (r == KIV_OK)
        r = c.readInt32(p.expirationValue);
    if (r == KIV_OK)
        r = c.readInt16(p.customerAttributesControlValue);
    if (r == KIV_OK)
        r = c.readBitmap(p.customerAttributesBitmap);
    if (r == KIV_OK)
        r = c.readInt16(p.customerIdentifier);
    if (r == KIV_OK)
        r = c.readInt16(p.oemIdentifier);
    if (r == KIV_OK)
        r = c.readInt16(p.oemRelease);
    return r;
}

// On a little-endian host the stored fields are the record's members in
// order, packed: four runs of them map onto the record with only the three
// alignment gaps between, so copying the runs whole gives the same record as
// reading field by field.
struct FieldRun {
    std::size_t from;  // offset in the entry
    std::size_t to;    // offset in the record
    std::size_t size;
};
inline constexpr FieldRun kFieldRuns[] = {
    {8, offsetof(InstallerProductInfo, structureSize), 6},      // structureSize, productIdentifier
    {14, offsetof(InstallerProductInfo, productRevision), 34},  // .. defaultProductLocaleBitmap
    {48, offsetof(InstallerProductInfo, seatNumber), 26},       // .. expirationType
    {74, offsetof(InstallerProductInfo, expirationValue), 20},  // .. oemRelease
};
static_assert(offsetof(InstallerProductInfo, productIdentifier) == 4 &&
                  offsetof(InstallerProductInfo, defaultProductLocaleBitmap) + 8 == 42 &&
                  offsetof(InstallerProductInfo, expirationType) + 2 == 70 &&
                  offsetof(InstallerProductInfo, oemRelease) + 2 == sizeof(InstallerProductInfo),
              "the runs cover every member and skip only the gaps");

// The gaps carry no value; zeroed, no stale bytes reach a caller's record.
void clearGaps(InstallerProductInfo& info) noexcept {
    auto* record = reinterpret_cast<std::uint8_t*>(&info);
    std::memset(record + offsetof(InstallerProductInfo, productIdentifier) + 2, 0, 2);
    std::memset(record + offsetof(InstallerProductInfo, defaultProductLocaleBitmap) + 8, 0, 2);
    std::memset(record + offsetof(InstallerProductInfo, expirationType) + 2, 0, 2);
}

void copyWholeEntry(const std::uint8_t* at, ProductInfoEntry& entry) noexcept {
    auto* record = reinterpret_cast<std::uint8_t*>(&entry.info);
    std::memcpy(&entry.installerScenarioKey, at + 4, 4);
    // Spelled out so that each copy has a constant size and compiles to moves.
    std::memcpy(record + kFieldRuns[0].to, at + kFieldRuns[0].from, kFieldRuns[0].size);
    std::memcpy(record + kFieldRuns[1].to, at + kFieldRuns[1].from, kFieldRuns[1].size);
    std::memcpy(record + kFieldRuns[2].to, at + kFieldRuns[2].from, kFieldRuns[2].size);
    std::memcpy(record + kFieldRuns[3].to, at + kFieldRuns[3].from, kFieldRuns[3].size);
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

// Fills `entry` from the 94 bytes at `entryStart`, which the caller has
// checked are there.
void decodeEntry(const std::uint8_t* image, std::int32_t entryStart, std::int32_t remaining,
                 ProductInfoEntry& entry) noexcept {
    clearGaps(entry.info);
    if constexpr (kLittleEndianHost) {
        copyWholeEntry(image + entryStart, entry);
    } else {
        SifCursor cursor(image, entryStart + 4, remaining - 4);
        (void)readEntryFields(cursor, entry);  // cannot run out: 94 bytes are there
    }
}

// A 32-bit little-endian value from bytes known to be there.
std::int32_t load32(const std::uint8_t* at) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8U) |
                                     (static_cast<std::uint32_t>(at[2]) << 16U) |
                                     (static_cast<std::uint32_t>(at[3]) << 24U));
}

// The key of an entry whose 94 bytes are there.
std::int32_t storedKey(const std::uint8_t* image, std::int32_t entryStart) noexcept {
    return load32(image + entryStart + 4);
}

// How far ahead of the walk the image is asked into the cache.
constexpr std::int32_t kPrefetchDistance = 2048;

// Entries of the usual length (94) taken four at a time.
constexpr std::int32_t kRun = 4;
constexpr std::int32_t kRunBytes = kRun * sif::kEntryFieldsSize;

// The walk both the parse and the lookup make over the entries, from the
// first to the end of the image. `visit(entryStart, remaining)` is called for
// each entry whose 94 field bytes are there and whose length moves the walk
// forward; a result other than KIV_OK from it ends the walk with that result.
template <class Visit>
KivResult walkEntries(const std::uint8_t* image, std::int32_t length, Visit&& visit) noexcept {
    std::int32_t entryStart = sif::kHeaderSize;
    std::int32_t remaining = length - sif::kHeaderSize;
    while (remaining > 0) {
#if defined(__GNUC__)
        if (remaining > kPrefetchDistance) {
            __builtin_prefetch(image + entryStart + kPrefetchDistance);
        }
#endif
        // Four entries of length 94 with more of the image after them: each
        // has its 94 bytes and moves the walk on by 94, so the checks below
        // hold for all four at once.
        if (remaining > kRunBytes) {
            std::int32_t unusual = 0;  // any bit set: some length is not 94
            for (std::int32_t i = 0; i < kRun; ++i) {
                unusual |= load32(image + entryStart + i * sif::kEntryFieldsSize) ^ sif::kEntryFieldsSize;
            }
            if (unusual == 0) {
                for (std::int32_t i = 0; i < kRun; ++i) {
                    const std::int32_t offset = i * sif::kEntryFieldsSize;
                    if (const KivResult result = visit(entryStart + offset, remaining - offset); result != KIV_OK) {
                        return result;
                    }
                }
                entryStart += kRunBytes;
                remaining -= kRunBytes;
                continue;
            }
        }
        // One entry, of any length. The fields are read up to the image end,
        // whatever the entry length says: an entry needs all 94 bytes, or
        // some field read runs out.
        if (remaining < sif::kEntryFieldsSize) {
            return KIV_ERR_BUFFER;
        }
        const std::int32_t entryLength = load32(image + entryStart);
        if (entryLength <= 0) {
            return KIV_ERR_BUFFER;  // it could not move the walk forward
        }
        if (const KivResult result = visit(entryStart, remaining); result != KIV_OK) {
            return result;
        }
        if (entryLength >= remaining) {
            break;  // the entry claims the rest of the image, or more
        }
        entryStart += entryLength;
        remaining -= entryLength;
    }
    return KIV_OK;
}

KivResult checkHeader(const std::uint8_t* image, std::int32_t length) noexcept {
    SifCursor header(image, 0, length);
    return readHeader(header);
}

}  // namespace

KivResult parse(const std::uint8_t* image, std::int32_t length, ProductInfoTable& table) noexcept {
    if (const KivResult result = checkHeader(image, length); result != KIV_OK) {
        return result;
    }

    table.clear();
    try {
        table.reserve(expectedEntryCount(length));
    } catch (const std::bad_alloc&) {
        discard(table);
        return KIV_ERR_NO_MEMORY;
    }

    return walkEntries(image, length, [&](std::int32_t entryStart, std::int32_t remaining) noexcept {
        ProductInfoEntry* entry = nullptr;
        try {
            entry = &table.emplace_back();  // uninitialised: every byte is written below
        } catch (const std::bad_alloc&) {
            discard(table);
            return KIV_ERR_NO_MEMORY;
        }
        decodeEntry(image, entryStart, remaining, *entry);
        return KIV_OK;
    });
}

KivResult findFirstEntry(const std::uint8_t* image, std::int32_t length, std::int32_t key,
                         InstallerProductInfo& info) noexcept {
    if (const KivResult result = checkHeader(image, length); result != KIV_OK) {
        return result;
    }
    std::int32_t matchStart = -1;
    std::int32_t matchRemaining = 0;
    const KivResult walked = walkEntries(image, length, [&](std::int32_t entryStart, std::int32_t remaining) noexcept {
        if (matchStart < 0 && storedKey(image, entryStart) == key) {
            matchStart = entryStart;
            matchRemaining = remaining;
        }
        return KIV_OK;
    });
    if (walked != KIV_OK) {
        return walked;
    }
    if (matchStart < 0) {
        return KIV_ERR_NOT_FOUND;
    }
    ProductInfoEntry entry;
    decodeEntry(image, matchStart, matchRemaining, entry);
    std::memcpy(&info, &entry.info, sizeof info);
    return KIV_OK;
}

}  // namespace kiv
