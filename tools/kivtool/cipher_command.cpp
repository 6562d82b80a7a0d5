// encrypt and decrypt: the digit cipher through the handle and kiv_info, as
// a native installer calls it.
#include <cstdint>
#include <vector>

#include "cli.hpp"
#include "commands.hpp"
#include "messages.hpp"
#include "result_codes.hpp"

namespace kivtool {

int runCipher(CipherDirection direction, const std::string& digits, std::ostream& out, std::ostream& err) {
    KivHandle handle = nullptr;
    const KivResult opened = kiv_init(0, &handle);
    if (opened != KIV_OK) {
        printError(err, resultLabel(opened) + ": the library gave no handle");
        return kExitFailed;
    }
    std::vector<char> buffer(digits.begin(), digits.end());
    KivInfoRequest request{};
    request.kind = direction == CipherDirection::Encrypt ? KIV_INFO_ENCRYPT : KIV_INFO_DECRYPT;
    request.payload.digits.digits = buffer.data();
    // Longer strings are refused by the library; the count only has to say so.
    request.payload.digits.count = digits.size() > 25 ? 25 : static_cast<std::int32_t>(digits.size());
    const KivResult result = kiv_info(handle, &request);
    kiv_exit(handle);
    if (result != KIV_OK) {
        printError(err, resultLabel(result) + ": DIGITS must be 0 to 24 decimal digits");
        return kExitFailed;
    }
    out << std::string(buffer.begin(), buffer.end()) << '\n';
    return kExitOk;
}

}  // namespace kivtool
