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

// In an image that fits a core's first cache the check's early loads buy
// nothing, and a failed check costs a walk of mixed lengths a fifth of its
// time: there, after a failed check, the walk takes the next entries singly
// before it checks again (docs/benchmarks.md).
inline constexpr std::int32_t kCachedImage = 32 * 1024;
inline constexpr std::int32_t kSinglesAfterFailedRun = 16;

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
// at a time and never for an offset below one it asked for before. A source
// that does not hold the whole image says, after bytesAt, how many bytes it
// holds from an offset on (heldAfter), so that the walk moves a pointer
// through them and asks again only at their end.
class MemoryImage {
public:
    static constexpr bool kEntryBytesOutliveVisit = true;  // an entry's bytes stay valid after its visit
    static constexpr bool kHoldsWholeImage = true;         // every byte up to the length is there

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

namespace detail {

// Where the walk is: the entry's offset, the bytes left after it, and, while
// the source holds them, a pointer to its bytes and how many are held from
// there (a whole image: all). The pointer moves with the walk, so that the
// next entry's place is one add away from the length just loaded.
template <class Source>
class WalkCursor {
public:
    WalkCursor(Source& source, std::int32_t length) noexcept
        : source_(source), remaining_(length - kHeaderSize) {
        if constexpr (Source::kHoldsWholeImage) {
            at_ = source.bytesAt(kHeaderSize, 0);
        }
    }

    [[nodiscard]] std::int32_t start() const noexcept { return start_; }
    [[nodiscard]] std::int32_t remaining() const noexcept { return remaining_; }
    [[nodiscard]] const std::uint8_t* at() const noexcept { return at_; }

    // Makes `count` bytes from the entry's start readable at at(); false
    // when the source cannot supply them.
    [[nodiscard]] bool need(std::int32_t count) noexcept {
        if constexpr (Source::kHoldsWholeImage) {
            return true;
        } else {
            if (held_ >= count) {
                return true;
            }
            at_ = source_.bytesAt(start_, count);
            held_ = at_ == nullptr ? 0 : source_.heldAfter(start_);
            return at_ != nullptr;
        }
    }

    // On by `step` bytes, fewer than remain.
    void advance(std::int32_t step) noexcept {
        start_ += step;
        remaining_ -= step;
        if constexpr (Source::kHoldsWholeImage) {
            at_ += step;
        } else if (step <= held_) {
            at_ += step;
            held_ -= step;
        } else {
            held_ = 0;  // past what is held: asked for again
        }
    }

private:
    Source& source_;
    std::int32_t start_ = kHeaderSize;
    std::int32_t remaining_;
    const std::uint8_t* at_ = nullptr;
    std::int32_t held_ = 0;
};

}  // namespace detail

// Checks the header, then calls `visit(const EntryView&)` for each entry in
// image order. An entry's fields are read up to the image end, whatever its
// length says: an entry needs all 94 bytes from its start.
template <class Source, class Visit>
WalkStop walkEntries(Source& source, std::int32_t length, Visit&& visit) noexcept {
    if (const WalkStop header = checkHeader(source, length); header.result != KIV_OK) {
        return header;
    }
    detail::WalkCursor<Source> walk(source, length);
    std::int32_t index = 0;
    WalkStop stopped = detail::stop(KIV_OK, StopReason::End, length, 0);
    // One entry of any length; false when the walk ends there (`stopped`
    // says how).
    auto takeOne = [&]() noexcept -> bool {
        const std::int32_t remaining = walk.remaining();
        if (remaining < 4) {
            stopped = detail::stop(KIV_ERR_BUFFER, StopReason::StrayBytes, walk.start(), index);
            return false;
        }
        if (!walk.need(remaining < kEntryFieldsSize ? 4 : kEntryFieldsSize)) {
            stopped = detail::stop(KIV_ERR_READ, StopReason::ReadFailed, walk.start(), index);
            return false;
        }
        const std::uint8_t* entry = walk.at();
        const std::int32_t entryLength = loadLittle<std::int32_t>(entry + kEntryLengthOffset);
        if (entryLength <= 0) {
            stopped = detail::stop(KIV_ERR_BUFFER, StopReason::LengthNotPositive, walk.start(), index);
            return false;
        }
        if (remaining < kEntryFieldsSize) {
            stopped = detail::stop(KIV_ERR_BUFFER, StopReason::EntryCutShort, walk.start(), index);
            return false;
        }
        visit(EntryView{entry, walk.start(), index, entryLength, remaining});
        ++index;
        if (entryLength >= remaining) {  // it claims the rest of the image, or more
            stopped = detail::stop(KIV_OK, StopReason::End, length, index);
            return false;
        }
        walk.advance(entryLength);
        return true;
    };
    const bool cached = length <= detail::kCachedImage;
    while (walk.remaining() > 0) {
        // Four entries of length 94 with more of the image after them: each
        // has its 94 bytes and moves the walk on by 94.
        if (walk.remaining() > detail::kRunBytes) [[likely]] {
            if (!walk.need(detail::kRunBytes)) {
                return detail::stop(KIV_ERR_READ, StopReason::ReadFailed, walk.start(), index);
            }
            const std::uint8_t* run = walk.at();
            if (detail::isRunOfUsualLength(run)) [[likely]] {
                for (std::int32_t i = 0; i < detail::kRun; ++i) {
                    const std::int32_t offset = i * kEntryFieldsSize;
                    visit(EntryView{run + offset, walk.start() + offset, index + i, kEntryFieldsSize,
                                    walk.remaining() - offset});
                }
                walk.advance(detail::kRunBytes);
                index += detail::kRun;
                continue;
            }
            if (cached) {
                for (std::int32_t i = 0; i < detail::kSinglesAfterFailedRun && walk.remaining() > 0; ++i) {
                    if (!takeOne()) {
                        return stopped;
                    }
                }
                continue;
            }
        }
        if (!takeOne()) {
            return stopped;
        }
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
