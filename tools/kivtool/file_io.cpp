#include "file_io.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include "messages.hpp"
#include "native_path.hpp"
#include "standard_streams.hpp"

namespace kivtool {

namespace {

// File status with 64-bit sizes on every system.
#ifdef _WIN32
using FileStatus = struct _stat64;
int statusOf(const std::string& path, FileStatus& status) {
    return ::_wstat64(widePath(path).c_str(), &status);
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
    // At most `largest` bytes are held (a 32-bit process cannot hold one
    // more); one byte past them, read on its own, tells an input that holds
    // more.
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kFirstBlock = std::size_t{1} << 16U;
    std::size_t have = 0;
    auto outOfMemory = [&] {
        return FileError{"cannot read " + inputName(name) + ": out of memory after " + std::to_string(have) + " bytes"};
    };
    try {
        bytes.resize(
            static_cast<std::size_t>(std::min<std::uintmax_t>(expected > 0 ? expected + 1 : kFirstBlock, largest)));
        for (;;) {
            if (have == bytes.size()) {
                if (have == largest) {
                    std::uint8_t past = 0;
                    if (readSome(&past, 1) != 0) {
                        return FileError{inputName(name) + " holds more than " + std::to_string(largest) +
                                         " bytes, more than " + limitOf(largest)};
                    }
                    break;
                }
                bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(std::uintmax_t{have} * 2, largest)));
            }
            errno = 0;
            const std::size_t got = readSome(bytes.data() + have, bytes.size() - have);
            if (got == 0) {
                break;
            }
            have += got;
        }
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    } catch (const std::length_error&) {  // more than a vector may hold here
        return outOfMemory();
    }
    bytes.resize(have);
    return bytes;
}

std::string cannotOpen(const std::string& name, int error) {
    return "cannot open " + name + (error != 0 ? ": " + systemReason(error) : std::string());
}

}  // namespace

std::variant<OpenedFile, FileError> openInput(const std::string& name, std::uintmax_t largest) {
    if (isDirectory(name)) {
        return FileError{name + " is a directory"};
    }
#ifndef _WIN32
    // A FIFO nobody writes to would hold kivtool until someone does: it is
    // opened without waiting, and refused when no writer is there.
    if (struct stat named{}; ::stat(name.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return FileError{cannotOpen(name, errno)};
        }
        // Without a writer a read finds the end at once; with one it finds
        // a byte, or nothing yet.
        unsigned char first = 0;
        ssize_t got = 0;
        do {
            got = ::read(fd, &first, 1);
        } while (got < 0 && errno == EINTR);
        if (got == 0) {
            ::close(fd);
            return FileError{name + " is a FIFO with no writer: kivtool does not wait for one"};
        }
        if (got < 0 && errno != EAGAIN) {
            const int failure = errno;
            ::close(fd);
            return FileError{"cannot read " + name + ": " + systemReason(failure)};
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        OpenedFile fifo{File(::fdopen(fd, "rb"))};
        if (!fifo.file) {
            const int failure = errno;
            ::close(fd);
            return FileError{cannotOpen(name, failure)};
        }
        if (got == 1) {
            std::ungetc(first, fifo.file.get());
        }
        return fifo;
    }
#endif
    OpenedFile opened{File(openFile(name, "rb"))};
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
    const File file(openFile(path, "rb"));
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

constexpr const char* kTemporaryPrefix = ".kivtool-";
constexpr const char* kTemporarySuffix = ".tmp";

long long thisProcess() noexcept {
#ifdef _WIN32
    return _getpid();
#else
    return ::getpid();
#endif
}

// A short name in the target's folder that no other writer uses: the final
// name may be as long as the file system allows. It names its process, so
// that a later build can tell a leftover of a process that was killed.
std::string temporaryIn(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    return folder + kTemporaryPrefix + std::to_string(thisProcess()) + "-" + std::to_string(counter++) +
           kTemporarySuffix;
}

// Whether the process `id` is gone (a live one, or one that cannot be told,
// is not).
bool processGone(long long id) noexcept {
#ifdef _WIN32
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) {
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    }
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
#else
    return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
#endif
}

// Removes from `folder` the temporary files that builds killed before they
// were done left behind (where the system cannot make files without a name).
void removeLeftoversIn(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path where = fileSystemPath(folder.empty() ? "." : folder);
    for (std::filesystem::directory_iterator entries(where, error), end; !error && entries != end;
         entries.increment(error)) {
        const std::string name = nameOf(entries->path().filename());
        const std::size_t prefix = std::char_traits<char>::length(kTemporaryPrefix);
        if (name.rfind(kTemporaryPrefix, 0) != 0 || name.size() <= prefix + 4 ||
            name.compare(name.size() - 4, 4, kTemporarySuffix) != 0) {
            continue;
        }
        char* afterId = nullptr;
        const long long id = std::strtoll(name.c_str() + prefix, &afterId, 10);
        if (afterId != nullptr && *afterId == '-' && id > 0 && id != thisProcess() && processGone(id)) {
            std::filesystem::remove(entries->path(), error);
            error.clear();
        }
    }
}

// Writes every byte to `fd`, then sets its permission bits (when it
// replaces a file) and flushes it to disk: a crash after it is in place
// leaves the new file whole. Returns the errno of the first failure, or 0.
int fillFile(int fd, const std::vector<std::uint8_t>& bytes, std::optional<unsigned> mode) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        constexpr std::size_t kMostAtOnce = std::size_t{1} << 30U;
        const std::size_t count = std::min(bytes.size() - done, kMostAtOnce);
#ifdef _WIN32
        const auto wrote = ::_write(fd, bytes.data() + done, static_cast<unsigned>(count));
#else
        const auto wrote = ::write(fd, bytes.data() + done, count);
#endif
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<std::size_t>(wrote);
    }
