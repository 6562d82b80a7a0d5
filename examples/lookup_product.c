/* Looks a key up in a SIF file and prints the record, then shows the
 * handle-based requests: the version record and a digit-string round trip.
 * Usage: lookup_product FILE KEY [DIGITS]
 * KEY is a decimal 32-bit integer; anything else is a usage error (2). */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kiveu.h"

/* A whole decimal integer of int32's range, with an optional sign: "1002",
 * "-5"; not "", "abc", "1002abc", " 7" or "2147483648". */
static int parseKey(const char* text, int32_t* key) {
    char* end = NULL;
    long value;
    /* strtol skips leading white space by itself, so the first character is checked here; this is
       what turns away " 7" and the empty string. A lone sign passes this test and is caught below,
       where end == text. */
    if (text[0] != '-' && text[0] != '+' && (text[0] < '0' || text[0] > '9')) {
        return 0;
    }
    /* strtol sets errno on overflow but never clears it, so a stale value would reject a good key.
       Where long has 32 bits, "2147483648" is caught by errno; where it has 64, by the comparison
       with INT32_MAX. */
    errno = 0;
    value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
        return 0;
    }
    *key = (int32_t)value;
    return 1;
}

/* Reads the bitmap as a little-endian number, whatever the host's byte order: the loop starts at
   byte 7, so byte 0 ends up lowest. Bytes 01 02 followed by six zeros give 0x201. */
static unsigned long long bitmapValue(const uint8_t bitmap[8]) {
    unsigned long long value = 0;
    int i;
    for (i = 7; i >= 0; --i) value = (value << 8) | bitmap[i];
    return value;
}

static void printControlled(const char* name, int16_t control, const uint8_t bitmap[8]) {
    printf("%-34s %d / 0x%016llx\n", name, control, bitmapValue(bitmap));
}

int main(int argc, char** argv) {
    InstallerProductInfo info;
    KivHandle handle = NULL;
    KivInfoRequest request;
    /* An array, not a pointer to a literal, because the cipher requests write their result over
       the digits. */
    char sampleDigits[] = "4711200915";
    char* digits = sampleDigits;
    KivResult result;
    int32_t key = 0;

    if (argc < 3 || argc > 4 || !parseKey(argv[2], &key)) {
        fprintf(stderr, "usage: %s FILE KEY [DIGITS]  (KEY: a decimal 32-bit integer)\n", argv[0]);
        return 2;
    }
    if (argc == 4) {
        digits = argv[3]; /* the library refuses more than 24 characters, or any non-digit */
    }

    /* The record is set up before the lookup receives it, and its fields are printed only after
       KIV_OK. */
    kivInst_InstallerProductInfo_constructor(&info);
    result = kivInst_getKivProductInfo(key, argv[1], &info);
    if (result != KIV_OK) {
        fprintf(stderr, "lookup of key %d in %s failed with result %d (%s)\n", key, argv[1], result,
                kiv_result_name(result));
        return 1;
    }
    printf("key %d in %s:\n", key, argv[1]);
    printf("%-34s %d\n", "structureSize", info.structureSize);
    printf("%-34s %d\n", "productIdentifier", info.productIdentifier);
    printf("%-34s %d\n", "productRevision", info.productRevision);
    printControlled("productPlatforms", info.productPlatformsControlValue, info.productPlatformsBitmap);
    printControlled("productLocales", info.productLocalesControlValue, info.productLocalesBitmap);
    printControlled("defaultProductLocale", info.defaultProductLocaleControlValue, info.defaultProductLocaleBitmap);
    printf("%-34s %d\n", "seatNumber", info.seatNumber);
    printControlled("productAttributes", info.productAttributesControlValue, info.productAttributesBitmap);
    printControlled("deliveryMethods", info.deliveryMethodsControlValue, info.deliveryMethodsBitmap);
    printf("%-34s %d / %d\n", "expirationType / expirationValue", info.expirationType, info.expirationValue);
    printControlled("customerAttributes", info.customerAttributesControlValue, info.customerAttributesBitmap);
    printf("%-34s %d\n", "customerIdentifier", info.customerIdentifier);
    printf("%-34s %d\n", "oemIdentifier", info.oemIdentifier);
    printf("%-34s %d\n", "oemRelease", info.oemRelease);

    /* The lookup above needed no handle; the kiv_info requests below do. The earlier returns come
       before this point, so they have nothing to release. */
    if (kiv_init(0, &handle) != KIV_OK) {
        fprintf(stderr, "kiv_init failed\n");
        return 1;
    }
    memset(&request, 0, sizeof request);
    request.kind = KIV_INFO_VERSION;
    result = kiv_info(handle, &request);
    if (result == KIV_OK) {
        const KivVersion* v = &request.payload.version;
        printf("\nlibrary: %s %s (%s)\n", v->productName, v->productVersionString, v->description);
    }

    request.kind = KIV_INFO_ENCRYPT;
    request.payload.digits.digits = digits;
    /* Longer than any digit string the cipher takes: passed on as 25, refused. */
    request.payload.digits.count = strlen(digits) > 24 ? 25 : (int32_t)strlen(digits);
    /* Printed before the request, since afterwards the same buffer holds the encrypted text. */
    printf("digits:    %s\n", digits);
    result = kiv_info(handle, &request);
    if (result == KIV_OK) {
        printf("encrypted: %s\n", digits);
        /* Only the kind changes: pointer and count still describe the buffer, which now holds the
           encrypted digits, so a successful round trip prints the input again. */
        request.kind = KIV_INFO_DECRYPT;
        result = kiv_info(handle, &request);
        printf("decrypted: %s\n", digits);
    } else {
        printf("rejected with result %d (%s)\n", result, kiv_result_name(result));
    }
    kiv_exit(handle);
    /* result is that of the last cipher request made, so a refused digit string exits with 1 even
       though the key was found. */
    return result == KIV_OK ? 0 : 1;
}
