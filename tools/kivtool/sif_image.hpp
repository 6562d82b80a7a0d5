// SIF images as the tool sees them: entries with their place in the image
// along the library's own walk, the first fault that stops it, and the
// writing of images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "kiveu.h"
#include "product_info/sif/sif_format.hpp"
#include "product_info/sif/sif_walk.hpp"

namespace kivtool {

using kiv::sif::EntryView;
using kiv::sif::kEntryFieldsSize;
using kiv::sif::kHeaderSize;
using kiv::sif::kLargestImage;

struct SifFault {
    std::int64_t offset = 0;
    std::optional<std::size_t> entryIndex;
    std::string message;
    KivResult result = KIV_OK;  // what every lookup in the image answers
};

// "byte N, entry I: what (every lookup answers ...)".
std::string describeFault(const SifFault& fault);

// The fault the walk over an image of `length` bytes stopped at, if it
// stopped at one; `word` is the source's 4 bytes at the stop's offset when
// wordNeeded(stop), else ignored.
std::optional<SifFault> faultOf(const kiv::sif::WalkStop& stop, std::int32_t length, const std::uint8_t* word);

// Whether the fault's words quote the stored value at its offset.
inline bool wordNeeded(const kiv::sif::WalkStop& stop) noexcept {
    return stop.reason == kiv::sif::StopReason::FormatWordDiffers ||
           stop.reason == kiv::sif::StopReason::LengthNotPositive;
}

// Calls `visit(const EntryView&)` for each entry along the library's own
// walk over `source` (see kiv::sif::walkEntries).
template <class Source, class Visit>
std::optional<SifFault> walkSource(Source& source, std::int32_t length, Visit&& visit) {
    const kiv::sif::WalkStop stop = kiv::sif::walkEntries(source, length, visit);
    // The walk read those bytes last: the source still holds them.
    return faultOf(stop, length, wordNeeded(stop) ? source.bytesAt(stop.offset, 4) : nullptr);
}

// The same over an image in memory of at most kLargestImage bytes.
template <class Visit>
std::optional<SifFault> walkImage(std::span<const std::uint8_t> image, Visit&& visit) {
    kiv::sif::MemoryImage source(image.data());
    return walkSource(source, static_cast<std::int32_t>(image.size()), visit);
}

// A header, and an entry of `length` bytes (at least 94) with its fields
// and zero bytes after them, as build writes them.
void storeHeader(std::uint8_t* at) noexcept;
void storeEntry(std::uint8_t* at, std::int32_t key, std::int32_t length, const InstallerProductInfo& record) noexcept;

}  // namespace kivtool
