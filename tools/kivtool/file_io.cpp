#include "file_io.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "messages.hpp"
#include "standard_streams.hpp"

namespace kivtool {

namespace {

// File status with 64-bit sizes on every system.
#ifdef _WIN32
using FileStatus = struct _stat64;
int statusOf(const std::string& path, FileStatus& status) {
    return ::_stat64(path.c_str(), &status);
}
int statusOf(std::FILE* file, FileStatus& status) {
    return ::_fstat64(_fileno(file), &status);
}
#else
using FileStatus = struct stat;
int statusOf(const std::string& path, FileStatus& status) {
    return ::stat(path.c_str(), &status);
}
int statusOf(std::FILE* file, FileStatus& status) {
    return ::fstat(fileno(file), &status);
}
#endif

// What `largest` is the limit of, for messages.
std::string limitOf(std::uintmax_t largest) {
    return largest == kLargestImageInput ? "a SIF image may have" : "kivtool reads";
}

bool isDirectory(const std::string& path) {
    FileStatus status{};
    return statusOf(path, status) == 0 && S_ISDIR(status.st_mode);
}

// Reads through `readSome(buffer, count) -> bytes read, 0 at the end` into
// one block: of the expected size (plus one byte, which tells a file that
// grew), or growing by doubling when the size is not known.
template <class ReadSome>
std::variant<std::vector<std::uint8_t>, FileError> readAll(const std::string& name, std::uintmax_t expected,
                                                           std::uintmax_t largest, ReadSome&& readSome) {
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kFirstBlock = std::size_t{1} << 16U;
    bytes.resize(
        static_cast<std::size_t>(std::min<std::uintmax_t>(expected > 0 ? expected + 1 : kFirstBlock, largest + 1)));
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > largest) {
                break;
            }
            bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(std::uintmax_t{have} * 2, largest + 1)));
        }
        errno = 0;
        const std::size_t got = readSome(bytes.data() + have, bytes.size() - have);
        if (got == 0) {
            break;
        }
        have += got;
    }
    if (have > largest) {
        return FileError{inputName(name) + " holds more than " + std::to_string(largest) + " bytes, more than " +
                         limitOf(largest)};
    }
    bytes.resize(have);
    return bytes;
}

std::string cannotOpen(const std::string& name, int error) {
    return "cannot open " + name + (error != 0 ? ": " + systemReason(error) : std::string());
}

}  // namespace

std::variant<OpenedFile, FileError> openInput(const std::string& name, std::uintmax_t largest) {
    if (auto problem = unspellableName(name)) {
        return FileError{std::move(*problem)};
    }
    if (isDirectory(name)) {
        return FileError{name + " is a directory"};
    }
    OpenedFile opened{File(std::fopen(name.c_str(), "rb"))};
    if (!opened.file) {
        return FileError{cannotOpen(name, errno)};
    }
    FileStatus status{};
    if (statusOf(opened.file.get(), status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            return FileError{name + " is a directory"};
        }
        if (S_ISREG(status.st_mode)) {
            opened.regular = true;
            opened.size = static_cast<std::uintmax_t>(status.st_size);
            if (opened.size > largest) {
                return FileError{name + " is " + std::to_string(opened.size) + " bytes, more than the " +
                                 std::to_string(largest) + " " + limitOf(largest)};
            }
        }
    }
    return opened;
}

std::variant<std::vector<std::uint8_t>, FileError> readOpened(OpenedFile& opened, const std::string& name,
                                                              std::uintmax_t largest) {
    auto read = readAll(name, opened.regular ? opened.size : 0, largest, [&](std::uint8_t* buffer, std::size_t count) {
        return std::fread(buffer, 1, count, opened.file.get());
    });
    if (std::ferror(opened.file.get()) != 0) {
        return FileError{"cannot read " + name + ": " + systemReason(errno)};
    }
    return read;
}

std::variant<std::vector<std::uint8_t>, FileError> readInput(const std::string& name, std::istream& in,
                                                             std::uintmax_t largest) {
    if (name == "-") {
        auto read = readAll(name, 0, largest, [&](std::uint8_t* buffer, std::size_t count) -> std::size_t {
            in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
            return in.bad() ? 0 : static_cast<std::size_t>(in.gcount());
        });
        if (in.bad()) {
            const int reason = streamError(in);
            return FileError{"cannot read standard input" + (reason != 0 ? ": " + systemReason(reason) : "")};
        }
        return read;
    }
    auto opened = openInput(name, largest);
    if (auto* failure = std::get_if<FileError>(&opened)) {
        return std::move(*failure);
    }
    return readOpened(std::get<OpenedFile>(opened), name, largest);
}

