// kivtool's file system calls on Windows: files by their wide names, times
// in 100-nanosecond units.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_system.hpp"
#include "native_path.hpp"

namespace kivtool::sys {

namespace {

// The reason of the last failed Windows call, in its words.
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

std::int64_t ticks(const FILETIME& time) noexcept {
    return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32U) | time.dwLowDateTime);
}

FileState stateOfHandle(HANDLE handle, bool& ok) {
    FileState state;
    BY_HANDLE_FILE_INFORMATION information{};
    ok = ::GetFileInformationByHandle(handle, &information) != 0;
    if (!ok) {
        state.kind = ::GetFileType(handle) == FILE_TYPE_DISK ? FileState::Kind::Regular : FileState::Kind::Other;
        return state;
    }
    state.kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileState::Kind::Directory
                                                                                : FileState::Kind::Regular;
    state.size = (std::uint64_t{information.nFileSizeHigh} << 32U) | information.nFileSizeLow;
    state.modified = ticks(information.ftLastWriteTime);
    state.changed = ticks(information.ftCreationTime);
    return state;
}

}  // namespace

int closeDescriptor(int fd) noexcept {
    return ::_close(fd) == 0 ? 0 : errno;
}

std::variant<Descriptor, std::string> openForReading(const std::string& name) {
    const int fd = ::_wopen(widePath(name).c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        return reasonOf(errno);
    }
    return Descriptor(fd);
}

long long readSome(int fd, void* into, std::size_t count) noexcept {
    return ::_read(fd, into, static_cast<unsigned>(std::min<std::size_t>(count, std::size_t{1} << 30U)));
}

int seekToStart(int fd) noexcept {
    return ::_lseeki64(fd, 0, SEEK_SET) == 0 ? 0 : -1;
}

std::variant<FileState, std::string> stateOf(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        return reasonOf(errno);
    }
    bool ok = false;
    FileState state = stateOfHandle(handle, ok);
    if (!ok && ::GetFileType(handle) == FILE_TYPE_DISK) {
        return windowsReason();
    }
    return state;
}

std::optional<FileState> stateOfPath(const std::string& name) {
    const HANDLE handle = ::CreateFileW(widePath(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    bool ok = false;
    const FileState state = stateOfHandle(handle, ok);
    ::CloseHandle(handle);
    return ok ? std::optional<FileState>(state) : std::nullopt;
}

std::variant<OutputTarget, std::string> resolveOutput(const std::string& name) {
    const DWORD attributes = ::GetFileAttributesW(widePath(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return OutputTarget{name, std::nullopt};  // a missing folder is said when the file is made
        }
        return "cannot write " + name + ": " + windowsReason();
    }
    // A rename would replace a link itself, not what it names.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return name + " is a symbolic link or junction: kivtool writes through links only on POSIX systems";
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return name + " is a directory";
    }
    const auto state = stateOfPath(name);
    if (!state || state->kind != FileState::Kind::Regular) {
        return name + " is not a regular file (a device, FIFO or socket): kivtool writes only regular files";
    }
    return OutputTarget{name, state};
}

int createExclusive(const std::string& name) noexcept {
    return ::_wopen(widePath(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

std::string fillFile(int fd, const std::uint8_t* bytes, std::size_t count, std::optional<unsigned> /*permissions*/) {
    // Windows keeps no permission bits a new file could take over.
    while (count > 0) {
        const int wrote = ::_write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(count, std::size_t{1} << 30U)));
        if (wrote < 0) {
            return reasonOf(errno);
        }
        bytes += wrote;
        count -= static_cast<std::size_t>(wrote);
    }
    return ::_commit(fd) == 0 ? std::string() : reasonOf(errno);
}

std::string replaceWith(const std::string& temporary, const std::string& target) {
    if (::MoveFileExW(widePath(temporary).c_str(), widePath(target).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        return windowsReason();
    }
    return {};
}

std::string addAs(const std::string& temporary, const std::string& target) {
    if (::MoveFileExW(widePath(temporary).c_str(), widePath(target).c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
        const DWORD error = ::GetLastError();
        return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? std::string(kAlreadyThere)
                                                                           : windowsReason();
    }
    return {};
}

void removeFile(const std::string& name) noexcept {
    ::_wremove(widePath(name).c_str());
}

}  // namespace kivtool::sys
