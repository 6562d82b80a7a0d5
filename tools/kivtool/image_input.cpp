/*
 * Opens an image in one of two forms. A regular file stays open with its size and a chunk buffer,
 * to be read as it is walked; standard input and other files are read whole into memory_. The
 * walks tell the forms apart by whether file_ is set, so the in-memory path must leave it null.
 */
#include "image_input.hpp"

#include <variant>

#include "messages.hpp"

namespace kivtool {

std::optional<ImageInput> ImageInput::open(const std::string& name, std::istream& in, std::ostream& err) {
    ImageInput input;
    input.name_ = inputName(name);
    auto readWhole = [&](std::variant<std::vector<std::uint8_t>, FileError> read) -> std::optional<ImageInput> {
        if (const auto* failure = std::get_if<FileError>(&read)) {
            printError(err, failure->message);
            return std::nullopt;
        }
        input.memory_ = std::move(std::get<std::vector<std::uint8_t>>(read));
        // The cast cannot overflow: reads are capped at kLargestImageInput, 2147483647, the
        // largest 32-bit signed value.
        input.size_ = static_cast<std::int32_t>(input.memory_.size());
        return std::move(input);
    };
    if (name == "-") {
        return readWhole(readInput(name, in, kLargestImageInput));
    }
    auto opened = openInput(name, kLargestImageInput);
    if (const auto* failure = std::get_if<FileError>(&opened)) {
        printError(err, failure->message);
        return std::nullopt;
    }
    OpenedFile& file = std::get<OpenedFile>(opened);
    if (!file.regular) {
        return readWhole(readOpened(file, name, kLargestImageInput));
    }
    input.size_ = static_cast<std::int32_t>(file.size);
    input.buffer_.reset(new std::uint8_t[static_cast<std::size_t>(
        kiv::sif::ChunkedImage<Reader>::bufferCapacity(input.size_, kChunk))]);
    input.file_ = std::move(file.file);
    return input;
}

// An `error` of 0 means that the reads ended early without the system reporting a failure, so the
// message names the expected size instead of a system reason.
std::optional<SifFault> ImageInput::unreadable(int error) const {
    return SifFault{size_, std::nullopt,
                    error != 0 ? "the image could not be read to its end: " + systemReason(error)
                               : "the file ended before its " + std::to_string(size_) + " bytes",
                    KIV_ERR_READ};
}

}  // namespace kivtool
