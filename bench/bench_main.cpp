// Runs the benchmarks, then prints each operation beside its baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Keeps each run's real time per iteration in nanoseconds, and its counters;
// with repetitions, the table uses the median of the runs.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    struct Result {
        double nanoseconds = 0;  // the median
        std::vector<double> runs;
        std::map<std::string, double> counters;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) {
                continue;
            }
            Result& result = results_[run.benchmark_name()];
            result.runs.push_back(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9);
            std::vector<double> sorted = result.runs;
            std::sort(sorted.begin(), sorted.end());
            const std::size_t middle = sorted.size() / 2;
            result.nanoseconds = sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
            for (const auto& [name, counter] : run.counters) {
                result.counters[name] = counter.value;
            }
        }
    }

    [[nodiscard]] const Result* find(const std::string& name) const {
        const auto it = results_.find(name);
        return it == results_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Result> results_;
};

void printLookupRatios(const CollectingReporter& r) {
    std::printf("\n%-10s %12s %12s %7s %9s %12s %12s %7s %9s %10s\n", "entries", "memcpy us", "memory us", "ratio",
                "ns/entry", "read us", "file us", "ratio", "ns/entry", "peak/file");
    for (const char* size : {"1000", "100000", "1000000"}) {
        const std::string n = size;
        const auto* copy = r.find("BM_MemcpyImage/" + n);
        const auto* memory = r.find("BM_MemoryLookup/" + n);
        const auto* read = r.find("BM_PlainRead/" + n);
        const auto* file = r.find("BM_FileLookup/" + n);
        if (copy == nullptr || memory == nullptr || read == nullptr || file == nullptr) {
            continue;
        }
        const double entries = std::stod(n);
        const auto peak = file->counters.find("peak/file");
        std::printf("%-10s %12.1f %12.1f %7.2f %9.2f %12.1f %12.1f %7.2f %9.2f %10.3f\n", size, copy->nanoseconds / 1e3,
                    memory->nanoseconds / 1e3, memory->nanoseconds / copy->nanoseconds, memory->nanoseconds / entries,
                    read->nanoseconds / 1e3, file->nanoseconds / 1e3, file->nanoseconds / read->nanoseconds,
                    file->nanoseconds / entries, peak == file->counters.end() ? 0.0 : peak->second);
    }
}

void printCipherRatios(const CollectingReporter& r) {
    const auto* copy = r.find("BM_Memcpy24");
    const auto* direct = r.find("BM_Encrypt24Direct");
    const auto* viaInfo = r.find("BM_Encrypt24ThroughKivInfo");
    if (copy == nullptr || direct == nullptr || viaInfo == nullptr) {
        return;
    }
    // Each iteration of the cipher benchmarks makes two calls: encrypt, then decrypt.
    std::printf("\n%-28s %10s %10s\n", "24 digits", "ns/call", "x memcpy");
    std::printf("%-28s %10.2f %10.2f\n", "memcpy of 24 bytes", copy->nanoseconds, 1.0);
    std::printf("%-28s %10.2f %10.2f\n", "cipher, direct", direct->nanoseconds / 2,
                direct->nanoseconds / 2 / copy->nanoseconds);
    std::printf("%-28s %10.2f %10.2f\n", "cipher, through kiv_info", viaInfo->nanoseconds / 2,
                viaInfo->nanoseconds / 2 / copy->nanoseconds);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printLookupRatios(reporter);
    printCipherRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
