/*
 * Puts C++ streams directly over file descriptors, with one 64 KiB block in each direction. Output
 * gathers in its block until it is full, flushed or destroyed, while text too big for the room
 * left goes straight to the descriptor after what was gathered. Input refills its block for single
 * characters and reads bulk requests into the caller's memory. Both sides retry interrupted calls
 * and record a failure's errno in their shared base, where streamError looks first.
 */
#include "standard_streams.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kivtool {

namespace {

// The Windows call takes an unsigned count, so one request is capped at 2^30 bytes. A capped
// request is just a short write, which writeAll continues.
long long writeSome(int descriptor, const char* text, std::size_t count) noexcept {
#ifdef _WIN32
    return ::_write(descriptor, text, static_cast<unsigned>(std::min<std::size_t>(count, 1U << 30U)));
#else
    return ::write(descriptor, text, count);
#endif
}

long long readSomeOf(int descriptor, char* into, std::size_t count) noexcept {
#ifdef _WIN32
    return ::_read(descriptor, into, static_cast<unsigned>(std::min<std::size_t>(count, 1U << 30U)));
#else
    return ::read(descriptor, into, count);
#endif
}

}  // namespace

int streamError(const std::ios& stream) noexcept {
    // A buffer of another kind, or one that has kept no error, falls through to errno, which is
    // meaningful only until another call changes it.
    if (const auto* reporting = dynamic_cast<const ReportingStreamBuffer*>(stream.rdbuf());
        reporting != nullptr && reporting->error() != 0) {
        return reporting->error();
    }
    return errno;
}

DescriptorOutput::DescriptorOutput(int descriptor) noexcept : descriptor_(descriptor) {
    setp(block_.data(), block_.data() + block_.size());
}

// The base class does not flush, so what is still in the block is written here. The result is
// dropped: a caller that must know of a failure has to flush before this.
DescriptorOutput::~DescriptorOutput() {
    sync();
}

bool DescriptorOutput::writeAll(const char* text, std::size_t count) noexcept {
    if (error() != 0) {
        return false;  // after a failure nothing more is written
    }
    while (count > 0) {
        const long long wrote = writeSome(descriptor_, text, count);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            failedWith(errno);
            return false;
        }
        // A write may take fewer bytes than asked. If 40 of 100 went out, the next round offers
        // the remaining 60.
        text += wrote;
        count -= static_cast<std::size_t>(wrote);
    }
    return true;
}

int DescriptorOutput::sync() {
    const auto count = static_cast<std::size_t>(pptr() - pbase());
    // The block is emptied before the write is tried, so text whose write fails is dropped, not
    // sent again by a later flush.
    setp(block_.data(), block_.data() + block_.size());
    return count == 0 || writeAll(block_.data(), count) ? 0 : -1;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    if (sync() != 0) {
        return traits_type::eof();
    }
    // An eof argument asks only for the flush. Otherwise the block is empty by now, so there is
    // room for the character.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize DescriptorOutput::xsputn(const char* text, std::streamsize count) {
    const auto size = static_cast<std::size_t>(count);
    if (size <= static_cast<std::size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), text, size);
        pbump(static_cast<int>(size));
        return count;
    }
    // The gathered text must go out first to keep the order. A failure reports 0 characters even
    // if part of the text was already written.
    if (sync() != 0 || !writeAll(text, size)) {
        return 0;
    }
    return count;
}

std::size_t DescriptorInput::readSome(char* into, std::size_t count) {
    for (;;) {
        const long long got = readSomeOf(descriptor_, into, count);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            failedWith(errno);
            // Returning 0 here would look like the end of the input.
            throw std::runtime_error("read failed");  // the stream marks itself bad
        }
    }
}

DescriptorInput::int_type DescriptorInput::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    const std::size_t got = readSome(block_.data(), block_.size());
    if (got == 0) {
        return traits_type::eof();
    }
    setg(block_.data(), block_.data(), block_.data() + got);
    return traits_type::to_int_type(*gptr());
}

std::streamsize DescriptorInput::xsgetn(char* into, std::streamsize count) {
    // What is buffered first, then straight into the caller's block.
    std::streamsize done = std::min<std::streamsize>(count, egptr() - gptr());
    if (done > 0) {
        std::memcpy(into, gptr(), static_cast<std::size_t>(done));
        gbump(static_cast<int>(done));
    }
    // A pipe or terminal can return less than asked, so reading goes on until the request is
    // filled or the input ends. With 100 wanted and 30 buffered, the first read asks for 70.
    while (done < count) {
        const std::size_t got = readSome(into + done, static_cast<std::size_t>(count - done));
        if (got == 0) {
            break;
        }
        done += static_cast<std::streamsize>(got);
    }
    return done;
}

}  // namespace kivtool
