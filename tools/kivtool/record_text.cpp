#include "record_text.hpp"

#include <algorithm>
#include <iomanip>
#include <vector>

#include "product_fields.hpp"

namespace kivtool {

std::string hexBytes(const std::array<std::uint8_t, 8>& bytes, const char* separator) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += kDigits[bytes[i] >> 4U];
        text += kDigits[bytes[i] & 0xFU];
    }
    return text;
}

namespace {

std::size_t longestFieldName() {
    std::size_t longest = 0;
    for (const ProductField& field : kProductFields) {
        longest = std::max(longest, field.name.size());
    }
    return longest;
}

std::string cell(const InstallerProductInfo& record, const ProductField& field) {
    return field.kind == FieldKind::Bitmap ? hexBytes(bitmapBytes(record, field), "")
                                           : std::to_string(integerValue(record, field));
}

}  // namespace

void printRecord(std::ostream& out, const InstallerProductInfo& record) {
    const std::size_t width = longestFieldName() + 1;
    for (const ProductField& field : kProductFields) {
        out << std::left << std::setw(static_cast<int>(width)) << (std::string(field.name) + ":") << ' ';
        if (field.kind == FieldKind::Bitmap) {
            out << hexBytes(bitmapBytes(record, field), " ") << "  (little-endian value " << integerValue(record, field)
                << ")";
        } else {
            out << integerValue(record, field);
        }
        out << '\n';
    }
}

void printEntryTable(std::ostream& out, std::span<const SifEntry> entries) {
    std::vector<std::string> headers = {"index", "offset", "length", "key"};
    for (const ProductField& field : kProductFields) {
        headers.emplace_back(field.name);
    }
    std::vector<std::vector<std::string>> rows;
    for (const SifEntry& entry : entries) {
        std::vector<std::string> row = {std::to_string(entry.index), std::to_string(entry.offset),
                                        std::to_string(entry.content.length), std::to_string(entry.content.key)};
        for (const ProductField& field : kProductFields) {
            row.push_back(cell(entry.content.record, field));
        }
        rows.push_back(std::move(row));
    }
    std::vector<std::size_t> widths(headers.size());
    for (std::size_t column = 0; column < headers.size(); ++column) {
        widths[column] = headers[column].size();
        for (const auto& row : rows) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    auto printRow = [&](const std::vector<std::string>& row) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            out << (column == 0 ? "" : "  ") << std::right << std::setw(static_cast<int>(widths[column]))
                << row[column];
        }
        out << '\n';
    };
    printRow(headers);
    for (const auto& row : rows) {
        printRow(row);
    }
}

}  // namespace kivtool
