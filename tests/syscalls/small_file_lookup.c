/* Writes a SIF file of `entries` entries and looks its last key up twice:
 * once to warm the allocator and the loader up, then between two marker
 * calls, write(-1, "kiveu-begin") and write(-1, "kiveu-end"), so that a
 * trace of the system calls shows what one lookup costs. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kiveu.h"

static void putInt32(unsigned char* at, long value) {
    unsigned long bits = (unsigned long)value;
    int i;
    for (i = 0; i < 4; ++i) {
        at[i] = (unsigned char)(bits >> (8 * i));
    }
}

int main(int argc, char** argv) {
    unsigned char header[32] = "Tarvo KIV SIF   ";
    unsigned char entry[94];
    InstallerProductInfo info;
    FILE* file;
    long entries, key;
    KivResult result;

    if (argc != 3) {
        fprintf(stderr, "usage: small_file_lookup FILE ENTRIES\n");
        return 2;
    }
    entries = strtol(argv[2], NULL, 10);
    file = fopen(argv[1], "wb");
    if (file == NULL) {
        return 2;
    }
    putInt32(header + 16, 1);
    fwrite(header, 1, sizeof header, file);
    memset(entry, 0, sizeof entry);
    putInt32(entry, 94);
    for (key = 1; key <= entries; ++key) {
        putInt32(entry + 4, key);
        fwrite(entry, 1, sizeof entry, file);
    }
    if (fclose(file) != 0) {
        return 2;
    }

    kivInst_getKivProductInfo((int32_t)entries, argv[1], &info);
    if (write(-1, "kiveu-begin", 11) != -1) {
        return 2;
    }
    result = kivInst_getKivProductInfo((int32_t)entries, argv[1], &info);
    if (write(-1, "kiveu-end", 9) != -1) {
        return 2;
    }
    remove(argv[1]);
    return result == KIV_OK ? 0 : 1;
}
