// Keys given to more than one entry: a lookup only ever finds the first, so
// build and check both warn of them, in the same words, and diff compares
// the first entry of each key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// An entry by its key: `index` is where it stands among the entries.
struct KeyedEntry {
    std::int32_t key = 0;
    std::uint32_t index = 0;
};

// Every entry, `keys[i]` being entry i's key, ordered by key and, among
// entries of one key, by index: the first of each key is the one a lookup
// finds. Keys already in order (as databases mostly are) need no sort.
std::vector<KeyedEntry> entriesByKey(std::span<const std::int32_t> keys);

// The entries that repeat an earlier entry's key, and the first `examples`
// of them in entry order.
RepeatedKeys findRepeatedKeys(std::span<const std::int32_t> keys, std::size_t examples);

}  // namespace kivtool
