// A SIF file opened for reading: it must be a regular file, both by its path
// and as opened, so that a FIFO, a device or a directory is refused at once
// instead of blocking the caller; it is opened without restricting any other
// reader or writer, and read with interrupted reads retried.
#pragma once

#include <cstdint>

#include "kiveu.h"

namespace kiv {

namespace platform {

#if defined(_WIN32)
using FileHandle = void*;  // a HANDLE
#else
using FileHandle = int;  // a descriptor
#endif

// The size of the regular file at `path` (8-bit, in the system's file-name
// encoding); false when its status cannot be read or it is not a regular file.
bool regularFileSizeByPath(const char* path, std::int64_t& size) noexcept;

// Opens for reading, without blocking and without restricting other readers
// or writers, and not inherited by programs the caller starts.
bool openForSharedRead(const char* path, FileHandle& handle) noexcept;

#if defined(_WIN32)
// The same two steps for a NUL-terminated UTF-16 path.
bool regularFileSizeByPath(const wchar_t* path, std::int64_t& size) noexcept;
bool openForSharedRead(const wchar_t* path, FileHandle& handle) noexcept;
#endif

// The size of an open file; false when its status cannot be read or it is
// not a regular file.
bool regularFileSizeOfHandle(FileHandle handle, std::int64_t& size) noexcept;

// One read of at most `count` bytes, retried when interrupted before it read
// anything: the count read, 0 at the end of the file, -1 on an error.
std::int32_t readSome(FileHandle handle, std::uint8_t* into, std::int32_t count) noexcept;

void closeFile(FileHandle handle) noexcept;

}  // namespace platform

class SharedReadFile {
public:
    SharedReadFile() = default;
    SharedReadFile(const SharedReadFile&) = delete;
    SharedReadFile& operator=(const SharedReadFile&) = delete;
    ~SharedReadFile() { close(); }

    // KIV_ERR_OPEN unless `path` names a regular file that opens as one. The
    // size is the opened file's: when the file at `path` is replaced by
    // rename in between, the file read is the one opened, read whole.
    KivResult open(const char* path) noexcept;
#if defined(_WIN32)
    KivResult open(const wchar_t* path) noexcept;
#endif

    [[nodiscard]] std::int64_t size() const noexcept {
        return size_;
    }

    // See platform::readSome.
    std::int32_t readSome(std::uint8_t* into, std::int32_t count) noexcept;

    void close() noexcept;

private:
    template <class Char>
    KivResult openNamed(const Char* path) noexcept;

    platform::FileHandle handle_{};
    bool open_ = false;
    std::int64_t size_ = 0;
};

// How many bytes a file lookup reads at a time: 256 KiB, which keeps the
// buffer in the second-level cache while the walk goes over it, and costs
// one read call per 256 KiB.
std::int32_t readChunkSize() noexcept;

}  // namespace kiv
