// dump: every entry in image order, with where it sits in the image, printed
// as the walk reaches it. A table's columns are measured by a walk before.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "cli.hpp"
#include "commands.hpp"
#include "image_input.hpp"
#include "messages.hpp"
#include "record_text.hpp"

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

// The check on --format admits four names, so the last branch stands for "table".
DumpFormat formatNamed(const std::string& name) {
    return name == "records" ? DumpFormat::Records
           : name == "json"  ? DumpFormat::Json
           : name == "csv"   ? DumpFormat::Csv
                             : DumpFormat::Table;
}

int runDump(const DumpOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    const DumpFormat chosen = options.json ? DumpFormat::Json : formatNamed(options.format);
    auto image = ImageInput::open(options.file, in, err);
    if (!image) {
        return kExitFailed;
    }
    std::vector<DumpColumn> columns;
    const auto all = allDumpColumns();
    // std::get throws if the list was refused; the validator of --fields has already run the same
    // function on the same text.
    if (!options.fields.empty()) {
        columns = std::get<std::vector<DumpColumn>>(dumpColumnsNamed(options.fields));  // checked while parsing
    } else if (chosen == DumpFormat::Table && !options.all) {
        columns = defaultTableColumns();
    } else {
        columns.assign(all.begin(), all.end());
    }
    // A header that no lookup accepts is said before anything is printed.
    std::optional<SifFault> fault = image->headerFault();
    if (fault) {
        return failed(err, inputName(options.file) + ": " + describeFault(*fault));
    }
    std::vector<std::size_t> widths;
    if (chosen == DumpFormat::Table) {
        // Measuring takes a walk of its own, so the image is gone through twice for a table. It
        // needs `columns`, which the next statement moves away.
        widths = tableWidths(*image, columns, fault);
    }
    const EntryFormat format(chosen, std::move(columns), std::move(widths));
    TextOutput text(out);
    format.begin(text);
    bool anyEntry = false;
    // Entries are printed as they are reached, so those before a fault are already written when
    // the walk reports it. The result replaces whatever `fault` held from the measuring.
    fault = image->walk([&](const EntryView& entry) {
        format.entry(text, entry);
        anyEntry = true;
    });
    // Called before the fault is looked at, so that a dump cut short still gets its ending, and
    // then the error line and the failed status.
    format.end(text, anyEntry);
    if (fault) {
        return failed(err, inputName(options.file) + ": " + describeFault(*fault));
    }
    return kExitOk;
}

}  // namespace

void addDumpCommand(CLI::App& app, CommandStreams& streams) {
    // The callback runs after this function has returned, so it shares ownership of the options.
    // `streams` is held by reference and has to outlive the parsing.
    auto options = std::make_shared<DumpOptions>();
    auto* command = app.add_subcommand("dump", "Print every entry of a SIF file, in image order");
    command->add_option("FILE", options->file, "The SIF file (- reads standard input)")->required();
    auto* formatOption =
        command
            ->add_option("--format", options->format,
                         "table (what tells products apart), records (one field a line, as lookup prints), json "
                         "(what build reads back) or csv")
            ->check(CLI::IsMember({"table", "records", "json", "csv"}));
    // Excluding the other option refuses the two together, so runDump never has to settle --json
    // against a different --format.
    command->add_flag("--json", options->json, "The same as --format json")->excludes(formatOption);
    auto* fieldsOption =
        command
            ->add_option("--fields", options->fields, "The columns to print, by name or table label, comma-separated")
            ->check(CLI::Validator(
                [](std::string& text) {
                    // CLI11 takes an empty string as accepted and any other as the error to show.
                    // The columns found here are dropped; runDump looks them up again.
                    const auto columns = dumpColumnsNamed(text);
                    const auto* problem = std::get_if<std::string>(&columns);
                    return problem != nullptr ? *problem : std::string();
                },
                "NAME,..."));
    command->add_flag("--all", options->all, "Every column (the other formats print every column already)")
        ->excludes(fieldsOption);
    // Built from the column table itself, so the help follows any change to it.
    std::string columnList = "Columns (name: table label):";
    for (const DumpColumn& column : allDumpColumns()) {
        columnList += "\n  " + std::string(column.name) + ": " + std::string(column.label);
    }
    command->footer(columnList);
    command->callback(
        [options, &streams] { streams.status = runDump(*options, streams.in, streams.out, streams.err); });
}

}  // namespace kivtool
