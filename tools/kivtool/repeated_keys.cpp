#include "repeated_keys.hpp"

#include <algorithm>

namespace kivtool {

std::vector<KeyedEntry> entriesByKey(std::span<const std::int32_t> keys) {
    std::vector<KeyedEntry> entries(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        entries[i] = {keys[i], static_cast<std::uint32_t>(i)};
    }
    if (!std::is_sorted(keys.begin(), keys.end())) {
        std::sort(entries.begin(), entries.end(), [](const KeyedEntry& a, const KeyedEntry& b) {
            return a.key != b.key ? a.key < b.key : a.index < b.index;
        });
    }
    return entries;
}

RepeatedKeys findRepeatedKeys(std::span<const std::int32_t> keys, std::size_t examples) {
    RepeatedKeys repeated;
    // Keys in order need no copy: a key's entries are neighbours, and the
    // repeats come in entry order.
    if (std::is_sorted(keys.begin(), keys.end())) {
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
    const std::vector<KeyedEntry> byKey = entriesByKey(keys);
    // The repeats of the lowest indexes, kept in index order as they are found.
    auto earlier = [](const RepeatedKey& a, const RepeatedKey& b) { return a.index < b.index; };
    std::size_t first = 0;
    for (std::size_t at = 1; at < byKey.size(); ++at) {
        if (byKey[at].key != byKey[first].key) {
            first = at;
            continue;
        }
        ++repeated.count;
        const RepeatedKey found{byKey[at].index, byKey[first].index, byKey[at].key};
        if (repeated.first.size() < examples || (examples > 0 && earlier(found, repeated.first.back()))) {
            repeated.first.insert(std::upper_bound(repeated.first.begin(), repeated.first.end(), found, earlier),
                                  found);
            if (repeated.first.size() > examples) {
                repeated.first.pop_back();
            }
        }
    }
    return repeated;
}

}  // namespace kivtool
