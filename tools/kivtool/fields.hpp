// The members of InstallerProductInfo and the columns of an entry as kivtool
// names, prints and reads them: the format's own field table (stored order,
// the names the Java class uses) with values widened to 64 bits, and before
// them where an entry is (index, offset, length) and its key. Each column has
// the Java name, which --fields, CSV and JSON use, and a short label for the
// table's heading, so that the default table fits 100 columns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "product_info/sif/little_endian.hpp"
#include "product_info/sif/sif_format.hpp"
#include "sif_image.hpp"

namespace kivtool {

using kiv::sif::FieldKind;
using kiv::sif::kProductFields;
using kiv::sif::ProductField;

// The field of that name, or null.
const ProductField* findProductField(std::string_view name) noexcept;

// A field's value in an entry's stored bytes, widened; a bitmap reads as its
// 8 bytes taken as a little-endian signed 64-bit value (as Java sees it).
inline std::int64_t storedValue(const std::uint8_t* entry, const ProductField& field) noexcept {
    const std::uint8_t* at = entry + field.storedOffset;
    switch (field.kind) {
        case FieldKind::Int16: return kiv::sif::loadLittle<std::int16_t>(at);
        case FieldKind::Int32: return kiv::sif::loadLittle<std::int32_t>(at);
        case FieldKind::Bitmap: return kiv::sif::loadLittle<std::int64_t>(at);
    }
    return 0;
}
inline void storeValue(std::uint8_t* entry, const ProductField& field, std::int64_t value) noexcept {
    std::uint8_t* at = entry + field.storedOffset;
    switch (field.kind) {
        case FieldKind::Int16: kiv::sif::storeLittle(at, static_cast<std::int16_t>(value)); break;
        case FieldKind::Int32: kiv::sif::storeLittle(at, static_cast<std::int32_t>(value)); break;
        case FieldKind::Bitmap: kiv::sif::storeLittle(at, value); break;
    }
}

enum class ColumnSource : std::uint8_t { Index, Offset, Length, Key, Field };

struct DumpColumn {
    std::string_view name;
    std::string_view label;
    ColumnSource source = ColumnSource::Field;
    const ProductField* field = nullptr;  // for a field
};

// index, offset, length, key, then the fields in stored order.
std::span<const DumpColumn> allDumpColumns() noexcept;

// The table's default: what tells products apart.
std::vector<DumpColumn> defaultTableColumns();

// "key,seatNumber,...": names or labels, in the order given. Returns the
// columns, or what is wrong.
std::variant<std::vector<DumpColumn>, std::string> dumpColumnsNamed(std::string_view list);

// The column's value in the entry, from its stored bytes (inline: dump asks
// it for every column of every entry).
inline std::int64_t columnValue(const DumpColumn& column, const EntryView& entry) noexcept {
    switch (column.source) {
        case ColumnSource::Index: return entry.index;
        case ColumnSource::Offset: return entry.offset;
        case ColumnSource::Length: return entry.length;
        case ColumnSource::Key: return entry.key();
        case ColumnSource::Field: break;
    }
    return storedValue(entry.at, *column.field);
}

}  // namespace kivtool
