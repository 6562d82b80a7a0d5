#include "image_input.hpp"

#include <variant>

#include "messages.hpp"

namespace kivtool {

std::optional<ImageInput> ImageInput::open(const std::string& name, std::istream& in, std::ostream& err) {
    ImageInput input;
    input.name_ = inputName(name);
    auto held = [&](std::variant<Bytes, FileError> read) -> std::optional<ImageInput> {
        if (const auto* failure = std::get_if<FileError>(&read)) {
            printError(err, failure->message);
            return std::nullopt;
        }
        input.memory_ = std::move(std::get<Bytes>(read));
        input.size_ = static_cast<std::int32_t>(input.memory_.size());
        return std::move(input);
    };
    if (name == "-") {
        return held(readInput(name, in, kLargestImage));
    }
    auto opened = openInput(name, kLargestImage);
    if (const auto* failure = std::get_if<FileError>(&opened)) {
        printError(err, failure->message);
        return std::nullopt;
    }
    OpenedInput& file = std::get<OpenedInput>(opened);
    if (file.state.kind != sys::FileState::Kind::Regular) {
        return held(readOpened(file, name, kLargestImage));
    }
    input.size_ = static_cast<std::int32_t>(file.state.size);
    input.buffer_.reset(new std::uint8_t[static_cast<std::size_t>(
        kiv::sif::ChunkedImage<Reader>::bufferCapacity(input.size_, kChunk))]);
    input.file_ = std::move(file.file);
    input.opened_ = file.state;
    return input;
}

bool ImageInput::rewind() {
    if (sys::seekToStart(file_.get()) != 0) {
        noteUnreadable(errno);
        return false;
    }
    return true;
}

void ImageInput::noteUnreadable(int error) {
    if (!unreadable_) {
        unreadable_ = error != 0 ? "cannot read " + name_ + ": " + sys::reasonOf(error)
                                 : name_ + " ended before its " + std::to_string(size_) + " bytes: it changed while "
                                                                                          "kivtool read it";
    }
}

std::optional<std::string> ImageInput::failure() const {
    if (unreadable_) {
        return unreadable_;
    }
    if (file_) {
        const auto now = sys::stateOf(file_.get());
        if (const auto* reason = std::get_if<std::string>(&now)) {
            return "cannot read " + name_ + ": " + *reason;
        }
        if (!std::get<sys::FileState>(now).sameContentAs(opened_)) {
            return changedWhileRead(name_);
        }
    }
    return std::nullopt;
}

}  // namespace kivtool
