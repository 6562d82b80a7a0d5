/*
 * Splits the keys of several walks into ranges that fit a budget of entries, then delivers the
 * entries range by range in key order. The constructor does the counting through divide, which
 * records for each range how many entries every walk may keep. visit then repeats all the walks
 * once per range, filling slices of one block sized by those counts. Both steps compare keys in
 * the unsigned form given by `ordered`.
 */
#include "key_ranges.hpp"

#include <algorithm>

namespace kivtool {

namespace {

// A key as an unsigned number of the same order.
std::uint32_t ordered(std::int32_t key) noexcept {
    // Flipping the sign bit keeps the order: the lowest key becomes 0, -1 becomes 0x7FFFFFFF and 0
    // becomes 0x80000000.
    return static_cast<std::uint32_t>(key) ^ 0x80000000U;
}

bool before(const KeyedEntry& a, const KeyedEntry& b) noexcept {
    return a.key != b.key ? a.key < b.key : a.place < b.place;
}

constexpr std::size_t kBuckets = std::size_t{1} << 16;

}  // namespace

KeyRanges::KeyRanges(std::span<const KeyWalk> walks, std::size_t budget)
    : walks_(walks), budget_(std::max(budget, walks.size())) {
    // 65,536 buckets of 2^16 keys cover all 2^32 keys. The budget was raised to at least the
    // number of walks, so that each walk's share of it is never 0.
    divide(0, 16);
}

// Counts the keys from `base` on in 65,536 buckets of 2^shift keys each and
// makes ranges of neighbouring buckets. A bucket of more entries than the
// budget is divided again, a key at a time; a key of more entries than the
// budget is a range of its own.
void KeyRanges::divide(std::uint32_t base, unsigned shift) {
    const std::uint64_t span = std::uint64_t{kBuckets} << shift;
    std::vector<std::vector<std::uint32_t>> counts(walks_.size(), std::vector<std::uint32_t>(kBuckets));
    for (std::size_t w = 0; w < walks_.size(); ++w) {
        auto& count = counts[w];
        walks_[w]([&](std::int32_t key, std::uint32_t /*place*/) {
            // In 64 bits a key below `base` wraps to a huge number, so the one comparison with
            // `span` rejects keys on either side.
            const std::uint64_t fromBase = std::uint64_t{ordered(key)} - base;
            if (fromBase < span) {
                ++count[static_cast<std::size_t>(fromBase >> shift)];
            }
        });
    }
    Range range;
    std::size_t held = 0;
    auto close = [&] {
        if (held > 0) {
            ranges_.push_back(std::move(range));
            range = {};
            held = 0;
        }
    };
    for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
        std::size_t inBucket = 0;
        for (const auto& count : counts) {
            inBucket += count[bucket];
        }
        if (inBucket == 0) {
            continue;
        }
        const auto lowest = static_cast<std::uint32_t>(base + (std::uint64_t{bucket} << shift));
        const auto highest = static_cast<std::uint32_t>(lowest + ((std::uint64_t{1} << shift) - 1));
        // The open range is closed first, because ranges_ must stay in key order. A divided bucket
        // holds 65,536 keys, just what the inner call covers with one key per bucket, so the
        // recursion goes one level deep.
        if (inBucket > budget_) {
            close();
            if (shift > 0) {
                divide(lowest, 0);
            } else {
                Range key{lowest, lowest, {}};
                for (const auto& count : counts) {
                    // Each walk gets an equal share: with a budget of 10 and two walks holding 12
                    // and 1 entries of the key, they keep 5 and 1.
                    key.kept.push_back(std::min<std::size_t>(count[bucket], budget_ / walks_.size()));
                }
                ranges_.push_back(std::move(key));
            }
            continue;
        }
        // With a budget of 10, buckets of 6, 3 and 4 entries make a range of 9 and then one of 4.
        if (held + inBucket > budget_) {
            close();
        }
        if (held == 0) {
            range = {lowest, highest, std::vector<std::size_t>(walks_.size())};
        }
        range.highest = highest;
        held += inBucket;
        for (std::size_t w = 0; w < walks_.size(); ++w) {
            range.kept[w] += counts[w][bucket];
        }
    }
    close();
}

void KeyRanges::visit(const std::function<bool(std::span<const RangeEntries>)>& visit) const {
    std::size_t largest = 0;
    for (const Range& range : ranges_) {
        std::size_t held = 0;
        for (const std::size_t kept : range.kept) {
            held += kept;
        }
        largest = std::max(largest, held);
    }
    std::vector<KeyedEntry> block(largest);
    std::vector<RangeEntries> entries(walks_.size());
    for (const Range& range : ranges_) {
        KeyedEntry* next = block.data();
        for (std::size_t w = 0; w < walks_.size(); ++w) {
            KeyedEntry* const start = next;
            // Every walk has a fixed slice of the block. Moving `next` to `end` afterwards keeps
            // the slices apart even when a walk brought fewer entries than were counted.
            KeyedEntry* const end = start + range.kept[w];
            std::size_t notKept = 0;
            walks_[w]([&](std::int32_t key, std::uint32_t place) {
                const std::uint32_t at = ordered(key);
                if (at < range.lowest || at > range.highest) {
                    return;
                }
                // A file changed since it was counted brings more: they are
                // counted, never held.
                if (next < end) {
                    *next++ = {key, place};
                } else {
                    ++notKept;
                }
            });
            // Entries already in order are common enough to test for, and the test spares them the
            // sort.
            if (!std::is_sorted(start, next, before)) {
                std::sort(start, next, before);
            }
            // The spans point into the shared block, which the next range overwrites, so a visitor
            // must not hold on to them after it returns.
            entries[w] = {std::span<const KeyedEntry>(start, next), notKept};
            next = end;
        }
        if (!visit(entries)) {
            return;
        }
    }
}

}  // namespace kivtool