#ifdef _WIN32
    (void)mode;  // Windows keeps no permission bits a new file could take over
    return ::_commit(fd) != 0 ? errno : 0;
#else
    if (mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0) {
        return errno;
    }
    return ::fsync(fd) != 0 ? errno : 0;
#endif
}

int closeFile(int fd) noexcept {
#ifdef _WIN32
    return ::_close(fd) != 0 ? errno : 0;
#else
    return ::close(fd) != 0 ? errno : 0;
#endif
}

// The reason of the last failed Windows call, in its words.
#ifdef _WIN32
std::string windowsReason() {
    wchar_t text[256] = {};
    const DWORD error = ::GetLastError();
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                          text, sizeof text / sizeof text[0], nullptr);
    if (length == 0) {
        return "Windows error " + std::to_string(error);
    }
    std::string reason = wtf8FromUtf16(std::u16string(text, text + length));
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason;
}
#endif

// The new file, written whole beside the target and not yet in place.
// Where the system makes files without a name (Linux's O_TMPFILE), it has
// none until it is put in place, so a build killed before then leaves
// nothing behind; elsewhere it has a temporary name, which a later build
// removes once its process is gone.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() {
        if (fd_ >= 0) {
            closeFile(fd_);
        }
        if (!named_.empty()) {
#ifdef _WIN32
            ::_wremove(widePath(named_).c_str());
#else
            std::remove(named_.c_str());
#endif
        }
    }

    // Creates the file in `folder`; 0 or the errno of the failure.
    int create(const std::string& folder) {
#if defined(O_TMPFILE)
        // It gets its name through /proc/self/fd, which a chroot may lack.
        if (::access("/proc/self/fd", X_OK) == 0) {
            fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                return 0;
            }
            // The file system or the kernel has no files without a name.
        }
#endif
        named_ = temporaryIn(folder);
