// Writing SIF images: the tool is the only part of the system that does.
#include <algorithm>
#include <cstring>

#include "product_info/sif/little_endian.hpp"
#include "sif_image.hpp"

namespace kivtool {

void storeHeader(std::uint8_t* at) noexcept {
    std::memset(at, 0, kHeaderSize);
    std::copy(kiv::sif::kMagic.begin(), kiv::sif::kMagic.end(), at);
    for (std::size_t word = 0; word < kiv::sif::kFormatWords.size(); ++word) {
        kiv::sif::storeLittle(at + kiv::sif::kFormatWordsOffset + 4 * word, kiv::sif::kFormatWords[word]);
    }
}

void storeEntry(std::uint8_t* at, std::int32_t key, std::int32_t length, const InstallerProductInfo& record) noexcept {
    std::memset(at, 0, static_cast<std::size_t>(length));
    kiv::sif::storeLittle(at + kiv::sif::kEntryLengthOffset, length);
    kiv::sif::storeLittle(at + kiv::sif::kEntryKeyOffset, key);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    for (const kiv::sif::ProductField& field : kiv::sif::kProductFields) {
        std::memcpy(at + field.storedOffset, bytes + field.recordOffset, field.memberSize);
    }
}

}  // namespace kivtool
