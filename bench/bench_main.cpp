// Runs the benchmarks, then prints each operation beside its baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lookup_sizes.hpp"

namespace {

// Keeps each run's real time per iteration in nanoseconds, and its counters;
// with repetitions, the table uses the median of the runs.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // One benchmark's runs gathered under its full name, so the median can be worked out again as
    // each repetition arrives.
    struct Result {
        double nanoseconds = 0;  // the median
        std::vector<double> runs;
        std::map<std::string, double> counters;
    };

    // Results arrive here as benchmarks finish. The base class still prints its usual console
    // lines, and the same runs are then stored for the tables printed at the end.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Failed runs carry no usable time, and with repetitions the library also reports
            // aggregates such as mean and stddev as runs. Counting either would distort the
            // median.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) {
                continue;
            }
            Result& result = results_[run.benchmark_name()];
            // The adjusted time is in the benchmark's own unit, so it is divided by units per
            // second and scaled to nanoseconds: 2.5 us / 1e6 * 1e9 = 2500 ns. Benchmarks with
            // different units can then be compared.
            result.runs.push_back(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9);
            // Sorting a copy leaves `runs` in order of arrival.
            std::vector<double> sorted = result.runs;
            std::sort(sorted.begin(), sorted.end());
            const std::size_t middle = sorted.size() / 2;
            // An even count has no middle element, so the two around the middle are averaged: runs
            // of 4, 10, 6 and 20 ns sort to 4, 6, 10, 20 and give 8.
            result.nanoseconds = sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
            for (const auto& [name, counter] : run.counters) {
                // Counters are not combined over repetitions; the last run's value replaces
                // earlier ones.
                result.counters[name] = counter.value;
            }
        }
    }

    // Null when no successful run has that name, for instance when a filter left the benchmark
    // out. The pointer refers into the map and is valid as long as the reporter lives.
    [[nodiscard]] const Result* find(const std::string& name) const {
        const auto it = results_.find(name);
        return it == results_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Result> results_;
};

// How many times as long `a` takes as `b`: 300 ns against 120 ns gives 2.5. A missing result or a
// zero divisor gives 0, so a table row can still be printed.
double ratio(const CollectingReporter::Result* a, const CollectingReporter::Result* b) {
    return a == nullptr || b == nullptr || b->nanoseconds == 0 ? 0.0 : a->nanoseconds / b->nanoseconds;
}

// A lookup benchmark's name for one size and mix, e.g. "BM_FileLookup/6/0".
std::string nameOf(const char* benchmark, std::int64_t entries, kiv::bench::EntryMix mix) {
    char name[96];
    // The library appends each argument after a slash, so the order here must match the Args call
    // that registers the benchmarks: size first, then mix.
    std::snprintf(name, sizeof name, "%s/%lld/%lld", benchmark, static_cast<long long>(entries),
                  static_cast<long long>(mix));
    return name;
}

// A missing result prints as 0.00 instead of dropping the row.
double micros(const CollectingReporter::Result* r) {
    return r == nullptr ? 0.0 : r->nanoseconds / 1e3;
}

