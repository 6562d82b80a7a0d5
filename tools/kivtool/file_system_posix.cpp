// kivtool's file system calls on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_system.hpp"

namespace kivtool::sys {

namespace {

FileState stateFrom(const struct stat& status) noexcept {
    FileState state;
    state.kind = S_ISREG(status.st_mode)   ? FileState::Kind::Regular
                 : S_ISDIR(status.st_mode) ? FileState::Kind::Directory
                                           : FileState::Kind::Other;
    state.size = static_cast<std::uint64_t>(status.st_size);
    state.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    state.changed = static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    state.permissions = static_cast<unsigned>(status.st_mode) & 07777U;
    return state;
}

}  // namespace

int closeDescriptor(int fd) noexcept {
    return ::close(fd) == 0 ? 0 : errno;
}

std::variant<Descriptor, std::string> openForReading(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return reasonOf(errno);
    }
    return Descriptor(fd);
}

long long readSome(int fd, void* into, std::size_t count) noexcept {
    for (;;) {
        const ssize_t got = ::read(fd, into, count);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

int seekToStart(int fd) noexcept {
    return ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : -1;
}

std::variant<FileState, std::string> stateOf(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return reasonOf(errno);
    }
    return stateFrom(status);
}

std::optional<FileState> stateOfPath(const std::string& name) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return stateFrom(status);
}

std::variant<OutputTarget, std::string> resolveOutput(const std::string& name) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return OutputTarget{name, std::nullopt};  // a new file
        }
        return "cannot write " + name + ": " + reasonOf(errno);
    }
    std::string path = name;
    if (S_ISLNK(status.st_mode)) {
        // The kernel follows the link, by its rules for this user, without
        // touching what it names (O_PATH: no open of a device or FIFO).
#ifdef O_PATH
        const int how = O_PATH | O_CLOEXEC;
#else
        const int how = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#endif
        const Descriptor named(::open(name.c_str(), how));
        if (!named) {
            const int error = errno;
            if (error == ENOENT) {
                return name + " is a symbolic link to nothing: kivtool writes through a link only to a file that is "
                              "there";
            }
            if (error == ELOOP) {
                return name + " is a loop of symbolic links";
            }
            return "the system does not follow the symbolic link " + name + " for this user: " + reasonOf(error);
        }
        struct stat reached {};
        char resolved[PATH_MAX];
        if (::fstat(named.get(), &reached) != 0 || ::realpath(name.c_str(), resolved) == nullptr ||
            ::stat(resolved, &status) != 0 || status.st_dev != reached.st_dev || status.st_ino != reached.st_ino) {
            return "cannot write " + name + ": the file its link names changed while kivtool looked for it";
        }
        path = resolved;
    }
    const FileState state = stateFrom(status);
    if (state.kind == FileState::Kind::Directory) {
        return name + " is a directory";
    }
    if (state.kind != FileState::Kind::Regular) {
        return name + " is not a regular file (a device, FIFO or socket): kivtool writes only regular files";
    }
    return OutputTarget{path, state};
}

int createExclusive(const std::string& name) noexcept {
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

std::string fillFile(int fd, const std::uint8_t* bytes, std::size_t count, std::optional<unsigned> permissions) {
    while (count > 0) {
        const ssize_t wrote = ::write(fd, bytes, std::min<std::size_t>(count, std::size_t{1} << 30U));
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return reasonOf(errno);
        }
        bytes += wrote;
        count -= static_cast<std::size_t>(wrote);
    }
    if (permissions && ::fchmod(fd, static_cast<mode_t>(*permissions)) != 0) {
        return reasonOf(errno);
    }
    return ::fsync(fd) == 0 ? std::string() : reasonOf(errno);
}

std::string replaceWith(const std::string& temporary, const std::string& target) {
    return std::rename(temporary.c_str(), target.c_str()) == 0 ? std::string() : reasonOf(errno);
}

std::string addAs(const std::string& temporary, const std::string& target) {
    // A hard link is made only where nothing is: no other writer can come
    // between the check and the making.
    if (::link(temporary.c_str(), target.c_str()) == 0) {
        removeFile(temporary);
        return {};
    }
    if (errno == EEXIST) {
        return kAlreadyThere;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) {
        return reasonOf(errno);
    }
    // A file system without hard links (FAT, some network shares, a browser's
    // memory): a rename the kernel refuses where something is, if it can,
    // else a look and a rename, which another writer could come between.
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno == EEXIST || (errno != EINVAL && errno != ENOSYS)) {
        return errno == EEXIST ? std::string(kAlreadyThere) : reasonOf(errno);
    }
#endif
    struct stat status {};
    if (::lstat(target.c_str(), &status) == 0) {
        return kAlreadyThere;
    }
    return replaceWith(temporary, target);
}

void removeFile(const std::string& name) noexcept {
    ::unlink(name.c_str());
}

}  // namespace kivtool::sys
