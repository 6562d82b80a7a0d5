#include "repeated_keys.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "worker_pool.hpp"

namespace kivtool {

namespace {

// Keys out of order are grouped by their top 11 bits (one counting pass and
// one scatter), and each group's repeats are found with a bitmap of its low
// 21 bits (256 KiB, which a core's cache holds while the group is read)
// instead of sorting: every key is read three times and written once, and
// each pass is split between the workers.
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

constexpr std::size_t groupOf(std::int32_t key) noexcept {
    return ordered(key) >> kLowBits;
}

// Calls `body(i)` for each i below `count`, on `pool`'s workers, and returns
// when all have returned (throwing what the first of them threw).
template <class Body>
void runEach(WorkerPool& pool, std::size_t count, const Body& body) {
    struct Call final : Job {
        const Body* body = nullptr;
        std::size_t index = 0;
        void run() override { (*body)(index); }
    };
    const std::unique_ptr<Call[]> calls(new Call[count]);
    struct WaitForAll {
        WorkerPool& pool;
        ~WaitForAll() { pool.waitForAll(); }  // no call outlives a throw
    } waitForAll{pool};
    for (std::size_t i = 0; i < count; ++i) {
        calls[i].body = &body;
        calls[i].index = i;
        pool.start(calls[i]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        pool.wait(calls[i]);
    }
}

// What a search of some groups found: how many entries repeat a key, and
// the keys that occur more than once, each once and in ascending order.
struct GroupRepeats {
    std::size_t count = 0;
    std::vector<std::int32_t> shared;
};

// The repeats within groups [from, to) of `grouped`, whose group g holds the
// keys from starts[g] to starts[g + 1].
void searchGroups(std::span<const std::int32_t> grouped, std::span<const std::size_t> starts, std::size_t from,
                  std::size_t to, GroupRepeats& found) {
    std::vector<std::uint64_t> seen(kBitmapWords);
    std::vector<std::uint64_t> noted(kBitmapWords);  // already in `shared`
    std::vector<std::int32_t>& shared = found.shared;
    for (std::size_t group = from; group < to; ++group) {
        const std::span<const std::int32_t> members = grouped.subspan(starts[group], starts[group + 1] - starts[group]);
        const std::size_t firstShared = shared.size();
        for (const std::int32_t key : members) {
            const std::uint64_t bit = std::uint64_t{1} << (low(key) & 63U);
            std::uint64_t& word = seen[low(key) >> 6U];
            if ((word & bit) == 0) {
                word |= bit;
            } else {
                ++found.count;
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
}

// The keys that occur more than once, each once and in ascending order; adds
// to `count` each entry whose key an earlier entry has. Each of `pool`'s
// workers counts and scatters a slice of the keys, then searches groups
// with bitmaps of its own.
std::vector<std::int32_t> sharedKeys(std::span<const std::int32_t> keys, std::size_t& count, WorkerPool& pool) {
    const std::size_t slices = std::max<std::size_t>(1, pool.threads());
    auto slice = [&](std::size_t i) {
        const std::size_t from = i * keys.size() / slices;
        return keys.subspan(from, (i + 1) * keys.size() / slices - from);
    };
    // Each slice's count of each group, then where its keys of each group go.
    std::vector<std::size_t> next(slices * kGroups);
    runEach(pool, slices, [&](std::size_t i) {
        std::size_t* counts = next.data() + i * kGroups;
        for (const std::int32_t key : slice(i)) {
            ++counts[groupOf(key)];
        }
    });
    std::vector<std::size_t> starts(kGroups + 1);
    std::size_t placed = 0;
    for (std::size_t group = 0; group < kGroups; ++group) {
        starts[group] = placed;
        for (std::size_t i = 0; i < slices; ++i) {
            placed += std::exchange(next[i * kGroups + group], placed);
        }
    }
    starts[kGroups] = placed;
    std::vector<std::int32_t> grouped(keys.size());
    runEach(pool, slices, [&](std::size_t i) {
        std::size_t* to = next.data() + i * kGroups;
        for (const std::int32_t key : slice(i)) {
            grouped[to[groupOf(key)]++] = key;
        }
    });
    // A few searches a worker, so that a worker with groups of many keys
    // does not hold up the others.
    const std::size_t searches = std::min(4 * std::size_t{pool.threads()} + 1, kGroups);
    std::vector<GroupRepeats> found(searches);
    runEach(pool, searches, [&](std::size_t i) {
        searchGroups(grouped, starts, i * kGroups / searches, (i + 1) * kGroups / searches, found[i]);
    });
    std::vector<std::int32_t> shared;
    for (const GroupRepeats& repeats : found) {
        count += repeats.count;
        shared.insert(shared.end(), repeats.shared.begin(), repeats.shared.end());
    }
    return shared;
}

}  // namespace

RepeatedKeys findRepeatedKeys(std::span<const std::int32_t> keys, std::size_t examples, unsigned threads) {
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
    WorkerPool pool(threads);
    const std::vector<std::int32_t> shared = sharedKeys(keys, repeated.count, pool);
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
