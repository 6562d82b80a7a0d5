// The page's way into kivtool: the same command line, run in-process on
// files in the module's memory file system. What kivtool writes stays in
// the module as bytes, for the page to read where they lie (no JSON around
// them, no copy of the whole output). The page thus checks, looks up, builds
// and compares with kivtool's own code, and says what kivtool says, in the
// same words.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli.hpp"

namespace {

// A stream buffer that keeps what is written in one growing block.
class HeldOutput final : public std::streambuf {
public:
    [[nodiscard]] const char* data() const noexcept { return bytes_.data(); }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }

    void clear() {
        bytes_.clear();
        bytes_.shrink_to_fit();
        size_ = 0;
    }

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const auto n = static_cast<std::size_t>(count);
        if (size_ + n > bytes_.size()) {
            bytes_.resize(std::max(bytes_.size() * 2, size_ + n));
        }
        std::memcpy(bytes_.data() + size_, text, n);
        size_ += n;
        return count;
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char one = traits_type::to_char_type(c);
            xsputn(&one, 1);
        }
        return traits_type::not_eof(c);
    }

private:
    std::vector<char> bytes_;
    std::size_t size_ = 0;
};

HeldOutput output;
HeldOutput errors;

}  // namespace

extern "C" {

// Runs kivtool with `count` arguments after "kivtool", given one after
// another, each ended by a NUL, in `arguments`; standard input reads the file
// `inputPath` ("" for none). Returns its exit status; what it wrote to
// standard output and standard error stays until the next run.
EMSCRIPTEN_KEEPALIVE int kiveu_web_run(const char* arguments, int count, const char* inputPath) {
    output.clear();
    errors.clear();
    std::ostream out(&output);
    std::ostream err(&errors);
    try {
        std::vector<const char*> pointers{"kivtool"};
        for (int i = 0; i < count; ++i) {
            pointers.push_back(arguments);
            arguments += std::strlen(arguments) + 1;
        }
        std::ifstream file;
        std::istringstream nothing;
        if (inputPath != nullptr && *inputPath != '\0') {
            file.open(inputPath, std::ios::binary);
        }
        std::istream& in = file.is_open() ? static_cast<std::istream&>(file) : nothing;
        return kivtool::runKivtool(static_cast<int>(pointers.size()), pointers.data(), in, out, err);
    } catch (const std::exception& failure) {
        // Memory the module cannot grow into: said as kivtool says a failure.
        output.clear();
        err << "kivtool: error: " << failure.what() << "\n";
        return 1;
    }
}

EMSCRIPTEN_KEEPALIVE const char* kiveu_web_output() {
    return output.data();
}
EMSCRIPTEN_KEEPALIVE int kiveu_web_output_size() {
    return static_cast<int>(output.size());
}
EMSCRIPTEN_KEEPALIVE const char* kiveu_web_errors() {
    return errors.data();
}
EMSCRIPTEN_KEEPALIVE int kiveu_web_errors_size() {
    return static_cast<int>(errors.size());
}

// Lets go of the last run's output.
EMSCRIPTEN_KEEPALIVE void kiveu_web_release() {
    output.clear();
    errors.clear();
}

}  // extern "C"
