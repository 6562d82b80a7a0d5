#include "cli.hpp"
#include "commands.hpp"
#include "messages.hpp"
#include "result_codes.hpp"
#include "version_output.hpp"

namespace kivtool {

int runVersion(bool json, std::ostream& out, std::ostream& err) {
    KivVersion version{};
    const KivResult result = GetKivVersion(&version);
    if (result != KIV_OK) {
        printError(err, resultLabel(result) + ": the library gave no version record");
        return kExitFailed;
    }
    if (json) {
        printJson(out, versionToJson(version));
    } else {
        printVersion(out, version);
    }
    return kExitOk;
}

}  // namespace kivtool
