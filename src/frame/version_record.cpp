// GetKivVersion: the fixed description of this build.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "kiv_version_config.hpp"
#include "kiveu.h"

namespace {

// Bounded copy: the text, then NUL bytes to the field's full width.
template <std::size_t N>
void writeText(char (&field)[N], std::string_view text) noexcept {
    static_assert(N > 0);
    // The length is capped at N, so a text of N bytes or more fills the field and leaves no room
    // for a NUL; the memset then covers zero bytes.
    const std::size_t length = std::min(text.size(), N);
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, N - length);
}

template <std::size_t N>
constexpr bool fits(const char (&)[N], std::size_t width) {
    // The comparison is strict to keep one byte for the NUL: with a width of 4, "abc" (N = 4)
    // gives 3 < 4 and fits, while "abcd" (N = 5) gives 4 < 4 and does not.
    return N - 1 < width;  // N counts the literal's terminator
}
// Checked at compile time because writeText would cut a longer text without reporting it.
static_assert(fits(KIV_CFG_COMPANY_NAME, KIV_VERSION_TEXT_SIZE), "KIV_COMPANY_NAME is too long");
static_assert(fits(KIV_CFG_COPYRIGHT, KIV_VERSION_TEXT_SIZE), "KIV_COPYRIGHT is too long");
static_assert(fits(KIV_CFG_LOCALE, KIV_VERSION_LOCALE_SIZE), "KIV_LOCALE is too long");

// Serves both productVersion and fileVersion, so the two carry the same four numbers.
void writeVersionNumbers(int32_t (&numbers)[4]) noexcept {
    numbers[0] = KIV_CFG_VERSION_MAJOR;
    numbers[1] = KIV_CFG_VERSION_MINOR;
    numbers[2] = KIV_CFG_VERSION_PATCH;
    numbers[3] = KIV_CFG_VERSION_TWEAK;
}

}  // namespace

extern "C" KIV_EXPORT KivResult KIV_CALL GetKivVersion(KivVersion* info) {
    if (info == nullptr) {
        return KIV_ERR_BUFFER;
    }
    // The size is written, not read as input: the caller may pass an uninitialised record, as the
    // JNI bridge does.
    info->structureSize = KIV_VERSION_SIZE;
    writeText(info->productName, KIV_CFG_PRODUCT_NAME);
    writeVersionNumbers(info->productVersion);
    writeText(info->productVersionString, KIV_CFG_VERSION_STRING);
    writeText(info->originalFileName, KIV_CFG_ORIGINAL_FILE_NAME);
    writeText(info->internalName, KIV_CFG_INTERNAL_NAME);
    writeVersionNumbers(info->fileVersion);
    info->fileBuildType = KIV_CFG_FILE_BUILD_TYPE;
    writeText(info->fileVersionString, KIV_CFG_VERSION_STRING);
    writeText(info->locale, KIV_CFG_LOCALE);
    writeText(info->companyName, KIV_CFG_COMPANY_NAME);
    writeText(info->description, KIV_CFG_DESCRIPTION);
    writeText(info->copyright, KIV_CFG_COPYRIGHT);
    return KIV_OK;
}
