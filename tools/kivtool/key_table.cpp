#include "key_table.hpp"

#include <algorithm>

#include "product_info/sif/sif_format.hpp"

namespace kivtool {

void KeyTable::reserveFor(std::int64_t bytes) {
    if (bytes > kiv::sif::kHeaderSize) {
        entries_.reserve(static_cast<std::size_t>((bytes - kiv::sif::kHeaderSize) / kiv::sif::kEntryFieldsSize));
    }
}

void KeyTable::sort() {
    if (!std::is_sorted(entries_.begin(), entries_.end())) {
        std::sort(entries_.begin(), entries_.end());
    }
}

RepeatedKeys KeyTable::repeats(std::size_t examples) {
    sort();
    RepeatedKeys found;
    auto earlier = [](const RepeatedKey& a, const RepeatedKey& b) { return a.place < b.place; };
    for (std::size_t first = 0, at = 1; at < entries_.size(); ++at) {
        if (keyOf(entries_[at]) != keyOf(entries_[first])) {
            first = at;
            continue;
        }
        ++found.count;
        const RepeatedKey repeat{placeOf(entries_[at]), placeOf(entries_[first]), keyOf(entries_[at])};
        // The repeats of the lowest places, kept in place order.
        if (found.first.size() < examples || (examples > 0 && earlier(repeat, found.first.back()))) {
            found.first.insert(std::upper_bound(found.first.begin(), found.first.end(), repeat, earlier), repeat);
            if (found.first.size() > examples) {
                found.first.pop_back();
            }
        }
    }
    return found;
}

std::size_t KeyTable::countBefore(std::uint32_t place) const noexcept {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [place](std::uint64_t entry) { return placeOf(entry) < place; }));
}

}  // namespace kivtool
