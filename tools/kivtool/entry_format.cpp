#include "entry_format.hpp"

#include <algorithm>
#include <cstring>


namespace kivtool {

namespace {

bool isBitmap(const DumpColumn& column) noexcept {
    return column.field != nullptr && column.field->kind == FieldKind::Bitmap;
}

// "  (bytes 01 02 ... 08)": a bitmap's bytes in stored order, after its value.
char* writeStoredBytes(char* at, const std::uint8_t* bytes) noexcept {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::memcpy(at, "  (bytes", 8);
    at += 8;
    for (int i = 0; i < 8; ++i) {
        *at++ = ' ';
        *at++ = kDigits[bytes[i] >> 4U];
        *at++ = kDigits[bytes[i] & 0xFU];
    }
    *at++ = ')';
    return at;
}

std::size_t digitsOf(std::int64_t value) {
    char digits[TextOutput::kLongestNumber];
    return static_cast<std::size_t>(TextOutput::writeInteger(digits, value) - digits);
}

}  // namespace

EntryFormat::EntryFormat(EntryFormatKind kind, std::vector<DumpColumn> columns, std::vector<std::size_t> widths)
    : kind_(kind), columns_(std::move(columns)), widths_(std::move(widths)) {
    std::size_t longestName = 0;
    for (const DumpColumn& column : columns_) {
        longestName = std::max(longestName, column.name.size());
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const std::string name(columns_[i].name);
        std::string prefix;
        switch (kind_) {
            case EntryFormatKind::Table: prefix = i == 0 ? "" : " "; break;
            case EntryFormatKind::Csv: prefix = i == 0 ? "" : ","; break;
            case EntryFormatKind::Json: prefix = (i == 0 ? "\"" : ", \"") + name + "\": "; break;
            case EntryFormatKind::Object: prefix = (i == 0 ? "\n  \"" : ",\n  \"") + name + "\": "; break;
            case EntryFormatKind::Records: prefix = name + ":" + std::string(longestName + 1 - name.size(), ' '); break;
        }
        // A value takes at most 20 characters, a record's bitmap 48, or its column's width.
        const std::size_t width = i < widths_.size() ? widths_[i] : 0;
        longestLine_ += prefix.size() + std::max<std::size_t>(48, width) + 1;
        const DumpColumn& column = columns_[i];
        cells_.push_back({column.source, column.field != nullptr ? column.field->kind : FieldKind::Int32,
                          column.field != nullptr ? column.field->storedOffset : 0, width, std::move(prefix)});
    }
    longestLine_ += 8;  // the line's own start and end
}

void EntryFormat::begin(TextOutput& text) const {
    switch (kind_) {
        case EntryFormatKind::Table:
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                text.put(cells_[i].prefix);
                text.putPadded(columns_[i].label, widths_[i]);
            }
            text.put('\n');
            break;
        case EntryFormatKind::Csv:
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                text.put(cells_[i].prefix);
                text.put(columns_[i].name);
            }
            text.put('\n');
            break;
        case EntryFormatKind::Json: text.put('['); break;
        case EntryFormatKind::Object: text.put('{'); break;
        case EntryFormatKind::Records: break;
    }
}

// Each format's own loop over the cells, so that what a format does not do
// costs it nothing per value.
// (Flattened: the number writer inlined in the loop that calls it for every
// value, which the compiler will not do by itself.)
template <EntryFormatKind Kind>
#if defined(__GNUC__)
__attribute__((flatten))
#endif
char* EntryFormat::write(char* at, const EntryView& row) const {
    if constexpr (Kind == EntryFormatKind::Json) {
        at = std::copy_n(row.index == 0 ? "\n  {" : ",\n  {", row.index == 0 ? 4 : 5, at);
    } else if constexpr (Kind == EntryFormatKind::Records) {
        if (row.index != 0) {
            *at++ = '\n';
        }
    }
    for (const Cell& cell : cells_) {
        at = std::copy(cell.prefix.begin(), cell.prefix.end(), at);
        std::int64_t value = 0;
        switch (cell.source) {
            case ColumnSource::Index: value = row.index; break;
            case ColumnSource::Offset: value = row.offset; break;
            case ColumnSource::Length: value = row.length; break;
            case ColumnSource::Key: value = row.key(); break;
            case ColumnSource::Field:
                switch (cell.kind) {
                    case FieldKind::Int16: value = kiv::sif::loadLittle<std::int16_t>(row.at + cell.offset); break;
                    case FieldKind::Int32: value = kiv::sif::loadLittle<std::int32_t>(row.at + cell.offset); break;
                    case FieldKind::Bitmap: value = kiv::sif::loadLittle<std::int64_t>(row.at + cell.offset); break;
                }
                break;
        }
        const bool hex = cell.source == ColumnSource::Field && cell.kind == FieldKind::Bitmap &&
                         Kind != EntryFormatKind::Json && Kind != EntryFormatKind::Object;
        if constexpr (Kind == EntryFormatKind::Table) {
            // Right-aligned in the column: the digits written where they end up.
            char digits[TextOutput::kLongestNumber + 2];
            const char* end = hex ? TextOutput::writeHex(digits, static_cast<std::uint64_t>(value))
                                  : TextOutput::writeInteger(digits, value);
            const auto length = static_cast<std::size_t>(end - digits);
            if (cell.width > length) {
                at = std::fill_n(at, cell.width - length, ' ');
            }
            at = std::copy(static_cast<const char*>(digits), end, at);
        } else {
            at = hex ? TextOutput::writeHex(at, static_cast<std::uint64_t>(value)) : TextOutput::writeInteger(at, value);
            if constexpr (Kind == EntryFormatKind::Records) {
                if (hex) {
                    at = writeStoredBytes(at, row.at + cell.offset);
                }
                *at++ = '\n';
            }
        }
    }
    if constexpr (Kind == EntryFormatKind::Json) {
        *at++ = '}';
    } else if constexpr (Kind == EntryFormatKind::Table || Kind == EntryFormatKind::Csv) {
        *at++ = '\n';
    }
    return at;
}

void EntryFormat::entry(TextOutput& text, const EntryView& row) const {
    char* at = text.room(longestLine_);
    switch (kind_) {
        case EntryFormatKind::Table: at = write<EntryFormatKind::Table>(at, row); break;
        case EntryFormatKind::Records: at = write<EntryFormatKind::Records>(at, row); break;
        case EntryFormatKind::Csv: at = write<EntryFormatKind::Csv>(at, row); break;
        case EntryFormatKind::Json: at = write<EntryFormatKind::Json>(at, row); break;
        case EntryFormatKind::Object: at = write<EntryFormatKind::Object>(at, row); break;
    }
    text.commit(at);
}

void EntryFormat::end(TextOutput& text, bool anyEntry) const {
    if (kind_ == EntryFormatKind::Json) {
        text.put(anyEntry ? "\n]\n" : "]\n");
    } else if (kind_ == EntryFormatKind::Object) {
        text.put("\n}\n");
    }
    text.flush();
}

std::size_t EntryFormat::widthOf(const DumpColumn& column, std::int64_t lowest, std::int64_t highest) {
    const std::size_t label = column.label.size();
    if (isBitmap(column)) {
        return std::max<std::size_t>(label, 18);
    }
    return lowest > highest ? label : std::max({label, digitsOf(lowest), digitsOf(highest)});
}

std::vector<std::uint8_t> entryOf(std::int32_t key, const InstallerProductInfo& record) {
    std::vector<std::uint8_t> entry(kEntryFieldsSize);
    storeEntry(entry.data(), key, kEntryFieldsSize, record);
    return entry;
}

}  // namespace kivtool
