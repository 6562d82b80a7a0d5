// Reading a SIF image entry by entry along the library's walk, with where
// each entry starts and where and why an image goes wrong.
#include <map>
#include <string>

#include "product_info/sif/sif_walk.hpp"
#include "result_codes.hpp"
#include "sif_image.hpp"

namespace kivtool {

namespace {

using kiv::sif::StopReason;

std::string entryName(std::int32_t index) {
    return "entry " + std::to_string(index);
}

// What went wrong where the walk stopped, in words.
std::string whyStopped(std::span<const std::uint8_t> image, const kiv::sif::WalkStop& stop) {
    const std::int32_t left = static_cast<std::int32_t>(image.size()) - stop.offset;
    switch (stop.reason) {
        case StopReason::HeaderCutShort:
            return "the image is " + std::to_string(image.size()) + " bytes, shorter than the 32-byte header";
        case StopReason::MagicDiffers:
            return "the first 16 bytes are not the SIF magic \"" + std::string(kiv::sif::kMagic) + "\"";
        case StopReason::FormatWordDiffers: {
            const auto word = static_cast<std::size_t>((stop.offset - kiv::sif::kFormatWordsOffset) / 4);
            return "format word " + std::to_string(word + 1) + " is " +
                   std::to_string(kiv::sif::loadLittle<std::int32_t>(image.data() + stop.offset)) + ", not " +
                   std::to_string(kiv::sif::kFormatWords[word]) + " (the words must be 1, 0, 0)";
        }
        case StopReason::StrayBytes:
            return std::to_string(left) + " stray byte" + (left == 1 ? "" : "s") +
                   " after the last entry, too few for an entry's length";
        case StopReason::LengthNotPositive:
            return entryName(stop.entryIndex) + " has length " +
                   std::to_string(kiv::sif::loadLittle<std::int32_t>(image.data() + stop.offset)) +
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

std::string describeFinding(const SifFinding& finding) {
    std::string text = "byte " + std::to_string(finding.offset);
    if (finding.entryIndex) {
        text += ", entry " + std::to_string(*finding.entryIndex);
    }
    text += ": " + finding.message;
    if (finding.result != KIV_OK) {
        text += " (every lookup answers " + resultLabel(finding.result) + ")";
    }
    return text;
}

SifWalk walkImage(std::span<const std::uint8_t> image) {
    SifWalk walk;
    std::map<std::int32_t, std::int32_t> firstWithKey;
    const kiv::sif::WalkStop stop = kiv::sif::walkEntries(
        image.data(), static_cast<std::int32_t>(image.size()), [&](const kiv::sif::EntryView& view) {
            SifEntry entry{static_cast<std::size_t>(view.index), view.offset,
                           EntryContent{view.key(), view.length, InstallerProductInfo{}}};
            kiv::sif::decodeEntry(view.at, entry.content.record);
            const auto index = static_cast<std::size_t>(view.index);
            if (view.length < kEntryFieldsSize) {
                walk.warnings.push_back({view.offset, index,
                                         entryName(view.index) + " has length " + std::to_string(view.length) +
                                             ", below 94: the next entry starts inside its fields",
                                         KIV_OK});
            } else if (view.length > view.remaining) {
                walk.warnings.push_back({view.offset, index,
                                         entryName(view.index) + " has length " + std::to_string(view.length) +
                                             " but only " + std::to_string(view.remaining) +
                                             " bytes are left in the image",
                                         KIV_OK});
            }
            const auto [first, inserted] = firstWithKey.emplace(view.key(), view.index);
            if (!inserted) {
                walk.warnings.push_back({view.offset, index,
                                         entryName(view.index) + " carries key " + std::to_string(view.key()) +
                                             ", as entry " + std::to_string(first->second) +
                                             " does: only the first is ever found",
                                         KIV_OK});
            }
            walk.entries.push_back(entry);
        });
    if (stop.result != KIV_OK) {
        std::optional<std::size_t> index;
        if (stop.entryIndex >= 0) {
            index = static_cast<std::size_t>(stop.entryIndex);
        }
        walk.fault = SifFinding{stop.offset, index, whyStopped(image, stop), stop.result};
    }
    return walk;
}

}  // namespace kivtool
