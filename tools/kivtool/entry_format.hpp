// How kivtool prints entries and records: dump's table, records, CSV and
// JSON lines, and lookup's record and JSON object. Each format writes the
// chosen columns of an entry's stored bytes straight into the output, each
// value after a prefix made once (its separator and, in JSON, its name): the
// one writer of records for every command. A bitmap is shown as its
// little-endian value, in hex ("0x0000000000000003") where people read it
// and as a number in JSON; the records format adds its stored bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fields.hpp"
#include "text_output.hpp"

namespace kivtool {

enum class EntryFormatKind : std::uint8_t {
    Table,    // aligned columns under a heading (widths measured before)
    Records,  // "name: value" lines, an empty line between entries
    Csv,      // a heading line, then one line an entry
    Json,     // an array, one object a line
    Object,   // one object, a member a line (lookup --json)
};

class EntryFormat {
public:
    // A table needs `widths` (see widthOf), the other formats none.
    EntryFormat(EntryFormatKind kind, std::vector<DumpColumn> columns, std::vector<std::size_t> widths = {});

    // What comes before the first entry, and after the last.
    void begin(TextOutput& text) const;
    void end(TextOutput& text, bool anyEntry) const;
    void entry(TextOutput& text, const EntryView& row) const;

    // A column's width in a table: its label's, or its widest value's among
    // the lowest and highest it takes.
    static std::size_t widthOf(const DumpColumn& column, std::int64_t lowest, std::int64_t highest);

private:
    // A column as an entry is written: where its value comes from, and what
    // comes before it.
    struct Cell {
        ColumnSource source;
        FieldKind kind;       // for a field
        std::size_t offset;   // for a field: where it is stored
        std::size_t width;    // for a table
        std::string prefix;
    };
    template <EntryFormatKind Kind>
    char* write(char* at, const EntryView& row) const;

    EntryFormatKind kind_;
    std::vector<DumpColumn> columns_;
    std::vector<std::size_t> widths_;
    std::vector<Cell> cells_;
    std::size_t longestLine_ = 0;
};

// lookup's record as an entry of `key`: the stored bytes a format reads.
std::vector<std::uint8_t> entryOf(std::int32_t key, const InstallerProductInfo& record);

}  // namespace kivtool
