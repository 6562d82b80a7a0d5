// Reading an argument's bytes, from a file or from standard input ("-"),
// and writes that leave either the old file or the complete new one, never
// a part.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <variant>

#include "file_system.hpp"

namespace kivtool {

struct FileError {
    std::string message;  // without kivtool's prefix
};

// An input's bytes in one block, grown a chunk at a time as they come, so
// that what is held at once is what was read and at most one chunk more
// (the C library grows a large block in place, without a copy).
class Bytes {
public:
    [[nodiscard]] const std::uint8_t* data() const noexcept { return block_.get(); }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] std::span<const std::uint8_t> span() const noexcept { return {block_.get(), size_}; }
    // `count` more bytes at the end, to be written: their start, or null when
    // memory runs out. The block grows by an eighth at least.
    std::uint8_t* append(std::size_t count) noexcept;

    // Reads `readSome(into, count) -> count read, 0 at the end, -1 on an
    // error` to its end, holding at most `largest` bytes; one byte more,
    // read on its own, tells an input that holds more. `expected` sizes the
    // first block (a regular file's size). `name` is the input as messages
    // name it.
    template <class ReadSome>
    static std::variant<Bytes, FileError> readAll(const std::string& name, std::uint64_t expected,
                                                  std::uint64_t largest, ReadSome&& readSome);

private:
    struct Free {
        void operator()(std::uint8_t* block) const noexcept { std::free(block); }
    };
    bool grow(std::size_t capacity) noexcept;
    static std::string limitOf(std::uint64_t largest);

    std::unique_ptr<std::uint8_t, Free> block_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// An input opened to be read or walked, with its state when it was opened.
struct OpenedInput {
    sys::Descriptor file;
    sys::FileState state;
};

// Opens `name` (not "-"): a directory, a file that cannot be opened, or a
// regular file of more than `largest` bytes is refused with the reason.
std::variant<OpenedInput, FileError> openInput(const std::string& name, std::uint64_t largest);

// What kivtool says of a file that changed while it read it.
std::string changedWhileRead(const std::string& name);

// Everything in an opened input, up to `largest` bytes; a regular file
// that changed while it was read is refused.
std::variant<Bytes, FileError> readOpened(OpenedInput& opened, const std::string& name, std::uint64_t largest);

// All the bytes of `name` ("-": of `in`, read to its end); more than
// `largest` bytes are refused.
std::variant<Bytes, FileError> readInput(const std::string& name, std::istream& in, std::uint64_t largest);

// Why `path` could not be opened for reading, in kivtool's words with the
// system's reason: "cannot open P: No such file or directory", "P is a
// directory", ...
std::string whyNotOpened(const std::string& path);

// Writes `bytes` to `name`; "-" is `out`. The new file is a temporary file
// beside its target, written whole and put in place in one step: renamed
// over the target with `replace` (keeping its permission bits), else linked
// in only where nothing is. Through a symbolic link it writes the file the
// link names, as the system follows links (sys::resolveOutput). On a
// failure the target is as it was and the temporary file is removed.
std::optional<FileError> writeOutput(const std::string& name, std::span<const std::uint8_t> bytes, bool replace,
                                     std::ostream& out);

// ---- Bytes::readAll -----------------------------------------------------------

template <class ReadSome>
std::variant<Bytes, FileError> Bytes::readAll(const std::string& name, std::uint64_t expected,
                                              std::uint64_t largest, ReadSome&& readSome) {
    constexpr std::size_t kChunk = std::size_t{1} << 20U;
    Bytes bytes;
    auto outOfMemory = [&] {
        return FileError{"cannot read " + name + ": out of memory after " + std::to_string(bytes.size_) + " bytes"};
    };
    const std::uint64_t first = expected > 0 ? expected : kChunk;
    if (!bytes.grow(static_cast<std::size_t>(std::min(first, largest)))) {
        return outOfMemory();
    }
    for (;;) {
        if (bytes.size_ == bytes.capacity_) {
            if (bytes.size_ == largest) {
                std::uint8_t past = 0;
                const long long got = readSome(&past, 1);
                const int error = errno;
                if (got > 0) {
                    return FileError{name + " holds more than " + std::to_string(largest) + " bytes, more than " +
                                     limitOf(largest)};
                }
                if (got < 0) {
                    return FileError{"cannot read " + name + ": " + sys::reasonOf(error)};
                }
                break;
            }
            if (!bytes.grow(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.capacity_ + kChunk, largest)))) {
                return outOfMemory();
            }
        }
        const long long got = readSome(bytes.block_.get() + bytes.size_, bytes.capacity_ - bytes.size_);
        if (got < 0) {
            const int error = errno;
            return FileError{"cannot read " + name + ": " + sys::reasonOf(error)};
        }
        if (got == 0) {
            break;
        }
        bytes.size_ += static_cast<std::size_t>(got);
    }
    return bytes;
}

}  // namespace kivtool
