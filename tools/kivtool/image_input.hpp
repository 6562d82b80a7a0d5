// An image to walk, as kivtool's commands read it: a regular file chunk by
// chunk through one buffer, so that memory stays the same however large the
// file; standard input and other files that are not regular (a pipe, a
// FIFO) read whole into memory first.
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
        kiv::sif::OneBuffer one;
        return walk(visit, one, buffer_.data());
    }
    // The same, reading a file's chunks into `first`, then into the buffers
    // `buffers.next(full)` gives (see kiv::sif::ChunkedImage), each of
    // chunkBufferSize() bytes; an image in memory needs none.
    template <class Visit, class Buffers>
    std::optional<SifFault> walk(Visit&& visit, Buffers& buffers, std::uint8_t* first) {
        if (!file_) {
            return walkImage(memory_, visit);
        }
        if (std::fseek(file_.get(), 0, SEEK_SET) != 0) {
            return unreadable();
        }
        Reader reader{file_.get()};
        kiv::sif::ChunkedImage<Reader, BuffersHandle<Buffers>> source(reader, size_, kChunk, first,
                                                                      BuffersHandle<Buffers>{&buffers});
        auto fault = walkSource(source, size_, visit);
        if (!fault && !source.readRest()) {
            return unreadable();
        }
        return fault;
    }
    // Whether an entry's bytes stay where its visit found them until the
    // walk ends (an image in memory), or go with its chunk's buffer.
    [[nodiscard]] bool inMemory() const noexcept { return !file_; }
    [[nodiscard]] std::size_t chunkBufferSize() const noexcept { return buffer_.size(); }

private:
    // The file's reads: the count read, 0 at its end, -1 on an error.
    struct Reader {
        std::FILE* file;
        std::int32_t readSome(std::uint8_t* into, std::int32_t count) noexcept {
            const std::size_t got = std::fread(into, 1, static_cast<std::size_t>(count), file);
            return got == 0 && std::ferror(file) != 0 ? -1 : static_cast<std::int32_t>(got);
        }
    };
    // The chunked reader holds its buffers by value: `buffers` by a pointer.
    template <class Buffers>
    struct BuffersHandle {
        Buffers* buffers;
        std::uint8_t* next(std::uint8_t* full) noexcept { return buffers->next(full); }
    };
    static constexpr std::int32_t kChunk = std::int32_t{1} << 18;

    std::optional<SifFault> unreadable() const;

    File file_;
    std::int32_t size_ = 0;
    std::vector<std::uint8_t> buffer_;  // for a file: a chunk and a walk window
    std::vector<std::uint8_t> memory_;  // else: the whole image
};

}  // namespace kivtool
