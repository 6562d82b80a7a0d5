/*
 * kiveu.h - public interface of the kiveu library (kiveu.dll / libkiveu.so).
 *
 * The library offers three things to installer programs:
 *   - product information: an InstallerProductInfo record looked up by an
 *     integer installerScenarioKey in a SIF database, read from a file or
 *     taken from the caller's memory;
 *   - a fixed description of the library build (KivVersion);
 *   - a reversible, position-dependent substitution of decimal digit
 *     strings of up to 24 characters.
 *
 * Every function returns a result code (KIV_OK on success) and writes its
 * outputs only into records the caller supplies. The library keeps no
 * pointer to a caller's record after returning, keeps no state between
 * calls beyond the handle a caller creates, and never writes a file.
 *
 * This header is valid C99 and C++. All integers in records are little-endian
 * two's complement; texts are 8-bit characters padded with NUL bytes.
 */
#ifndef KIVEU_H
#define KIVEU_H

#include <stddef.h>
#include <stdint.h>

/* ---- Library version ---------------------------------------------------- */

/* The version of this library: what GetKivVersion reports in productVersion
 * and fileVersion, and the version of the shared library and its package. */
#define KIV_LIB_VERSION_MAJOR 1
#define KIV_LIB_VERSION_MINOR 6
#define KIV_LIB_VERSION_PATCH 0
#define KIV_LIB_VERSION_TWEAK 2

/* ---- Export and calling-convention macros ------------------------------ */

/* A program that links the library statically defines KIV_EXPORT empty
 * before including this header. */
#ifndef KIV_EXPORT
#  if defined(_WIN32)
#    if defined(KIVEU_BUILDING)
#      define KIV_EXPORT __declspec(dllexport)
#    else
#      define KIV_EXPORT __declspec(dllimport)
#    endif
#  else
#    define KIV_EXPORT __attribute__((visibility("default")))
#  endif
#endif

#if defined(_WIN32)
/* cdecl keeps the exported names plain: no leading underscore, no @N. */
#  define KIV_CALL __cdecl
#else
#  define KIV_CALL
#endif

#ifdef __cplusplus
#  define KIV_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#  define KIV_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
/* C99 has no static assertion: a negative array size stops the build. */
#  define KIV_STATIC_ASSERT_JOIN2(a, b) a##b
#  define KIV_STATIC_ASSERT_JOIN(a, b) KIV_STATIC_ASSERT_JOIN2(a, b)
#  define KIV_STATIC_ASSERT(cond, msg) \
     typedef char KIV_STATIC_ASSERT_JOIN(kiv_static_assert_, __LINE__)[(cond) ? 1 : -1]
#endif

/* ---- Result codes ------------------------------------------------------ */

/* Every exported function returns one of these as a signed 32-bit integer. */
typedef int32_t KivResult;

#define KIV_OK 0                /* success */
#define KIV_ERR_BUFFER 4        /* record missing, or a SIF image ends before a field */
#define KIV_ERR_OPEN 12         /* no SIF path, no file status, or the file cannot be opened */
#define KIV_ERR_READ 13         /* the SIF file yields fewer bytes than its size */
#define KIV_ERR_MAGIC 14        /* the first 16 bytes of a SIF image are not the magic */
#define KIV_ERR_VERSION 15      /* the SIF header's format words are not 1, 0, 0 */
#define KIV_ERR_NOT_FOUND 16    /* no SIF entry carries the requested key */
#define KIV_ERR_NO_MEMORY 17    /* an allocation failed */
#define KIV_ERR_BAD_ARGUMENT 18 /* missing handle or record, unserved kind, bad digit string */

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The name of a result code as this header spells it: "KIV_OK",
 * "KIV_ERR_NOT_FOUND", and so on; "unknown result code" for a value that is
 * none of them. Never null: the text is a constant of the library, valid
 * while the library is loaded, and must not be freed.
 */
KIV_EXPORT const char* KIV_CALL kiv_result_name(KivResult result);

/* ---- Product information ----------------------------------------------- */

/*
 * One product configuration. The layout is part of the interface: 16- and
 * 32-bit members sit on their natural alignment, bitmaps are plain byte
 * arrays, 92 bytes in all. Each "ControlledBitmap" is a 16-bit control value
 * followed by 8 bitmap bytes; each "TypedValue" a 16-bit type followed by a
 * 32-bit value. Where a bitmap is needed as a number, its 8 bytes are read as
 * a little-endian 64-bit integer. The alignment gaps carry no value.
 */