// Per entry mix: the memory table (the lookup beside the streaming sum and
// the fastest hand-written walk, named) and the file table (the lookup beside the bare
// read, the chunked read and mmap + walk, and its peak memory).
void printLookupRatios(const CollectingReporter& r) {
    for (const auto mix : {kiv::bench::EntryMix::Usual, kiv::bench::EntryMix::Mixed}) {
        const char* mixName = mix == kiv::bench::EntryMix::Usual ? "entries of 94 bytes" : "entries of 94-300 bytes";
        std::printf("\nMemory, %s\n%-10s %11s %11s %-9s %11s %9s %9s\n", mixName, "entries", "sum us", "walk us",
                    "best walk", "lookup us", "x walk", "ns/entry");
        for (const std::int64_t n : kiv::bench::kLookupSizes) {
            const auto* lookup = r.find(nameOf("BM_MemoryLookup", n, mix));
            if (lookup == nullptr) {
                continue;
            }
            // The fastest of the hand-written walks is the floor.
            const CollectingReporter::Result* walk = nullptr;
            const char* walkName = "";
            for (const auto& [name, benchmarkName] :
                 {std::pair{"step", "BM_FloorStepWalk"}, std::pair{"unrolled", "BM_FloorUnrolledWalk"},
                  std::pair{"run", "BM_FloorRunWalk"}, std::pair{"prefetch", "BM_FloorPrefetchWalk"}}) {
                const auto* candidate = r.find(nameOf(benchmarkName, n, mix));
                if (candidate != nullptr && (walk == nullptr || candidate->nanoseconds < walk->nanoseconds)) {
                    walk = candidate;
                    walkName = name;
                }
            }
            std::printf("%-10lld %11.2f %11.2f %-9s %11.2f %9.2f %9.2f\n", static_cast<long long>(n),
                        micros(r.find(nameOf("BM_StreamSum", n, mix))), micros(walk), walkName, micros(lookup),
                        ratio(lookup, walk), lookup->nanoseconds / static_cast<double>(n));
        }
        std::printf("\nFile, %s\n%-10s %11s %11s %11s %11s %8s %8s %8s %9s %9s\n", mixName, "entries", "bare us",
                    "chunked us", "mmap us", "lookup us", "x bare", "x chunk", "x mmap", "ns/entry", "peak KiB");
        for (const std::int64_t n : kiv::bench::kLookupSizes) {
            const auto* lookup = r.find(nameOf("BM_FileLookup", n, mix));
            if (lookup == nullptr) {
                continue;
            }
            const auto* bare = r.find(nameOf("BM_BareRead", n, mix));
            const auto* chunked = r.find(nameOf("BM_ChunkedRead", n, mix));
            const auto* mapped = r.find(nameOf("BM_MmapWalk", n, mix));
            const auto peak = lookup->counters.find("peak_KiB");
            std::printf("%-10lld %11.2f %11.2f %11.2f %11.2f %8.2f %8.2f %8.2f %9.2f %9.0f\n",
                        static_cast<long long>(n), micros(bare), micros(chunked), micros(mapped), micros(lookup),
                        ratio(lookup, bare), ratio(lookup, chunked), ratio(lookup, mapped),
                        lookup->nanoseconds / static_cast<double>(n),
                        peak == lookup->counters.end() ? 0.0 : peak->second);
        }
    }
}

// Each row is measured against both floors, so the table needs all four results and is left out
// entirely if one is missing.
void printCipherRatios(const CollectingReporter& r) {
    const auto* copy = r.find("BM_CalledMemcpy24");
    const auto* table = r.find("BM_TableLookup24");
    const auto* direct = r.find("BM_Encrypt24Direct");
    const auto* viaInfo = r.find("BM_Encrypt24ThroughKivInfo");
    if (copy == nullptr || table == nullptr || direct == nullptr || viaInfo == nullptr) {
        return;
    }
    // The cipher benchmarks make two calls an iteration: encrypt, then decrypt.
    std::printf("\n%-28s %10s %10s %10s\n", "24 digits", "ns/call", "x memcpy", "x table");
    std::printf("%-28s %10.2f %10.2f %10.2f\n", "called memcpy of 24 bytes", copy->nanoseconds, 1.0,
                copy->nanoseconds / table->nanoseconds);
    std::printf("%-28s %10.2f %10.2f %10.2f\n", "check + table lookup loop", table->nanoseconds,
                table->nanoseconds / copy->nanoseconds, 1.0);
    for (const auto& [name, result] :
         {std::pair{"cipher, direct", direct}, std::pair{"cipher, through kiv_info", viaInfo}}) {
        // Halving turns the time of an encrypt and decrypt pair into the mean time per call: 60 ns
        // an iteration is 30 ns a call, or 15.00 times a memcpy of 2 ns.
        std::printf("%-28s %10.2f %10.2f %10.2f\n", name, result->nanoseconds / 2,
                    result->nanoseconds / 2 / copy->nanoseconds, result->nanoseconds / 2 / table->nanoseconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv, so whatever is left besides the
    // program name is a mistake and stops the run before any measuring.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    CollectingReporter reporter;
    // Returns once all the selected benchmarks have run and been reported, so the tables must come
    // after it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printLookupRatios(reporter);
    printCipherRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
