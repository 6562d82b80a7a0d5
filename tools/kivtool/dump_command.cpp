// dump: every entry in image order, with where it sits in the image, printed
// as the walk reaches it. A table's columns are measured by a walk before.
#include <CLI/CLI.hpp>

#include <limits>
#include <tuple>
#include <memory>
#include <string>

#include "commands.hpp"
#include "entry_format.hpp"
#include "image_input.hpp"
#include "messages.hpp"

namespace kivtool {

namespace {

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

void addDumpCommand(CLI::App& app, CommandStreams& streams) {
    auto options = std::make_shared<DumpOptions>();
    auto* command = app.add_subcommand("dump", "Print every entry of a SIF file, in image order");
    command->add_option("FILE", options->file, "The SIF file (- reads standard input)")->required();
    auto* format = command->add_option("--format", options->format,
                     "table (what tells products apart), records (one field a line, as lookup prints), json "
                     "(what build reads back) or csv");
    format->check(CLI::Validator(
            [](std::string& text) {
                for (const auto& known : kFormats) {
                    if (known.first == text) {
                        return std::string();
                    }
                }
                return excerptOf(text) + " is not one of {table,records,json,csv}";
            },
            "FORMAT"));
    command->add_flag("--json", options->json, "The same as --format json");
    auto* fields = command->add_option("--fields", options->fields,
                                       "The columns to print, by name or table label, comma-separated");
    fields->check(CLI::Validator(
            [](std::string& text) {
                const auto columns = dumpColumnsNamed(text);
                const auto* problem = std::get_if<std::string>(&columns);
                return problem != nullptr ? *problem : std::string();
            },
            "NAME,..."));
    command->add_flag("--all", options->all, "Every column (the other formats print every column already)");
    std::string columnList = "Columns (name: table label):";
    for (const DumpColumn& column : allDumpColumns()) {
        columnList += "\n  " + std::string(column.name) + ": " + std::string(column.label);
    }
    command->footer(columnList);
    command->callback([options, format, fields, &streams] {
        for (const auto& [given, other, names] : {std::tuple{options->json, format, "--format and --json"},
                                                  std::tuple{options->all, fields, "--all and --fields"}}) {
            if (given && other->count() > 0) {
                printError(streams.err, std::string(names) + " cannot be given together (kivtool dump --help tells more)");
                streams.status = kExitUsage;
                return;
            }
        }
        streams.status = runDump(*options, streams.in, streams.out, streams.err);
    });
}

}  // namespace kivtool
