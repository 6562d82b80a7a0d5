// check: is the image sound, and if not, where it first goes wrong.
#include <cstdint>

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

    // The library's own verdict on the same bytes, by a lookup of a key the
    // image may or may not hold: anything but found or not found is a fault.
    InstallerProductInfo record;
    const std::int32_t probe = walk.entries.empty() ? 0 : walk.entries.front().content.key;
    const KivResult library =
        kivInst_getKivProductInfoInMem(probe, bytes.data(), static_cast<std::int32_t>(bytes.size()), &record);
    const KivResult expected = walk.fault ? walk.fault->result : (walk.entries.empty() ? KIV_ERR_NOT_FOUND : KIV_OK);
    if (library != expected) {
        err << "internal error: the library answers " << resultLabel(library) << ", the check expected "
            << resultLabel(expected) << '\n';
        return kExitFailed;
    }

    if (walk.fault) {
        err << "fault: " << describeFinding(*walk.fault) << '\n';
        return kExitFailed;
    }
    out << options.file << ": sound, " << countOfEntries(walk.entries.size()) << ", " << walk.warnings.size()
        << " warning" << (walk.warnings.size() == 1 ? "" : "s") << '\n';
    return options.strict && !walk.warnings.empty() ? kExitFailed : kExitOk;
}

}  // namespace kivtool
