// Fuzz target for the digit cipher. The input is the character string. An
// accepted string (0 to 24 decimal digits) decrypts back to itself after
// encryption and stays digits; a refused one is left exactly as it was. The
// request entry and the direct call give the same answer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cipher/digit_cipher.hpp"
#include "kiveu.h"

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "cipher fuzzer: %s\n", what);
    std::abort();
}

// States the accept rule without calling the library, so the checks below have an independent
// answer. An empty input skips the loop and counts as acceptable; bytes of 0x80 and above compare
// as unsigned, so they exceed '9' and are refused.
bool acceptable(const std::uint8_t* data, std::size_t size) {
    if (size > 24) {
        return false;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] < '0' || data[i] > '9') {
            return false;
        }
    }
    return true;
}

// The request carries a pointer to the vector's own storage, so the result lands in the caller's
// `digits`; pass a copy if the input is still needed.
KivResult throughRequest(KivHandle handle, std::int32_t kind, std::vector<char>& digits, std::int32_t count) {
    KivInfoRequest request{};
    request.kind = kind;
    request.payload.digits.digits = digits.data();
    request.payload.digits.count = count;
    return kiv_info(handle, &request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Lengths 25 to 64 still get through, so refusal for length alone is exercised too.
    if (size > 64) {
        return 0;
    }
    // Made on the first input that gets this far and reused for all later ones in the process.
    static KivHandle handle = [] {
        KivHandle made = nullptr;
        if (kiv_init(0, &made) != KIV_OK) {
            fault("no handle");
        }
        return made;
    }();
    const std::vector<char> original(data, data + size);
    const auto count = static_cast<std::int32_t>(size);
    const bool accepted = acceptable(data, size);

    std::vector<char> direct = original;
    const KivResult directResult = kiv::cipher::encrypt(handle, direct.data(), count);
    std::vector<char> requested = original;
    const KivResult requestResult = throughRequest(handle, KIV_INFO_ENCRYPT, requested, count);
    // Compared before the accepted and refused cases part, so both paths must also agree on the
    // code and bytes of a refusal.
    if (directResult != requestResult || direct != requested) {
        fault("the direct call and the request disagree");
    }
    if (!accepted) {
        if (directResult != KIV_ERR_BAD_ARGUMENT || direct != original) {
            fault("a refused string was not refused, or was changed");
        }
        std::vector<char> decrypted = original;
        if (throughRequest(handle, KIV_INFO_DECRYPT, decrypted, count) != KIV_ERR_BAD_ARGUMENT ||
            decrypted != original) {
            fault("decrypt did not refuse the string, or changed it");
        }
        return 0;
    }
    if (directResult != KIV_OK) {
        fault("an acceptable string was refused");
    }
    for (const char c : direct) {
        if (c < '0' || c > '9') {
            fault("encryption gave a character that is not a digit");
        }
    }
    // `direct` holds the encrypted text here and is decrypted in place, so it must equal
    // `original` again. Encryption need not change the string: an empty one passes trivially.
    if (throughRequest(handle, KIV_INFO_DECRYPT, direct, count) != KIV_OK || direct != original) {
        fault("decryption did not give the string back");
    }
    return 0;
}
