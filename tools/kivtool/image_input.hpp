// An image to walk, as kivtool's commands read it: a regular file front to
// back through the library's chunked reader, so that memory stays the same
// however large the file; standard input and files that are not regular (a
// pipe, a device) read whole into memory first. A walk that cannot read the
// file, or a file that changed while the command read it, is an error of
// its own (ImageInput::failure), never a verdict on the image.
#pragma once

#include <cerrno>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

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

    // Walks the image from its start, calling `visit(const EntryView&)` for
    // each entry (a file is read again at each walk), and gives the fault
    // the walk stopped at. As the library does, a file is read up to its
    // size wherever the walk ends; a read that fails, or a file that ends
    // before its size, makes failure() say so, and then the fault is not the
    // image's: a command says failure() instead.
    template <class Visit>
    std::optional<SifFault> walk(Visit&& visit) {
        return withSource([&](auto& source) { return walkSource(source, size_, visit); });
    }
    // The header's fault, if it has one, before any entry is walked.
    std::optional<SifFault> headerFault() {
        return withSource([&](auto& source) {
            const kiv::sif::WalkStop stop = kiv::sif::checkHeader(source, size_);
            return faultOf(stop, size_, wordNeeded(stop) ? source.bytesAt(stop.offset, 4) : nullptr);
        });
    }

    // Why what was read is not the image: a read failed, or the file ended
    // or changed while it was read (its size or times differ from when it
    // was opened). Asked after the command's walks; nothing when it is.
    [[nodiscard]] std::optional<std::string> failure() const;

    // Whether a file lookup of the path reads what was read here: a regular
    // file; standard input, a pipe or a device it refuses (12).
    [[nodiscard]] bool isRegularFile() const noexcept { return static_cast<bool>(file_); }
    // The image as messages name it: its file, or standard input.
    [[nodiscard]] const std::string& name() const noexcept { return name_; }

private:
    // The chunked reader's source: the count read, 0 at the end, -1 on an
    // error (whose errno is kept for the message).
    struct Reader {
        int fd;
        int error = 0;
        std::int32_t readSome(std::uint8_t* into, std::int32_t count) noexcept {
            const long long got = sys::readSome(fd, into, static_cast<std::size_t>(count));
            if (got < 0) {
                error = errno;
                return -1;
            }
            return static_cast<std::int32_t>(got);
        }
    };
    static constexpr std::int32_t kChunk = std::int32_t{1} << 18;

    // `use(source)` over the image in memory, or over the file read from
    // its start in chunks, up to its size whatever `use` reads of it.
    template <class Use>
    std::optional<SifFault> withSource(Use&& use) {
        if (!file_) {
            kiv::sif::MemoryImage source(memory_.data());
            return use(source);
        }
        Reader reader{file_.get()};
        if (!rewind()) {
            return SifFault{0, std::nullopt, "the image could not be read", KIV_ERR_READ};
        }
        kiv::sif::ChunkedImage<Reader> source(reader, size_, kChunk, buffer_.get());
        auto fault = use(source);
        if (!source.readRest()) {
            noteUnreadable(reader.error);
        }
        return fault;
    }
    bool rewind();
    void noteUnreadable(int error);

    sys::Descriptor file_;
    sys::FileState opened_;  // the file's state when it was opened
    std::string name_;
    std::int32_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;  // for a file: a chunk and a walk window
    Bytes memory_;                            // else: the whole image
    std::optional<std::string> unreadable_;
};

}  // namespace kivtool
