// dump: every entry in image order, with where it sits in the image. Batches
// of entries are printed on worker threads while the walk reads on, and
// written out in image order. A table is printed after a walk that measures
// its columns, from the batches that walk noted.
#include "batch_walk.hpp"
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
    WorkerPool pool(options.threads.value_or(WorkerPool::threadsForThisMachine()));
    std::vector<std::size_t> widths;
    std::vector<EntryBatch> measured;
    std::optional<SifFault> fault;
    const bool table = options.format == DumpFormat::Table;
    if (table) {
        widths = tableWidths(*image, pool, columns, measured, fault);
    }
    const EntryFormat format(options.format, std::move(columns), std::move(widths));
    TextOutput text(out);
    format.begin(text);
    text.flush();
    bool anyEntry = false;
    auto print = [&](std::span<const EntryView> entries, PrintedText& printed) {
        TextOutput batch(printed);
        for (const EntryView& entry : entries) {
            format.entry(batch, entry);
        }
    };
    auto write = [&](const PrintedText& printed) {
        out.write(printed.bytes.get(), static_cast<std::streamsize>(printed.size));
        anyEntry = true;
    };
    if (table) {
        runBatches<PrintedText>(*image, pool, measured, print, write);
    } else {
        fault = walkInBatches<PrintedText>(*image, pool, print, write);
    }
    format.end(text, anyEntry);
    if (fault) {
        printError(err, inputName(options.file) + ": " + describeFault(*fault));
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace kivtool
