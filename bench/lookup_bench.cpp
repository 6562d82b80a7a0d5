// Memory and file lookups on images of growing size, each beside the cost of
// merely moving the same bytes: a memcpy of the image, a plain read of the file.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "kiveu.h"
#include "resident_memory.hpp"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"

namespace {

struct Database {
    std::vector<std::uint8_t> image;
    std::unique_ptr<kiv::test::TempFile> file;
};

// One image per size, built once; the key looked up is the last entry's.
const Database& database(std::int64_t entries) {
    static std::map<std::int64_t, Database> cache;
    auto [it, added] = cache.try_emplace(entries);
    if (added) {
        kiv::test::SifImageBuilder builder;
        for (std::int64_t i = 0; i < entries; ++i) {
            builder.entry(static_cast<std::int32_t>(i), kiv::test::distinctProductInfo(static_cast<int>(i % 97)));
        }
        it->second.image = builder.bytes();
        it->second.file = std::make_unique<kiv::test::TempFile>(it->second.image);
    }
    return it->second;
}

std::int32_t lastKey(benchmark::State& state) {
    return static_cast<std::int32_t>(state.range(0) - 1);
}

void setCounters(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void BM_MemoryLookup(benchmark::State& state) {
    const Database& db = database(state.range(0));
    InstallerProductInfo info;
    for (auto _ : state) {
        const KivResult r = kivInst_getKivProductInfoInMem(lastKey(state), db.image.data(),
                                                           static_cast<std::int32_t>(db.image.size()), &info);
        if (r != KIV_OK) {
            state.SkipWithError("lookup failed");
        }
        benchmark::DoNotOptimize(info);
    }
    setCounters(state, db.image.size());
}

void BM_MemcpyImage(benchmark::State& state) {
    const Database& db = database(state.range(0));
    // One destination, written before the timing starts: the copy's cost
    // alone, with no page faults in it (the lookup takes no memory at all).
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[db.image.size()]);
    std::memset(copy.get(), 0, db.image.size());
    for (auto _ : state) {
        std::memcpy(copy.get(), db.image.data(), db.image.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    setCounters(state, db.image.size());
}

void BM_FileLookup(benchmark::State& state) {
    const Database& db = database(state.range(0));
    const std::string path = db.file->string();
    InstallerProductInfo info;
    for (auto _ : state) {
        const KivResult r = kivInst_getKivProductInfo(lastKey(state), path.c_str(), &info);
        if (r != KIV_OK) {
            state.SkipWithError("lookup failed");
        }
        benchmark::DoNotOptimize(info);
    }
    setCounters(state, db.image.size());

    // One more call, outside the timing, for the memory it takes at its peak;
    // the heap first hands its free pages back, so that reused blocks count.
    ::malloc_trim(0);
    const std::size_t before = kiv::bench::residentBytes();
    if (kiv::bench::resetResidentPeak()) {
        kivInst_getKivProductInfo(lastKey(state), path.c_str(), &info);
        const std::size_t peak = kiv::bench::residentPeakBytes();
        state.counters["peak/file"] =
            static_cast<double>(peak > before ? peak - before : 0) / static_cast<double>(db.image.size());
    }
}

// What any program pays to get the file into memory: status, open, read, close.
void BM_PlainRead(benchmark::State& state) {
    const Database& db = database(state.range(0));
    const std::string path = db.file->string();
    for (auto _ : state) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        const auto size = static_cast<std::size_t>(status.st_size);
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        const std::size_t got = std::fread(buffer.get(), 1, size, f);
        std::fclose(f);
        if (got != size) {
            state.SkipWithError("short read");
        }
        benchmark::DoNotOptimize(buffer.get());
        benchmark::ClobberMemory();
    }
    setCounters(state, db.image.size());
}

constexpr std::int64_t kSizes[] = {1'000, 100'000, 1'000'000};

void sizes(benchmark::internal::Benchmark* b) {
    for (const std::int64_t n : kSizes) {
        b->Arg(n);
    }
    b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_MemcpyImage)->Apply(sizes);
BENCHMARK(BM_MemoryLookup)->Apply(sizes);
BENCHMARK(BM_PlainRead)->Apply(sizes);
BENCHMARK(BM_FileLookup)->Apply(sizes);
