// encrypt and decrypt: the digit cipher through the handle and kiv_info, as
// a native installer calls it.
#include <cstdint>
#include <vector>

#include <memory>

#include "commands.hpp"
#include "decimal_arguments.hpp"
#include "messages.hpp"

namespace kivtool {

namespace {

enum class CipherDirection { Encrypt, Decrypt };

int runCipher(CipherDirection direction, const std::string& digits, std::ostream& out, std::ostream& err) {
    KivHandle handle = nullptr;
    const KivResult opened = kiv_init(0, &handle);
    if (opened != KIV_OK) {
        return printFailure(err, resultLabel(opened) + ": the library gave no handle");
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
        return printFailure(err, resultLabel(result) + ": DIGITS must be 0 to 24 decimal digits");
    }
    out << std::string(buffer.begin(), buffer.end()) << '\n';
    return kExitOk;
}

Command cipherCommand(CipherDirection direction) {
    const bool encrypt = direction == CipherDirection::Encrypt;
    auto digits = std::make_shared<std::string>();
    return {encrypt ? "encrypt" : "decrypt",
            encrypt ? "Encrypt a string of up to 24 decimal digits" : "Decrypt a string of up to 24 decimal digits",
            {{"DIGITS", "0 to 24 decimal digits", digits.get(), true, checkDigits, "DIGITS"}},
            {},
            {},
            {},
            [digits, direction](CommandStreams& streams) {
                return runCipher(direction, *digits, streams.out, streams.err);
            }};
}

}  // namespace

Command encryptCommand() {
    return cipherCommand(CipherDirection::Encrypt);
}

Command decryptCommand() {
    return cipherCommand(CipherDirection::Decrypt);
}

}  // namespace kivtool
