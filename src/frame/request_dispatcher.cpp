// kiv_info: routes a request by its kind.
#include "cipher/digit_cipher.hpp"
#include "kiveu.h"

extern "C" KIV_EXPORT KivResult KIV_CALL kiv_info(KivHandle handle, KivInfoRequest* request) {
    // Both pointers are checked before the kind is read, so a handle is required even for
    // KIV_INFO_VERSION, which makes no use of it.
    if (handle == nullptr || request == nullptr) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    switch (request->kind) {
        case KIV_INFO_VERSION:
            return GetKivVersion(&request->payload.version);
        case KIV_INFO_ENCRYPT:
            // The cipher rewrites the digits in place, so the caller finds the result in the same
            // payload.
            return kiv::cipher::encrypt(handle, request->payload.digits.digits, request->payload.digits.count);
        case KIV_INFO_DECRYPT:
            return kiv::cipher::decrypt(handle, request->payload.digits.digits, request->payload.digits.count);
        default:
            return KIV_ERR_BAD_ARGUMENT;
    }
}
