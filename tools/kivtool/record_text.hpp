// Product records and SIF entries as text. A bitmap is shown one way in all
// human output, as its little-endian value in hex ("0x0000000000000003");
// records and lookup add its stored bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "dump_columns.hpp"
#include "image_input.hpp"
#include "text_output.hpp"

namespace kivtool {

// "name: value" lines for every field, as lookup prints a record.
void printRecord(std::ostream& out, const InstallerProductInfo& record);

enum class DumpFormat : std::uint8_t { Table, Records, Json, Csv };

// How dump prints each entry, in any of its formats, as the walk reaches it.
class EntryFormat {
public:
    // A table needs `widths` (tableWidths), the other formats none.
    EntryFormat(DumpFormat format, std::vector<DumpColumn> columns, std::vector<std::size_t> widths = {});

    // What comes before the first entry, and after the last.
    void begin(TextOutput& text) const;
    void end(TextOutput& text, bool anyEntry) const;
    void entry(TextOutput& text, const EntryView& row) const;

private:
    // One line of a table, CSV or JSON, written straight into the output.
    void putLine(TextOutput& text, const EntryView& row) const;

    DumpFormat format_;
    std::vector<DumpColumn> columns_;
    std::vector<std::size_t> widths_;
    std::size_t nameWidth_ = 0;  // records: the longest name
    // What comes before each column's value: its separator (and, in JSON,
    // its name), in a block of its own that is copied whole.
    struct ColumnPrefix {
        std::array<char, 64> text{};
        std::size_t size = 0;
    };
    std::vector<ColumnPrefix> prefixes_;
    std::size_t longestLine_ = 0;
};

// The width of each table column over the image's entries: its label's, or
// its widest value's, from a walk of its own; the walk's fault goes to
// `fault`.
std::vector<std::size_t> tableWidths(ImageInput& image, std::span<const DumpColumn> columns,
                                     std::optional<SifFault>& fault);

}  // namespace kivtool
