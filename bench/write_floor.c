/* The copy floor of a command's output: COUNT bytes put into a 64 KiB block
 * in memory (copied there, as any formatter must store its text) and the
 * block written to standard output, as kivtool hands its text on. Prints
 * its own processor seconds, user and system, on standard error.
 *   write_floor COUNT > /dev/null */
#define _POSIX_C_SOURCE 200112L
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    enum { kBlock = 1 << 16, kSource = 1 << 20 };
    static char block[kBlock];
    static char source[kSource];
    long long left = argc > 1 ? atoll(argv[1]) : 0;
    size_t from = 0;
    memset(source, 'x', sizeof source);
    while (left > 0) {
        const size_t count = left < (long long)kBlock ? (size_t)left : (size_t)kBlock;
        memcpy(block, source + from, count);
        from = (from + count) % (kSource - kBlock);
        const ssize_t wrote = write(1, block, count);
        if (wrote < 0 && errno != EINTR) {
            return 1;
        }
        if (wrote > 0) {
            left -= wrote;
        }
    }
    struct timespec cpu;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    fprintf(stderr, "%.4f\n", (double)cpu.tv_sec + (double)cpu.tv_nsec / 1e9);
    return 0;
}
