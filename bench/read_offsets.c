/* Reads FILE (in the page cache) whole, 256 KiB at a time, into a buffer
 * placed OFFSET bytes past a page boundary, for each OFFSET given, the best
 * of three, side by side: seconds per offset.
 *   read_offsets FILE OFFSET... */
#define _POSIX_C_SOURCE 200112L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    return (double)at.tv_sec + (double)at.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    enum { kChunk = 256 * 1024, kPage = 4096 };
    char* storage = NULL;
    if (argc < 3 || posix_memalign((void**)&storage, kPage, kChunk + 2 * kPage) != 0) {
        return 2;
    }
    for (int round = 0; round < 3; ++round) {
        for (int i = 2; i < argc; ++i) {
            const long offset = atol(argv[i]);
            const int fd = open(argv[1], O_RDONLY);
            if (fd < 0) {
                return 1;
            }
            const double start = now();
            while (read(fd, storage + offset, kChunk) > 0) {
            }
            const double seconds = now() - start;
            close(fd);
            printf("%d %ld %.4f\n", round, offset, seconds);
        }
    }
    free(storage);
    return 0;
}
