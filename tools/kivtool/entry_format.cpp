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
        longestLine_ += prefix.size() + std::max<std::size_t>(48, i < widths_.size() ? widths_[i] : 0) + 1;
        prefixes_.push_back(std::move(prefix));
    }
    longestLine_ += 8;  // the line's own start and end
}

void EntryFormat::begin(TextOutput& text) const {
    switch (kind_) {
        case EntryFormatKind::Table:
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                text.put(prefixes_[i]);
                text.putPadded(columns_[i].label, widths_[i]);
            }
            text.put('\n');
            break;
        case EntryFormatKind::Csv:
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                text.put(prefixes_[i]);
                text.put(columns_[i].name);
            }
            text.put('\n');
            break;
        case EntryFormatKind::Json: text.put('['); break;
        case EntryFormatKind::Object: text.put('{'); break;
        case EntryFormatKind::Records: break;
    }
}

void EntryFormat::entry(TextOutput& text, const EntryView& row) const {
    char* at = text.room(longestLine_);
    if (kind_ == EntryFormatKind::Json) {
        std::memcpy(at, row.index == 0 ? "\n  {" : ",\n  {", row.index == 0 ? 4 : 5);
        at += row.index == 0 ? 4 : 5;
    } else if (kind_ == EntryFormatKind::Records && row.index != 0) {
        *at++ = '\n';
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        std::memcpy(at, prefixes_[i].data(), prefixes_[i].size());
        at += prefixes_[i].size();
        const std::int64_t value = columnValue(columns_[i], row);
        const bool textual = kind_ != EntryFormatKind::Json && kind_ != EntryFormatKind::Object;
        if (kind_ == EntryFormatKind::Table) {
            // Right-aligned in the column: the digits written where they end up.
            char digits[TextOutput::kLongestNumber + 2];
            const char* end = isBitmap(columns_[i]) ? TextOutput::writeHex(digits, static_cast<std::uint64_t>(value))
                                                    : TextOutput::writeInteger(digits, value);
            const auto length = static_cast<std::size_t>(end - digits);
            if (widths_[i] > length) {
                at = std::fill_n(at, widths_[i] - length, ' ');
            }
            at = std::copy(static_cast<const char*>(digits), end, at);
        } else if (textual && isBitmap(columns_[i])) {
            at = TextOutput::writeHex(at, static_cast<std::uint64_t>(value));
            if (kind_ == EntryFormatKind::Records) {
                at = writeStoredBytes(at, row.at + columns_[i].field->storedOffset);
            }
        } else {
            at = TextOutput::writeInteger(at, value);
        }
        if (kind_ == EntryFormatKind::Records) {
            *at++ = '\n';
        }
    }
    if (kind_ == EntryFormatKind::Json) {
        *at++ = '}';
    } else if (kind_ == EntryFormatKind::Table || kind_ == EntryFormatKind::Csv) {
        *at++ = '\n';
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
