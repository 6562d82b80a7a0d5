// Writing SIF images: the tool is the only part of the system that does.
#include <algorithm>

#include "product_info/sif/little_endian.hpp"
#include "sif_image.hpp"

namespace kivtool {

// Works in two passes: the lengths are summed first so the buffer is allocated once, then each
// entry is placed. The caller must give lengths that cover the stored fields, as the copies below
// are not bounded by them.
std::vector<std::uint8_t> encodeImage(std::span<const EntryContent> entries) {
    std::size_t total = kHeaderSize;
    for (const EntryContent& entry : entries) {
        total += static_cast<std::size_t>(entry.length);
    }
    // Filled with zeros, so bytes that no field covers have a fixed value.
    std::vector<std::uint8_t> out(total, 0);
    std::copy(kiv::sif::kMagic.begin(), kiv::sif::kMagic.end(), out.begin());
    for (std::size_t word = 0; word < kiv::sif::kFormatWords.size(); ++word) {
        kiv::sif::storeLittle(out.data() + kiv::sif::kFormatWordsOffset + 4 * word, kiv::sif::kFormatWords[word]);
    }
    std::size_t start = kHeaderSize;
    for (const EntryContent& entry : entries) {
        std::uint8_t* at = out.data() + start;
        kiv::sif::storeLittle(at + kiv::sif::kEntryLengthOffset, entry.length);
        kiv::sif::storeLittle(at + kiv::sif::kEntryKeyOffset, entry.key);
        const auto* record = reinterpret_cast<const std::uint8_t*>(&entry.record);
        for (const kiv::sif::ProductField& field : kiv::sif::kProductFields) {
            std::copy_n(record + field.recordOffset, field.memberSize, at + field.storedOffset);
        }
        // Steps by the entry's own length, not by the size of its fields, because that length is
        // how the walk finds the next entry.
        start += static_cast<std::size_t>(entry.length);
    }
    return out;
}

}  // namespace kivtool
