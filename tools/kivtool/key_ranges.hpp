// Entries in key order, one range of keys at a time, so that what is held
// stays within a budget of entries however many an image has: a first walk
// counts the keys, and each range is then collected by a walk of its own
// and sorted. An image of a few megabytes is one range; a gigabyte of
// entries out of order is a few, each a walk more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kivtool {

// An entry by its key; `place` grows with the entry's position in the image
// (its index, or its byte offset).
struct KeyedEntry {
    std::int32_t key = 0;
    std::uint32_t place = 0;
};

// Calls `visit(key, place)` for each entry in entry order; it may be walked
// any number of times.
using KeyVisit = std::function<void(std::int32_t key, std::uint32_t place)>;
using KeyWalk = std::function<void(const KeyVisit& visit)>;

// One walk's entries of one range, by key and, among the entries of a key,
// by place. A range of one key whose entries do not fit keeps the first of
// them and counts the rest, which come after them, in `notKept`.
struct RangeEntries {
    std::span<const KeyedEntry> byKey;
    std::size_t notKept = 0;
};

// The entries held at once, unless told otherwise: 32 MiB.
inline constexpr std::size_t kKeyRangeBudget = std::size_t{1} << 22;

class KeyRanges {
public:
    // Counts the keys of `walks` and divides them into ranges of at most
    // `budget` entries of all walks together. The walks must outlive this.
    KeyRanges(std::span<const KeyWalk> walks, std::size_t budget = kKeyRangeBudget);

    // Calls `visit(entries)` for each range in key order, `entries[w]` being
    // walk w's; a visit that returns false ends it. Every range is held in
    // one block, taken once.
    void visit(const std::function<bool(std::span<const RangeEntries> entries)>& visit) const;

    // How many ranges (and so walks of each image) a visit takes.
    [[nodiscard]] std::size_t rangeCount() const noexcept { return ranges_.size(); }

private:
    // Keys as unsigned numbers in the same order: lowest and highest, both in.
    struct Range {
        std::uint32_t lowest = 0;
        std::uint32_t highest = 0;
        std::vector<std::size_t> kept;  // the entries each walk keeps
    };
    void divide(std::uint32_t base, unsigned shift);

    std::span<const KeyWalk> walks_;
    std::size_t budget_;
    std::vector<Range> ranges_;
};

}  // namespace kivtool
