// Reading an argument's bytes, from a file or from standard input ("-"),
// and writes that leave either the old file or the complete new one, never
// a part.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace kivtool {

struct FileError {
    std::string message;  // without kivtool's prefix
};

// The most bytes an image can have: what the library reads.
inline constexpr std::uintmax_t kLargestImageInput = 2147483647;

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A file opened for reading; a regular file with its size.
struct OpenedFile {
    File file;
    bool regular = false;
    std::uintmax_t size = 0;
};

// Opens `name` (not "-"): a directory, a file that cannot be opened, or a
// regular file of more than `largest` bytes is refused with the reason.
std::variant<OpenedFile, FileError> openInput(const std::string& name, std::uintmax_t largest);

// Everything left in an opened file, up to `largest` bytes.
std::variant<std::vector<std::uint8_t>, FileError> readOpened(OpenedFile& opened, const std::string& name,
                                                              std::uintmax_t largest);

// All the bytes of `name` ("-": of `in`, read to its end); more than
// `largest` bytes are refused. A regular file is read into one block of its
// size.
std::variant<std::vector<std::uint8_t>, FileError> readInput(const std::string& name, std::istream& in,
                                                             std::uintmax_t largest);

// Why `path` could not be opened for reading, in kivtool's words with the
// OS's reason: "cannot open P: No such file or directory", "P is a
// directory", ...
std::string whyNotOpened(const std::string& path);

// Writes `bytes` to `name`; "-" is `out`. A file is written to a new file
// beside it and renamed over it: without `replace` an existing file is
// refused and left as it is; with it, the new file keeps the old one's
// permission bits. A symbolic link is followed: the file it points to is
// written and the link stays. On any failure nothing new is left behind.
std::optional<FileError> writeOutput(const std::string& name, const std::vector<std::uint8_t>& bytes, bool replace,
                                     std::ostream& out);

}  // namespace kivtool
