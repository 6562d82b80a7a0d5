/*
 * kiveu_msi.dll: an MSI custom action that looks up the product an
 * installation is for, with kiveu's lookup linked in, so that the package
 * carries this one DLL and needs nothing installed (a DLL in the Binary
 * table runs from a temporary folder, where no kiveu.dll is to be found).
 *
 * KiveuLookUpProduct reads the properties
 *   KIVEU_SIF       the SIF database; a relative path is taken from the folder
 *                   of the MSI being installed
 *   KIVEU_KEY       the installer scenario key, decimal
 *   KIVEU_OPTIONAL  1: a failed lookup does not fail the installation
 * and sets KIVEU_RESULT (the result code, always) and, when the key is
 * found, KIVEU_PRODUCT_ID, KIVEU_PRODUCT_REVISION, KIVEU_SEAT_NUMBER,
 * KIVEU_EXPIRATION_TYPE, KIVEU_EXPIRATION_VALUE, KIVEU_CUSTOMER_ID and
 * KIVEU_OEM_ID, in decimal. It writes one line to the installation log,
 * which names the result: "kiveu: key=42 path=C:\...\products.sif
 * result=16 KIV_ERR_NOT_FOUND: no entry carries the key".
 * Sequence it as an immediate action before CostFinalize, so that component
 * conditions can use what it sets.
 */
#include <windows.h>

#include <msi.h>
#include <msiquery.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "kiveu.h"

/* A property's value in a block of its own (free with HeapFree), or NULL
 * when memory runs out. A property that is not set is "". */
static wchar_t* propertyOf(MSIHANDLE install, const wchar_t* name) {
    wchar_t none[1] = {0};
    DWORD length = 0;
    UINT status = MsiGetPropertyW(install, name, none, &length);
    wchar_t* value;
    if (status != ERROR_MORE_DATA && status != ERROR_SUCCESS) {
        length = 0;
    }
    value = (wchar_t*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (length + 1) * sizeof(wchar_t));
    if (value == NULL) {
        return NULL;
    }
    if (length > 0) {
        ++length;
        if (MsiGetPropertyW(install, name, value, &length) != ERROR_SUCCESS) {
            value[0] = 0;
        }
    }
    return value;
}

static void release(void* block) {
    if (block != NULL) {
        HeapFree(GetProcessHeap(), 0, block);
    }
}

static void setNumber(MSIHANDLE install, const wchar_t* name, long value) {
    wchar_t text[24];
    swprintf(text, sizeof text / sizeof text[0], L"%ld", value);
    MsiSetPropertyW(install, name, text);
}

/* One line in the installation log. The installer reads a log line as a
 * template, where [x] names a property and {x} a section: each bracket and
 * brace of the text is escaped ([\[] and so on), so that a path holding
 * them is written as it is. */
static void logLine(MSIHANDLE install, const wchar_t* text) {
    size_t length = wcslen(text);
    size_t at = 0;
    size_t i;
    wchar_t* escaped = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (7 + 4 * length + 1) * sizeof(wchar_t));
    MSIHANDLE record;
    if (escaped == NULL) {
        return;
    }
    wcscpy(escaped, L"kiveu: ");
    at = 7;
    for (i = 0; i < length; ++i) {
        if (text[i] == L'[' || text[i] == L']' || text[i] == L'{' || text[i] == L'}') {
            escaped[at++] = L'[';
            escaped[at++] = L'\\';
            escaped[at++] = text[i];
            escaped[at++] = L']';
        } else {
            escaped[at++] = text[i];
        }
    }
    escaped[at] = 0;
    record = MsiCreateRecord(0);
    if (record != 0) {
        MsiRecordSetStringW(record, 0, escaped);
        MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
        MsiCloseHandle(record);
    }
    release(escaped);
}

/* What a failed lookup means, for the log line after the code's name. */
static const wchar_t* meaningOf(KivResult result) {
    switch (result) {
        case KIV_ERR_BUFFER: return L"the database ends inside its header or an entry";
        case KIV_ERR_OPEN: return L"the database cannot be opened";
        case KIV_ERR_READ: return L"the database could not be read to its end";
        case KIV_ERR_MAGIC: return L"the file is not a SIF database";
        case KIV_ERR_VERSION: return L"the database's format words are not 1, 0, 0";
        case KIV_ERR_NOT_FOUND: return L"no entry carries the key";
        case KIV_ERR_NO_MEMORY: return L"out of memory, or the database is over 2 GiB";
        case KIV_ERR_BAD_ARGUMENT: return L"the lookup refused its arguments";
        default: return L"";
    }
}

/* "result=16 KIV_ERR_NOT_FOUND: no entry carries the key" after `line`'s
 * first `used` characters; the name is ASCII, widened one character at a
 * time. */
static void appendResult(wchar_t* line, size_t size, KivResult result) {
    const char* name = kiv_result_name(result);
    const wchar_t* meaning = meaningOf(result);
    size_t at = wcslen(line);
    at += (size_t)_snwprintf(line + at, size - at - 1, L" result=%d ", (int)result);
    for (; *name != 0 && at + 1 < size; ++name) {
        line[at++] = (wchar_t)(unsigned char)*name;
    }
    line[at] = 0;
    if (meaning[0] != 0) {
        _snwprintf(line + at, size - at - 1, L": %ls", meaning);
    }
    line[size - 1] = 0;
}

