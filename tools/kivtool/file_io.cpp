#include "file_io.hpp"

#include <cstring>
#include <random>

#include "messages.hpp"
#include "product_info/sif/sif_format.hpp"
#include "standard_streams.hpp"

namespace kivtool {

namespace sys {

std::string reasonOf(int error) {
    return error == 0 ? std::string() : std::string(std::strerror(error));
}

std::variant<TemporaryFile, std::string> createTemporary(const std::string& folder) {
    std::random_device seed;
    std::mt19937_64 random((std::uint64_t{seed()} << 32U) ^ seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string suffix(16, '0');
        for (std::uint64_t bits = random(); char& digit : suffix) {
            digit = kDigits[bits & 0xFU];
            bits >>= 4U;
        }
        std::string name = folder + ".kivtool-unfinished-" + suffix + ".tmp";
        const int fd = createExclusive(name);
        if (fd >= 0) {
            return TemporaryFile{Descriptor(fd), std::move(name)};
        }
        if (errno != EEXIST) {
            return reasonOf(errno);
        }
    }
    return reasonOf(EEXIST);
}

}  // namespace sys

bool Bytes::grow(std::size_t capacity) noexcept {
    void* grown = std::realloc(block_.get(), capacity > 0 ? capacity : 1);
    if (grown == nullptr) {
        return false;
    }
    (void)block_.release();
    block_.reset(static_cast<std::uint8_t*>(grown));
    capacity_ = capacity;
    return true;
}

std::uint8_t* Bytes::append(std::size_t count) noexcept {
    if (count > capacity_ - size_ && !grow(std::max(size_ + count, capacity_ + capacity_ / 8 + 4096))) {
        return nullptr;
    }
    size_ += count;
    return block_.get() + size_ - count;
}

std::string Bytes::limitOf(std::uint64_t largest) {
    return largest == kiv::sif::kLargestImage ? "a SIF image may have" : "kivtool reads";
}

std::variant<OpenedInput, FileError> openInput(const std::string& name, std::uint64_t largest) {
    if (const auto state = sys::stateOfPath(name); state && state->kind == sys::FileState::Kind::Directory) {
        return FileError{name + " is a directory"};
    }
    auto opened = sys::openForReading(name);
    if (const auto* reason = std::get_if<std::string>(&opened)) {
        return FileError{"cannot open " + name + ": " + *reason};
    }
    OpenedInput input{std::move(std::get<sys::Descriptor>(opened)), {}};
    auto state = sys::stateOf(input.file.get());
    if (const auto* reason = std::get_if<std::string>(&state)) {
        return FileError{"cannot read " + name + ": " + *reason};
    }
    input.state = std::get<sys::FileState>(state);
    if (input.state.kind == sys::FileState::Kind::Directory) {
        return FileError{name + " is a directory"};
    }
    if (input.state.kind == sys::FileState::Kind::Regular && input.state.size > largest) {
        return FileError{name + " is " + std::to_string(input.state.size) + " bytes, more than the " +
                         std::to_string(largest) + " " +
                         (largest == kiv::sif::kLargestImage ? "a SIF image may have" : "kivtool reads")};
    }
    return input;
}

std::variant<Bytes, FileError> readOpened(OpenedInput& opened, const std::string& name, std::uint64_t largest) {
    const bool regular = opened.state.kind == sys::FileState::Kind::Regular;
    auto read = Bytes::readAll(name, regular ? opened.state.size + 1 : 0, largest,
                               [&](std::uint8_t* into, std::size_t count) {
                                   return sys::readSome(opened.file.get(), into, count);
                               });
    if (regular && std::holds_alternative<Bytes>(read)) {
        const auto now = sys::stateOf(opened.file.get());
        const auto* state = std::get_if<sys::FileState>(&now);
        if (state == nullptr || !state->sameContentAs(opened.state) || std::get<Bytes>(read).size() != state->size) {
            return FileError{changedWhileRead(name)};
        }
    }
    return read;
}

std::string changedWhileRead(const std::string& name) {
    return name + " changed while kivtool read it: what was read is neither the old file nor the new one";
}

std::variant<Bytes, FileError> readInput(const std::string& name, std::istream& in, std::uint64_t largest) {
    if (name != "-") {
        auto opened = openInput(name, largest);
        if (auto* failure = std::get_if<FileError>(&opened)) {
            return std::move(*failure);
        }
        return readOpened(std::get<OpenedInput>(opened), name, largest);
    }
    return Bytes::readAll("standard input", 0, largest, [&](std::uint8_t* into, std::size_t count) -> long long {
        in.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
        if (in.bad()) {
            errno = streamError(in);
            return -1;
        }
        return in.gcount();
    });
}

std::string whyNotOpened(const std::string& path) {
    // The state first: a FIFO is named, never opened (which could block).
    const auto state = sys::stateOfPath(path);
    if (state && state->kind == sys::FileState::Kind::Directory) {
        return path + " is a directory";
    }
    if (state && state->kind != sys::FileState::Kind::Regular) {
        return path + " is not a regular file";
    }
    auto opened = sys::openForReading(path);
    const auto* reason = std::get_if<std::string>(&opened);
    return "cannot open " + path + (reason != nullptr ? ": " + *reason : std::string());
}

namespace {

// The folder part of a name, with its separator ("" for the current folder).
std::string folderOf(const std::string& path) {
#ifdef _WIN32
    const std::size_t cut = path.find_last_of("/\\:");
#else
    const std::size_t cut = path.rfind('/');
#endif
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace

std::optional<FileError> writeOutput(const std::string& name, std::span<const std::uint8_t> bytes, bool replace,
                                     std::ostream& out) {
    if (name == "-") {
        // A failed write is found, with its reason, once the command ends.
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return std::nullopt;
    }
    auto resolved = sys::resolveOutput(name);
    if (const auto* refused = std::get_if<std::string>(&resolved)) {
        return FileError{*refused};
    }
    const sys::OutputTarget& target = std::get<sys::OutputTarget>(resolved);
    if (target.existing && !replace) {
        return FileError{name + " exists; use --force to replace it"};
    }
    auto created = sys::createTemporary(folderOf(target.path));
    if (const auto* reason = std::get_if<std::string>(&created)) {
        return FileError{"cannot write " + name + ": " + *reason};
    }
    sys::TemporaryFile& temporary = std::get<sys::TemporaryFile>(created);
    std::optional<unsigned> permissions;
    if (target.existing) {
        permissions = target.existing->permissions;
    }
    std::string failure = sys::fillFile(temporary.file.get(), bytes.data(), bytes.size(), permissions);
    if (const int closed = temporary.file.close(); failure.empty() && closed != 0) {
        failure = sys::reasonOf(closed);
    }
    if (failure.empty()) {
        failure = replace ? sys::replaceWith(temporary.name, target.path) : sys::addAs(temporary.name, target.path);
    }
    if (failure.empty()) {
        return std::nullopt;
    }
    sys::removeFile(temporary.name);
    if (failure == sys::kAlreadyThere) {
        return FileError{name + " exists; use --force to replace it"};
    }
    return FileError{"cannot write " + name + ": " + failure};
}

}  // namespace kivtool
