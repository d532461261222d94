// Runs a benchmark program's registered benchmarks with the usual table, then
// prints each pair's time as a multiple of its peer's. With repetitions
// (--benchmark_repetitions=7 --benchmark_enable_random_interleaving=true runs
// them in turns) each time is the median of the repetitions.
#pragma once

#include "value/memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

struct BenchRatioPair {
    const char* label;
    const char* ours; // benchmark names as the table shows them
    const char* peer;
};

// Keeps every run's time per iteration for the ratio table.
class BenchRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            const Time time{run.GetAdjustedRealTime(), benchmark::GetTimeUnitString(run.time_unit)};
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = time;
                medians.insert(name);
            } else if (run.run_type == Run::RT_Iteration && medians.count(name) == 0) {
                times[name] = time;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    struct Time {
        double value;
        const char* unit;
    };
    std::map<std::string, Time> times;
    std::set<std::string> medians; // names whose time is the median of repetitions
};

// Runs the registered benchmarks through the reporter, the memory manager's
// pools on as in the runner; false on arguments the library does not know.
inline bool Bench_Run(int argc, char** argv, benchmark::BenchmarkReporter& reporter)
{
    Memory_Preinit();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

template <size_t N>
int Bench_RunWithRatios(int argc, char** argv, const char* title, const BenchRatioPair (&pairs)[N])
{
    BenchRatioReporter reporter;
    if (!Bench_Run(argc, argv, reporter))
        return 1;
    std::printf("\n%s\n", title);
    for (const BenchRatioPair& p : pairs) {
        auto ours = reporter.times.find(p.ours);
        auto peer = reporter.times.find(p.peer);
        if (ours == reporter.times.end() || peer == reporter.times.end() || peer->second.value <= 0)
            continue;
        std::printf("  %-26s %7.2fx  (%.2f %s vs %.2f %s)\n", p.label, ours->second.value / peer->second.value,
                    ours->second.value, ours->second.unit, peer->second.value, peer->second.unit);
    }
    return 0;
}
