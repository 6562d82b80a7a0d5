// The floor of kivtool build: the JSON read 64 KiB at a time, as build reads
// it, and every number in it found and converted (a digit run with its
// sign, accumulated into 64 bits): the least a reader of the input must do,
// with no syntax checked and nothing built.
//   number_scan_floor INPUT     (prints the count and sum, then its processor seconds on standard error)
#include "floor_support.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: number_scan_floor INPUT\n", stderr);
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0) {
        floors::fail(argv[1]);
    }
    std::vector<char> block(std::size_t{1} << 16);
    std::uint64_t count = 0;
    std::int64_t sum = 0;
    std::int64_t value = 0;
    bool inNumber = false;
    bool negative = false;
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0) {
            floors::fail(argv[1]);
        }
        if (got == 0) {
            break;
        }
        for (ssize_t i = 0; i < got; ++i) {
            const char c = block[static_cast<std::size_t>(i)];
            if (c >= '0' && c <= '9') {
                value = value * 10 + (c - '0');
                inNumber = true;
            } else {
                if (inNumber) {
                    sum += negative ? -value : value;
                    ++count;
                }
                inNumber = false;
                value = 0;
                negative = c == '-';
            }
        }
    }
    ::close(fd);
    std::printf("%llu numbers, sum %lld\n", static_cast<unsigned long long>(count), static_cast<long long>(sum));
    floors::reportProcessorTime();
    return 0;
}
