// check: is the image sound, and if not, where it first goes wrong.
#include <cstdint>
#include <string>

#include "cli.hpp"
#include "commands.hpp"
#include "image_check.hpp"
#include "messages.hpp"
#include "result_codes.hpp"

namespace kivtool {

namespace {

nlohmann::ordered_json checkToJson(const std::string& name, const ImageCheck& check, bool sound) {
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

}  // namespace

int runCheck(const CheckOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    auto image = ImageInput::open(options.file, in, err);
    if (!image) {
        return kExitFailed;
    }
    const ImageCheck check = checkImage(*image);
    const std::string name = inputName(options.file);
    const std::size_t warnings = check.warningCount();
    // "sound" only with exit status 0.
    const bool sound = !check.fault && !(options.strict && warnings > 0);
    if (options.json) {
        printJson(out, checkToJson(options.file, check, sound));
        return sound ? kExitOk : kExitFailed;
    }
    for (const ImageWarning& warning : check.warnings) {
        printWarning(err, name + ": " + describeWarning(warning));
    }
    if (check.fault) {
        printError(err, name + ": " + describeFault(*check.fault));
        return kExitFailed;
    }
    const std::string counts = countOfEntries(check.entries) + ", " + countOf(warnings, "warning", "warnings");
    if (!sound) {
        printError(err, name + ": " + counts + ", which --strict refuses");
        return kExitFailed;
    }
    out << name << ": sound, " << counts << '\n';
    return kExitOk;
}

}  // namespace kivtool
