// The floor of kivtool diff: both images read whole into memory, each
// indexed once (key and offset, 8 bytes an entry, sorted with std::sort
// unless they came in order, so that a key's first entry comes first), and the two indexes merged,
// comparing the 94 field bytes of each key's first entries. It counts what
// differs and writes nothing else, so a diff whose output is small is
// measured against it.
//   diff_floor A B     (prints the counts, then its processor seconds on standard error)
#include "floor_support.hpp"

namespace {

std::vector<std::uint64_t> indexOf(const floors::Image& image) {
    std::vector<std::uint64_t> keys;
    keys.reserve((image.size - floors::kHeaderSize) / floors::kEntryFieldsSize);
    for (std::size_t offset = floors::kHeaderSize; offset + floors::kEntryFieldsSize <= image.size;) {
        const std::uint8_t* at = image.data() + offset;
        const auto key = kiv::sif::loadLittle<std::int32_t>(at + kiv::sif::kEntryKeyOffset);
        keys.push_back((std::uint64_t{static_cast<std::uint32_t>(key) ^ 0x80000000U} << 32U) | offset);
        offset += static_cast<std::size_t>(kiv::sif::loadLittle<std::int32_t>(at + kiv::sif::kEntryLengthOffset));
    }
    if (!std::is_sorted(keys.begin(), keys.end())) {
        std::sort(keys.begin(), keys.end());
    }
    return keys;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: diff_floor A B\n", stderr);
        return 2;
    }
    const floors::Image a = floors::readWhole(argv[1]);
    const floors::Image b = floors::readWhole(argv[2]);
    const std::vector<std::uint64_t> left = indexOf(a);
    const std::vector<std::uint64_t> right = indexOf(b);
    std::size_t onlyA = 0;
    std::size_t onlyB = 0;
    std::size_t changed = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    auto keyOf = [](std::uint64_t entry) { return entry >> 32U; };
    auto next = [&](const std::vector<std::uint64_t>& side, std::size_t at) {
        while (++at < side.size() && keyOf(side[at]) == keyOf(side[at - 1])) {
        }
        return at;
    };
    while (i < left.size() || j < right.size()) {
        if (j == right.size() || (i < left.size() && keyOf(left[i]) < keyOf(right[j]))) {
            ++onlyA;
            i = next(left, i);
        } else if (i == left.size() || keyOf(right[j]) < keyOf(left[i])) {
            ++onlyB;
            j = next(right, j);
        } else {
            const std::uint8_t* before = a.data() + static_cast<std::uint32_t>(left[i]) + kiv::sif::kEntryFieldsOffset;
            const std::uint8_t* after = b.data() + static_cast<std::uint32_t>(right[j]) + kiv::sif::kEntryFieldsOffset;
            changed += std::memcmp(before, after, floors::kEntryFieldsSize - kiv::sif::kEntryFieldsOffset) != 0 ? 1 : 0;
            i = next(left, i);
            j = next(right, j);
        }
    }
    std::printf("%zu only in A, %zu only in B, %zu changed\n", onlyA, onlyB, changed);
    floors::reportProcessorTime();
    return 0;
}
