// SIF images as the tool sees them: entries with their place in the image,
// the first fault that stops the library's walk, and warnings about images
// that the library reads but that probably do not say what their author
// meant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kiveu.h"
#include "product_info/sif/sif_format.hpp"
#include "product_info/sif/sif_walk.hpp"

namespace kivtool {

using kiv::sif::EntryView;
using kiv::sif::kEntryFieldsSize;
using kiv::sif::kHeaderSize;
using kiv::sif::kLargestImage;

// What an author writes: a key, the record, and the entry's length (94, or
// more to leave room after the fields).
struct EntryContent {
    std::int32_t key = 0;
    std::int32_t length = kEntryFieldsSize;
    InstallerProductInfo record{};
};

// The entry's key, length and record as a lookup of its key would copy it.
EntryContent decodeContent(const EntryView& entry) noexcept;

struct SifFault {
    std::int64_t offset = 0;
    std::optional<std::size_t> entryIndex;
    std::string message;
    KivResult result = KIV_OK;  // what every lookup in the image answers
};

// "byte N, entry I: what (every lookup answers ...)".
std::string describeFault(const SifFault& fault);

// The fault the walk stopped at, if it stopped at one.
std::optional<SifFault> faultOf(std::span<const std::uint8_t> image, const kiv::sif::WalkStop& stop);

// Calls `visit(const EntryView&)` for each entry along the library's own
// walk; the image holds at most kLargestImage bytes.
template <class Visit>
std::optional<SifFault> walkImage(std::span<const std::uint8_t> image, Visit&& visit) {
    return faultOf(image, kiv::sif::walkEntries(image.data(), static_cast<std::int32_t>(image.size()), visit));
}

// The image of these entries: the header, then each entry padded with zero
// bytes to its length. Lengths must be at least 94.
std::vector<std::uint8_t> encodeImage(std::span<const EntryContent> entries);

}  // namespace kivtool
