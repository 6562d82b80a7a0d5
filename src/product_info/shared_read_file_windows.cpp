// The path is 8-bit text in the system's ANSI code page, as the "A" functions
// take it, or UTF-16 for the "W" functions (the Java bridge's paths).
#include <windows.h>

#include "product_info/shared_read_file.hpp"

#if defined(KIV_FAULT_INJECTION)
#include "common/fault_injection.hpp"
#endif

namespace kiv::platform {
namespace {

std::int64_t sizeFrom(DWORD high, DWORD low) noexcept {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32U) | low);
}

// A directory or a device (CON, NUL, COM1) is not a regular file.
bool regularStatus(BOOL found, const WIN32_FILE_ATTRIBUTE_DATA& status, std::int64_t& size) noexcept {
    if (found == 0 || (status.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return false;
    }
    size = sizeFrom(status.nFileSizeHigh, status.nFileSizeLow);
    return true;
}

// Every share flag: other readers and writers keep working on the file, and
// a writer may delete or rename it while it is read.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kOpenFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;

}  // namespace

bool regularFileSizeByPath(const char* path, std::int64_t& size) noexcept {
    WIN32_FILE_ATTRIBUTE_DATA status{};
    return regularStatus(GetFileAttributesExA(path, GetFileExInfoStandard, &status), status, size);
}

bool regularFileSizeByPath(const wchar_t* path, std::int64_t& size) noexcept {
    WIN32_FILE_ATTRIBUTE_DATA status{};
    return regularStatus(GetFileAttributesExW(path, GetFileExInfoStandard, &status), status, size);
}

// Handles are not inherited unless asked for.
bool openForSharedRead(const char* path, FileHandle& handle) noexcept {
    handle = CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, kOpenFlags, nullptr);
    return handle != INVALID_HANDLE_VALUE;
}

bool openForSharedRead(const wchar_t* path, FileHandle& handle) noexcept {
    handle = CreateFileW(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, kOpenFlags, nullptr);
    return handle != INVALID_HANDLE_VALUE;
}

// A pipe, a console or another character device is not a disk file.
bool regularFileSizeOfHandle(FileHandle handle, std::int64_t& size) noexcept {
    BY_HANDLE_FILE_INFORMATION status{};
    // GCOVR_EXCL_START: the status by path refuses every name that is no disk file first; this holds only
    // against a path given another file between the two, which no test can arrange on Windows
    if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &status) == 0 ||
        (status.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    // GCOVR_EXCL_STOP
    size = sizeFrom(status.nFileSizeHigh, status.nFileSizeLow);
    return true;
}

namespace {

// ReadFile, with the test build's faults in front of it.
BOOL systemRead(FileHandle handle, std::uint8_t* into, std::int32_t count, DWORD& got) noexcept {
#if defined(KIV_FAULT_INJECTION)
    std::int32_t outcome = 0;
    if (!fault_injection::shapeRead(count, outcome)) {
        got = 0;
        return outcome == 0 ? TRUE : FALSE;  // the end of the file, or a failed read
    }
    const BOOL read = ReadFile(handle, into, static_cast<DWORD>(count), &got, nullptr);
    fault_injection::readDone(static_cast<std::int32_t>(got));
    return read;
#else
    return ReadFile(handle, into, static_cast<DWORD>(count), &got, nullptr);
#endif
}

}  // namespace

// Windows reads are not interrupted; a short read is continued by the caller.
std::int32_t readSome(FileHandle handle, std::uint8_t* into, std::int32_t count) noexcept {
    DWORD got = 0;
    if (systemRead(handle, into, count, got) == 0) {
        return -1;
    }
    return static_cast<std::int32_t>(got);
}

void closeFile(FileHandle handle) noexcept {
    CloseHandle(handle);
}

}  // namespace kiv::platform
