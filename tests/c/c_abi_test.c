/* The public header from a C99 compiler: it compiles, its layout checks hold
 * under this compiler's layout, and records built here round-trip through the
 * library. Usage: c_abi_test SCRATCH_FILE */
#include <stdio.h>
#include <string.h>

#include "kiveu.h"

/* Failed checks are counted here instead of ending the run, and main turns a count above zero into
   exit status 1. */
static int failures = 0;

/* The do-while wrapper makes the macro one statement, usable in an unbraced if. The condition is
   evaluated once, so library calls can stand inside it. Execution goes on after a failure, so code
   that depends on the condition must test it again, as testLookups does for the opened file. */
#define CHECK(cond)                                                   \
    do {                                                              \
        if (!(cond)) {                                                \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                               \
        }                                                             \
    } while (0)

/* Stores the low byte first whatever the host's byte order: 94 becomes 5E 00 00 00. Returns the
   bytes written so that the caller can advance its offset. */
static size_t put32(unsigned char* at, int32_t value) {
    uint32_t u = (uint32_t)value;
    at[0] = (unsigned char)(u & 0xFFu);
    at[1] = (unsigned char)((u >> 8) & 0xFFu);
    at[2] = (unsigned char)((u >> 16) & 0xFFu);
    at[3] = (unsigned char)((u >> 24) & 0xFFu);
    return 4;
}

/* The conversion to unsigned comes before the shift so that negative values have a defined byte
   pattern: -7 becomes 0xFFF9 and is stored as F9 FF. */
static size_t put16(unsigned char* at, int16_t value) {
    uint16_t u = (uint16_t)value;
    at[0] = (unsigned char)(u & 0xFFu);
    at[1] = (unsigned char)(u >> 8);
    return 2;
}

/* Header plus one entry (key 41) whose every field is set, in stored order. */
static size_t buildImage(unsigned char* image) {
    size_t n = 0;
    int i;
    memcpy(image, "Tarvo KIV SIF   ", 16);
    n = 16;
    n += put32(image + n, 1);
    n += put32(image + n, 0);
    n += put32(image + n, 0);
    n += put32(image + n, 0);
    /* The entry length counts itself and the key: 8 bytes for these two and 86 for the fields make
       94. The structure size stored below is 92 instead, because the record in memory has 6 bytes
       of alignment gaps on top of the 86. */
    n += put32(image + n, 94);
    n += put32(image + n, 41);
    n += put32(image + n, 92);       /* structureSize */
    n += put16(image + n, 7);        /* productIdentifier */
    n += put32(image + n, 3);        /* productRevision */
    n += put16(image + n, 1);        /* productPlatforms */
    /* Each bitmap gets its own high digit and counts up in the low one, so a swapped bitmap or a
       shifted byte shows in the value read back: byte 7 is 0x17 here and 0x27 in the next. */
    for (i = 0; i < 8; ++i) image[n++] = (unsigned char)(0x10 + i);
    n += put16(image + n, 2);        /* productLocales */
    for (i = 0; i < 8; ++i) image[n++] = (unsigned char)(0x20 + i);
    n += put16(image + n, 3);        /* defaultProductLocale */
    for (i = 0; i < 8; ++i) image[n++] = (unsigned char)(0x30 + i);
    n += put32(image + n, 25);       /* seatNumber */
    n += put16(image + n, 4);        /* productAttributes */
    for (i = 0; i < 8; ++i) image[n++] = (unsigned char)(0x40 + i);
    n += put16(image + n, 5);        /* deliveryMethods */
    for (i = 0; i < 8; ++i) image[n++] = (unsigned char)(0x50 + i);
    n += put16(image + n, 6);        /* expirationType */
    n += put32(image + n, 30);       /* expirationValue */
    /* The one negative control value, which shows whether the sign survives the 16-bit read. */
    n += put16(image + n, -7);       /* customerAttributes */
    for (i = 0; i < 8; ++i) image[n++] = (unsigned char)(0xF0 + i);
    n += put16(image + n, 8);        /* customerIdentifier */
    n += put16(image + n, 9);        /* oemIdentifier */
    n += put16(image + n, 10);       /* oemRelease */
    return n;
}

/* Compares a record with the values that buildImage stored, so the two must be changed together.
   The last byte of each bitmap is checked, which a read starting or ending at the wrong offset
   would alter. */
static void checkRecord(const InstallerProductInfo* p) {
    CHECK(p->structureSize == 92);
    CHECK(p->productIdentifier == 7);
    CHECK(p->productRevision == 3);
    CHECK(p->productPlatformsControlValue == 1 && p->productPlatformsBitmap[0] == 0x10 &&
          p->productPlatformsBitmap[7] == 0x17);
    CHECK(p->productLocalesControlValue == 2 && p->productLocalesBitmap[7] == 0x27);
    CHECK(p->defaultProductLocaleControlValue == 3 && p->defaultProductLocaleBitmap[7] == 0x37);
    CHECK(p->seatNumber == 25);
    CHECK(p->productAttributesControlValue == 4 && p->productAttributesBitmap[7] == 0x47);
    CHECK(p->deliveryMethodsControlValue == 5 && p->deliveryMethodsBitmap[7] == 0x57);
    CHECK(p->expirationType == 6 && p->expirationValue == 30);
    CHECK(p->customerAttributesControlValue == -7 && p->customerAttributesBitmap[0] == 0xF0 &&
          p->customerAttributesBitmap[7] == 0xF7);
    CHECK(p->customerIdentifier == 8 && p->oemIdentifier == 9 && p->oemRelease == 10);
}

