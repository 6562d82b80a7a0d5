// What kivtool does when standard input or output fails under it: a read
// error is never the end of the input, a failed write is never success,
// and a reader that went away ends the command quietly.

#include <cerrno>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "standard_streams.hpp"
#include "tool/kivtool_run.hpp"

namespace {

using kiv::test::distinctProductInfo;
using kiv::test::SifImageBuilder;

// Gives `first` bytes of `bytes`, then fails as a read of a bad disk or a
// closed descriptor does.
class FailingInput : public kivtool::ReportingStreamBuffer {
public:
    // `first` has to lie between 1 and the size of `bytes`, because underflow reads the first byte
    // as soon as it has set the read area to that length.
    FailingInput(std::string bytes, std::size_t first, int error)
        : bytes_(std::move(bytes)), first_(first), error_(error) {}

protected:
    // Runs when the read area is used up: once to hand out the good bytes, and again when they are
    // gone, with `given_` telling the two apart. With `first` at 4096, a reader gets 4096 bytes
    // and its next request fails.
    int_type underflow() override {
        if (gptr() < egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        if (!given_) {
            given_ = true;
            setg(bytes_.data(), bytes_.data(), bytes_.data() + first_);
            return traits_type::to_int_type(*gptr());
        }
        // The error number has to be recorded before the throw leaves the function. An istream
        // reading through this buffer turns the exception into badbit; returning eof instead would
        // set eofbit and pass for the end of the input.
        failedWith(error_);
        throw std::runtime_error("read failed");
    }

private:
    std::string bytes_;
    std::size_t first_;
    int error_;
    bool given_ = false;
};

// Takes nothing: every write fails with `error`.
class FailingOutput : public kivtool::ReportingStreamBuffer {
public:
    explicit FailingOutput(int error) : error_(error) {}

protected:
    // This class sets up no put area, so single characters land here and blocks in xsputn, and
    // both have to fail. An ostream sets badbit on the eof returned here as it does on the short
    // count there.
    int_type overflow(int_type) override {
        failedWith(error_);
        return traits_type::eof();
    }
    std::streamsize xsputn(const char*, std::streamsize) override {
        failedWith(error_);
        return 0;
    }

private:
    int error_;
};

// The exit status and the error text of one run; standard output stays in the buffer the caller
// passed in.
struct StreamRun {
    int status;
    std::string err;
};

StreamRun run(std::vector<std::string> args, std::streambuf* input, std::streambuf* output) {
    // The program name goes in before any pointer is taken: inserting moves the strings, which
    // would leave earlier c_str() pointers dangling.
    args.insert(args.begin(), "kivtool");
    std::vector<const char*> argv;
    for (const auto& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::istream in(input);
    std::ostream out(output);
    std::ostringstream err;
    // Braced initializers are evaluated left to right, so err.str() is read after the command has
    // finished writing to it.
    return {kivtool::runKivtool(static_cast<int>(argv.size()), argv.data(), in, out, err), err.str()};
}

std::string image() {
    SifImageBuilder built;
    // 9999 entries take more than 4096 bytes even at one byte each, so the failure in the test
    // below falls inside the image, not at its end.
    for (int key = 0; key < 9999; ++key) {
        built.entry(key, distinctProductInfo(key % 50));
    }
    return {built.bytes().begin(), built.bytes().end()};
}

TEST(KivtoolStandardStreams, AReadErrorOnStandardInputIsAnError) {
    const std::string bytes = image();
    const std::vector<std::vector<std::string>> commands = {
        {"check", "-"}, {"lookup", "-", "1"}, {"dump", "-"}, {"diff", "-", "-"}, {"build", "-", "-o", "-"}};
    for (const int error : {EIO, EISDIR, EBADF}) {
        for (const auto& command : commands) {
            SCOPED_TRACE(command[0] + " " + std::strerror(error));
            // Each run needs a new buffer, since one hands out its bytes only once.
            FailingInput input(bytes, 4096, error);
            std::ostringstream out;
            const StreamRun result = run(command, &input, out.rdbuf());
            // Naming standard input for both files is a usage error, so the read error's status
            // and message do not apply to diff.
            if (command[0] == "diff") {
                EXPECT_EQ(result.status, kivtool::kExitUsage);  // "-" twice
                continue;
            }
            EXPECT_EQ(result.status, kivtool::kExitFailed);
            EXPECT_EQ(result.err,
                      "kivtool: error: cannot read standard input: " + std::string(std::strerror(error)) + "\n");
            // The 4096 good bytes must not lead to partial output: dump and build print nothing,
            // and neither does lookup, though key 1 is the second entry in the image.
            EXPECT_EQ(out.str(), "");
        }
    }
}

TEST(KivtoolStandardStreams, AClosedPipeEndsTheCommandQuietly) {
    const kiv::test::TempFile file(SifImageBuilder().entry(1, distinctProductInfo(1)).bytes());
    for (const auto& command : std::vector<std::vector<std::string>>{{"dump", file.string()},
                                                                     {"dump", "--json", file.string()},
                                                                     {"version"},
                                                                     {"--help"},
                                                                     {"check", file.string()}}) {
        SCOPED_TRACE(command[0]);
        std::istringstream in;
        // EPIPE is what a write gets once the pipe's reader has gone. It has an exit status of its
        // own and no message, unlike the ENOSPC in the next test, which is reported as a failure.
        FailingOutput closed(EPIPE);
        const StreamRun result = run(command, in.rdbuf(), &closed);
        EXPECT_EQ(result.status, kivtool::kExitClosedPipe);
        EXPECT_EQ(result.err, "");
    }
}

// --help and --version too: what they print must reach the reader.
TEST(KivtoolStandardStreams, HelpAndVersionThatCannotBeWrittenFail) {
    for (const auto& command :
         std::vector<std::vector<std::string>>{{"--help"}, {"--version"}, {"dump", "--help"}, {"build", "--help"}}) {
        SCOPED_TRACE(command[0]);
        std::istringstream in;
        FailingOutput full(ENOSPC);
        const StreamRun result = run(command, in.rdbuf(), &full);
        EXPECT_EQ(result.status, kivtool::kExitFailed);
        // The expected text comes from strerror because the wording for an error number differs
        // between platforms.
        EXPECT_EQ(result.err,
                  "kivtool: error: cannot write standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    }
}

}  // namespace
