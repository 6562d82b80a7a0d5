// Standard input and output as kivtool reads and writes them: straight
// through the descriptors, each call retried when a signal interrupts it,
// and a failure kept with the system's reason, so that a read error is
// never taken for the end of the input and a failed write is never taken
// for success.
#pragma once

#include <array>
#include <ios>
#include <streambuf>

namespace kivtool {

// A stream buffer that keeps the errno of its first failure.
class ReportingStreamBuffer : public std::streambuf {
public:
    [[nodiscard]] int error() const noexcept { return error_; }

protected:
    void failedWith(int error) noexcept {
        if (error_ == 0) {
            error_ = error;
        }
    }

private:
    int error_ = 0;
};

// Why `stream` failed: what its buffer kept when it keeps one, else errno.
int streamError(const std::ios& stream) noexcept;

// Writes to a descriptor (1 or 2) in blocks.
class DescriptorOutput final : public ReportingStreamBuffer {
public:
    explicit DescriptorOutput(int descriptor) noexcept;
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;
    ~DescriptorOutput() override;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    bool writeAll(const char* text, std::size_t count) noexcept;

    int descriptor_;
    std::array<char, 1 << 16> block_{};
};

// Reads a descriptor (0). A failed read throws inside the stream, which
// marks it bad.
class DescriptorInput final : public ReportingStreamBuffer {
public:
    explicit DescriptorInput(int descriptor) noexcept : descriptor_(descriptor) {}

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* into, std::streamsize count) override;

private:
    // The count read, 0 at the end; throws on a failure.
    std::size_t readSome(char* into, std::size_t count);

    int descriptor_;
    std::array<char, 1 << 16> block_{};
};

}  // namespace kivtool
