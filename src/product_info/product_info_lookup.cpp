// The exported product-information lookups, from a file or from memory: a
// walk over the image that decodes the first entry carrying the key. Every
// entry is still checked, so a fault after the match fails the lookup as it
// would with the match elsewhere.
#include "product_info/product_info_lookup.hpp"

#include "common/allocation.hpp"
#include "kiveu.h"
#include "product_info/chunked_file_image.hpp"
#include "product_info/shared_read_file.hpp"
#include "product_info/sif/sif_walk.hpp"

namespace kiv {
namespace {

// `info` is written only on KIV_OK. The match is decoded once the walk is
// through when the source's bytes stay where they are, at once otherwise.
template <class Source>
KivResult findFirstEntry(Source& image, std::int32_t length, std::int32_t key, InstallerProductInfo& info) noexcept {
    const std::uint8_t* match = nullptr;
    InstallerProductInfo found;
    const sif::WalkStop stop = sif::walkEntries(image, length, [&](const sif::EntryView& entry) noexcept {
        if (match == nullptr && entry.key() == key) {
            match = entry.at;
            if constexpr (!Source::kEntryBytesOutliveVisit) {
                sif::decodeEntry(entry.at, found);
            }
        }
    });
    if (stop.result != KIV_OK) {
        return stop.result;
    }
    if (match == nullptr) {
        return KIV_ERR_NOT_FOUND;
    }
    if constexpr (Source::kEntryBytesOutliveVisit) {
        sif::decodeEntry(match, info);
    } else {
        info = found;
    }
    return KIV_OK;
}

template <class Char>
KivResult lookUpInNamedFile(std::int32_t key, const Char* path, InstallerProductInfo& info) noexcept {
    SharedReadFile file;
    if (const KivResult result = file.open(path); result != KIV_OK) {
        return result;
    }
    // The image length is a signed 32-bit count; a larger file cannot be read.
    if (file.size() > sif::kLargestImage) {
        return KIV_ERR_NO_MEMORY;
    }
    const auto size = static_cast<std::int32_t>(file.size());
    const std::int32_t chunk = readChunkSize();
    const std::int32_t capacity = ChunkedFileImage::bufferCapacity(size, chunk);
    const ByteBlock buffer(static_cast<std::size_t>(capacity));
    if (capacity > 0 && !buffer) {
        return KIV_ERR_NO_MEMORY;
    }
    ChunkedFileImage image(file, size, chunk, buffer.data());
    InstallerProductInfo found;
    const KivResult walked = findFirstEntry(image, size, key, found);
    // The whole file is read up to its size whatever the walk found, so that
    // a file that cannot be read fails the same way wherever the walk ends.
    if (!image.readRest()) {
        return KIV_ERR_READ;
    }
    if (walked == KIV_OK) {
        info = found;
    }
    return walked;
}

}  // namespace

KivResult lookUpInFile(std::int32_t key, const char* path, InstallerProductInfo& info) noexcept {
    return lookUpInNamedFile(key, path, info);
}

#if defined(_WIN32)
KivResult lookUpInFile(std::int32_t key, const wchar_t* path, InstallerProductInfo& info) noexcept {
    return lookUpInNamedFile(key, path, info);
}
#endif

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

#if defined(_WIN32)
extern "C" KIV_EXPORT KivResult KIV_CALL kivInst_getKivProductInfoW(std::int32_t installerScenarioKey,
                                                                    const wchar_t* path, InstallerProductInfo* info) {
    if (path == nullptr) {
        return KIV_ERR_OPEN;
    }
    if (info == nullptr) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    return kiv::lookUpInFile(installerScenarioKey, path, *info);
}
#endif

extern "C" KIV_EXPORT KivResult KIV_CALL kivInst_getKivProductInfoInMem(std::int32_t installerScenarioKey,
                                                                        const void* image, std::int32_t imageLength,
                                                                        InstallerProductInfo* info) {
    if (info == nullptr || (image == nullptr && imageLength > 0)) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    kiv::sif::MemoryImage source(static_cast<const std::uint8_t*>(image));
    return kiv::findFirstEntry(source, imageLength, installerScenarioKey, *info);
}
