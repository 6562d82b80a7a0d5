// Text built in a block and handed to the stream a block at a time: a dump
// of millions of entries formats each number once, straight into the
// block, instead of through the stream's formatting for every value.
#pragma once

#include <array>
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

    // The most bytes the writers below store past the end they return
    // (they copy fixed sizes, which the compiler does without a call).
    static constexpr std::size_t kOverrun = 32;

    // Decimal digits of `value`, from `at`; returns the end.
    static char* writeDecimal(char* at, std::int64_t value) noexcept {
        char digits[48] = {};
        char* const end = digits + 24;
        const char* const first = writeDecimalBackward(end, value);
        std::memcpy(at, first, 24);
        return at + (end - first);
    }
    // Right-aligned in `width` characters.
    static char* writeDecimalPadded(char* at, std::int64_t value, std::size_t width) noexcept {
        char digits[48] = {};
        char* const end = digits + 24;
        const char* const first = writeDecimalBackward(end, value);
        const auto size = static_cast<std::size_t>(end - first);
        if (width > size) {
            std::size_t padding = width - size;
            for (; padding > kOverrun; padding -= kOverrun, at += kOverrun) {
                std::memset(at, ' ', kOverrun);
            }
            std::memset(at, ' ', kOverrun);
            at += padding;
        }
        std::memcpy(at, first, 24);
        return at + size;
    }
    // The digits (and sign) of `value` ending just before `end`, two at a
    // time; returns where they start.
    static char* writeDecimalBackward(char* end, std::int64_t value) noexcept {
        static constexpr char kPairs[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
            "8081828384858687888990919293949596979899";
        std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        while (magnitude >= 100) {
            const auto pair = static_cast<std::size_t>(magnitude % 100);
            magnitude /= 100;
            end -= 2;
            std::memcpy(end, kPairs + 2 * pair, 2);
        }
        if (magnitude >= 10) {
            end -= 2;
            std::memcpy(end, kPairs + 2 * magnitude, 2);
        } else {
            *--end = static_cast<char>('0' + magnitude);
        }
        if (value < 0) {
            *--end = '-';
        }
        return end;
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

    // A number's text in a small buffer of its own, by the same writers.
    struct Number {
        std::array<char, 24 + kOverrun> digits{};
        std::size_t size = 0;
        [[nodiscard]] std::string_view view() const noexcept { return {digits.data(), size}; }
    };
    static Number integerText(std::int64_t value) noexcept {
        Number number;
        number.size = static_cast<std::size_t>(writeDecimal(number.digits.data(), value) - number.digits.data());
        return number;
    }
    // "0x" and 16 hex digits: how a bitmap's value is shown.
    static Number hexText(std::uint64_t value) noexcept {
        Number number;
        number.size = static_cast<std::size_t>(writeHex(number.digits.data(), value) - number.digits.data());
        return number;
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 16U;
    std::ostream& out_;
    std::array<char, kBlock> block_;
    std::size_t used_ = 0;
};

}  // namespace kivtool
