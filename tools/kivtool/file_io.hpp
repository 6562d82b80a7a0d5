// Whole-file reads, and writes that leave either the old file or the
// complete new one, never a part.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace kivtool {

struct FileError {
    std::string message;
};

// The file's bytes; files larger than `largest` bytes are refused unread.
std::variant<std::vector<std::uint8_t>, FileError> readWholeFile(const std::filesystem::path& path,
                                                                 std::uintmax_t largest);

// A SIF file's bytes, or nothing after writing why not to `err`; files
// larger than an image can be are refused unread.
std::optional<std::vector<std::uint8_t>> readImageFile(const std::filesystem::path& path, std::ostream& err);

// Writes the bytes to a new file beside `path` and renames it to `path`.
// Without `replace`, an existing `path` is refused and left as it is. On any
// failure the temporary file is removed.
std::optional<FileError> writeFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                                             bool replace);

}  // namespace kivtool
