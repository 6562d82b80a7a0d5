/* The copy floor of a command's output: COUNT bytes written from memory to
 * standard output in blocks of 64 KiB, as kivtool hands its text on.
 *   write_floor COUNT > /dev/null */
#define _POSIX_C_SOURCE 200112L
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    static char block[1 << 16];
    long long left = argc > 1 ? atoll(argv[1]) : 0;
    memset(block, 'x', sizeof block);
    while (left > 0) {
        const size_t count = left < (long long)sizeof block ? (size_t)left : sizeof block;
        const ssize_t wrote = write(1, block, count);
        if (wrote < 0 && errno != EINTR) {
            return 1;
        }
        if (wrote > 0) {
            left -= wrote;
        }
    }
    return 0;
}
