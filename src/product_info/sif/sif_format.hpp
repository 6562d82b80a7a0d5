// The byte format of a SIF product-information image: the header, the entry
// layout and where each stored field goes in an InstallerProductInfo. This
// is the one description of the format; the library's lookups and kivtool's
// reader and writer all work from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kiveu.h"

namespace kiv::sif {

// The 16 bytes every image starts with; no terminator.
inline constexpr std::string_view kMagic{"Tarvo KIV SIF   ", 16};

// The three format words that follow the magic; a fourth header word is ignored.
inline constexpr std::array<std::int32_t, 3> kFormatWords = {1, 0, 0};

inline constexpr std::int32_t kHeaderSize = 32;
inline constexpr std::int32_t kFormatWordsOffset = 16;

// An entry: its length L (from its start to the next entry's), its key, then
// the record's fields packed with no gaps, 94 bytes in all; bytes between 94
// and L are skipped.
inline constexpr std::int32_t kEntryLengthOffset = 0;
inline constexpr std::int32_t kEntryKeyOffset = 4;
inline constexpr std::int32_t kEntryFieldsOffset = 8;
inline constexpr std::int32_t kEntryFieldsSize = 94;

// The largest image a lookup takes: its length is a signed 32-bit count.
inline constexpr std::int64_t kLargestImage = 2147483647;

enum class FieldKind : std::uint8_t { Int16, Int32, Bitmap };

[[nodiscard]] constexpr std::size_t storedSize(FieldKind kind) noexcept {
    return kind == FieldKind::Int16 ? 2 : kind == FieldKind::Int32 ? 4 : 8;
}

// One record member: its name (the Java field's too; the text is a literal,
// so name.data() is NUL-terminated), its kind, where it is stored in an
// entry and where it sits in the record.
struct ProductField {
    std::string_view name;
    FieldKind kind;
    std::size_t storedOffset;
    std::size_t recordOffset;
    std::size_t memberSize;
};

#define KIV_SIF_FIELD(member, kind, stored)                                                                \
    ProductField {                                                                                         \
        #member, FieldKind::kind, stored, offsetof(InstallerProductInfo, member),                          \
            sizeof(InstallerProductInfo::member)                                                           \
    }

// In stored order, which is also the record's member order.
inline constexpr std::array<ProductField, 21> kProductFields = {{
    KIV_SIF_FIELD(structureSize, Int32, 8),
    KIV_SIF_FIELD(productIdentifier, Int16, 12),
    KIV_SIF_FIELD(productRevision, Int32, 14),
    KIV_SIF_FIELD(productPlatformsControlValue, Int16, 18),
    KIV_SIF_FIELD(productPlatformsBitmap, Bitmap, 20),
    KIV_SIF_FIELD(productLocalesControlValue, Int16, 28),
    KIV_SIF_FIELD(productLocalesBitmap, Bitmap, 30),
    KIV_SIF_FIELD(defaultProductLocaleControlValue, Int16, 38),
    KIV_SIF_FIELD(defaultProductLocaleBitmap, Bitmap, 40),
    KIV_SIF_FIELD(seatNumber, Int32, 48),
    KIV_SIF_FIELD(productAttributesControlValue, Int16, 52),
    KIV_SIF_FIELD(productAttributesBitmap, Bitmap, 54),
    KIV_SIF_FIELD(deliveryMethodsControlValue, Int16, 62),
    KIV_SIF_FIELD(deliveryMethodsBitmap, Bitmap, 64),
    KIV_SIF_FIELD(expirationType, Int16, 72),
    KIV_SIF_FIELD(expirationValue, Int32, 74),
    KIV_SIF_FIELD(customerAttributesControlValue, Int16, 78),
    KIV_SIF_FIELD(customerAttributesBitmap, Bitmap, 80),
    KIV_SIF_FIELD(customerIdentifier, Int16, 88),
    KIV_SIF_FIELD(oemIdentifier, Int16, 90),
    KIV_SIF_FIELD(oemRelease, Int16, 92),
}};

#undef KIV_SIF_FIELD

// The table covers every stored byte from the key's end to byte 94 without
// gap or overlap, and every byte of the record but its alignment gaps, each
// member with the size of its kind.
constexpr bool fieldTableIsComplete() noexcept {
    std::size_t stored = kEntryFieldsOffset;
    std::size_t recordEnd = 0;
    std::size_t covered = 0;
    for (const ProductField& field : kProductFields) {
        const std::size_t size = storedSize(field.kind);
        if (field.storedOffset != stored || field.memberSize != size || field.recordOffset < recordEnd ||
            field.recordOffset % (field.kind == FieldKind::Bitmap ? 1 : size) != 0) {
            return false;
        }
        stored += size;
        recordEnd = field.recordOffset + size;
        covered += size;
    }
    return stored == kEntryFieldsSize && recordEnd == sizeof(InstallerProductInfo) &&
           covered == kEntryFieldsSize - kEntryFieldsOffset;
}
static_assert(fieldTableIsComplete(), "the field table must cover all 86 stored field bytes and the whole record");

// Fields that follow each other both in the entry and in the record, taken
// as one block: decoding copies these few blocks and zeroes the gaps between.
struct FieldRun {
    std::size_t storedOffset;
    std::size_t recordOffset;
    std::size_t size;
};

[[nodiscard]] constexpr std::size_t fieldRunCount() noexcept {
    std::size_t runs = 1;
    for (std::size_t i = 1; i < kProductFields.size(); ++i) {
        if (kProductFields[i].recordOffset != kProductFields[i - 1].recordOffset + kProductFields[i - 1].memberSize) {
            ++runs;
        }
    }
    return runs;
}

inline constexpr std::array<FieldRun, fieldRunCount()> kFieldRuns = [] {
    std::array<FieldRun, fieldRunCount()> runs{};
    std::size_t run = 0;
    runs[0] = {kProductFields[0].storedOffset, kProductFields[0].recordOffset, 0};
    for (const ProductField& field : kProductFields) {
        if (field.recordOffset != runs[run].recordOffset + runs[run].size) {
            runs[++run] = {field.storedOffset, field.recordOffset, 0};
        }
        runs[run].size += field.memberSize;
    }
    return runs;
}();

// The record bytes after run `index` up to the next run: an alignment gap.
[[nodiscard]] constexpr std::size_t gapAfterRun(std::size_t index) noexcept {
    const std::size_t next =
        index + 1 < kFieldRuns.size() ? kFieldRuns[index + 1].recordOffset : sizeof(InstallerProductInfo);
    return next - (kFieldRuns[index].recordOffset + kFieldRuns[index].size);
}

static_assert(sizeof(InstallerProductInfo) - (kEntryFieldsSize - kEntryFieldsOffset) == 6,
              "the record's only unstored bytes are its three 2-byte alignment gaps");

}  // namespace kiv::sif
