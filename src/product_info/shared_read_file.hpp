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
    std::int64_t size = 0;  // the size the file's status gave
};

// Reads the status of the file at `path` (8-bit, in the system's file-name
// encoding) and opens it. Returns KIV_ERR_OPEN when either step fails.
KivResult openSharedRead(const char* path, SharedReadFile& file) noexcept;

}  // namespace kiv
