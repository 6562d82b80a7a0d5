// check: is the image sound, and if not, where it first goes wrong.
#include <cstdint>
#include <string>

#include "cli.hpp"
#include "commands.hpp"
#include "file_io.hpp"
#include "result_codes.hpp"
#include "sif_image.hpp"

namespace kivtool {

int runCheck(const CheckOptions& options, std::ostream& out, std::ostream& err) {
    const auto read = readImageFile(options.file, err);
    if (!read) {
        return kExitFailed;
    }
    const std::vector<std::uint8_t>& bytes = *read;
    const SifWalk walk = walkImage(bytes);
    for (const SifFinding& warning : walk.warnings) {
        err << "warning: " << describeFinding(warning) << '\n';
    }

    if (walk.fault) {
        err << "fault: " << describeFinding(*walk.fault) << '\n';
        return kExitFailed;
    }
    const std::string warnings =
        std::to_string(walk.warnings.size()) + " warning" + (walk.warnings.size() == 1 ? "" : "s");
    // "sound" only with exit status 0.
    if (options.strict && !walk.warnings.empty()) {
        err << "kivtool: error: " << options.file << ": " << countOfEntries(walk.entries.size()) << ", " << warnings
            << ", which --strict refuses\n";
        return kExitFailed;
    }
    out << options.file << ": sound, " << countOfEntries(walk.entries.size()) << ", " << warnings << '\n';
    return kExitOk;
}

}  // namespace kivtool
