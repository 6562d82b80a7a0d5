#include "repeated_keys.hpp"

#include <algorithm>

namespace kivtool {

RepeatedKeys findRepeatedKeys(std::span<const std::int32_t> keys, std::size_t examples) {
    std::vector<std::int32_t> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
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
