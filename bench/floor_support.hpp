// What kivtool's floors share: an image walked as kivtool walks a file (read
// front to back 256 KiB at a time through one buffer, each entry's 94 field
// bytes seen whole), output handed on in 64 KiB blocks, and the processor
// time a floor took. A floor reads only sound images (the benchmark's own)
// and checks nothing a real command would.
#pragma once

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "product_info/sif/little_endian.hpp"
#include "product_info/sif/sif_format.hpp"

namespace floors {

using kiv::sif::kEntryFieldsSize;
using kiv::sif::kHeaderSize;

struct Entry {
    const std::uint8_t* at;  // the entry's first byte: its length, then its key and fields
    std::int64_t index;
    std::int64_t offset;
    std::int32_t length;
    [[nodiscard]] std::int32_t key() const noexcept {
        return kiv::sif::loadLittle<std::int32_t>(at + kiv::sif::kEntryKeyOffset);
    }
};

[[noreturn]] inline void fail(const char* what) {
    std::perror(what);
    std::exit(1);
}

// Calls visit(const Entry&) for each entry of the image at `path`.
template <class Visit>
void walkFile(const char* path, Visit&& visit) {
    constexpr std::size_t kChunk = std::size_t{1} << 18;
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) {
        fail(path);
    }
    std::vector<std::uint8_t> buffer(kChunk + kEntryFieldsSize);
    std::size_t held = 0;   // bytes in the buffer from `at` on
    std::size_t at = 0;     // where the next entry starts in the buffer
    std::int64_t offset = kHeaderSize;
    std::int64_t skip = kHeaderSize;  // bytes to pass before the next entry
    std::int64_t index = 0;
    for (;;) {
        std::memmove(buffer.data(), buffer.data() + at, held);
        at = 0;
        const ssize_t got = ::read(fd, buffer.data() + held, kChunk);
        if (got < 0) {
            fail(path);
        }
        if (got == 0) {
            break;
        }
        held += static_cast<std::size_t>(got);
        while (held > 0) {
            if (skip > 0) {
                const auto passed = static_cast<std::size_t>(std::min<std::int64_t>(skip, static_cast<std::int64_t>(held)));
                at += passed;
                held -= passed;
                skip -= static_cast<std::int64_t>(passed);
                continue;
            }
            if (held < static_cast<std::size_t>(kEntryFieldsSize)) {
                break;
            }
            const Entry entry{buffer.data() + at, index++, offset,
                              kiv::sif::loadLittle<std::int32_t>(buffer.data() + at + kiv::sif::kEntryLengthOffset)};
            visit(entry);
            offset += entry.length;
            skip = entry.length;
        }
    }
    ::close(fd);
}

// The whole file in memory, as diff holds its images: one block of the
// file's size, not cleared first, read into.
struct Image {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    [[nodiscard]] const std::uint8_t* data() const noexcept { return bytes.get(); }
};
inline Image readWhole(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) {
        fail(path);
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    Image image{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[static_cast<std::size_t>(size)]),
                static_cast<std::size_t>(size)};
    for (std::size_t done = 0; done < image.size;) {
        const ssize_t got = ::read(fd, image.bytes.get() + done, image.size - done);
        if (got <= 0) {
            fail(path);
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return image;
}

class Output {
public:
    Output() : block_(kBlock) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() { flush(); }
    // Room for `count` more bytes; commit(end) says where they end.
    char* room(std::size_t count) {
        if (count > kBlock - used_) {
            flush();
        }
        return block_.data() + used_;
    }
    void commit(const char* end) noexcept { used_ = static_cast<std::size_t>(end - block_.data()); }
    void put(const char* text, std::size_t count) { commit(static_cast<char*>(std::memcpy(room(count), text, count)) + count); }
    void flush() {
        for (std::size_t done = 0; done < used_;) {
            const ssize_t wrote = ::write(1, block_.data() + done, used_ - done);
            if (wrote <= 0) {
                fail("write");
            }
            done += static_cast<std::size_t>(wrote);
        }
        used_ = 0;
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;
    std::vector<char> block_;
    std::size_t used_ = 0;
};

// The processor seconds this process took, on standard error.
inline void reportProcessorTime() {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::fprintf(stderr, "%.4f\n", static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9);
}

}  // namespace floors
