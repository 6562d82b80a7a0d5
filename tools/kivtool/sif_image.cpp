// Where and why a SIF image goes wrong, in words; and writing images (the
// tool is the only part of the system that writes them).
#include <algorithm>
#include <cstring>
#include <string>

#include "product_info/sif/sif_walk.hpp"
#include "messages.hpp"
#include "product_info/sif/little_endian.hpp"
#include "sif_image.hpp"

namespace kivtool {

namespace {

using kiv::sif::StopReason;

std::string entryName(std::int32_t index) {
    return "entry " + std::to_string(index);
}

std::string storedWord(const std::uint8_t* word) {
    return word != nullptr ? std::to_string(kiv::sif::loadLittle<std::int32_t>(word)) : std::string("unreadable");
}

// What went wrong where the walk stopped, in words.
std::string whyStopped(const kiv::sif::WalkStop& stop, std::int32_t length, const std::uint8_t* stored) {
    const std::int32_t left = length - stop.offset;
    switch (stop.reason) {
        case StopReason::HeaderCutShort:
            return "the image is " + std::to_string(length) + " bytes, shorter than the 32-byte header";
        case StopReason::MagicDiffers:
            return "the first 16 bytes are not the SIF magic \"" + std::string(kiv::sif::kMagic) + "\"";
        case StopReason::FormatWordDiffers: {
            const auto which = static_cast<std::size_t>((stop.offset - kiv::sif::kFormatWordsOffset) / 4);
            return "format word " + std::to_string(which + 1) + " is " + storedWord(stored) + ", not " +
                   std::to_string(kiv::sif::kFormatWords[which]) + " (the words must be 1, 0, 0)";
        }
        case StopReason::StrayBytes:
            return std::to_string(left) + " stray byte" + (left == 1 ? "" : "s") +
                   " after the last entry, too few for an entry's length";
        case StopReason::LengthNotPositive:
            return entryName(stop.entryIndex) + " has length " + storedWord(stored) +
                   "; a length must be positive to reach the next entry";
        case StopReason::EntryCutShort:
            return entryName(stop.entryIndex) + " is cut short: " + std::to_string(left) +
                   " bytes are left of the 94 its fields need";
        case StopReason::ReadFailed: return "the image could not be read to its end";
        case StopReason::End: break;
    }
    return "the walk ended";
}

}  // namespace

std::string describeFault(const SifFault& fault) {
    std::string text = "byte " + std::to_string(fault.offset);
    if (fault.entryIndex) {
        text += ", entry " + std::to_string(*fault.entryIndex);
    }
    return text + ": " + fault.message + " (every lookup answers " + resultLabel(fault.result) + ")";
}

std::optional<SifFault> faultOf(const kiv::sif::WalkStop& stop, std::int32_t length, const std::uint8_t* word) {
    if (stop.result == KIV_OK) {
        return std::nullopt;
    }
    std::optional<std::size_t> index;
    if (stop.entryIndex >= 0) {
        index = static_cast<std::size_t>(stop.entryIndex);
    }
    return SifFault{stop.offset, index, whyStopped(stop, length, word), stop.result};
}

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
