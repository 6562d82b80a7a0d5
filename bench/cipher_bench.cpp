// The digit cipher on 24 digits, called directly and through kiv_info, beside
// a 24-byte memcpy.
#include <benchmark/benchmark.h>

#include <cstring>

#include "cipher/digit_cipher.hpp"
#include "kiveu.h"

namespace {

char g_digits[25] = "314159265358979323846264";

void BM_Memcpy24(benchmark::State& state) {
    char copy[24];
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_digits);
        std::memcpy(copy, g_digits, 24);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_Encrypt24Direct(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(kiv::cipher::encrypt(nullptr, g_digits, 24));
        benchmark::DoNotOptimize(kiv::cipher::decrypt(nullptr, g_digits, 24));
    }
    state.counters["calls"] = benchmark::Counter(2, benchmark::Counter::kIsIterationInvariant);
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
    state.counters["calls"] = benchmark::Counter(2, benchmark::Counter::kIsIterationInvariant);
}

}  // namespace

BENCHMARK(BM_Memcpy24);
BENCHMARK(BM_Encrypt24Direct);
BENCHMARK(BM_Encrypt24ThroughKivInfo);