static void testLookups(const char* scratch) {
    unsigned char image[256];
    size_t length = buildImage(image);
    InstallerProductInfo info;
    FILE* file;

    CHECK(length == 32 + 94);
    CHECK(kivInst_InstallerProductInfo_constructor(&info) == &info);
    CHECK(info.structureSize == 92 && info.seatNumber == -16 && info.expirationValue == -16);

    CHECK(kivInst_getKivProductInfoInMem(41, image, (int32_t)length, &info) == KIV_OK);
    checkRecord(&info);
    CHECK(kivInst_getKivProductInfoInMem(42, image, (int32_t)length, &info) == KIV_ERR_NOT_FOUND);
    CHECK(strcmp(kiv_result_name(KIV_ERR_NOT_FOUND), "KIV_ERR_NOT_FOUND") == 0);

    file = fopen(scratch, "wb");
    CHECK(file != NULL);
    if (file != NULL) {
        CHECK(fwrite(image, 1, length, file) == length);
        fclose(file);
        kivInst_InstallerProductInfo_constructor(&info);
        CHECK(kivInst_getKivProductInfo(41, scratch, &info) == KIV_OK);
        checkRecord(&info);
        remove(scratch);
    }
}

/* All 240 (position, digit) substitutions, each checked both ways through
 * the request dispatcher. */
static const char* const everySubstitution[10][2] = {
#include "support/every_substitution.inc"
};

static void testEverySubstitution(KivHandle handle) {
    KivInfoRequest request;
    /* Exactly 24 characters with no room for a terminator, so the count carries the length and
       comparisons use memcmp. */
    char digits[24];
    int i;
    for (i = 0; i < 10; ++i) {
        /* The first column of a row is plain digits and the second their encrypted form. Ten rows
           of 24 positions make the 240 substitutions. */
        memcpy(digits, everySubstitution[i][0], 24);
        request.kind = KIV_INFO_ENCRYPT;
        request.payload.digits.digits = digits;
        request.payload.digits.count = 24;
        CHECK(kiv_info(handle, &request) == KIV_OK);
        CHECK(memcmp(digits, everySubstitution[i][1], 24) == 0);
        /* Only the kind changes: the pointer and count still describe the buffer, which now holds
           the encrypted digits. */
        request.kind = KIV_INFO_DECRYPT;
        CHECK(kiv_info(handle, &request) == KIV_OK);
        CHECK(memcmp(digits, everySubstitution[i][0], 24) == 0);
        /* Starts again from the table's own encrypted digits, with the kind still set to decrypt.
           This checks decryption by itself, even if the encryption above gave a wrong result. */
        memcpy(digits, everySubstitution[i][1], 24);
        CHECK(kiv_info(handle, &request) == KIV_OK);
        CHECK(memcmp(digits, everySubstitution[i][0], 24) == 0);
    }
}

static void testRequests(void) {
    KivHandle handle = NULL;
    KivInfoRequest request;
    char digits[4] = {'0', '1', '2', '3'};

    CHECK(kiv_init(0, &handle) == KIV_OK && handle != NULL);

    /* With every byte non-zero beforehand, the string comparisons below depend on the library
       having written the terminators. */
    memset(&request, 0xFF, sizeof request);
    request.kind = KIV_INFO_VERSION;
    CHECK(kiv_info(handle, &request) == KIV_OK);
    CHECK(request.payload.version.structureSize == KIV_VERSION_SIZE);
    CHECK(strcmp(request.payload.version.productName, "KIV") == 0);
    CHECK(request.payload.version.fileBuildType == 128);
    CHECK(strcmp(request.payload.version.locale, "en-US") == 0);

    request.kind = KIV_INFO_ENCRYPT;
    request.payload.digits.digits = digits;
    request.payload.digits.count = 4;
    CHECK(kiv_info(handle, &request) == KIV_OK);
    CHECK(memcmp(digits, "7215", 4) == 0);
    request.kind = KIV_INFO_DECRYPT;
    CHECK(kiv_info(handle, &request) == KIV_OK);
    CHECK(memcmp(digits, "0123", 4) == 0);

    testEverySubstitution(handle);
    /* The handle is closed last because testEverySubstitution still uses it. */
    CHECK(kiv_exit(handle) == KIV_OK);
    CHECK(kiv_exit(NULL) == KIV_ERR_BAD_ARGUMENT);
}

/* Exit status 2 means wrong usage, 1 at least one failed check and 0 success. The scratch path is
   overwritten and then removed by the lookup test, so it must not name a file worth keeping. */
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s SCRATCH_FILE\n", argv[0]);
        return 2;
    }
    testLookups(argv[1]);
    testRequests();
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    return 0;
}
