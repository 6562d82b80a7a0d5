// Text built in a block and handed to the stream a block at a time: a dump
// of millions of entries formats each number once, straight into the block,
// instead of through the stream's formatting for every value.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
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

    // Where to write up to `count` bytes (at most a block) straight into the
    // block; endWrite(end) then says where they end.
    char* beginWrite(std::size_t count) {
        if (count > kBlock - used_) {
            flush();
        }
        return block_.data() + used_;
    }
    void endWrite(const char* end) noexcept { used_ = static_cast<std::size_t>(end - block_.data()); }

    // The most bytes the writers below store past the end they return
    // (they copy fixed sizes, which the compiler does without a call).
    static constexpr std::size_t kOverrun = 32;

    // Decimal digits of `value`, from `at`; returns the end. A line of
    // numbers waits on each one's end before the next can be written, so
    // numbers below 100, the most common by far, are found by a comparison
    // the processor predicts instead of by counting digits.
    static char* writeDecimal(char* at, std::int64_t value) noexcept {
        const std::uint64_t magnitude = magnitudeOf(value);
        if (value < 0) {
            *at++ = '-';
        }
        if (magnitude < 10) {
            *at = static_cast<char>('0' + magnitude);
            return at + 1;
        }
        if (magnitude < 100) {
            std::memcpy(at, kPairs + 2 * magnitude, 2);
            return at + 2;
        }
        const std::size_t digits = digitCount(magnitude);
        writeDigitsBackward(at + digits, magnitude);
        return at + digits;
    }
    // Right-aligned in `width` characters. A value that fits its width, as
    // every value of a measured column does, is written over spaces that
    // fill the width, from its end back: neither its end nor where its
    // digits start waits on counting them.
    static char* writeDecimalPadded(char* at, std::int64_t value, std::size_t width) noexcept {
        const std::uint64_t magnitude = magnitudeOf(value);
        const std::size_t sign = value < 0 ? 1 : 0;
        const std::size_t digitRoom = width - sign;  // when the width has room for the sign
        if (width > sign && (digitRoom >= kPowersOfTen.size() || magnitude < kPowersOfTen[digitRoom])) [[likely]] {
            for (std::size_t filled = 0; filled < width; filled += kOverrun) {
                std::memset(at + filled, ' ', kOverrun);
            }
            char* const digits = writeDigitsBackward(at + width, magnitude);
            if (sign != 0) {
                digits[-1] = '-';
            }
            return at + width;
        }
        return writeDecimal(at, value);
    }
    // The digits are written where they stay, last first and two at a
    // time: a copy from a scratch buffer would wait on its small stores.
    // Returns where they start.
    static char* writeDigitsBackward(char* end, std::uint64_t magnitude) noexcept {
        while (magnitude >= 100) {
            const auto pair = static_cast<std::size_t>(magnitude % 100);
            magnitude /= 100;
            end -= 2;
            std::memcpy(end, kPairs + 2 * pair, 2);
        }
        if (magnitude >= 10) {
            std::memcpy(end - 2, kPairs + 2 * magnitude, 2);
            return end - 2;
        }
        end[-1] = static_cast<char>('0' + magnitude);
        return end - 1;
    }
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    static constexpr std::uint64_t magnitudeOf(std::int64_t value) noexcept {
        return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    }
    static constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
        std::array<std::uint64_t, 20> powers{};
        std::uint64_t power = 1;
        for (std::uint64_t& at : powers) {
            at = power;
            power *= 10;  // wraps after 10^19, which is never used
        }
        return powers;
    }();
    static constexpr std::size_t digitCount(std::uint64_t magnitude) noexcept {
        // log10 from the bit width, then one comparison to correct it.
        const std::uint64_t nonZero = magnitude | 1U;
        const auto estimate = static_cast<std::size_t>((std::bit_width(nonZero) * 1233U) >> 12U);
        return estimate + (nonZero >= kPowersOfTen[estimate] ? 1 : 0);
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

    // Hands the stream what is put so far.
    void flush() {
        if (used_ > 0) {
            out_->write(block_.data(), static_cast<std::streamsize>(used_));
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
    std::ostream* out_;
    std::array<char, kBlock> block_;
    std::size_t used_ = 0;
};

}  // namespace kivtool