/* A decimal integer of int32 range with an optional sign and nothing else. */
static int parseKey(const wchar_t* text, int32_t* key) {
    const wchar_t* at = text;
    int negative = 0;
    long long value = 0;
    if (*at == L'+' || *at == L'-') {
        negative = *at == L'-';
        ++at;
    }
    if (*at == 0) {
        return 0;
    }
    for (; *at != 0; ++at) {
        if (*at < L'0' || *at > L'9') {
            return 0;
        }
        value = value * 10 + (*at - L'0');
        if (value > 2147483648LL) {
            return 0;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > 2147483647LL) {
        return 0;
    }
    *key = (int32_t)value;
    return 1;
}

static int isAbsolute(const wchar_t* path) {
    return path[0] == L'\\' || path[0] == L'/' ||
           (((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) && path[1] == L':');
}

/* The database's path: KIVEU_SIF, or when relative, KIVEU_SIF in the
 * folder of the MSI being installed (the property OriginalDatabase). */
static wchar_t* databasePath(MSIHANDLE install, const wchar_t* given) {
    wchar_t* package;
    wchar_t* path;
    size_t folder = 0;
    size_t i;
    if (given[0] == 0 || isAbsolute(given)) {
        path = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (wcslen(given) + 1) * sizeof(wchar_t));
        if (path != NULL) {
            wcscpy(path, given);
        }
        return path;
    }
    package = propertyOf(install, L"OriginalDatabase");
    if (package == NULL) {
        return NULL;
    }
    for (i = 0; package[i] != 0; ++i) {
        if (package[i] == L'\\' || package[i] == L'/') {
            folder = i + 1;
        }
    }
    path = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (folder + wcslen(given) + 1) * sizeof(wchar_t));
    if (path != NULL) {
        wmemcpy(path, package, folder);
        wcscpy(path + folder, given);
    }
    release(package);
    return path;
}

UINT __stdcall KiveuLookUpProduct(MSIHANDLE install) {
    wchar_t* keyText = propertyOf(install, L"KIVEU_KEY");
    wchar_t* given = propertyOf(install, L"KIVEU_SIF");
    wchar_t* optional = propertyOf(install, L"KIVEU_OPTIONAL");
    wchar_t* path = NULL;
    wchar_t line[1024];
    InstallerProductInfo info;
    int32_t key = 0;
    KivResult result;
    UINT status;

    if (keyText == NULL || given == NULL || optional == NULL) {
        logLine(install, L"out of memory reading the properties");
        setNumber(install, L"KIVEU_RESULT", KIV_ERR_NO_MEMORY);
        status = ERROR_INSTALL_FAILURE;
        goto done;
    }
    if (!parseKey(keyText, &key)) {
        /* A package that names no key, or a key that is not one, is the
         * package's fault: it fails whether the lookup is optional or not. */
        _snwprintf(line, sizeof line / sizeof line[0] - 1, L"KIVEU_KEY is %ls%.40ls%ls: it must be a decimal integer",
                   keyText[0] == 0 ? L"not set" : L"\"", keyText, keyText[0] == 0 ? L"" : L"\"");
        line[sizeof line / sizeof line[0] - 1] = 0;
        logLine(install, line);
        setNumber(install, L"KIVEU_RESULT", KIV_ERR_BAD_ARGUMENT);
        status = ERROR_INSTALL_FAILURE;
        goto done;
    }
    path = databasePath(install, given);
    if (path == NULL) {
        logLine(install, L"out of memory making the database's path");
        setNumber(install, L"KIVEU_RESULT", KIV_ERR_NO_MEMORY);
        status = ERROR_INSTALL_FAILURE;
        goto done;
    }
    kivInst_InstallerProductInfo_constructor(&info);
    result = kivInst_getKivProductInfoW(key, path, &info);
    _snwprintf(line, sizeof line / sizeof line[0] - 1, L"key=%ld path=%.900ls", (long)key, path);
    line[sizeof line / sizeof line[0] - 1] = 0;
    appendResult(line, sizeof line / sizeof line[0], result);
    logLine(install, line);
    setNumber(install, L"KIVEU_RESULT", result);
    if (result == KIV_OK) {
        setNumber(install, L"KIVEU_PRODUCT_ID", info.productIdentifier);
        setNumber(install, L"KIVEU_PRODUCT_REVISION", info.productRevision);
        setNumber(install, L"KIVEU_SEAT_NUMBER", info.seatNumber);
        setNumber(install, L"KIVEU_EXPIRATION_TYPE", info.expirationType);
        setNumber(install, L"KIVEU_EXPIRATION_VALUE", info.expirationValue);
        setNumber(install, L"KIVEU_CUSTOMER_ID", info.customerIdentifier);
        setNumber(install, L"KIVEU_OEM_ID", info.oemIdentifier);
        status = ERROR_SUCCESS;
    } else {
        status = wcscmp(optional, L"1") == 0 ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
    }

done:
    release(keyText);
    release(given);
    release(optional);
    release(path);
    return status;
}
