/* A program outside the project that uses the installed library: the version
 * record and a digit-string round trip. */
#include <stdio.h>
#include <string.h>

#include <kiveu.h>

int main(void) {
    KivVersion version;
    KivHandle handle = NULL;
    KivInfoRequest request;
    char digits[] = "0123";

    if (GetKivVersion(&version) != KIV_OK || kiv_init(0, &handle) != KIV_OK) {
        return 1;
    }
    memset(&request, 0, sizeof request);
    request.kind = KIV_INFO_ENCRYPT;
    request.payload.digits.digits = digits;
    request.payload.digits.count = 4;
    if (kiv_info(handle, &request) != KIV_OK || kiv_exit(handle) != KIV_OK) {
        return 1;
    }
    printf("%s %d.%d.%d.%d: 0123 -> %s\n", version.productName, version.fileVersion[0], version.fileVersion[1],
           version.fileVersion[2], version.fileVersion[3], digits);
    return strcmp(digits, "7215") == 0 ? 0 : 1;
}
