// Keys given to more than one entry: a lookup only ever finds the first, so
// build and check both warn of them, in the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "key_ranges.hpp"

namespace kivtool {

struct RepeatedKey {
    std::size_t index = 0;       // the entry that repeats the key
    std::size_t firstIndex = 0;  // the entry a lookup finds
    std::int32_t key = 0;
};

struct RepeatedKeys {
    std::size_t count = 0;           // entries whose key an earlier entry has
    std::vector<RepeatedKey> first;  // the first few of them, in entry order
};

// Finds the repeats as the keys come, in entry order. While they come in
// order (as databases mostly do) a key's entries are neighbours and nothing
// is held; keys out of order are walked again, in key ranges
// (see KeyRanges), whose entries are sorted by key and index.
class RepeatedKeyFinder {
public:
    // `examples`: how many of the first repeats, in entry order, to keep.
    explicit RepeatedKeyFinder(std::size_t examples) noexcept : examples_(examples) {}

    void add(std::int32_t key) {
        if (inOrder_) {
            if (count_ > 0 && key == last_) {
                if (++repeated_.count <= examples_) {
                    repeated_.first.push_back({count_, firstOfKey_, key});
                }
            } else if (count_ > 0 && key < last_) {
                inOrder_ = false;
            } else {
                firstOfKey_ = count_;
                last_ = key;
            }
        }
        ++count_;
    }

    // The repeats of the keys added; when they were not in order, found by
    // `walk`, whose places are the entries' indexes.
    RepeatedKeys finish(const KeyWalk& walk, std::size_t budget = kKeyRangeBudget) const;

private:
    std::size_t examples_;
    std::size_t count_ = 0;
    std::size_t firstOfKey_ = 0;
    std::int32_t last_ = 0;
    bool inOrder_ = true;
    RepeatedKeys repeated_;
};

// The same of keys in memory, `keys[i]` being entry i's key.
RepeatedKeys findRepeatedKeys(std::span<const std::int32_t> keys, std::size_t examples,
                              std::size_t budget = kKeyRangeBudget);

}  // namespace kivtool
