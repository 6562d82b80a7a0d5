// Keys given to more than one entry: a lookup only ever finds the first, so
// build and check both warn of them, in the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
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

// `keys[i]` is entry i's key. Keys out of order are grouped in a copy (eight
// bytes an entry with the keys, and 512 KiB a search while it runs), and
// the groups searched on `threads` worker threads (none: on the caller's),
// so that an image of millions of entries needs no map of them.
RepeatedKeys findRepeatedKeys(std::span<const std::int32_t> keys, std::size_t examples, unsigned threads = 0);

}  // namespace kivtool
