// The system calls kivtool reads and writes files with, one implementation
// a system: file_system_posix.cpp and file_system_windows.cpp. Names are
// kivtool's 8-bit text (on Windows WTF-8, opened by their wide names). A
// call that fails gives the system's reason in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kivtool::sys {

// What the system says of an open file. A file changed while kivtool reads
// it differs in its size, modification or change time.
struct FileState {
    enum class Kind : std::uint8_t { Regular, Directory, Other } kind = Kind::Other;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the system's finest unit
    std::int64_t changed = 0;
    unsigned permissions = 0;  // POSIX's mode bits; 0 on Windows

    [[nodiscard]] bool sameContentAs(const FileState& other) const noexcept {
        return size == other.size && modified == other.modified && changed == other.changed;
    }
};

// Closes a descriptor: 0, or the errno of a failed close (a write the
// system had accepted that could not reach the disk).
int closeDescriptor(int fd) noexcept;

// An open file, closed with the object.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = other.release();
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }

    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] explicit operator bool() const noexcept { return fd_ >= 0; }
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // 0, or the errno of a failed close.
    int close() noexcept { return fd_ >= 0 ? closeDescriptor(release()) : 0; }

private:
    int fd_ = -1;
};

// The system's words for an errno value.
std::string reasonOf(int error);

// Opens `name` for reading; or why it cannot be opened.
std::variant<Descriptor, std::string> openForReading(const std::string& name);
// One read of at most `count` bytes, retried when a signal interrupts it:
// the count read, 0 at the end, -1 with errno set.
long long readSome(int fd, void* into, std::size_t count) noexcept;
// Moves an open file back to its start: 0, or -1 with errno set.
int seekToStart(int fd) noexcept;
// The state of an open file, or why it cannot be had.
std::variant<FileState, std::string> stateOf(int fd);
// The state of what `name` names, following links; nothing when there is
// nothing of that name (or it cannot be told).
std::optional<FileState> stateOfPath(const std::string& name);

// Where `-o NAME` writes: the file itself, or through a symbolic link the
// file it names, as the system follows links for this user (it refuses a
// link in a sticky world-writable folder that another user owns, under
// Linux's fs.protected_symlinks); what is there, if anything.
struct OutputTarget {
    std::string path;
    std::optional<FileState> existing;
};
// The target, or why kivtool does not write there: a dangling link, a
// loop, a link the system will not follow, a directory, something that is
// not a regular file.
std::variant<OutputTarget, std::string> resolveOutput(const std::string& name);

// A new file in `folder` ("" for the current one, else ending in its
// separator) with a name no file has, made so that no other writer can have
// it too: ".kivtool-unfinished-HEX.tmp", which tells a user who finds one
// after a killed build that it may be removed.
struct TemporaryFile {
    Descriptor file;
    std::string name;
};
std::variant<TemporaryFile, std::string> createTemporary(const std::string& folder);
// Creates `name` only if no file has it: the descriptor, or -1 with errno.
int createExclusive(const std::string& name) noexcept;
// Every byte, then the permission bits (when given) and a flush to disk, so
// that a crash after the file is in place leaves it whole: "" or the reason.
std::string fillFile(int fd, const std::uint8_t* bytes, std::size_t count, std::optional<unsigned> permissions);

// Puts `temporary` at `target` in one step: replacing what is there, or
// only when nothing is (then kAlreadyThere when something is).
inline constexpr const char* kAlreadyThere = "exists";
std::string replaceWith(const std::string& temporary, const std::string& target);
std::string addAs(const std::string& temporary, const std::string& target);
void removeFile(const std::string& name) noexcept;

}  // namespace kivtool::sys