typedef struct InstallerProductInfo {
    int32_t structureSize;
    int16_t productIdentifier;
    int32_t productRevision;
    int16_t productPlatformsControlValue;
    uint8_t productPlatformsBitmap[8];
    int16_t productLocalesControlValue;
    uint8_t productLocalesBitmap[8];
    int16_t defaultProductLocaleControlValue;
    uint8_t defaultProductLocaleBitmap[8];
    int32_t seatNumber;
    int16_t productAttributesControlValue;
    uint8_t productAttributesBitmap[8];
    int16_t deliveryMethodsControlValue;
    uint8_t deliveryMethodsBitmap[8];
    int16_t expirationType;
    int32_t expirationValue;
    int16_t customerAttributesControlValue;
    uint8_t customerAttributesBitmap[8];
    int16_t customerIdentifier;
    int16_t oemIdentifier;
    int16_t oemRelease;
} InstallerProductInfo;

/* The default that structureSize carries: the size of the record. */
#define KIV_PRODUCT_INFO_SIZE 92

/*
 * Gives a record its defaults: structureSize 92; productRevision, seatNumber
 * and expirationValue -16; every other member, every bitmap byte included, 0.
 * The alignment gaps are not written.
 * Returns `info`; a null `info` returns null and writes nothing.
 */
KIV_EXPORT InstallerProductInfo* KIV_CALL
kivInst_InstallerProductInfo_constructor(InstallerProductInfo* info);

/*
 * Looks `installerScenarioKey` up in the SIF file named by `path`, a
 * NUL-terminated path in the system's 8-bit file-name encoding, and copies the
 * record of the first entry carrying the key over `*info`. The whole file is
 * read at each call; nothing is cached. The file is opened for reading
 * without restricting other readers or writers and is never written.
 *
 * Returns
 *   KIV_OK               found; `*info` holds the entry's record (its
 *                        structureSize is the value stored in the file)
 *   KIV_ERR_OPEN         `path` is null, its status cannot be read, or the
 *                        file cannot be opened
 *   KIV_ERR_READ         the file yields fewer bytes than its size
 *   KIV_ERR_BUFFER       the image ends inside the header or an entry, or an
 *                        entry length is zero or below
 *   KIV_ERR_MAGIC        the image does not start with the SIF magic
 *   KIV_ERR_VERSION      the header's format words are not 1, 0, 0
 *   KIV_ERR_NOT_FOUND    no entry carries the key
 *   KIV_ERR_NO_MEMORY    an allocation failed, or the file is larger than
 *                        2,147,483,647 bytes (it is then not read)
 *   KIV_ERR_BAD_ARGUMENT `info` is null
 * `*info` is written only when the result is KIV_OK.
 */
KIV_EXPORT KivResult KIV_CALL
kivInst_getKivProductInfo(int32_t installerScenarioKey, const char* path,
                          InstallerProductInfo* info);

#if defined(_WIN32)
/*
 * Windows only: kivInst_getKivProductInfo with the path as a wide (UTF-16)
 * string, so that a file of any name opens, whatever the ANSI code page
 * can spell: a profile or temporary folder, drive letters, UNC paths
 * (\\server\share\...) and, with the \\?\ prefix, paths longer than
 * MAX_PATH. The file is read as kivInst_getKivProductInfo reads it, and the
 * results are its results: KIV_ERR_OPEN for a null path or one Windows
 * cannot open, KIV_ERR_BAD_ARGUMENT for a null `info`. (wchar_t comes
 * from <stddef.h>.)
 */
KIV_EXPORT KivResult KIV_CALL
kivInst_getKivProductInfoW(int32_t installerScenarioKey, const wchar_t* path,
                           InstallerProductInfo* info);
#endif

/*
 * As kivInst_getKivProductInfo, on a SIF image of `imageLength` bytes at
 * `image` in the caller's memory. The image is parsed where it lies and is
 * neither copied nor changed.
 *
 * Returns KIV_OK, KIV_ERR_BUFFER (also for an imageLength of 0 or below),
 * KIV_ERR_MAGIC, KIV_ERR_VERSION, KIV_ERR_NOT_FOUND, KIV_ERR_NO_MEMORY as
 * above, and KIV_ERR_BAD_ARGUMENT when `info` is null or `image` is null with
 * a positive length. `*info` is written only when the result is KIV_OK.
 */
KIV_EXPORT KivResult KIV_CALL
kivInst_getKivProductInfoInMem(int32_t installerScenarioKey, const void* image,
                               int32_t imageLength, InstallerProductInfo* info);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- Handle ---------------------------------------------------------------- */

