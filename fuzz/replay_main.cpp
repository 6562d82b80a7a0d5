// Runs a fuzz target over corpus files and folders as an ordinary program,
// so that every build (without libFuzzer, and under wine) replays the corpus.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Defined by the fuzz target linked with this main, so each target makes its own replay program.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// False means the file could not be opened. A fault in the target does not come back here if it
// aborts, as it ends the process.
bool replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            // Subfolders are not entered, and the order of files is unspecified.
            for (const auto& item : std::filesystem::directory_iterator(path)) {
                if (item.is_regular_file()) {
                    if (!replay(item.path())) {
                        return 1;
                    }
                    ++inputs;
                }
            }
        } else {
            // A path that does not exist also lands here and fails on opening.
            if (!replay(path)) {
                return 1;
            }
            ++inputs;
        }
    }
    std::printf("replayed %zu inputs\n", inputs);
    // Replaying nothing counts as failure, so an empty folder or a missing argument cannot pass as
    // a good run.
    return inputs == 0 ? 1 : 0;
}
