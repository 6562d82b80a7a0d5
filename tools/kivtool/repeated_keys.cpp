#include "repeated_keys.hpp"

#include <algorithm>

namespace kivtool {

RepeatedKeys RepeatedKeyFinder::finish(const KeyWalk& walk, std::size_t budget) const {
    if (inOrder_) {
        return repeated_;
    }
    RepeatedKeys repeated;
    // The repeats of the lowest indexes, kept in index order as they are found.
    auto earlier = [](const RepeatedKey& a, const RepeatedKey& b) { return a.index < b.index; };
    auto note = [&](const RepeatedKey& found) {
        ++repeated.count;
        if (repeated.first.size() < examples_ || (examples_ > 0 && earlier(found, repeated.first.back()))) {
            repeated.first.insert(std::upper_bound(repeated.first.begin(), repeated.first.end(), found, earlier),
                                  found);
            if (repeated.first.size() > examples_) {
                repeated.first.pop_back();
            }
        }
    };
    // A key's first examples + 1 entries are always held, so that those
    // not held are never among the first few.
    const KeyWalk walks[] = {walk};
    KeyRanges(walks, std::max(budget, examples_ + 1)).visit([&](std::span<const RangeEntries> ranges) {
        const std::span<const KeyedEntry> byKey = ranges[0].byKey;
        std::size_t first = 0;
        for (std::size_t at = 1; at < byKey.size(); ++at) {
            if (byKey[at].key != byKey[first].key) {
                first = at;
            } else {
                note({byKey[at].place, byKey[first].place, byKey[at].key});
            }
        }
        // The entries of a key too many to hold all repeat its first, and
        // come after every one held.
        repeated.count += ranges[0].notKept;
        return true;
    });
    return repeated;
}

RepeatedKeys findRepeatedKeys(std::span<const std::int32_t> keys, std::size_t examples, std::size_t budget) {
    RepeatedKeyFinder finder(examples);
    for (const std::int32_t key : keys) {
        finder.add(key);
    }
    return finder.finish(
        [keys](const KeyVisit& visit) {
            for (std::size_t index = 0; index < keys.size(); ++index) {
                visit(keys[index], static_cast<std::uint32_t>(index));
            }
        },
        budget);
}

}  // namespace kivtool
