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
    // Compare CPU times (a peer's manual time is taken as its CPU time): on
    // a loaded machine, wall time against a peer timed by its CPU clock
    // counts the waits for a core against ours alone.
    bool cpu = false;
};

// Keeps every run's time per iteration for the ratio table.
class BenchRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            // A manual time is the peer's own measure of its run, whichever clock it read.
            const bool manual = name.find("/manual_time") != std::string::npos;
            const double cpu = manual ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            const Time time{run.GetAdjustedRealTime(), cpu, benchmark::GetTimeUnitString(run.time_unit)};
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
        double value; // wall
        double cpu;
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
        if (ours == reporter.times.end() || peer == reporter.times.end())
            continue;
        const double a = p.cpu ? ours->second.cpu : ours->second.value;
        const double b = p.cpu ? peer->second.cpu : peer->second.value;
        if (b <= 0)
            continue;
        std::printf("  %-26s %7.2fx  (%.2f %s vs %.2f %s%s)\n", p.label, a / b, a, ours->second.unit, b,
                    peer->second.unit, p.cpu ? ", CPU" : "");
    }
    return 0;
}
