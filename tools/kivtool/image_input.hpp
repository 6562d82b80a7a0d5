// An image to walk, as kivtool's commands read it: a regular file front to
// back through the library's chunked reader, so that memory stays the same
// however large the file; standard input and files that are not regular (a
// pipe, a FIFO) read whole into memory first.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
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
    // yields fewer bytes, or whose read fails, fails the walk.
    template <class Visit>
    std::optional<SifFault> walk(Visit&& visit) {
        if (!file_) {
            return walkImage(memory_, visit);
        }
        std::rewind(file_.get());
        Reader reader{file_.get()};
        kiv::sif::ChunkedImage<Reader> source(reader, size_, kChunk, buffer_.get());
        auto fault = walkSource(source, size_, visit);
        if (!source.readRest()) {
            return unreadable(reader.error);
        }
        return fault;
    }
    // The header's fault, if it has one, before any entry is walked.
    std::optional<SifFault> headerFault() {
        if (!file_) {
            kiv::sif::MemoryImage source(memory_.data());
            return faultOfHeader(source);
        }
        std::rewind(file_.get());
        Reader reader{file_.get()};
        kiv::sif::ChunkedImage<Reader> source(reader, size_, kChunk, buffer_.get());
        auto fault = faultOfHeader(source);
        if (fault && fault->result == KIV_ERR_READ) {
            return unreadable(reader.error);
        }
        return fault;
    }
    // Whether a file lookup of the path reads what was read here: a regular
    // file; standard input, a pipe or a device it refuses (12).
    [[nodiscard]] bool isRegularFile() const noexcept { return file_ != nullptr; }
    // The image as messages name it: its file, or standard input.
    [[nodiscard]] const std::string& name() const noexcept { return name_; }

private:
    // The chunked reader's source: the count read, 0 at the end, -1 on an
    // error (whose errno is kept for the message).
    struct Reader {
        std::FILE* file;
        int error = 0;
        std::int32_t readSome(std::uint8_t* into, std::int32_t count) noexcept {
            errno = 0;
            const std::size_t got = std::fread(into, 1, static_cast<std::size_t>(count), file);
            if (got == 0 && std::ferror(file) != 0) {
                error = errno;
                return -1;
            }
            return static_cast<std::int32_t>(got);
        }
    };
    static constexpr std::int32_t kChunk = std::int32_t{1} << 18;

    [[nodiscard]] std::optional<SifFault> unreadable(int error) const;
    template <class Source>
    std::optional<SifFault> faultOfHeader(Source& source) {
        const kiv::sif::WalkStop stop = kiv::sif::checkHeader(source, size_);
        return faultOf(stop, size_, wordNeeded(stop) ? source.bytesAt(stop.offset, 4) : nullptr);
    }

    File file_;
    std::string name_;
    std::int32_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;  // for a file: a chunk and a walk window
    std::vector<std::uint8_t> memory_;        // else: the whole image
};

}  // namespace kivtool