/*
 * The handle is a pointer to a KivDll instance made by kiv_init. The library
 * never reads the object; a handle only has to be non-null where a function
 * asks for one. In C the class is an opaque type.
 */
#ifdef __cplusplus
class KIV_EXPORT KivDll {
public:
    KivDll() noexcept;
    KivDll& operator=(const KivDll& other) noexcept;
    /* Called by the module entry for every load-time reason; answers 1. */
    static int32_t KIV_CALL dllMain(void* module, unsigned long reason, void* reserved) noexcept;
};
#else
typedef struct KivDll KivDll;
#endif

typedef KivDll* KivHandle;

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version record ------------------------------------------------------- */

#define KIV_VERSION_SIZE 2096
#define KIV_VERSION_TEXT_SIZE 256
#define KIV_VERSION_LOCALE_SIZE 8

/* A fixed description of the library build, 2096 bytes with no gaps. Every
 * text is NUL-padded to its field's full width. The values in the comments
 * are this build's defaults; a maker may set the texts when building. */
typedef struct KivVersion {
    int32_t structureSize;                            /* 2096 */
    char productName[KIV_VERSION_TEXT_SIZE];          /* "KIV" */
    int32_t productVersion[4];                        /* 1, 6, 0, 2 */
    char productVersionString[KIV_VERSION_TEXT_SIZE]; /* "1.60x2, EndUser, Release" */
    char originalFileName[KIV_VERSION_TEXT_SIZE];     /* "KIV.DLL" */
    char internalName[KIV_VERSION_TEXT_SIZE];         /* "KIV" */
    int32_t fileVersion[4];                           /* 1, 6, 0, 2 */
    int32_t fileBuildType;                            /* 128 */
    char fileVersionString[KIV_VERSION_TEXT_SIZE];    /* "1.60x2, EndUser, Release" */
    char locale[KIV_VERSION_LOCALE_SIZE];             /* "en-US" */
    char companyName[KIV_VERSION_TEXT_SIZE];
    char description[KIV_VERSION_TEXT_SIZE];          /* "KIV Dynamic Library" */
    char copyright[KIV_VERSION_TEXT_SIZE];
} KivVersion;

/*
 * Fills all 2096 bytes of `*info` with the build's description; the record is
 * not inspected first (a structureSize set by the caller is neither read nor
 * honoured). Needs no handle.
 * Returns KIV_OK, or KIV_ERR_BUFFER when `info` is null (nothing written).
 */
KIV_EXPORT KivResult KIV_CALL GetKivVersion(KivVersion* info);

/* ---- Handle-based requests -------------------------------------------------- */

/* Request kinds of kiv_info. */
#define KIV_INFO_VERSION 1 /* payload.version: filled by GetKivVersion */
#define KIV_INFO_ENCRYPT 3 /* payload.digits: encrypted in place */
#define KIV_INFO_DECRYPT 4 /* payload.digits: decrypted in place */

/* The payload of the cipher requests: `count` 8-bit characters at `digits`,
 * replaced in place. No terminator is read or written. */
typedef struct DigitBuffer {
    char* digits;
    int32_t count;
} DigitBuffer;

/* A request: a reserved word (never read), the kind, and the kind's payload
 * directly after it. The library reads only the payload member the kind
 * names, so a caller may allocate just the header and that member. */
typedef struct KivInfoRequest {
    int32_t reserved;
    int32_t kind;
    union {
        KivVersion version;
        DigitBuffer digits;
    } payload;
} KivInfoRequest;

/*
 * Creates a handle and stores it in `*handleOut`. `reserved` is ignored.
 * Returns KIV_OK; KIV_ERR_NO_MEMORY when the handle cannot be allocated and
 * KIV_ERR_BAD_ARGUMENT when `handleOut` is null (then nothing is written and
 * nothing stays allocated).
 */
KIV_EXPORT KivResult KIV_CALL kiv_init(int32_t reserved, KivHandle* handleOut);

/*
 * Destroys a handle made by kiv_init.
 * Returns KIV_OK, or KIV_ERR_BAD_ARGUMENT for a null handle (nothing freed).
 */
KIV_EXPORT KivResult KIV_CALL kiv_exit(KivHandle handle);

/*
 * Serves one request: KIV_INFO_VERSION fills payload.version and returns
 * KIV_OK; KIV_INFO_ENCRYPT and KIV_INFO_DECRYPT rewrite payload.digits in
 * place and return KIV_OK, or KIV_ERR_BAD_ARGUMENT when the count is negative
 * or above 24, the character pointer is null with a non-zero count, or a
 * character is not '0'-'9' (the characters are then left as they were).
 * Returns KIV_ERR_BAD_ARGUMENT without touching the request when `handle` or
 * `request` is null or the kind is not one of the above. The request header
 * is never written.
 */
