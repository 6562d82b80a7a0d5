// Text built in a block and handed to the stream a block at a time: a dump
// of millions of entries formats each number once, straight into the block
// (std::to_chars), instead of through the stream's formatting.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace kivtool {

class TextOutput {
public:
    explicit TextOutput(std::ostream& out) noexcept : out_(&out) {}
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;
    ~TextOutput() { flush(); }

    void put(std::string_view text) {
        if (text.size() > kBlock - used_) {
            flush();
            if (text.size() > kBlock) {
                out_->write(text.data(), static_cast<std::streamsize>(text.size()));  // beyond a block
                return;
            }
        }
        std::memcpy(block_.data() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void put(char c) {
        if (used_ == kBlock) {
            flush();
        }
        block_[used_++] = c;
    }
    void putInteger(std::int64_t value) { commit(writeInteger(room(kLongestNumber), value)); }
    // Right-aligned in `width` characters (a wider value takes its own).
    void putPadded(std::string_view text, std::size_t width) {
        for (std::size_t i = text.size(); i < width; ++i) {
            put(' ');
        }
        put(text);
    }

    // Where to write up to `count` bytes (at most a block) straight into the
    // block; commit(end) then says where they end.
    char* room(std::size_t count) {
        if (count > kBlock - used_) {
            flush();
        }
        return block_.data() + used_;
    }
    void commit(const char* end) noexcept { used_ = static_cast<std::size_t>(end - block_.data()); }

    // The most characters a number takes: "-9223372036854775808".
    static constexpr std::size_t kLongestNumber = 20;
    static char* writeInteger(char* at, std::int64_t value) noexcept {
        return std::to_chars(at, at + kLongestNumber, value).ptr;
    }
    // "0x" and 16 hex digits: how a bitmap's value is shown.
    static char* writeHex(char* at, std::uint64_t value) noexcept {
        static constexpr char kDigits[] = "0123456789abcdef";
        *at++ = '0';
        *at++ = 'x';
        for (unsigned i = 0; i < 16; ++i) {
            *at++ = kDigits[(value >> (60U - 4U * i)) & 0xFU];
        }
        return at;
    }
    static std::string hexText(std::uint64_t value) {
        std::string text(18, '0');
        writeHex(text.data(), value);
        return text;
    }

    // Hands the stream what is put so far.
    void flush() {
        if (used_ > 0) {
            out_->write(block_.data(), static_cast<std::streamsize>(used_));
            used_ = 0;
        }
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 16U;
    std::ostream* out_;
    std::array<char, kBlock> block_;
    std::size_t used_ = 0;
};

}  // namespace kivtool
