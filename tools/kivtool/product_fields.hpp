// The members of InstallerProductInfo as the tool names, prints, reads and
// writes them: the format's own field table (stored order, the names the
// Java class uses), with the values widened to 64 bits.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kiveu.h"
#include "product_info/sif/little_endian.hpp"
#include "product_info/sif/sif_format.hpp"

namespace kivtool {

using kiv::sif::FieldKind;
using kiv::sif::kProductFields;
using kiv::sif::ProductField;

// The field of that name, or null.
const ProductField* findProductField(std::string_view name) noexcept;

// Integer members, widened; a bitmap reads as its 8 bytes taken as a
// little-endian signed 64-bit value (as Java sees it).
std::int64_t integerValue(const InstallerProductInfo& record, const ProductField& field) noexcept;
void setIntegerValue(InstallerProductInfo& record, const ProductField& field, std::int64_t value) noexcept;

// The same from a field's bytes, and from an entry's stored bytes (inline:
// dump reads every field of every entry so).
inline std::int64_t valueAt(const std::uint8_t* at, FieldKind kind) noexcept {
    switch (kind) {
        case FieldKind::Int16: return kiv::sif::loadLittle<std::int16_t>(at);
        case FieldKind::Int32: return kiv::sif::loadLittle<std::int32_t>(at);
        case FieldKind::Bitmap: return kiv::sif::loadLittle<std::int64_t>(at);
    }
    return 0;
}
inline std::int64_t storedValue(const std::uint8_t* entry, const ProductField& field) noexcept {
    return valueAt(entry + field.storedOffset, field.kind);
}

// The 8 bytes of a bitmap field, in stored order.
std::array<std::uint8_t, 8> bitmapBytes(const InstallerProductInfo& record, const ProductField& field) noexcept;

}  // namespace kivtool