KIV_EXPORT KivResult KIV_CALL kiv_info(KivHandle handle, KivInfoRequest* request);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- Layout checks: the same in 32-bit and 64-bit builds ------------------ */

KIV_STATIC_ASSERT(sizeof(InstallerProductInfo) == 92, "InstallerProductInfo is 92 bytes");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, structureSize) == 0, "structureSize");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, productIdentifier) == 4, "productIdentifier");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, productRevision) == 8, "productRevision");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, productPlatformsControlValue) == 12,
                  "productPlatformsControlValue");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, productPlatformsBitmap) == 14,
                  "productPlatformsBitmap");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, productLocalesControlValue) == 22,
                  "productLocalesControlValue");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, productLocalesBitmap) == 24,
                  "productLocalesBitmap");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, defaultProductLocaleControlValue) == 32,
                  "defaultProductLocaleControlValue");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, defaultProductLocaleBitmap) == 34,
                  "defaultProductLocaleBitmap");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, seatNumber) == 44, "seatNumber");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, productAttributesControlValue) == 48,
                  "productAttributesControlValue");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, productAttributesBitmap) == 50,
                  "productAttributesBitmap");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, deliveryMethodsControlValue) == 58,
                  "deliveryMethodsControlValue");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, deliveryMethodsBitmap) == 60,
                  "deliveryMethodsBitmap");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, expirationType) == 68, "expirationType");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, expirationValue) == 72, "expirationValue");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, customerAttributesControlValue) == 76,
                  "customerAttributesControlValue");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, customerAttributesBitmap) == 78,
                  "customerAttributesBitmap");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, customerIdentifier) == 86, "customerIdentifier");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, oemIdentifier) == 88, "oemIdentifier");
KIV_STATIC_ASSERT(offsetof(InstallerProductInfo, oemRelease) == 90, "oemRelease");

KIV_STATIC_ASSERT(sizeof(KivVersion) == 2096, "KivVersion is 2096 bytes");
KIV_STATIC_ASSERT(offsetof(KivVersion, structureSize) == 0, "structureSize");
KIV_STATIC_ASSERT(offsetof(KivVersion, productName) == 4, "productName");
KIV_STATIC_ASSERT(offsetof(KivVersion, productVersion) == 260, "productVersion");
KIV_STATIC_ASSERT(offsetof(KivVersion, productVersionString) == 276, "productVersionString");
KIV_STATIC_ASSERT(offsetof(KivVersion, originalFileName) == 532, "originalFileName");
KIV_STATIC_ASSERT(offsetof(KivVersion, internalName) == 788, "internalName");
KIV_STATIC_ASSERT(offsetof(KivVersion, fileVersion) == 1044, "fileVersion");
KIV_STATIC_ASSERT(offsetof(KivVersion, fileBuildType) == 1060, "fileBuildType");
KIV_STATIC_ASSERT(offsetof(KivVersion, fileVersionString) == 1064, "fileVersionString");
KIV_STATIC_ASSERT(offsetof(KivVersion, locale) == 1320, "locale");
KIV_STATIC_ASSERT(offsetof(KivVersion, companyName) == 1328, "companyName");
KIV_STATIC_ASSERT(offsetof(KivVersion, description) == 1584, "description");
KIV_STATIC_ASSERT(offsetof(KivVersion, copyright) == 1840, "copyright");

/* The payload starts directly after `kind` on every target. */
KIV_STATIC_ASSERT(offsetof(KivInfoRequest, reserved) == 0, "KivInfoRequest.reserved");
KIV_STATIC_ASSERT(offsetof(KivInfoRequest, kind) == 4, "KivInfoRequest.kind");
KIV_STATIC_ASSERT(offsetof(KivInfoRequest, payload) == 8, "KivInfoRequest.payload");
KIV_STATIC_ASSERT(offsetof(DigitBuffer, digits) == 0, "DigitBuffer.digits");
KIV_STATIC_ASSERT(offsetof(DigitBuffer, count) == sizeof(char*), "DigitBuffer.count");
KIV_STATIC_ASSERT(sizeof(DigitBuffer) == (sizeof(char*) == 4 ? 8 : 16), "DigitBuffer size");
KIV_STATIC_ASSERT(sizeof(KivInfoRequest) == 8 + 2096, "KivInfoRequest size");

#endif /* KIVEU_H */
