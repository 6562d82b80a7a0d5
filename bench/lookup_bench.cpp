// Memory and file lookups on images of 6 to 10 M entries, of the usual entry
// length and of mixed lengths, each beside the floors of the same work:
//   memory: a streaming sum over the image (the bandwidth floor) and four
//           hand-written walks that read each entry's length and key, 8
//           bytes an entry, check the header and copy the match out, and
//           nothing else (the least a lookup can do): one entry at a time,
//           the same unrolled, four at a time where four have the usual
//           length, and one at a time with a prefetch; the fastest is the
//           floor;
//   file:   the bare system calls (status by path, open, status of the
//           descriptor, reads, close) with the whole file read into one
//           buffer, the same calls reading in 256 KiB chunks through one
//           buffer, and mmap of the file with the better hand-written walk
//           for the mix over it.
// Every baseline allocates as the library does, from the free store per call.
// The key looked up is the last entry's, so every lookup walks the image.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "kiveu.h"
#include "lookup_sizes.hpp"
#include "resident_memory.hpp"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"

namespace {

using kiv::bench::EntryMix;

struct Database {
    std::vector<std::uint8_t> image;
    std::unique_ptr<kiv::test::TempFile> file;
};

// Entry lengths of the mixed images: 94 to 300, from a fixed sequence.
std::int32_t mixedLength(std::uint32_t& state) {
    state = state * 1664525U + 1013904223U;
    return kiv::test::kFieldsSize + static_cast<std::int32_t>((state >> 8U) % 207U);
}

// One image per size and mix, built once.
const Database& database(std::int64_t entries, EntryMix mix) {
    static std::map<std::pair<std::int64_t, EntryMix>, Database> cache;
    auto [it, added] = cache.try_emplace({entries, mix});
    if (added) {
        kiv::test::SifImageBuilder builder;
        std::uint32_t lengths = 12345;
        for (std::int64_t i = 0; i < entries; ++i) {
            const std::int32_t length = mix == EntryMix::Usual ? kiv::test::kFieldsSize : mixedLength(lengths);
            builder.entry(static_cast<std::int32_t>(i), kiv::test::distinctProductInfo(static_cast<int>(i % 97)),
                          length);
        }
        it->second.image = builder.bytes();
        it->second.file = std::make_unique<kiv::test::TempFile>(it->second.image);
    }
    return it->second;
}

std::int64_t entriesOf(const benchmark::State& state) {
    return state.range(0);
}
EntryMix mixOf(const benchmark::State& state) {
    return static_cast<EntryMix>(state.range(1));
}
std::int32_t lastKey(const benchmark::State& state) {
    return static_cast<std::int32_t>(entriesOf(state) - 1);
}

void setCounters(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

std::int32_t load32(const std::uint8_t* at) {
    std::int32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

// What every lookup must do besides its walk: check the header's magic and
// format words, and copy the match's fields out into the record.
bool headerIsSound(const std::uint8_t* image, std::int32_t length) {
    return length >= 32 && std::memcmp(image, "Tarvo KIV SIF   ", 16) == 0 && load32(image + 16) == 1 &&
           load32(image + 20) == 0 && load32(image + 24) == 0;
}

// The stored fields fall into four runs of the record, with a 2-byte
// alignment gap after each of the first three.
bool copyOut(const std::uint8_t* found, InstallerProductInfo& info) {
    if (found == nullptr) {
        return false;
    }
    auto* record = reinterpret_cast<std::uint8_t*>(&info);
    std::memcpy(record, found + 8, 6);
    std::memset(record + 6, 0, 2);
    std::memcpy(record + 8, found + 14, 34);
    std::memset(record + 42, 0, 2);
    std::memcpy(record + 44, found + 48, 26);
    std::memset(record + 70, 0, 2);
    std::memcpy(record + 72, found + 74, 20);
    return true;
}

// The least a walk reads: each entry's length and key, with the bounds
// check that keeps it inside the image; the first entry with the key is
// copied out. Four ways of doing just that, each carrying a pointer; the
// memory table takes the fastest of them for each size and mix as the
// floor, so that the lookup is measured against the best walk written by
// hand, not against one way of writing it.
enum class WalkKind {
    Step,      // one entry at a time
    Unrolled,  // one entry at a time, four steps a loop
    Run,       // four at once where four have the usual length
    Prefetch,  // one at a time, asking for the bytes 2 KiB ahead
};

constexpr std::int32_t kUsual = kiv::test::kFieldsSize;

// One entry: notes a match, and moves on unless it is the last. False at the end.
inline bool step(const std::uint8_t*& at, std::int32_t& remaining, std::int32_t key, const std::uint8_t*& found) {
    const std::int32_t entryLength = load32(at);
    if (found == nullptr && load32(at + 4) == key) {
        found = at;
    }
    if (entryLength <= 0 || entryLength >= remaining) {
        return false;
    }
    at += entryLength;
    remaining -= entryLength;
    return remaining >= kUsual;
}

template <WalkKind Kind>
bool handWrittenWalk(const std::uint8_t* image, std::int32_t length, std::int32_t key, InstallerProductInfo& info) {
    if (!headerIsSound(image, length)) {
        return false;
    }
    const std::uint8_t* found = nullptr;
    const std::uint8_t* at = image + 32;
    std::int32_t remaining = length - 32;
    if (remaining < kUsual) {
        return copyOut(found, info);
    }
    for (;;) {
        if constexpr (Kind == WalkKind::Run) {
            if (remaining > 4 * kUsual &&
                ((load32(at) ^ kUsual) | (load32(at + kUsual) ^ kUsual) | (load32(at + 2 * kUsual) ^ kUsual) |
                 (load32(at + 3 * kUsual) ^ kUsual)) == 0) {
                for (int i = 0; found == nullptr && i < 4; ++i) {
                    if (load32(at + i * kUsual + 4) == key) {
                        found = at + i * kUsual;
                    }
                }
                at += 4 * kUsual;
                remaining -= 4 * kUsual;
                continue;
            }
        }
        if constexpr (Kind == WalkKind::Prefetch) {
            __builtin_prefetch(at + 2048);
        }
        if (!step(at, remaining, key, found)) {
            break;
        }
        if constexpr (Kind == WalkKind::Unrolled) {
            if (!step(at, remaining, key, found) || !step(at, remaining, key, found) ||
                !step(at, remaining, key, found)) {
                break;
            }
        }
    }
    return copyOut(found, info);
}

// Called, not inlined, as the library's lookup is.
template <WalkKind Kind>
[[gnu::noinline]] bool floorWalk(const std::uint8_t* image, std::int32_t length, std::int32_t key,
                                 InstallerProductInfo& info) {
    return handWrittenWalk<Kind>(image, length, key, info);
}

// Every byte of the image through the core, eight at a time.
[[gnu::noinline]] std::uint64_t streamSum(const std::uint8_t* image, std::size_t length) {
    std::uint64_t sums[4] = {0, 0, 0, 0};
    std::size_t at = 0;
    for (; at + 32 <= length; at += 32) {
        for (int lane = 0; lane < 4; ++lane) {
            std::uint64_t word = 0;
            std::memcpy(&word, image + at + static_cast<std::size_t>(8 * lane), 8);
            sums[lane] += word;
        }
    }
    for (; at < length; ++at) {
        sums[0] += image[at];
    }
    return sums[0] + sums[1] + sums[2] + sums[3];
}

void BM_StreamSum(benchmark::State& state) {
    const Database& db = database(entriesOf(state), mixOf(state));
    for (auto _ : state) {
        benchmark::DoNotOptimize(streamSum(db.image.data(), db.image.size()));
    }
    setCounters(state, db.image.size());
}

// A floor walk over the image, which must find what the library's lookup
// finds: the same record, byte for byte.
template <WalkKind Kind>
void walkBenchmark(benchmark::State& state) {
    const Database& db = database(entriesOf(state), mixOf(state));
    const auto length = static_cast<std::int32_t>(db.image.size());
    InstallerProductInfo info;
    InstallerProductInfo expected;
    std::memset(&info, 0, sizeof info);
    std::memset(&expected, 0, sizeof expected);
    if (!floorWalk<Kind>(db.image.data(), length, lastKey(state), info) ||
        kivInst_getKivProductInfoInMem(lastKey(state), db.image.data(), length, &expected) != KIV_OK ||
        std::memcmp(&info, &expected, sizeof info) != 0) {
        state.SkipWithError("the walk does not find what the lookup finds");
        return;
    }
    for (auto _ : state) {
        floorWalk<Kind>(db.image.data(), length, lastKey(state), info);
        benchmark::DoNotOptimize(info);
    }
    setCounters(state, db.image.size());
}

void BM_FloorStepWalk(benchmark::State& state) {
    walkBenchmark<WalkKind::Step>(state);
}
void BM_FloorUnrolledWalk(benchmark::State& state) {
    walkBenchmark<WalkKind::Unrolled>(state);
}
void BM_FloorRunWalk(benchmark::State& state) {
    walkBenchmark<WalkKind::Run>(state);
}
void BM_FloorPrefetchWalk(benchmark::State& state) {
    walkBenchmark<WalkKind::Prefetch>(state);
}

void BM_MemoryLookup(benchmark::State& state) {
    const Database& db = database(entriesOf(state), mixOf(state));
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

// The system calls every file lookup makes around its reads.
struct OpenedFile {
    int descriptor = -1;
    std::size_t size = 0;
};

OpenedFile openChecked(const char* path) {
    struct stat status {};
    OpenedFile file;
    if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) {
        return file;
    }
    file.descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.descriptor >= 0 && ::fstat(file.descriptor, &status) == 0) {
        file.size = static_cast<std::size_t>(status.st_size);
    }
    return file;
}

bool readFully(int descriptor, std::uint8_t* into, std::size_t count) {
    while (count > 0) {
        const ssize_t got = ::read(descriptor, into, count);
        if (got <= 0) {
            return false;
        }
        into += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

constexpr std::size_t kChunk = 256 * 1024;

// The calls around reading the file through one buffer from the free store:
// the whole file at once into a buffer of its size, or 256 KiB at a time
// into one of 256 KiB (and the 376-byte window the library adds).
void readThroughOneBuffer(benchmark::State& state, bool whole) {
    const Database& db = database(entriesOf(state), mixOf(state));
    const std::string path = db.file->string();
    for (auto _ : state) {
        const OpenedFile file = openChecked(path.c_str());
        const std::size_t chunk = whole ? file.size : kChunk;
        const std::size_t capacity = whole ? file.size : std::min(file.size, kChunk + 376);
        auto* buffer = static_cast<std::uint8_t*>(::operator new(capacity, std::nothrow));
        bool read = true;
        for (std::size_t left = file.size; read && left > 0;) {
            const std::size_t part = std::min(left, chunk);
            read = readFully(file.descriptor, buffer, part);
            left -= part;
        }
        ::close(file.descriptor);
        benchmark::DoNotOptimize(buffer);
        ::operator delete(buffer);
        if (!read) {
            state.SkipWithError("short read");
        }
    }
    setCounters(state, db.image.size());
}

void BM_BareRead(benchmark::State& state) {
    readThroughOneBuffer(state, true);
}

void BM_ChunkedRead(benchmark::State& state) {
    readThroughOneBuffer(state, false);
}

void BM_MmapWalk(benchmark::State& state) {
    const Database& db = database(entriesOf(state), mixOf(state));
    const std::string path = db.file->string();
    InstallerProductInfo info;
    for (auto _ : state) {
        const OpenedFile file = openChecked(path.c_str());
        void* mapped = ::mmap(nullptr, file.size, PROT_READ, MAP_PRIVATE, file.descriptor, 0);
        if (mapped == MAP_FAILED) {
            state.SkipWithError("mmap failed");
            ::close(file.descriptor);
            break;
        }
        const bool walked = (mixOf(state) == EntryMix::Usual ? floorWalk<WalkKind::Run> : floorWalk<WalkKind::Step>)(
            static_cast<const std::uint8_t*>(mapped), static_cast<std::int32_t>(file.size), lastKey(state), info);
        benchmark::DoNotOptimize(info);
        if (!walked) {
            state.SkipWithError("walk failed");
        }
        ::munmap(mapped, file.size);
        ::close(file.descriptor);
    }
    setCounters(state, db.image.size());
}

void BM_FileLookup(benchmark::State& state) {
    const Database& db = database(entriesOf(state), mixOf(state));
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

    // One more call, outside the timing, for the memory the process takes at
    // its peak; the heap first hands its free pages back, so that reused
    // blocks count. The file itself sits in the page cache once, shared.
    ::malloc_trim(0);
    const std::size_t before = kiv::bench::residentBytes();
    if (kiv::bench::resetResidentPeak()) {
        kivInst_getKivProductInfo(lastKey(state), path.c_str(), &info);
        const std::size_t peak = kiv::bench::residentPeakBytes();
        state.counters["peak_KiB"] = static_cast<double>(peak > before ? peak - before : 0) / 1024.0;
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    for (const EntryMix mix : {EntryMix::Usual, EntryMix::Mixed}) {
        for (const std::int64_t n : kiv::bench::kLookupSizes) {
            b->Args({n, static_cast<std::int64_t>(mix)});
        }
    }
    b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_StreamSum)->Apply(sizes);
BENCHMARK(BM_FloorStepWalk)->Apply(sizes);
BENCHMARK(BM_FloorUnrolledWalk)->Apply(sizes);
BENCHMARK(BM_FloorRunWalk)->Apply(sizes);
BENCHMARK(BM_FloorPrefetchWalk)->Apply(sizes);
BENCHMARK(BM_MemoryLookup)->Apply(sizes);
BENCHMARK(BM_BareRead)->Apply(sizes);
BENCHMARK(BM_ChunkedRead)->Apply(sizes);
BENCHMARK(BM_MmapWalk)->Apply(sizes);
BENCHMARK(BM_FileLookup)->Apply(sizes);
