#include "file_io.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>

#include "sif_image.hpp"

namespace kivtool {

namespace fs = std::filesystem;

std::variant<std::vector<std::uint8_t>, FileError> readWholeFile(const fs::path& path, std::uintmax_t largest) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        return FileError{path.string() + " is a directory"};
    }
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        return FileError{"cannot read " + path.string() + ": " + error.message()};
    }
    if (size > largest) {
        return FileError{path.string() + " is " + std::to_string(size) + " bytes, more than the " +
                         std::to_string(largest) + " a SIF image may have"};
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return FileError{"cannot read " + path.string()};
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> readImageFile(const fs::path& path, std::ostream& err) {
    auto read = readWholeFile(path, static_cast<std::uintmax_t>(kLargestImage));
    if (const auto* failure = std::get_if<FileError>(&read)) {
        err << failure->message << '\n';
        return std::nullopt;
    }
    return std::move(std::get<std::vector<std::uint8_t>>(read));
}

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// A name in the target's directory that no other writer uses at the same time.
fs::path temporaryBeside(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path temporary = path;
    temporary += ".tmp-" + std::to_string(stamp) + "-" + std::to_string(counter++);
    return temporary;
}

}  // namespace

std::optional<FileError> writeFileAtomically(const fs::path& path, const std::vector<std::uint8_t>& bytes,
                                             bool replace) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        return FileError{path.string() + " is a directory"};
    }
    if (!replace && fs::exists(path, error)) {
        return FileError{path.string() + " exists; use --force to replace it"};
    }
    const fs::path temporary = temporaryBeside(path);
    {
        // "x": fails rather than reuse a file that is already there.
        std::unique_ptr<std::FILE, FileCloser> out(std::fopen(temporary.string().c_str(), "wbx"));
        if (!out) {
            return FileError{"cannot create " + temporary.string()};
        }
        const bool written =
            std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size() && std::fflush(out.get()) == 0;
        const bool closed = std::fclose(out.release()) == 0;
        if (!written || !closed) {
            fs::remove(temporary, error);
            return FileError{"cannot write " + temporary.string()};
        }
    }
    // Checked again just before the rename, which would replace the file.
    if (!replace && fs::exists(path, error)) {
        fs::remove(temporary, error);
        return FileError{path.string() + " exists; use --force to replace it"};
    }
    fs::rename(temporary, path, error);
    if (error) {
        const std::string reason = error.message();
        fs::remove(temporary, error);
        return FileError{"cannot rename " + temporary.string() + " to " + path.string() + ": " + reason};
    }
    return std::nullopt;
}

}  // namespace kivtool
