/* Links kiveu::kiveu from a parent project and calls it. */
#include <stdio.h>
#include <string.h>

#include "kiveu.h"

/* Returns 0 only if the version check passes and a handle from kiv_init encrypts four digits as
   expected. */
int main(void) {
    KivVersion version;
    /* Holds no terminating NUL, so the length travels in count and the check uses memcmp. */
    char digits[4] = {'0', '1', '2', '3'};
    KivHandle handle = NULL;
    KivInfoRequest request;
    if (GetKivVersion(&version) != KIV_OK || version.productVersion[0] != KIV_LIB_VERSION_MAJOR) {
        fprintf(stderr, "GetKivVersion failed\n");
        return 1;
    }
    if (kiv_init(0, &handle) != KIV_OK) {
        return 1;
    }
    request.kind = KIV_INFO_ENCRYPT;
    request.payload.digits.digits = digits;
    request.payload.digits.count = 4;
    /* The result overwrites the input: 0123 must now read 7215. */
    if (kiv_info(handle, &request) != KIV_OK || memcmp(digits, "7215", 4) != 0) {
        fprintf(stderr, "encrypt failed\n");
        return 1;
    }
    kiv_exit(handle);
    printf("kiveu %s from a parent project\n", version.productVersionString);
    return 0;
}
