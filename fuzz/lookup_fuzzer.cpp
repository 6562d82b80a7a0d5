// Fuzz target for the lookups. The first 4 bytes of the input choose the key
// (little-endian), the rest is the image. Three answers must agree: the
// memory lookup, the file lookup of the same bytes, and a literal reading of
// the format's rules. A failed lookup leaves the caller's record untouched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "bounded_reader.hpp"
#include "common/fault_injection.hpp"
#include "kiveu.h"

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "lookup fuzzer: %s\n", what);
    std::abort();
}

// The format's rules read literally, field by field through a bounds-checked
// reader of its own, independent of the library's walk: the oracle for both
// lookups.
KivResult referenceLookup(std::int32_t key, const std::uint8_t* image, std::int32_t length,
                          InstallerProductInfo& info) {
    kiv::fuzz::BoundedReader cursor(image, 0, length);
    std::uint8_t magic[16];
    std::int32_t words[4];
    if (cursor.readRaw(magic, 16) != KIV_OK) {
        return KIV_ERR_BUFFER;
    }
    for (std::int32_t& word : words) {
        if (cursor.readInt32(word) != KIV_OK) {
            return KIV_ERR_BUFFER;
        }
    }
    if (std::memcmp(magic, "Tarvo KIV SIF   ", 16) != 0) {
        return KIV_ERR_MAGIC;
    }
    if (words[0] != 1 || words[1] != 0 || words[2] != 0) {
        return KIV_ERR_VERSION;
    }
    bool found = false;
    std::int64_t entryStart = 32;
    std::int64_t remaining = length - 32;
    while (remaining > 0) {
        kiv::fuzz::BoundedReader entry(image, static_cast<std::int32_t>(entryStart),
                                       static_cast<std::int32_t>(remaining));
        std::int32_t entryLength = 0;
        std::int32_t entryKey = 0;
        InstallerProductInfo p{};
        KivResult r = entry.readInt32(entryLength);
        if (r == KIV_OK)
            r = entry.readInt32(entryKey);
        if (r == KIV_OK)
            r = entry.readInt32(p.structureSize);
        if (r == KIV_OK)
            r = entry.readInt16(p.productIdentifier);
        if (r == KIV_OK)
            r = entry.readInt32(p.productRevision);
        if (r == KIV_OK)
            r = entry.readInt16(p.productPlatformsControlValue);
        if (r == KIV_OK)
            r = entry.readBitmap(p.productPlatformsBitmap);
        if (r == KIV_OK)
            r = entry.readInt16(p.productLocalesControlValue);
        if (r == KIV_OK)
            r = entry.readBitmap(p.productLocalesBitmap);
        if (r == KIV_OK)
            r = entry.readInt16(p.defaultProductLocaleControlValue);
        if (r == KIV_OK)
            r = entry.readBitmap(p.defaultProductLocaleBitmap);
        if (r == KIV_OK)
            r = entry.readInt32(p.seatNumber);
        if (r == KIV_OK)
            r = entry.readInt16(p.productAttributesControlValue);
        if (r == KIV_OK)
            r = entry.readBitmap(p.productAttributesBitmap);
        if (r == KIV_OK)
            r = entry.readInt16(p.deliveryMethodsControlValue);
        if (r == KIV_OK)
            r = entry.readBitmap(p.deliveryMethodsBitmap);
        if (r == KIV_OK)
            r = entry.readInt16(p.expirationType);
        if (r == KIV_OK)
            r = entry.readInt32(p.expirationValue);
        if (r == KIV_OK)
            r = entry.readInt16(p.customerAttributesControlValue);
        if (r == KIV_OK)
            r = entry.readBitmap(p.customerAttributesBitmap);
        if (r == KIV_OK)
            r = entry.readInt16(p.customerIdentifier);
        if (r == KIV_OK)
            r = entry.readInt16(p.oemIdentifier);
        if (r == KIV_OK)
            r = entry.readInt16(p.oemRelease);
        if (r != KIV_OK) {
            return r;
        }
        if (entryLength <= 0) {
            return KIV_ERR_BUFFER;  // the library's answer to a length that cannot move on
        }
        if (!found && entryKey == key) {
            found = true;
            info = p;
        }
        entryStart += entryLength;
        remaining -= entryLength;
    }
    return found ? KIV_OK : KIV_ERR_NOT_FOUND;
}

// The file the file lookup reads: one per process, so that the workers of a
// parallel run (-jobs, -fork) never share it, removed when the process ends.
class ScratchFile {
public:
    ScratchFile()
        : path_((std::filesystem::temp_directory_path() /
                 ("kiveu-fuzz-" + std::to_string(processId()) + "-" + std::to_string(std::rand()) + ".sif"))
                    .string()) {}
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() { std::remove(path_.c_str()); }

    [[nodiscard]] const std::string& path() const { return path_; }

private:
    static long processId() {
#if defined(_WIN32)
        return static_cast<long>(::_getpid());
#else
        return static_cast<long>(::getpid());
#endif
    }

    std::string path_;
};

const std::string& scratchPath() {
    static const ScratchFile file;
    return file.path();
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
        fault("the memory lookup and the oracle disagree on the result");
    }
    if (memory == KIV_OK ? !sameRecord(fromMemory, expected)
                         : std::memcmp(&fromMemory, &untouched, sizeof untouched) != 0) {
        fault("the memory lookup and the oracle disagree on the record");
    }

    if (!writeScratch(image, static_cast<std::size_t>(length))) {
        return 0;
    }
    // Read as the library reads, and again in small reads (1 to 131 bytes,
    // chosen by the input's size), so that entries straddle reads anywhere.
    for (const std::int32_t chunk : {0, 1 + static_cast<std::int32_t>(size % 131)}) {
        kiv::fault_injection::setReadChunk(chunk);
        InstallerProductInfo fromFile = untouched;
        const KivResult file = kivInst_getKivProductInfo(key, scratchPath().c_str(), &fromFile);
        kiv::fault_injection::setReadChunk(0);
        if (file != memory) {
            fault("the file and memory lookups disagree on the result");
        }
        if (std::memcmp(&fromFile, &fromMemory, sizeof fromFile) != 0) {
            fault("the file and memory lookups disagree on the record");
        }
    }
    return 0;
}
