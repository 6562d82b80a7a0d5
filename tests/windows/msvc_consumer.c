/*
 * A consumer built as Microsoft's toolchain builds one: compiled for the
 * i686-pc-windows-msvc or x86_64-pc-windows-msvc target (the header's
 * layout checks under Microsoft's rules) and linked against kiveu.lib, the import library made for
 * Microsoft's linker. There is no C runtime: the program uses kernel32 and
 * kiveu only, starts at its own entry point, writes through WriteFile and
 * exits with the number of failed checks. It calls every C export.
 *
 * Expects products.sif (kivtool build of examples/products.json) in the
 * current folder.
 */
#include <stddef.h>
#include <stdint.h>

#include "kiveu.h"

typedef void* Handle;
__declspec(dllimport) Handle __stdcall GetStdHandle(uint32_t which);
__declspec(dllimport) int __stdcall WriteFile(Handle file, const void* bytes, uint32_t count, uint32_t* written,
                                              void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(uint32_t code);

static int failures = 0;

static void say(const char* text) {
    uint32_t length = 0;
    uint32_t written = 0;
    while (text[length] != '\0') {
        ++length;
    }
    WriteFile(GetStdHandle((uint32_t)-11), text, length, &written, NULL); /* STD_OUTPUT_HANDLE */
}

static void check(int ok, const char* what) {
    say(ok ? "ok   " : "FAIL ");
    say(what);
    say("\n");
    if (!ok) {
        ++failures;
    }
}

static int same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

static void put32(uint8_t* at, int32_t value) {
    int i;
    for (i = 0; i < 4; ++i) {
        at[i] = (uint8_t)((uint32_t)value >> (8 * i));
    }
}

static KivVersion version;
static uint8_t image[32 + 94];

void start(void) {
    InstallerProductInfo info;
    KivHandle handle = NULL;
    KivInfoRequest request;
    char digits[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    static const char encrypted[10] = {'7', '2', '1', '5', '9', '0', '4', '4', '2', '0'};
    int i;
    int matches;

    check(GetKivVersion(&version) == KIV_OK, "GetKivVersion");
    check(version.structureSize == 2096 && same(version.productName, "KIV") && version.fileVersion[0] == 1 &&
              version.fileVersion[1] == 6 && version.fileVersion[3] == 2 && same(version.locale, "en-US"),
          "the version record's fields at Microsoft's offsets");

    check(kivInst_InstallerProductInfo_constructor(&info) == &info && info.structureSize == 92 &&
              info.productRevision == -16 && info.seatNumber == -16 && info.expirationValue == -16,
          "kivInst_InstallerProductInfo_constructor");

    check(kivInst_getKivProductInfo(2001, "products.sif", &info) == KIV_OK && info.productIdentifier == 411 &&
              info.productRevision == 1 && info.productPlatformsBitmap[0] == 1 && info.seatNumber == 1 &&
              info.expirationType == 1 && info.expirationValue == 30,
          "kivInst_getKivProductInfo finds key 2001 in products.sif");
    check(kivInst_getKivProductInfo(42, "products.sif", &info) == KIV_ERR_NOT_FOUND, "an absent key is 16");
    check(kivInst_getKivProductInfo(1, "no such file.sif", &info) == KIV_ERR_OPEN, "a missing file is 12");
    check(same(kiv_result_name(KIV_ERR_NOT_FOUND), "KIV_ERR_NOT_FOUND") && same(kiv_result_name(19), "unknown result code"),
          "kiv_result_name names 16 and no other value");

    /* The same database under a Cyrillic and CJK name, which no ANSI code
     * page spells: "продукты-製品.sif". */
    info.productIdentifier = 0;
    check(kivInst_getKivProductInfoW(2001, L"\u043f\u0440\u043e\u0434\u0443\u043a\u0442\u044b-\u88fd\u54c1.sif",
                                     &info) == KIV_OK &&
              info.productIdentifier == 411,
          "kivInst_getKivProductInfoW finds key 2001 through a Cyrillic and CJK name");
    check(kivInst_getKivProductInfoW(42, L"\u043f\u0440\u043e\u0434\u0443\u043a\u0442\u044b-\u88fd\u54c1.sif",
                                     &info) == KIV_ERR_NOT_FOUND,
          "kivInst_getKivProductInfoW: an absent key is 16");
    check(kivInst_getKivProductInfoW(1, NULL, &info) == KIV_ERR_OPEN, "kivInst_getKivProductInfoW: a null path is 12");
    check(kivInst_getKivProductInfoW(1, L"products.sif", NULL) == KIV_ERR_BAD_ARGUMENT,
          "kivInst_getKivProductInfoW: a null record is 18");

    /* One entry of key 7 whose seats are 25, in memory. */
    for (i = 0; i < 16; ++i) {
        image[i] = (uint8_t)"Tarvo KIV SIF   "[i];
    }
    put32(image + 16, 1);
    put32(image + 32, 94);
    put32(image + 36, 7);
    put32(image + 40, 92);
    put32(image + 32 + 48, 25); /* seatNumber is stored 48 bytes into its entry */
    check(kivInst_getKivProductInfoInMem(7, image, (int32_t)sizeof image, &info) == KIV_OK && info.seatNumber == 25,
          "kivInst_getKivProductInfoInMem");

    check(kiv_init(0, &handle) == KIV_OK && handle != NULL, "kiv_init");
    request.reserved = 0;
    request.kind = KIV_INFO_ENCRYPT;
    request.payload.digits.digits = digits;
    request.payload.digits.count = 10;
    matches = kiv_info(handle, &request) == KIV_OK;
    for (i = 0; i < 10; ++i) {
        matches = matches && digits[i] == encrypted[i];
    }
    check(matches, "kiv_info encrypts 0123456789 to 7215904420");
    request.kind = KIV_INFO_DECRYPT;
    matches = kiv_info(handle, &request) == KIV_OK;
    for (i = 0; i < 10; ++i) {
        matches = matches && digits[i] == (char)('0' + i);
    }
    check(matches, "kiv_info decrypts it back");
    request.kind = KIV_INFO_VERSION;
    check(kiv_info(handle, &request) == KIV_OK && request.payload.version.structureSize == 2096,
          "kiv_info serves the version");
    check(kiv_exit(handle) == KIV_OK, "kiv_exit");

    ExitProcess((uint32_t)failures);
}
