// The exported product-information lookups, from a file or from memory: a
// walk over the image that remembers the first entry carrying the key and
// decodes that entry alone. Every entry is still checked, so a fault after
// the match fails the lookup as it would with the match elsewhere.
#include <cstdio>
#include <limits>

#include "common/allocation.hpp"
#include "kiveu.h"
#include "product_info/shared_read_file.hpp"
#include "product_info/sif/sif_walk.hpp"

namespace kiv {
namespace {

// `info` is written only on KIV_OK.
KivResult findFirstEntry(const std::uint8_t* image, std::int32_t length, std::int32_t key,
                         InstallerProductInfo& info) noexcept {
    const std::uint8_t* match = nullptr;
    const sif::WalkStop stop = sif::walkEntries(image, length, [&](const sif::EntryView& entry) noexcept {
        if (match == nullptr && entry.key() == key) {
            match = entry.at;
        }
    });
    if (stop.result != KIV_OK) {
        return stop.result;
    }
    if (match == nullptr) {
        return KIV_ERR_NOT_FOUND;
    }
    sif::decodeEntry(match, info);
    return KIV_OK;
}

KivResult lookUpInFile(std::int32_t key, const char* path, InstallerProductInfo& info) noexcept {
    SharedReadFile file;
    if (const KivResult result = openSharedRead(path, file); result != KIV_OK) {
        return result;
    }
    // The image length is a signed 32-bit count; a larger file cannot be parsed.
    if (file.size < 0 || file.size > sif::kLargestImage) {
        return KIV_ERR_NO_MEMORY;
    }
    const auto size = static_cast<std::size_t>(file.size);
    const ByteBlock buffer(size);
    if (!buffer) {
        return KIV_ERR_NO_MEMORY;
    }
    // Exactly the size the status gave: bytes appended since are not read.
    const std::size_t got = size == 0 ? 0 : std::fread(buffer.data(), 1, size, file.stream.get());
    file.stream.reset();
    if (got != size) {
        return KIV_ERR_READ;
    }
    return findFirstEntry(buffer.data(), static_cast<std::int32_t>(size), key, info);
}

}  // namespace
}  // namespace kiv

extern "C" KIV_EXPORT KivResult KIV_CALL kivInst_getKivProductInfo(std::int32_t installerScenarioKey, const char* path,
                                                                   InstallerProductInfo* info) {
    if (path == nullptr) {
        return KIV_ERR_OPEN;
    }
    if (info == nullptr) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    return kiv::lookUpInFile(installerScenarioKey, path, *info);
}

extern "C" KIV_EXPORT KivResult KIV_CALL kivInst_getKivProductInfoInMem(std::int32_t installerScenarioKey,
                                                                        const void* image, std::int32_t imageLength,
                                                                        InstallerProductInfo* info) {
    if (info == nullptr || (image == nullptr && imageLength > 0)) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    return kiv::findFirstEntry(static_cast<const std::uint8_t*>(image), imageLength, installerScenarioKey, *info);
}
