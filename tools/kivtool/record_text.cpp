#include "record_text.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "product_fields.hpp"
#include "product_info/sif/little_endian.hpp"

namespace kivtool {

namespace {

bool isBitmap(const DumpColumn& column) noexcept {
    return column.field != nullptr && column.field->kind == FieldKind::Bitmap;
}

// "0x...  (bytes 01 02 ... 08)": the value, then the bytes in stored order.
void putBitmapWithBytes(TextOutput& text, const std::uint8_t* bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    text.put(TextOutput::hexText(kiv::sif::loadLittle<std::uint64_t>(bytes)).view());
    text.put("  (bytes");
    for (const std::uint8_t byte : std::span<const std::uint8_t, 8>(bytes, 8)) {
        text.put(' ');
        text.put(kDigits[byte >> 4U]);
        text.put(kDigits[byte & 0xFU]);
    }
    text.put(')');
}

// The colon comes on top of `width`, so values start at width + 1. Callers pass the longest name
// plus one, which leaves that name a single space after its colon.
void putName(TextOutput& text, std::string_view name, std::size_t width) {
    text.put(name);
    text.put(':');
    for (std::size_t i = name.size(); i < width; ++i) {
        text.put(' ');
    }
}

std::size_t longestName(std::span<const DumpColumn> columns) {
    std::size_t longest = 0;
    for (const DumpColumn& column : columns) {
        longest = std::max(longest, column.name.size());
    }
    return longest;
}

std::vector<DumpColumn> fieldColumns() {
    const auto all = allDumpColumns();
    // printRecord dereferences the field of each column returned, so the four skipped must take in
    // any that have none.
    return {all.begin() + 4, all.end()};
}

}  // namespace

void printRecord(std::ostream& out, const InstallerProductInfo& record) {
    TextOutput text(out);
    const std::vector<DumpColumn> fields = fieldColumns();
    const std::size_t width = longestName(fields) + 1;
    for (const DumpColumn& column : fields) {
        putName(text, column.name, width);
        if (isBitmap(column)) {
            const auto bytes = bitmapBytes(record, *column.field);
            putBitmapWithBytes(text, bytes.data());
        } else {
            text.putInteger(integerValue(record, *column.field));
        }
        text.put('\n');
    }
}

EntryFormat::EntryFormat(DumpFormat format, std::vector<DumpColumn> columns, std::vector<std::size_t> widths)
    : format_(format), columns_(std::move(columns)), widths_(std::move(widths)), nameWidth_(longestName(columns_) + 1) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        std::string before = i == 0 ? "" : format_ == DumpFormat::Csv ? "," : format_ == DumpFormat::Json ? ", " : " ";
        if (format_ == DumpFormat::Json) {
            // Appended piece by piece: g++ 12 at -O3 reports overlapping copies
            // that cannot happen inside `"\"" + std::string(...)` (GCC bug 105329).
            before.append("\"").append(columns_[i].name).append("\": ");
        }
        // A value takes at most 20 characters, or its column's width.
        longestLine_ += before.size() + std::max<std::size_t>(20, i < widths_.size() ? widths_[i] : 0);
        ColumnPrefix prefix;
        prefix.size = std::min(before.size(), prefix.text.size());  // a name is at most 32 characters
        std::copy_n(before.begin(), prefix.size, prefix.text.begin());
        prefixes_.push_back(prefix);
    }
    longestLine_ += 8 + 64 + TextOutput::kOverrun;  // the line's own start and end, and what the copies store past it
}

void EntryFormat::putLine(TextOutput& text, const EntryView& row) const {
    char* at = text.beginWrite(longestLine_);
    if (format_ == DumpFormat::Json) {
        const std::string_view start = row.index == 0 ? "\n  {" : ",\n  {";
        at = std::copy(start.begin(), start.end(), at);
    }
    const bool table = format_ == DumpFormat::Table;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // The whole block is copied, whatever the prefix's size, but `at` moves only past the real
        // part; what follows overwrites the padding, and endWrite is told where the line really
        // ends.
        std::memcpy(at, prefixes_[i].text.data(), prefixes_[i].text.size());
        at += prefixes_[i].size;
        const std::int64_t value = columnValue(columns_[i], row);
        // JSON has no hex numbers, so there a bitmap is written as a signed decimal.
        if (isBitmap(columns_[i]) && format_ != DumpFormat::Json) {
            // Hex text is 18 characters, 0x and 16 digits, so a width of 24 needs 6 spaces. The
            // test keeps the unsigned subtraction from wrapping.
            if (table && widths_[i] > 18) {
                at = std::fill_n(at, widths_[i] - 18, ' ');
            }
            at = TextOutput::writeHex(at, static_cast<std::uint64_t>(value));
        } else if (table) {
            at = TextOutput::writeDecimalPadded(at, value, widths_[i]);
        } else {
            at = TextOutput::writeDecimal(at, value);
        }
    }
    *at++ = format_ == DumpFormat::Json ? '}' : '\n';
    text.endWrite(at);
}

void EntryFormat::begin(TextOutput& text) const {
    switch (format_) {
        case DumpFormat::Table:
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                text.put(i == 0 ? "" : " ");
                text.putPadded(columns_[i].label, widths_[i]);
            }
            text.put('\n');
            break;
        case DumpFormat::Csv:
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                text.put(i == 0 ? "" : ",");
                text.put(columns_[i].name);
            }
            text.put('\n');
            break;
        case DumpFormat::Json: text.put('['); break;
        case DumpFormat::Records: break;
    }
}

void EntryFormat::entry(TextOutput& text, const EntryView& row) const {
    if (format_ != DumpFormat::Records) {
        putLine(text, row);
    } else {
        if (row.index != 0) {
            text.put('\n');
        }
        for (const DumpColumn& column : columns_) {
            putName(text, column.name, nameWidth_);
            if (isBitmap(column)) {
                putBitmapWithBytes(text, row.at + column.field->storedOffset);
            } else {
                text.putInteger(columnValue(column, row));
            }
            text.put('\n');
        }
    }
}

void EntryFormat::end(TextOutput& text, bool anyEntry) const {
    if (format_ == DumpFormat::Json) {
        // In JSON an entry does not end its own line, hence the newline before the bracket; with
        // no entries the output is "[]".
        text.put(anyEntry ? "\n]\n" : "]\n");
    }
    text.flush();
}

std::vector<std::size_t> tableWidths(ImageInput& image, std::span<const DumpColumn> columns,
                                     std::optional<SifFault>& fault) {
    // Starting at the opposite extremes leaves lowest above highest when no entry is visited, and
    // a number column's label alone then sets its width.
    std::vector<std::int64_t> lowest(columns.size(), std::numeric_limits<std::int64_t>::max());
    std::vector<std::int64_t> highest(columns.size(), std::numeric_limits<std::int64_t>::min());
    fault = image.walk([&](const EntryView& entry) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::int64_t value = columnValue(columns[i], entry);
            lowest[i] = std::min(lowest[i], value);
            highest[i] = std::max(highest[i], value);
        }
    });
    std::vector<std::size_t> widths;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::size_t width = columns[i].label.size();
        if (isBitmap(columns[i])) {
            width = std::max<std::size_t>(width, 18);
        } else if (lowest[i] <= highest[i]) {
            // Only the two extremes need measuring, as decimal text grows with distance from zero
            // on either side: for -5, 7 and 1000 they take 2 and 4 characters, so 4 is enough.
            width =
                std::max({width, TextOutput::integerText(lowest[i]).size, TextOutput::integerText(highest[i]).size});
        }
        widths.push_back(width);
    }
    return widths;
}

}  // namespace kivtool
