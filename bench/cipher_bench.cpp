// The digit cipher on 24 digits, called directly and through kiv_info,
// beside the floors of the same work, both called rather than inlined as the
// cipher is: a 24-byte memcpy, and a loop that checks 24 digits and then
// substitutes each through a table of its position.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

#include "cipher/digit_cipher.hpp"
#include "kiveu.h"

namespace {

char g_digits[25] = "314159265358979323846264";

[[gnu::noinline]] void calledMemcpy(char* to, const char* from, std::size_t count) {
    std::memcpy(to, from, count);
}

// Any permutation does for the floor: the work is one load per digit.
constexpr std::array<std::array<char, 10>, 24> kTables = [] {
    std::array<std::array<char, 10>, 24> tables{};
    for (std::size_t position = 0; position < 24; ++position) {
        for (std::size_t digit = 0; digit < 10; ++digit) {
            tables[position][digit] = static_cast<char>('0' + (digit + position) % 10);
        }
    }
    return tables;
}();

// Every character checked before any is written, as the cipher must.
[[gnu::noinline]] bool tableLookup(char* digits, int count) {
    unsigned notDigit = 0;
    for (int i = 0; i < count; ++i) {
        notDigit |= static_cast<unsigned>(static_cast<unsigned char>(digits[i] - '0') > 9);
    }
    if (notDigit != 0) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        digits[i] = kTables[static_cast<std::size_t>(i)][static_cast<std::size_t>(digits[i] - '0')];
    }
    return true;
}

void BM_CalledMemcpy24(benchmark::State& state) {
    char copy[24];
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_digits);
        calledMemcpy(copy, g_digits, 24);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_TableLookup24(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(tableLookup(g_digits, 24));
        benchmark::ClobberMemory();
    }
}

// Each iteration makes two calls, encrypt then decrypt, so that the digits
// stay the same from one iteration to the next.
void BM_Encrypt24Direct(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(kiv::cipher::encrypt(nullptr, g_digits, 24));
        benchmark::DoNotOptimize(kiv::cipher::decrypt(nullptr, g_digits, 24));
    }
}

void BM_Encrypt24ThroughKivInfo(benchmark::State& state) {
    KivHandle handle = nullptr;
    kiv_init(0, &handle);
    KivInfoRequest encrypt{};
    encrypt.kind = KIV_INFO_ENCRYPT;
    encrypt.payload.digits.digits = g_digits;
    encrypt.payload.digits.count = 24;
    KivInfoRequest decrypt = encrypt;
    decrypt.kind = KIV_INFO_DECRYPT;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kiv_info(handle, &encrypt));
        benchmark::DoNotOptimize(kiv_info(handle, &decrypt));
    }
    kiv_exit(handle);
}

}  // namespace

BENCHMARK(BM_CalledMemcpy24);
BENCHMARK(BM_TableLookup24);
BENCHMARK(BM_Encrypt24Direct);
BENCHMARK(BM_Encrypt24ThroughKivInfo);
