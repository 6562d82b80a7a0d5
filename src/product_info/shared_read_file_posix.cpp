#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "product_info/shared_read_file.hpp"

#if defined(KIV_FAULT_INJECTION)
#include "common/fault_injection.hpp"
#endif

namespace kiv::platform {
namespace {

// open(2) and read(2), with the test build's faults in front of them.
int systemOpen(const char* path) noexcept {
#if defined(KIV_FAULT_INJECTION)
    if (fault_injection::openInterruptedNow()) {
        errno = EINTR;
        return -1;
    }
#endif
    return ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

ssize_t systemRead(int descriptor, std::uint8_t* into, std::int32_t count) noexcept {
#if defined(KIV_FAULT_INJECTION)
    if (fault_injection::readInterruptedNow()) {
        errno = EINTR;
        return -1;
    }
    std::int32_t outcome = 0;
    if (!fault_injection::shapeRead(count, outcome)) {
        errno = EIO;
        return outcome;
    }
    const ssize_t got = ::read(descriptor, into, static_cast<std::size_t>(count));
    fault_injection::readDone(static_cast<std::int32_t>(got));
    return got;
#else
    return ::read(descriptor, into, static_cast<std::size_t>(count));
#endif
}

}  // namespace

bool regularFileSizeByPath(const char* path, std::int64_t& size) noexcept {
    struct stat status {};
    if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    size = static_cast<std::int64_t>(status.st_size);
    return true;
}

// POSIX opens take no sharing locks, so other readers and writers go on.
// O_NONBLOCK: a FIFO put at the path after its status was read opens at once
// (and is then refused) instead of waiting for a writer.
bool openForSharedRead(const char* path, FileHandle& handle) noexcept {
    int descriptor = -1;
    do {
        descriptor = systemOpen(path);
    } while (descriptor < 0 && errno == EINTR);
    handle = descriptor;
    return descriptor >= 0;
}

bool regularFileSizeOfHandle(FileHandle handle, std::int64_t& size) noexcept {
    struct stat status {};
    // fstat of a descriptor just opened does not fail; the test is for the kind.
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {  // GCOVR_EXCL_BR_LINE
        return false;
    }
    size = static_cast<std::int64_t>(status.st_size);
    return true;
}

std::int32_t readSome(FileHandle handle, std::uint8_t* into, std::int32_t count) noexcept {
    for (;;) {
        const ssize_t got = systemRead(handle, into, count);
        if (got >= 0) {
            return static_cast<std::int32_t>(got);
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

// Not retried on EINTR: on Linux the descriptor is released even then.
void closeFile(FileHandle handle) noexcept {
    ::close(handle);
}

}  // namespace kiv::platform
