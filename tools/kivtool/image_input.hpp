// An image to walk, as kivtool's commands read it: a regular file chunk by
// chunk through one buffer, so that memory stays the same however large the
// file, and read again where a command asks; standard input and other files
// that are not regular (a pipe, a FIFO) read whole into memory first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "file_io.hpp"
#include "product_info/sif/chunked_image.hpp"
#include "read_buffer.hpp"
#include "sif_image.hpp"

namespace kivtool {

class ImageInput {
public:
    // Opens `name` ("-": reads `in` to its end); when it cannot be read,
    // says why on `err` and gives nothing.
    static std::optional<ImageInput> open(const std::string& name, std::istream& in, std::ostream& err);

    [[nodiscard]] std::int32_t size() const noexcept { return size_; }
    // The whole image when it was read into memory, else empty.
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const noexcept { return memory_; }

    // Walks the image from its start, calling `visit(const EntryView&)` for
    // each entry (a file is read again at each walk). As the library does,
    // a file is read up to its size wherever the walk ends: a file that
    // yields fewer bytes fails the walk.
    template <class Visit>
    std::optional<SifFault> walk(Visit&& visit) {
        if (!file_) {
            return walkImage(memory_, visit);
        }
        Reader reader{file_.get()};
        kiv::sif::ChunkedImage<Reader> source(reader, size_, kChunk, buffer_.data());
        auto fault = walkSource(source, size_, visit);
        if (!fault && !source.readRest()) {
            return unreadable();
        }
        return fault;
    }
    // Whether an entry's bytes stay where its visit found them until the
    // walk ends (an image in memory), or go with the walk's buffer (a file,
    // whose bytes readAt reads again).
    [[nodiscard]] bool inMemory() const noexcept { return !file_; }
    // For a file: up to `count` bytes from `offset` into `into`, the count
    // read (fewer only at the file's end) or -1 with errno set. Threads may
    // read at once, during a walk too.
    std::int32_t readAt(std::int32_t offset, std::int32_t count, std::uint8_t* into) const noexcept {
        return readFileAt(file_.get(), offset, into, count);
    }
    // The image as messages name it: its file, or standard input.
    [[nodiscard]] const std::string& name() const noexcept { return name_; }

private:
    // The walk's reads, each at an offset of its own (so that reads on
    // other threads do not move it): the count read, 0 at the end, -1 on an
    // error.
    struct Reader {
        std::FILE* file;
        std::int32_t offset = 0;
        std::int32_t readSome(std::uint8_t* into, std::int32_t count) noexcept {
            const std::int32_t got = readFileAt(file, offset, into, count);
            offset += got > 0 ? got : 0;
            return got;
        }
    };
    static constexpr std::int32_t kChunk = std::int32_t{1} << 18;

    std::optional<SifFault> unreadable() const;

    File file_;
    std::string name_;
    std::int32_t size_ = 0;
    ReadBuffer buffer_;                 // for a file: a chunk and a walk window
    std::vector<std::uint8_t> memory_;  // else: the whole image
};

}  // namespace kivtool
