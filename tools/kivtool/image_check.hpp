// check's verdict on an image: its entry count, the first fault, and each
// kind of warning with its count and its first few entries. Memory stays
// within the same bound however large the image and however many entries
// warn: keys out of order are found repeated a range of keys at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image_input.hpp"
#include "repeated_keys.hpp"
#include "sif_image.hpp"

namespace kivtool {

struct WarningExample {
    std::size_t index = 0;
    std::int64_t offset = 0;
    std::string detail;  // "has length 60", "repeats key 1 of entry 0"
    std::string place;   // where the entry is, when not its byte offset: "line 4" of a JSON input
};

struct ImageWarning {
    std::string kind;  // shortLength, lengthPastEnd, repeatedKey
    std::size_t count = 0;
    std::string what;  // "2 entries have a length below 94, ..."
    std::vector<WarningExample> first;
};

struct ImageCheck {
    std::size_t entries = 0;  // those before the fault, when there is one
    std::optional<SifFault> fault;
    std::vector<ImageWarning> warnings;  // only kinds that occur

    [[nodiscard]] std::size_t warningCount() const noexcept;
};

// How many entries each warning shows.
inline constexpr std::size_t kWarningExamples = 3;

ImageCheck checkImage(ImageInput& image);

// The warning of repeated keys in an image; `offsetOf(i)` is entry i's
// byte offset.
ImageWarning repeatedKeysWarning(const RepeatedKeys& repeated,
                                 const std::function<std::int64_t(std::size_t)>& offsetOf);
// The same of a JSON input: each entry named by its line there.
ImageWarning repeatedKeysWarning(const RepeatedKeys& repeated, std::span<const EntryContent> entries);

// One line: what, then the first entries, then how many more.
std::string describeWarning(const ImageWarning& warning);

}  // namespace kivtool
