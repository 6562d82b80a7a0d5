// check: is the image sound, and if not, where it first goes wrong.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "cli.hpp"
#include "commands.hpp"
#include "image_check.hpp"
#include "messages.hpp"
#include "result_names.hpp"

namespace kivtool {

namespace {

nlohmann::ordered_json checkToJson(const std::string& name, const ImageCheck& check, bool sound) {
    // Stays JSON null for an image without a fault, so the "fault" member is there either way;
    // "entry" inside it is null in the same manner when the fault has no entry index.
    nlohmann::ordered_json fault = nullptr;
    if (check.fault) {
        fault = {{"offset", check.fault->offset},
                 {"entry", check.fault->entryIndex ? nlohmann::ordered_json(*check.fault->entryIndex)
                                                   : nlohmann::ordered_json(nullptr)},
                 {"message", check.fault->message},
                 {"everyLookupAnswers", check.fault->result},
                 {"resultName", resultName(check.fault->result)}};
    }
    nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
    for (const ImageWarning& warning : check.warnings) {
        nlohmann::ordered_json first = nlohmann::ordered_json::array();
        for (const WarningExample& example : warning.first) {
            first.push_back({{"entry", example.index}, {"offset", example.offset}, {"detail", example.detail}});
        }
        warnings.push_back(
            {{"kind", warning.kind}, {"count", warning.count}, {"message", warning.what}, {"first", first}});
    }
    return {{"file", inputName(name)},  {"sound", sound},
            {"entries", check.entries}, {"warningCount", check.warningCount()},
            {"fault", fault},           {"warnings", warnings}};
}

struct CheckOptions {
    std::string file;
    bool strict = false;  // warnings fail the check too
    bool json = false;
};

int runCheck(const CheckOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    auto image = ImageInput::open(options.file, in, err);
    if (!image) {
        return kExitFailed;
    }
    const ImageCheck check = checkImage(*image);
    // A lookup reads only regular files: of this path it answers 12,
    // whatever the bytes read here.
    const bool lookupRefusesPath = options.file != "-" && !image->isRegularFile();
    const std::string name = inputName(options.file);
    const std::size_t warnings = check.warningCount();
    // "sound" only with exit status 0.
    const bool sound = !check.fault && !(options.strict && warnings > 0);
    if (options.json) {
        nlohmann::ordered_json verdict = checkToJson(options.file, check, sound);
        // Added beside the verdict without changing it: a pipe whose bytes pass the check still
        // gives "sound": true and exit status 0.
        if (lookupRefusesPath) {
            verdict["lookupOfPathAnswers"] = KIV_ERR_OPEN;
        }
        printJson(out, verdict);
        return sound ? kExitOk : kExitFailed;
    }
    // This warning is not counted in `warnings`, so --strict does not refuse an input for it.
    if (lookupRefusesPath) {
        printWarning(err, name + " is not a regular file: a lookup of this path answers " + resultLabel(KIV_ERR_OPEN) +
                              "; what it held is checked as an image");
    }
    // Warnings are printed before the fault ends the command, so a faulty image shows both.
    for (const ImageWarning& warning : check.warnings) {
        printWarning(err, name + ": " + describeWarning(warning));
    }
    if (check.fault) {
        return failed(err, name + ": " + describeFault(*check.fault));
    }
    const std::string counts = countOfEntries(check.entries) + ", " + countOf(warnings, "warning", "warnings");
    // The fault has already returned above, so an image that is not sound here can only have
    // warnings under --strict.
    if (!sound) {
        return failed(err, name + ": " + counts + ", which --strict refuses");
    }
    out << name << ": sound, " << counts << '\n';
    return kExitOk;
}

}  // namespace

void addCheckCommand(CLI::App& app, CommandStreams& streams) {
    // The parse fills these fields and then runs the callback, both after this function has
    // returned; the callback's copy of the pointer keeps them alive until then. `streams` is held
    // by reference, so it has to outlive the parse, and its status is what runKivtool goes on to
    // return.
    auto options = std::make_shared<CheckOptions>();
    auto* command = app.add_subcommand("check", "Validate a SIF file: the first fault, and warnings");
    command->add_option("FILE", options->file, "The SIF file (- reads standard input)")->required();
    command->add_flag("--strict", options->strict, "Fail on warnings too");
    command->add_flag("--json", options->json, "The verdict as one JSON object, on standard output");
    command->callback(
        [options, &streams] { streams.status = runCheck(*options, streams.in, streams.out, streams.err); });
}

}  // namespace kivtool
