/*
 * Turns a result code into its name with the number in parentheses, for use in messages; a code
 * outside the switch still shows its number.
 */
#include "result_codes.hpp"

namespace kivtool {

namespace {

const char* resultName(KivResult result) noexcept {
    switch (result) {
        case KIV_OK: return "KIV_OK";
        case KIV_ERR_BUFFER: return "KIV_ERR_BUFFER";
        case KIV_ERR_OPEN: return "KIV_ERR_OPEN";
        case KIV_ERR_READ: return "KIV_ERR_READ";
        case KIV_ERR_MAGIC: return "KIV_ERR_MAGIC";
        case KIV_ERR_VERSION: return "KIV_ERR_VERSION";
        case KIV_ERR_NOT_FOUND: return "KIV_ERR_NOT_FOUND";
        case KIV_ERR_NO_MEMORY: return "KIV_ERR_NO_MEMORY";
        case KIV_ERR_BAD_ARGUMENT: return "KIV_ERR_BAD_ARGUMENT";
        default: return "result";
    }
}

}  // namespace

std::string resultLabel(KivResult result) {
    // The std::string makes the + signs join text; the name itself is only a char pointer.
    return std::string(resultName(result)) + " (" + std::to_string(result) + ")";
}

}  // namespace kivtool