std::string whyNotOpened(const std::string& path) {
    if (auto problem = unspellableName(path)) {
        return std::move(*problem);
    }
    // The status first: a FIFO is named, never opened (which could block).
    FileStatus status{};
    if (statusOf(path, status) != 0) {
        return cannotOpen(path, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return path + " is a directory";
    }
    if (!S_ISREG(status.st_mode)) {
        return path + " is not a regular file";
    }
    const File file(std::fopen(path.c_str(), "rb"));
    return cannotOpen(path, file ? 0 : errno);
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

// The file a name finally names, through any symbolic links (a link to a
// file that does not exist yet names that file).
std::string followLinks(std::string path) {
#ifndef _WIN32
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            break;
        }
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 4096) + 1, '\0');
        const auto length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
            break;
        }
        target.resize(static_cast<std::size_t>(length));
        path = target[0] == '/' ? target : folderOf(path) + target;
    }
#endif
    return path;
}

// A short name in the target's folder that no other writer uses: the final
// name may be as long as the file system allows.
std::string temporaryBeside(const std::string& target) {
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    const long long process = _getpid();
#else
    const long long process = ::getpid();
#endif
    return folderOf(target) + ".kivtool-" + std::to_string(process) + "-" + std::to_string(counter++) + ".tmp";
}

// Creates `path`, which must not exist yet, and writes all the bytes to it.
// Returns the errno of the first failure, or 0.
int writeNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::optional<unsigned> mode) {
#ifdef _WIN32
    const int fd = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
    if (fd < 0) {
        return errno;
    }
    int failure = 0;
    std::size_t done = 0;
    while (failure == 0 && done < bytes.size()) {
        constexpr std::size_t kMostAtOnce = std::size_t{1} << 30U;
        const std::size_t count = std::min(bytes.size() - done, kMostAtOnce);
#ifdef _WIN32
        const auto wrote = ::_write(fd, bytes.data() + done, static_cast<unsigned>(count));
#else
        const auto wrote = ::write(fd, bytes.data() + done, count);
#endif
        if (wrote < 0 && errno != EINTR) {
            failure = errno;
        } else if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
        }
    }
#ifdef _WIN32
    (void)mode;  // Windows keeps no permission bits a new file could take over
    if (failure == 0 && ::_commit(fd) != 0) {
        failure = errno;
    }
    if (::_close(fd) != 0 && failure == 0) {
        failure = errno;
    }
#else
    if (failure == 0 && mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0) {
        failure = errno;
    }
    // On disk before the rename: a crash then leaves the old file or the new.
    if (failure == 0 && ::fsync(fd) != 0) {
        failure = errno;
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
#endif
    return failure;
}

// Renames `from` over `to`, replacing it; "" or the reason it failed.
std::string renameOver(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
        return {};
    }
    char text[256] = {};
    const DWORD error = ::GetLastError();
    if (::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                         sizeof text, nullptr) == 0) {
        return "Windows error " + std::to_string(error);
    }
    std::string reason(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason;
#else
    return std::rename(from.c_str(), to.c_str()) == 0 ? std::string() : systemReason(errno);
#endif
}

}  // namespace

std::optional<std::string> unspellableName(const std::string& name) {
#ifdef _WIN32
    // A character the ANSI code page lacks reaches the program as '?', which
    // no Windows file name holds (but the \\?\ prefix).
    const std::size_t from = name.rfind("\\\\?\\", 0) == 0 ? 4 : 0;
    if (name.find('?', from) != std::string::npos) {
        return name + " cannot be spelled in the system's ANSI code page (each ? stands for a character it lacks)";
    }
#else
    (void)name;
#endif
    return std::nullopt;
}

std::optional<FileError> writeOutput(const std::string& name, const std::vector<std::uint8_t>& bytes, bool replace,
                                     std::ostream& out) {
    if (name == "-") {
        // A failed write is found, with its reason, once the command ends.
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return std::nullopt;
    }
    if (auto problem = unspellableName(name)) {
        return FileError{std::move(*problem)};
    }
    const std::string target = followLinks(name);
    FileStatus status{};
    const bool exists = statusOf(target, status) == 0;
    if (exists && S_ISDIR(status.st_mode)) {
        return FileError{name + " is a directory"};
    }
    if (exists && !replace) {
        return FileError{name + " exists; use --force to replace it"};
    }
    std::optional<unsigned> mode;
    if (exists) {
        mode = static_cast<unsigned>(status.st_mode) & 07777U;
    }
    const std::string temporary = temporaryBeside(target);
    if (const int failure = writeNewFile(temporary, bytes, mode); failure != 0) {
        std::remove(temporary.c_str());
        return FileError{"cannot write " + name + ": " + systemReason(failure)};
    }
    // Checked again just before the rename, which would replace the file.
    if (!replace && statusOf(target, status) == 0) {
        std::remove(temporary.c_str());
        return FileError{name + " exists; use --force to replace it"};
    }
    if (const std::string reason = renameOver(temporary, target); !reason.empty()) {
        std::remove(temporary.c_str());
        return FileError{"cannot write " + name + ": " + reason};
    }
    return std::nullopt;
}

}  // namespace kivtool
