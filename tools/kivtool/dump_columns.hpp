// The columns dump can show: where an entry is (index, offset, length), its
// key, and the record's fields. Each has the Java field name, which --fields,
// CSV and JSON use, and a short label for the table's heading, so that the
// default table fits 100 columns whatever the image.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "product_fields.hpp"
#include "sif_image.hpp"

namespace kivtool {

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

// The column's value in the entry: integers widened, a bitmap as its
// little-endian value; read from the stored bytes, with no record decoded.
// (Inline: dump asks it for every column of every entry.)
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
