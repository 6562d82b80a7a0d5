// Fuzz target for the lookups. The first 4 bytes of the input choose the key
// (little-endian), the rest is the image. Three answers must agree: the
// memory lookup, the file lookup of the same bytes, and a parse into a table
// searched for the first entry with the key. A failed lookup leaves the
// caller's record untouched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "kiveu.h"
#include "product_info/sif_parser.hpp"

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "lookup fuzzer: %s\n", what);
    std::abort();
}

KivResult referenceLookup(std::int32_t key, const std::uint8_t* image, std::int32_t length,
                          InstallerProductInfo& info) {
    kiv::ProductInfoTable table;
    const KivResult result = kiv::parse(image, length, table);
    if (result != KIV_OK) {
        return result;
    }
    for (const kiv::ProductInfoEntry& entry : table) {
        if (entry.installerScenarioKey == key) {
            info = entry.info;
            return KIV_OK;
        }
    }
    return KIV_ERR_NOT_FOUND;
}

const std::string& scratchPath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("kiveu-fuzz-" + std::to_string(std::rand()) + ".sif")).string();
    return path;
}

bool writeScratch(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(scratchPath().c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// The members, compared one by one: the alignment gaps carry no value.
bool sameRecord(const InstallerProductInfo& a, const InstallerProductInfo& b) {
    InstallerProductInfo x = a;
    InstallerProductInfo y = b;
    for (InstallerProductInfo* r : {&x, &y}) {
        auto* bytes = reinterpret_cast<unsigned char*>(r);
        std::memset(bytes + offsetof(InstallerProductInfo, productIdentifier) + 2, 0, 2);
        std::memset(bytes + offsetof(InstallerProductInfo, defaultProductLocaleBitmap) + 8, 0, 2);
        std::memset(bytes + offsetof(InstallerProductInfo, expirationType) + 2, 0, 2);
    }
    return std::memcmp(&x, &y, sizeof x) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size - 4 > 0x7FFFFFFF) {
        return 0;
    }
    std::uint32_t keyBits = 0;
    for (int i = 3; i >= 0; --i) {
        keyBits = (keyBits << 8U) | data[i];
    }
    const auto key = static_cast<std::int32_t>(keyBits);
    const std::uint8_t* image = data + 4;
    const auto length = static_cast<std::int32_t>(size - 4);

    InstallerProductInfo untouched;
    std::memset(&untouched, 0xA5, sizeof untouched);

    InstallerProductInfo expected = untouched;
    const KivResult reference = referenceLookup(key, image, length, expected);

    InstallerProductInfo fromMemory = untouched;
    const KivResult memory = kivInst_getKivProductInfoInMem(key, length == 0 ? nullptr : image, length, &fromMemory);
    if (memory != reference) {
        fault("the memory lookup and the parse disagree on the result");
    }
    if (memory == KIV_OK ? !sameRecord(fromMemory, expected)
                         : std::memcmp(&fromMemory, &untouched, sizeof untouched) != 0) {
        fault("the memory lookup and the parse disagree on the record");
    }

    if (!writeScratch(image, static_cast<std::size_t>(length))) {
        return 0;
    }
    InstallerProductInfo fromFile = untouched;
    const KivResult file = kivInst_getKivProductInfo(key, scratchPath().c_str(), &fromFile);
    if (file != memory) {
        fault("the file and memory lookups disagree on the result");
    }
    if (std::memcmp(&fromFile, &fromMemory, sizeof fromFile) != 0) {
        fault("the file and memory lookups disagree on the record");
    }
    return 0;
}
