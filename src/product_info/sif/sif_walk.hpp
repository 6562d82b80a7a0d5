// The walk over a SIF image: the header's checks, then every entry from the
// first to the image end, and where and why the walk stopped. The image is
// read through a source, so the same walk runs over an image in memory and
// over a file read chunk by chunk. The lookups match keys along it; kivtool
// lists, checks and describes images along the same walk, so the two cannot
// disagree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "kiveu.h"
#include "product_info/sif/little_endian.hpp"
#include "product_info/sif/sif_format.hpp"

// The header check is inlined into each lookup: out of line, its call costs
// the lookup of a small image about a sixth of its time.
#if defined(__GNUC__)
#define KIV_SIF_INLINE inline __attribute__((always_inline))
#else
#define KIV_SIF_INLINE inline
#endif

namespace kiv::sif {

enum class StopReason : std::uint8_t {
    End,                // every entry was read
    HeaderCutShort,     // fewer than 32 bytes
    MagicDiffers,       // offset: the first byte that differs
    FormatWordDiffers,  // offset: the word's
    StrayBytes,         // 1 to 3 bytes after the last entry: not even a length fits
    LengthNotPositive,  // an entry length of zero or below cannot move the walk on
    EntryCutShort,      // fewer than 94 bytes left for an entry's fields
    ReadFailed,         // the source could not supply bytes the image length promised
};

// Where the walk stopped: for a fault its result code (what every lookup in
// the image answers), the byte offset and the entry being read (-1 in the
// header); after the last entry KIV_OK, the image length and the entry count.
struct WalkStop {
    KivResult result = KIV_OK;
    StopReason reason = StopReason::End;
    std::int32_t offset = 0;
    std::int32_t entryIndex = -1;
};

// An entry whose 94 field bytes are in the image and whose length moves the
// walk forward (it may claim more bytes than are left: then it is the last).
// `at` is valid only during the visit: a chunked source reuses its buffer.
struct EntryView {
    const std::uint8_t* at;  // the entry's first byte
    std::int32_t offset;
    std::int32_t index;
    std::int32_t length;
    std::int32_t remaining;  // bytes from the entry's start to the image end

    [[nodiscard]] std::int32_t key() const noexcept { return loadLittle<std::int32_t>(at + kEntryKeyOffset); }
};

namespace detail {

// The one place a walk's stop is made.
constexpr WalkStop stop(KivResult result, StopReason reason, std::int32_t offset, std::int32_t entryIndex) noexcept {
    return WalkStop{result, reason, offset, entryIndex};
}

// Entries of the usual length (94) are taken four at a time: one check of
// four lengths instead of four, and no wait on one entry's length before the
// next entry's load. The check is made again before every entry of another
// length too: its loads of the lengths 94, 188 and 282 bytes on bring the
// next entries' bytes in early, which makes a walk over mixed lengths faster
// than one that does not try (docs/benchmarks.md).
inline constexpr std::int32_t kRun = 4;
inline constexpr std::int32_t kRunBytes = kRun * kEntryFieldsSize;

}  // namespace detail

// The most bytes the walk asks of its source at once.
inline constexpr std::int32_t kWalkWindow = std::max(kHeaderSize, detail::kRunBytes);

namespace detail {

// True when the four entries from `at` all have the usual length.
inline bool isRunOfUsualLength(const std::uint8_t* at) noexcept {
    std::int32_t unusual = 0;  // any bit set: some length is not 94
    for (std::int32_t i = 0; i < kRun; ++i) {
        unusual |= loadLittle<std::int32_t>(at + i * kEntryFieldsSize) ^ kEntryFieldsSize;
    }
    return unusual == 0;
}

}  // namespace detail

// An image held whole in memory. A source's bytesAt(offset, count) gives the
// `count` bytes of the image from `offset`, valid until its next call, or
// null when they cannot be had; the walk asks for at most kWalkWindow bytes
// at a time and never for an offset below one it asked for before.
class MemoryImage {
public:
    static constexpr bool kEntryBytesOutliveVisit = true;  // an entry's bytes stay valid after its visit

