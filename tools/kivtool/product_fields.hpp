// The members of InstallerProductInfo as the tool names, prints, reads and
// writes them: one table in stored order (the order of a SIF entry's fields
// and of the record), under the names the Java class uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kiveu.h"

namespace kivtool {

enum class FieldKind { Int16, Int32, Bitmap };

struct ProductField {
    std::string_view name;
    FieldKind kind;
    std::size_t offset;  // within InstallerProductInfo
};

inline constexpr std::size_t kProductFieldCount = 21;
extern const std::array<ProductField, kProductFieldCount> kProductFields;

// The field of that name, or null.
const ProductField* findProductField(std::string_view name) noexcept;

// Bytes a field takes in a SIF entry.
constexpr std::size_t storedSize(FieldKind kind) noexcept {
    return kind == FieldKind::Int16 ? 2 : kind == FieldKind::Int32 ? 4 : 8;
}

// Integer members, widened; a bitmap reads as its 8 bytes taken as a
// little-endian signed 64-bit value (as Java sees it).
std::int64_t integerValue(const InstallerProductInfo& record, const ProductField& field) noexcept;
void setIntegerValue(InstallerProductInfo& record, const ProductField& field, std::int64_t value) noexcept;

// The 8 bytes of a bitmap field, in stored order.
std::array<std::uint8_t, 8> bitmapBytes(const InstallerProductInfo& record, const ProductField& field) noexcept;
void setBitmapBytes(InstallerProductInfo& record, const ProductField& field,
                    const std::array<std::uint8_t, 8>& bytes) noexcept;

}  // namespace kivtool
