// Text built in a block and handed to the stream a block at a time: a dump
// of millions of entries formats each number once, straight into the
// block, instead of through the stream's formatting for every value.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>

namespace kivtool {

class TextOutput {
public:
    explicit TextOutput(std::ostream& out) noexcept : out_(out) {}
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;
    ~TextOutput() { flush(); }

    void put(std::string_view text) {
        if (text.size() > kBlock - used_) {
            flush();
            if (text.size() > kBlock) {
                out_.write(text.data(), static_cast<std::streamsize>(text.size()));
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
    void putInteger(std::int64_t value) { put(integerText(value).view()); }
    // Right-aligned in `width` characters.
    void putPadded(std::string_view text, std::size_t width) {
        const std::size_t padding = width > text.size() ? width - text.size() : 0;
        if (padding + text.size() > kBlock - used_) {
            for (std::size_t i = 0; i < padding; ++i) {
                put(' ');
            }
            put(text);
            return;
        }
        std::memset(block_.data() + used_, ' ', padding);
        std::memcpy(block_.data() + used_ + padding, text.data(), text.size());
        used_ += padding + text.size();
    }

    // Room for `count` bytes (at most a block) written straight through the
    // pointer, then handed back with commit(end).
    char* room(std::size_t count) {
        if (count > kBlock - used_) {
            flush();
        }
        return block_.data() + used_;
    }
    void commit(const char* end) noexcept { used_ = static_cast<std::size_t>(end - block_.data()); }

    // Decimal digits of `value`, from `at`; returns the end.
    static char* writeDecimal(char* at, std::int64_t value) noexcept {
        // The 32-bit conversion is the quicker, and nearly every value fits.
        if (value >= INT32_MIN && value <= INT32_MAX) {
            return std::to_chars(at, at + 11, static_cast<std::int32_t>(value)).ptr;
        }
        return std::to_chars(at, at + 20, value).ptr;
    }
    // Right-aligned in `width` characters.
    static char* writeDecimalPadded(char* at, std::int64_t value, std::size_t width) noexcept {
        char digits[20];
        const auto size = static_cast<std::size_t>(writeDecimal(digits, value) - digits);
        for (std::size_t i = size; i < width; ++i) {
            *at++ = ' ';
        }
        for (std::size_t i = 0; i < size; ++i) {
            *at++ = digits[i];
        }
        return at;
    }
    // "0x" and 16 hex digits.
    static char* writeHex(char* at, std::uint64_t value) noexcept {
        static constexpr char kDigits[] = "0123456789abcdef";
        *at++ = '0';
        *at++ = 'x';
        for (unsigned i = 0; i < 16; ++i) {
            *at++ = kDigits[(value >> (60U - 4U * i)) & 0xFU];
        }
        return at;
    }

    void flush() {
        if (used_ > 0) {
            out_.write(block_.data(), static_cast<std::streamsize>(used_));
            used_ = 0;
        }
    }

    // A number's text in a small buffer of its own.
    struct Number {
        std::array<char, 24> digits{};
        std::size_t size = 0;
        [[nodiscard]] std::string_view view() const noexcept { return {digits.data(), size}; }
    };
    static Number integerText(std::int64_t value) noexcept {
        Number number;
        number.size = static_cast<std::size_t>(
            std::to_chars(number.digits.data(), number.digits.data() + number.digits.size(), value).ptr -
            number.digits.data());
        return number;
    }
    // "0x" and 16 hex digits: how a bitmap's value is shown.
    static Number hexText(std::uint64_t value) noexcept {
        static constexpr char kDigits[] = "0123456789abcdef";
        Number number;
        number.digits[0] = '0';
        number.digits[1] = 'x';
        for (std::size_t i = 0; i < 16; ++i) {
            number.digits[2 + i] = kDigits[(value >> (60U - 4U * i)) & 0xFU];
        }
        number.size = 18;
        return number;
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 16U;
    std::ostream& out_;
    std::array<char, kBlock> block_;
    std::size_t used_ = 0;
};

}  // namespace kivtool
