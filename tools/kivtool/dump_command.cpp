// dump: every entry in image order, with where it sits in the image, printed
// as the walk reaches it. A table's columns are measured by a walk before.
#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "commands.hpp"
#include "entry_format.hpp"
#include "image_input.hpp"
#include "messages.hpp"

namespace kivtool {

namespace {

// Filled in by the command line parser and read by runDump once parsing is done.
struct DumpOptions {
    std::string file;
    std::string format = "table";
    bool json = false;   // --json: the same as --format json
    std::string fields;  // "" for the format's default
    bool all = false;    // every column in the table too
};

constexpr std::pair<std::string_view, EntryFormatKind> kFormats[] = {
    {"table", EntryFormatKind::Table}, {"records", EntryFormatKind::Records},
    {"json", EntryFormatKind::Json},   {"csv", EntryFormatKind::Csv}};

// Each column's width over the image's entries, from a walk of their values.
std::vector<std::size_t> tableWidths(ImageInput& image, std::span<const DumpColumn> columns) {
    std::vector<std::int64_t> lowest(columns.size(), std::numeric_limits<std::int64_t>::max());
    std::vector<std::int64_t> highest(columns.size(), std::numeric_limits<std::int64_t>::min());
    image.walk([&](const EntryView& entry) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::int64_t value = columnValue(columns[i], entry);
            lowest[i] = std::min(lowest[i], value);
            highest[i] = std::max(highest[i], value);
        }
    });
    std::vector<std::size_t> widths;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        widths.push_back(EntryFormat::widthOf(columns[i], lowest[i], highest[i]));
    }
    return widths;
}

int runDump(const DumpOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    EntryFormatKind kind = EntryFormatKind::Json;
    for (const auto& [name, format] : kFormats) {
        if (!options.json && name == options.format) {
            kind = format;
        }
    }
    auto image = ImageInput::open(options.file, in, err);
    if (!image) {
        return kExitFailed;
    }
    std::vector<DumpColumn> columns;
    const auto all = allDumpColumns();
    if (!options.fields.empty()) {
        columns = std::get<std::vector<DumpColumn>>(dumpColumnsNamed(options.fields));  // checked while parsing
    } else if (kind == EntryFormatKind::Table && !options.all) {
        columns = defaultTableColumns();
    } else {
        columns.assign(all.begin(), all.end());
    }
    // A header that no lookup accepts is said before anything is printed.
    std::optional<SifFault> fault = image->headerFault();
    if (const auto failure = image->failure()) {
        return printFailure(err, *failure);
    }
    if (fault) {
        return printFailure(err, image->name() + ": " + describeFault(*fault));
    }
    std::vector<std::size_t> widths;
    if (kind == EntryFormatKind::Table) {
        widths = tableWidths(*image, columns);
    }
    const EntryFormat format(kind, std::move(columns), std::move(widths));
    TextOutput text(out);
    format.begin(text);
    bool anyEntry = false;
    fault = image->walk([&](const EntryView& entry) {
        format.entry(text, entry);
        anyEntry = true;
    });
    format.end(text, anyEntry);
    if (const auto failure = image->failure()) {
        return printFailure(err, *failure);
    }
    if (fault) {
        return printFailure(err, image->name() + ": " + describeFault(*fault));
    }
    return kExitOk;
}

}  // namespace

Command dumpCommand() {
    auto options = std::make_shared<DumpOptions>();
    std::string columnList = "Columns (name: table label):";
    for (const DumpColumn& column : allDumpColumns()) {
        columnList += "\n  " + std::string(column.name) + ": " + std::string(column.label);
    }
    auto format = [](const std::string& text) {
        const bool isOne = std::any_of(std::begin(kFormats), std::end(kFormats),
                                       [&](const auto& known) { return known.first == text; });
        return isOne ? std::string() : excerptOf(text) + " is not one of {table,records,json,csv}";
    };
    auto fields = [](const std::string& text) {
        const auto columns = dumpColumnsNamed(text);
        const auto* problem = std::get_if<std::string>(&columns);
        return problem != nullptr ? *problem : std::string();
    };
    return {"dump",
            "Print every entry of a SIF file, in image order",
            {{"FILE", "The SIF file (- reads standard input)", &options->file, true},
             {"--format",
              "table (what tells products apart), records (one field a line, as lookup prints), json (what build "
              "reads back) or csv",
              &options->format, false, format, "FORMAT"},
             {"--fields", "The columns to print, by name or table label, comma-separated", &options->fields, false,
              fields, "NAME,..."}},
            {{"--json", "The same as --format json", &options->json},
             {"--all", "Every column (the other formats print every column already)", &options->all}},
            {{"--format", "--json"}, {"--all", "--fields"}},
            columnList,
            [options](CommandStreams& streams) { return runDump(*options, streams.in, streams.out, streams.err); }};
}

}  // namespace kivtool
