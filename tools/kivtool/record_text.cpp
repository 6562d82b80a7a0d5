#include "record_text.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "product_fields.hpp"

namespace kivtool {

namespace {

bool isBitmap(const DumpColumn& column) noexcept {
    return column.field != nullptr && column.field->kind == FieldKind::Bitmap;
}

// "0x...  (bytes 01 02 ... 08)": the value, then the bytes in stored order.
void putBitmapWithBytes(TextOutput& text, const InstallerProductInfo& record, const ProductField& field) {
    static constexpr char kDigits[] = "0123456789abcdef";
    text.put(TextOutput::hexText(static_cast<std::uint64_t>(integerValue(record, field))).view());
    text.put("  (bytes");
    for (const std::uint8_t byte : bitmapBytes(record, field)) {
        text.put(' ');
        text.put(kDigits[byte >> 4U]);
        text.put(kDigits[byte & 0xFU]);
    }
    text.put(')');
}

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
            putBitmapWithBytes(text, record, *column.field);
        } else {
            text.putInteger(integerValue(record, *column.field));
        }
        text.put('\n');
    }
}

EntryPrinter::EntryPrinter(std::ostream& out, DumpFormat format, std::vector<DumpColumn> columns,
                           std::vector<std::size_t> widths)
    : text_(out),
      format_(format),
      columns_(std::move(columns)),
      widths_(std::move(widths)),
      nameWidth_(longestName(columns_) + 1) {}

void EntryPrinter::putValue(const DumpColumn& column, const DumpRow& row) {
    const std::int64_t value = columnValue(column, row);
    if (isBitmap(column) && format_ != DumpFormat::Json) {
        text_.put(TextOutput::hexText(static_cast<std::uint64_t>(value)).view());
    } else {
        text_.putInteger(value);
    }
}

void EntryPrinter::begin() {
    switch (format_) {
        case DumpFormat::Table:
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                text_.put(i == 0 ? "" : " ");
                text_.putPadded(columns_[i].label, widths_[i]);
            }
            text_.put('\n');
            break;
        case DumpFormat::Csv:
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                text_.put(i == 0 ? "" : ",");
                text_.put(columns_[i].name);
            }
            text_.put('\n');
            break;
        case DumpFormat::Json: text_.put('['); break;
        case DumpFormat::Records: break;
    }
}

void EntryPrinter::entry(const DumpRow& row) {
    switch (format_) {
        case DumpFormat::Table:
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                text_.put(i == 0 ? "" : " ");
                const DumpColumn& column = columns_[i];
                const std::int64_t value = columnValue(column, row);
                text_.putPadded(isBitmap(column) ? TextOutput::hexText(static_cast<std::uint64_t>(value)).view()
                                                 : TextOutput::integerText(value).view(),
                                widths_[i]);
            }
            text_.put('\n');
            break;
        case DumpFormat::Csv:
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                text_.put(i == 0 ? "" : ",");
                putValue(columns_[i], row);
            }
            text_.put('\n');
            break;
        case DumpFormat::Json:
            // One entry a line: build reads it back as it is.
            text_.put(first_ ? "\n  {" : ",\n  {");
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                text_.put(i == 0 ? "\"" : ", \"");
                text_.put(columns_[i].name);
                text_.put("\": ");
                putValue(columns_[i], row);
            }
            text_.put('}');
            break;
        case DumpFormat::Records:
            if (!first_) {
                text_.put('\n');
            }
            for (const DumpColumn& column : columns_) {
                putName(text_, column.name, nameWidth_);
                if (isBitmap(column)) {
                    putBitmapWithBytes(text_, row.content.record, *column.field);
                } else {
                    putValue(column, row);
                }
                text_.put('\n');
            }
            break;
    }
    first_ = false;
}

void EntryPrinter::end() {
    if (format_ == DumpFormat::Json) {
        text_.put(first_ ? "]\n" : "\n]\n");
    }
    text_.flush();
}

std::vector<std::size_t> tableWidths(std::span<const std::uint8_t> image, std::span<const DumpColumn> columns) {
    std::vector<std::int64_t> lowest(columns.size(), std::numeric_limits<std::int64_t>::max());
    std::vector<std::int64_t> highest(columns.size(), std::numeric_limits<std::int64_t>::min());
    walkImage(image, [&](const EntryView& entry) {
        const DumpRow row{static_cast<std::size_t>(entry.index), entry.offset, decodeContent(entry)};
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::int64_t value = columnValue(columns[i], row);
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
            width =
                std::max({width, TextOutput::integerText(lowest[i]).size, TextOutput::integerText(highest[i]).size});
        }
        widths.push_back(width);
    }
    return widths;
}

}  // namespace kivtool
