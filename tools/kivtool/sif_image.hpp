// SIF images as the tool sees them: entries with their place in the image,
// the first fault that stops the library's parse, and warnings about images
// that parse but probably do not say what their author meant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kiveu.h"
#include "product_info/sif/sif_format.hpp"

namespace kivtool {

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

struct SifEntry {
    std::size_t index = 0;
    std::int64_t offset = 0;  // of the entry's length field
    EntryContent content;
};

struct SifFinding {
    std::int64_t offset = 0;
    std::optional<std::size_t> entryIndex;
    std::string message;
    KivResult result = KIV_OK;  // for a fault: what every lookup in the image answers
};

struct SifWalk {
    std::vector<SifEntry> entries;  // those before the fault, when there is one
    std::optional<SifFinding> fault;
    std::vector<SifFinding> warnings;
};

// One line: "byte N, entry I: what (every lookup answers ...)".
std::string describeFinding(const SifFinding& finding);

// Walks the image along the library's own walk, noting where each entry is.
SifWalk walkImage(std::span<const std::uint8_t> image);

// The image of these entries: the header, then each entry padded with zero
// bytes to its length. Lengths must be at least 94.
std::vector<std::uint8_t> encodeImage(std::span<const EntryContent> entries);

}  // namespace kivtool
