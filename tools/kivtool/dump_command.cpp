// dump: every entry in image order, with where it sits in the image, printed
// as the walk reaches it. A table's columns are measured by a walk before.
#include "cli.hpp"
#include "commands.hpp"
#include "image_input.hpp"
#include "messages.hpp"
#include "record_text.hpp"

namespace kivtool {

int runDump(const DumpOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    auto image = ImageInput::open(options.file, in, err);
    if (!image) {
        return kExitFailed;
    }
    std::vector<DumpColumn> columns;
    const auto all = allDumpColumns();
    if (!options.fields.empty()) {
        columns = std::get<std::vector<DumpColumn>>(dumpColumnsNamed(options.fields));  // checked while parsing
    } else if (options.format == DumpFormat::Table && !options.all) {
        columns = defaultTableColumns();
    } else {
        columns.assign(all.begin(), all.end());
    }
    std::vector<std::size_t> widths;
    std::optional<SifFault> fault;
    if (options.format == DumpFormat::Table) {
        widths = tableWidths(*image, columns, fault);
    }
    const EntryFormat format(options.format, std::move(columns), std::move(widths));
    TextOutput text(out);
    format.begin(text);
    bool anyEntry = false;
    fault = image->walk([&](const EntryView& entry) {
        format.entry(text, entry);
        anyEntry = true;
    });
    format.end(text, anyEntry);
    if (fault) {
        printError(err, inputName(options.file) + ": " + describeFault(*fault));
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace kivtool
