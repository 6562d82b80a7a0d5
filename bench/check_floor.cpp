// The floor of kivtool check on keys out of order: one walk that collects
// each entry's key and offset into one table of 8 bytes an entry (reserved
// for the image's size, as check reserves it), std::sort unless they came
// in order, and a pass that counts the keys an earlier entry has.
//   check_floor IMAGE     (prints the repeats, then its processor seconds on standard error)
#include <sys/stat.h>

#include "floor_support.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: check_floor IMAGE\n", stderr);
        return 2;
    }
    struct stat state {};
    if (::stat(argv[1], &state) != 0) {
        floors::fail(argv[1]);
    }
    std::vector<std::uint64_t> keys;
    keys.reserve(static_cast<std::size_t>((state.st_size - floors::kHeaderSize) / floors::kEntryFieldsSize));
    floors::walkFile(argv[1], [&](const floors::Entry& entry) {
        keys.push_back((std::uint64_t{static_cast<std::uint32_t>(entry.key()) ^ 0x80000000U} << 32U) |
                       static_cast<std::uint32_t>(entry.offset));
    });
    if (!std::is_sorted(keys.begin(), keys.end())) {
        std::sort(keys.begin(), keys.end());
    }
    std::size_t repeats = 0;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        repeats += (keys[i] >> 32U) == (keys[i - 1] >> 32U) ? 1 : 0;
    }
    std::printf("%zu entries, %zu repeated keys\n", keys.size(), repeats);
    floors::reportProcessorTime();
    return 0;
}