    explicit MemoryImage(const std::uint8_t* image) noexcept : image_(image) {}
    [[nodiscard]] const std::uint8_t* bytesAt(std::int32_t offset, std::int32_t /*count*/) const noexcept {
        return image_ + offset;
    }

private:
    const std::uint8_t* image_;
};

// The header's checks, in the order a lookup makes them: length, magic, words.
template <class Source>
[[nodiscard]] KIV_SIF_INLINE WalkStop checkHeader(Source& source, std::int32_t length) noexcept {
    if (length < kHeaderSize) {
        return detail::stop(KIV_ERR_BUFFER, StopReason::HeaderCutShort, length < 0 ? 0 : length, -1);
    }
    const std::uint8_t* image = source.bytesAt(0, kHeaderSize);
    if (image == nullptr) {  // GCOVR_EXCL_BR_LINE: never for an image in memory; the file case is tested
        return detail::stop(KIV_ERR_READ, StopReason::ReadFailed, 0, -1);
    }
    if (std::memcmp(image, kMagic.data(), kMagic.size()) != 0) {
        std::int32_t differs = 0;
        while (image[differs] == static_cast<std::uint8_t>(kMagic[static_cast<std::size_t>(differs)])) {
            ++differs;
        }
        return detail::stop(KIV_ERR_MAGIC, StopReason::MagicDiffers, differs, -1);
    }
    for (std::int32_t word = 0; word < static_cast<std::int32_t>(kFormatWords.size()); ++word) {
        const std::int32_t at = kFormatWordsOffset + 4 * word;
        if (loadLittle<std::int32_t>(image + at) != kFormatWords[static_cast<std::size_t>(word)]) {
            return detail::stop(KIV_ERR_VERSION, StopReason::FormatWordDiffers, at, -1);
        }
    }
    return detail::stop(KIV_OK, StopReason::End, kHeaderSize, 0);
}

// Checks the header, then calls `visit(const EntryView&)` for each entry in
// image order. An entry's fields are read up to the image end, whatever its
// length says: an entry needs all 94 bytes from its start.
template <class Source, class Visit>
WalkStop walkEntries(Source& source, std::int32_t length, Visit&& visit) noexcept {
    if (const WalkStop header = checkHeader(source, length); header.result != KIV_OK) {
        return header;
    }
    std::int32_t start = kHeaderSize;
    std::int32_t remaining = length - kHeaderSize;
    std::int32_t index = 0;
    while (remaining > 0) {
        // Four entries of length 94 with more of the image after them: each
        // has its 94 bytes and moves the walk on by 94.
        if (remaining > detail::kRunBytes) {
            const std::uint8_t* run = source.bytesAt(start, detail::kRunBytes);
            if (run == nullptr) {
                return detail::stop(KIV_ERR_READ, StopReason::ReadFailed, start, index);
            }
            if (detail::isRunOfUsualLength(run)) {
                for (std::int32_t i = 0; i < detail::kRun; ++i) {
                    const std::int32_t offset = i * kEntryFieldsSize;
                    visit(EntryView{run + offset, start + offset, index + i, kEntryFieldsSize, remaining - offset});
                }
                start += detail::kRunBytes;
                remaining -= detail::kRunBytes;
                index += detail::kRun;
                continue;
            }
        }
        if (remaining < 4) {
            return detail::stop(KIV_ERR_BUFFER, StopReason::StrayBytes, start, index);
        }
        const std::uint8_t* entry = source.bytesAt(start, remaining < kEntryFieldsSize ? 4 : kEntryFieldsSize);
        if (entry == nullptr) {
            return detail::stop(KIV_ERR_READ, StopReason::ReadFailed, start, index);
        }
        const std::int32_t entryLength = loadLittle<std::int32_t>(entry + kEntryLengthOffset);
        if (entryLength <= 0) {
            return detail::stop(KIV_ERR_BUFFER, StopReason::LengthNotPositive, start, index);
        }
        if (remaining < kEntryFieldsSize) {
            return detail::stop(KIV_ERR_BUFFER, StopReason::EntryCutShort, start, index);
        }
        visit(EntryView{entry, start, index, entryLength, remaining});
        ++index;
        if (entryLength >= remaining) {
            break;  // it claims the rest of the image, or more
        }
        start += entryLength;
        remaining -= entryLength;
    }
    return detail::stop(KIV_OK, StopReason::End, length, index);
}

// The same walk over an image held whole in memory.
template <class Visit>
WalkStop walkEntries(const std::uint8_t* image, std::int32_t length, Visit&& visit) noexcept {
    MemoryImage source(image);
    return walkEntries(source, length, std::forward<Visit>(visit));
}

namespace detail {

// One run of fields into the record, then zeros over the alignment gap after
// it, if any: constant sizes, so each compiles to a few moves.
template <std::size_t I>
void decodeRun(const std::uint8_t* entry, std::uint8_t* record) noexcept {
    constexpr FieldRun run = kFieldRuns[I];
    constexpr std::size_t gap = gapAfterRun(I);
    std::memcpy(record + run.recordOffset, entry + run.storedOffset, run.size);
    if constexpr (gap > 0) {
        std::memset(record + run.recordOffset + run.size, 0, gap);
    }
}

}  // namespace detail

// The record stored in an entry whose 94 bytes are there; the record's
// alignment gaps are zeroed, so no stale bytes reach a caller.
inline void decodeEntry(const std::uint8_t* entry, InstallerProductInfo& record) noexcept {
    auto* out = reinterpret_cast<std::uint8_t*>(&record);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (detail::decodeRun<I>(entry, out), ...);
    }(std::make_index_sequence<kFieldRuns.size()>());
}

}  // namespace kiv::sif