#ifdef _WIN32
        fd_ = ::_wopen(widePath(named_).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        fd_ = ::open(named_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
        if (fd_ < 0) {
            const int failure = errno;
            named_.clear();
            return failure;
        }
        return 0;
    }

    int fill(const std::vector<std::uint8_t>& bytes, std::optional<unsigned> mode) const {
        return fillFile(fd_, bytes, mode);
    }

    // Puts the file at `target`, replacing what is there: "" or the reason
    // it failed.
    std::string replace(const std::string& target, const std::string& folder) {
        if (named_.empty() && !nameIt(folder)) {
            return systemReason(errno);
        }
        if (const int failure = closeFile(std::exchange(fd_, -1)); failure != 0) {
            return systemReason(failure);
        }
#ifdef _WIN32
        if (::MoveFileExW(widePath(named_).c_str(), widePath(target).c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
            return windowsReason();
        }
#else
        if (std::rename(named_.c_str(), target.c_str()) != 0) {
            return systemReason(errno);
        }
#endif
        named_.clear();
        return {};
    }

    // Puts the file at `target` only if nothing is there, in one step that
    // no other writer can come between: "" , "exists", or the reason it
    // failed.
    std::string add(const std::string& target, const std::string& folder) {
#ifdef _WIN32
        (void)folder;
        if (const int failure = closeFile(std::exchange(fd_, -1)); failure != 0) {
            return systemReason(failure);
        }
        if (::MoveFileExW(widePath(named_).c_str(), widePath(target).c_str(), 0) == 0) {
            return ::GetLastError() == ERROR_ALREADY_EXISTS || ::GetLastError() == ERROR_FILE_EXISTS ? "exists"
                                                                                                     : windowsReason();
        }
        named_.clear();
        return {};
#else
        if (named_.empty()) {
            // A file without a name gets the target's at once.
            if (::linkat(AT_FDCWD, descriptorPath().c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                const int failure = closeFile(std::exchange(fd_, -1));
                return failure == 0 ? std::string() : systemReason(failure);
            }
            if (errno == EEXIST) {
                return "exists";
            }
            if (!nameIt(folder)) {
                return systemReason(errno);
            }
        }
        if (const int failure = closeFile(std::exchange(fd_, -1)); failure != 0) {
            return systemReason(failure);
        }
        // A hard link fails when the target exists; the temporary name then goes.
        if (::link(named_.c_str(), target.c_str()) == 0) {
            return {};  // the destructor removes the temporary name
        }
        if (errno == EEXIST) {
            return "exists";
        }
        // A file system without hard links (FAT, some network shares): a
        // check and a rename, which a writer racing this one can come between.
        struct stat status {};
        if (::lstat(target.c_str(), &status) == 0) {
            return "exists";
        }
        if (std::rename(named_.c_str(), target.c_str()) != 0) {
            return systemReason(errno);
        }
        named_.clear();
        return {};
#endif
    }

private:
#if !defined(_WIN32)
    std::string descriptorPath() const {
        return "/proc/self/fd/" + std::to_string(fd_);
    }
#endif

    // Gives a file without a name a temporary one in `folder`.
    bool nameIt(const std::string& folder) {
#if defined(_WIN32)
        (void)folder;
        return true;
#else
        const std::string name = temporaryIn(folder);
        if (::linkat(AT_FDCWD, descriptorPath().c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            return false;
        }
        named_ = name;
        return true;
#endif
    }

    int fd_ = -1;
    std::string named_;  // the temporary name, while it has one
};

}  // namespace

std::optional<FileError> writeOutput(const std::string& name, const std::vector<std::uint8_t>& bytes, bool replace,
                                     std::ostream& out) {
    if (name == "-") {
        // A failed write is found, with its reason, once the command ends.
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return std::nullopt;
    }
    const std::string target = followLinks(name);
    FileStatus status{};
    const bool exists = statusOf(target, status) == 0;
    if (exists && S_ISDIR(status.st_mode)) {
        return FileError{name + " is a directory"};
    }
    if (exists && !S_ISREG(status.st_mode)) {
        return FileError{name + " is not a regular file (a device, FIFO or socket): kivtool writes only regular files"};
    }
    if (exists && !replace) {
        return FileError{name + " exists; use --force to replace it"};
    }
    std::optional<unsigned> mode;
    if (exists) {
        mode = static_cast<unsigned>(status.st_mode) & 07777U;
    }
    const std::string folder = folderOf(target);
    removeLeftoversIn(folder);
    PendingFile file;
    if (const int failure = file.create(folder); failure != 0) {
        return FileError{"cannot write " + name + ": " + systemReason(failure)};
    }
    if (const int failure = file.fill(bytes, mode); failure != 0) {
        return FileError{"cannot write " + name + ": " + systemReason(failure)};
    }
    const std::string refused = replace ? file.replace(target, folder) : file.add(target, folder);
    if (refused == "exists") {
        return FileError{name + " exists; use --force to replace it"};
    }
    if (!refused.empty()) {
        return FileError{"cannot write " + name + ": " + refused};
    }
    return std::nullopt;
}

}  // namespace kivtool
