// The platform's file services for reading a SIF file: the status by path and
// an open for reading in binary mode that restricts no other reader or writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "kiveu.h"

namespace kiv {

struct FileCloser {
    void operator()(std::FILE* stream) const noexcept { std::fclose(stream); }
};
using FileStream = std::unique_ptr<std::FILE, FileCloser>;

struct SharedReadFile {
    FileStream stream;
    std::int64_t size = 0;  // the size of the file that was opened
};

// Reads the status of the file at `path` (8-bit, in the system's file-name
// encoding) and opens it. Returns KIV_ERR_OPEN when either step fails. The
// size is the opened file's: when the file at `path` is replaced between the
// two steps, the status by path describes another file than the one read.
KivResult openSharedRead(const char* path, SharedReadFile& file) noexcept;

// What each platform supplies to openSharedRead.
namespace platform {

// The file's size from its status by path; false when the status cannot be read.
bool fileSizeByPath(const char* path, std::int64_t& size) noexcept;

// Opens for reading in binary mode, restricting no other reader or writer;
// null when the file cannot be opened.
std::FILE* openForSharedRead(const char* path) noexcept;

// The size of an open file; false when its status cannot be read.
bool fileSizeOfStream(std::FILE* stream, std::int64_t& size) noexcept;

}  // namespace platform

}  // namespace kiv
