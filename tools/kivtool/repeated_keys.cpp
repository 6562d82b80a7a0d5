#include "repeated_keys.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace kivtool {

namespace {

// Keys out of order are grouped by their top 11 bits (one counting pass and
// one scatter), and each group's repeats are found with a bitmap of its low
// 21 bits (256 KiB, which a core's cache holds while the group is read)
// instead of sorting: every key is read three times and written once.
constexpr unsigned kGroupBits = 11;
constexpr unsigned kLowBits = 32 - kGroupBits;
constexpr std::size_t kGroups = std::size_t{1} << kGroupBits;
constexpr std::size_t kBitmapWords = (std::size_t{1} << kLowBits) / 64;

// The sign bit flipped, so that groups in ascending order hold ascending keys.
constexpr std::uint32_t ordered(std::int32_t key) noexcept {
    return static_cast<std::uint32_t>(key) ^ 0x80000000U;
}
constexpr std::uint32_t low(std::int32_t key) noexcept {
    return ordered(key) & ((std::uint32_t{1} << kLowBits) - 1);
}

// The keys that occur more than once, each once and in ascending order; adds
// to `count` each entry whose key an earlier entry has.
std::vector<std::int32_t> sharedKeys(std::span<const std::int32_t> keys, std::size_t& count) {
    std::array<std::size_t, kGroups + 1> starts{};
    for (const std::int32_t key : keys) {
        ++starts[(ordered(key) >> kLowBits) + 1];
    }
    for (std::size_t group = 1; group <= kGroups; ++group) {
        starts[group] += starts[group - 1];
    }
    std::vector<std::int32_t> grouped(keys.size());
    {
        std::array<std::size_t, kGroups> next{};
        std::copy_n(starts.begin(), kGroups, next.begin());
        for (const std::int32_t key : keys) {
            grouped[next[ordered(key) >> kLowBits]++] = key;
        }
    }
    std::vector<std::uint64_t> seen(kBitmapWords);
    std::vector<std::uint64_t> noted(kBitmapWords);  // already in `shared`
    std::vector<std::int32_t> shared;
    for (std::size_t group = 0; group < kGroups; ++group) {
        const std::span<const std::int32_t> members(grouped.data() + starts[group], starts[group + 1] - starts[group]);
        const std::size_t firstShared = shared.size();
        for (const std::int32_t key : members) {
            const std::uint64_t bit = std::uint64_t{1} << (low(key) & 63U);
            std::uint64_t& word = seen[low(key) >> 6U];
            if ((word & bit) == 0) {
                word |= bit;
            } else {
                ++count;
                if ((noted[low(key) >> 6U] & bit) == 0) {
                    noted[low(key) >> 6U] |= bit;
                    shared.push_back(key);
                }
            }
        }
        // Clear what this group set, for the next.
        for (const std::int32_t key : members) {
            seen[low(key) >> 6U] = 0;
        }
        for (auto at = shared.begin() + static_cast<std::ptrdiff_t>(firstShared); at != shared.end(); ++at) {
            noted[low(*at) >> 6U] = 0;
        }
        std::sort(shared.begin() + static_cast<std::ptrdiff_t>(firstShared), shared.end());
    }
    return shared;
}

}  // namespace

RepeatedKeys findRepeatedKeys(std::span<const std::int32_t> keys, std::size_t examples) {
    // Databases are mostly written in key order: then a key's entries are
    // neighbours, and no copy needs grouping.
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
    RepeatedKeys repeated;
    const std::vector<std::int32_t> shared = sharedKeys(keys, repeated.count);
    if (repeated.count == 0) {
        return repeated;
    }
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
