// Scratch files for tests that go through the file lookup.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kiv::test {

// A file in the system's temporary folder, removed when the object goes.
class TempFile {
public:
    TempFile() : path_(uniquePath()) {}
    explicit TempFile(const std::vector<std::uint8_t>& bytes) : TempFile() { write(bytes); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    void write(const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::string string() const { return path_.string(); }

private:
    static std::filesystem::path uniquePath() {
        static std::atomic<unsigned> counter{0};
        const auto stamp = std::filesystem::file_time_type::clock::now().time_since_epoch().count();
        return std::filesystem::temp_directory_path() /
               ("kiveu-test-" + std::to_string(stamp) + "-" + std::to_string(counter++) + ".sif");
    }

    std::filesystem::path path_;
};

}  // namespace kiv::test
