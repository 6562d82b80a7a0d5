#include "repeated_keys.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace kivtool {

namespace {

// The keys in ascending order, by three counting passes of 11 bits each:
// linear in the count, where a comparison sort of millions of keys takes
// most of a check's time (and 2,048 buckets keep the scatter in the cache).
std::vector<std::int32_t> sortedKeys(std::span<const std::int32_t> keys) {
    constexpr unsigned kBits = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kBits;
    auto digit = [](std::int32_t key, unsigned shift) {
        // The sign bit flipped: negative keys come first.
        return ((static_cast<std::uint32_t>(key) ^ 0x80000000U) >> shift) & (kBuckets - 1);
    };
    constexpr std::array<unsigned, 3> kShifts = {0U, kBits, 2 * kBits};
    // Every pass's bucket sizes from one read of the keys.
    std::vector<std::size_t> starts(kShifts.size() * kBuckets);
    for (const std::int32_t key : keys) {
        for (std::size_t pass = 0; pass < kShifts.size(); ++pass) {
            ++starts[pass * kBuckets + digit(key, kShifts[pass])];
        }
    }
    std::vector<std::int32_t> from(keys.begin(), keys.end());
    std::vector<std::int32_t> to(keys.size());
    for (std::size_t pass = 0; pass < kShifts.size(); ++pass) {
        std::size_t* bucket = starts.data() + pass * kBuckets;
        std::size_t total = 0;
        for (std::size_t i = 0; i < kBuckets; ++i) {
            total += std::exchange(bucket[i], total);
        }
        for (const std::int32_t key : from) {
            to[bucket[digit(key, kShifts[pass])]++] = key;
        }
        from.swap(to);
    }
    return from;
}

}  // namespace

RepeatedKeys findRepeatedKeys(std::span<const std::int32_t> keys, std::size_t examples) {
    // Databases are mostly written in key order: then a key's entries are
    // neighbours, and no copy needs sorting.
    if (std::is_sorted(keys.begin(), keys.end())) {
        RepeatedKeys repeated;
        std::size_t first = 0;
        for (std::size_t index = 1; index < keys.size(); ++index) {
            if (keys[index] != keys[first]) {
                first = index;
            } else if (++repeated.count <= examples) {
                repeated.first.push_back({index, first, keys[index]});
            }
        }
        return repeated;
    }
    std::vector<std::int32_t> sorted = sortedKeys(keys);
    RepeatedKeys repeated;
    // The keys that occur more than once, each once.
    std::vector<std::int32_t> shared;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i] == sorted[i - 1]) {
            ++repeated.count;
            if (shared.empty() || shared.back() != sorted[i]) {
                shared.push_back(sorted[i]);
            }
        }
    }
    if (repeated.count == 0) {
        return repeated;
    }
    sorted = {};
    constexpr std::size_t kNotSeen = static_cast<std::size_t>(-1);
    std::vector<std::size_t> firstWith(shared.size(), kNotSeen);
    for (std::size_t index = 0; index < keys.size() && repeated.first.size() < examples; ++index) {
        const auto at = std::lower_bound(shared.begin(), shared.end(), keys[index]);
        if (at == shared.end() || *at != keys[index]) {
            continue;
        }
        std::size_t& first = firstWith[static_cast<std::size_t>(at - shared.begin())];
        if (first == kNotSeen) {
            first = index;
        } else {
            repeated.first.push_back({index, first, keys[index]});
        }
    }
    return repeated;
}

}  // namespace kivtool
