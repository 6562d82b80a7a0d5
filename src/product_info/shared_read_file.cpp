/*
 * Checks that a path names a regular file, opens it, checks the handle again and keeps it for
 * reading. Both path widths share one template, and reads need an earlier successful open.
 */
#include "product_info/shared_read_file.hpp"

#if defined(KIV_FAULT_INJECTION)
#include "common/fault_injection.hpp"
#endif

namespace kiv {
namespace {

constexpr std::int32_t kReadChunkSize = 256 * 1024;

}  // namespace

template <class Char>
KivResult SharedReadFile::openNamed(const Char* path) noexcept {
    // Opening a second time gives up the first handle here instead of leaking it.
    close();
    std::int64_t size = 0;
    if (!platform::regularFileSizeByPath(path, size)) {
        return KIV_ERR_OPEN;
    }
#if defined(KIV_FAULT_INJECTION)
    if constexpr (sizeof(Char) == 1) {
        fault_injection::betweenStatusAndOpen(path);
    }
#endif
    platform::FileHandle handle{};
    if (!platform::openForSharedRead(path, handle)) {
        return KIV_ERR_OPEN;
    }
    // What was opened must be a regular file too: the path may have been
    // given another file since its status was read.
    if (!platform::regularFileSizeOfHandle(handle, size)) {
        platform::closeFile(handle);
        return KIV_ERR_OPEN;
    }
    // Members are set only after both checks pass, so a failed open leaves the object closed.
    handle_ = handle;
    open_ = true;
    size_ = size;
#if defined(KIV_FAULT_INJECTION)
    if constexpr (sizeof(Char) == 1) {
        fault_injection::whileOpen(path);
    }
#endif
    return KIV_OK;
}

KivResult SharedReadFile::open(const char* path) noexcept {
    return openNamed(path);
}

#if defined(_WIN32)
KivResult SharedReadFile::open(const wchar_t* path) noexcept {
    return openNamed(path);
}
#endif

std::int32_t SharedReadFile::readSome(std::uint8_t* into, std::int32_t count) noexcept {
    return platform::readSome(handle_, into, count);
}

void SharedReadFile::close() noexcept {
    // The flag decides, not the handle's value: a zero-initialised handle_ is a valid descriptor,
    // 0, on POSIX. Clearing it lets the destructor follow an explicit close harmlessly.
    if (open_) {
        platform::closeFile(handle_);
        open_ = false;
    }
}

std::int32_t readChunkSize() noexcept {
#if defined(KIV_FAULT_INJECTION)
    return fault_injection::readChunk(kReadChunkSize);
#else
    return kReadChunkSize;
#endif
}

}  // namespace kiv
