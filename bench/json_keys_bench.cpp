// One JSON object with many keys ({"k0":0,"k1":1,...}) read by json_parse
// (a struct; every key a new member name) and by json_decode (a ds_map),
// side by side with json-c parsing the same text. Each run reads texts whose
// keys no earlier run has named, so the struct path pays for its new names
// as a game's first read does. The table shows the time per key at each
// size (flat when the cost is linear) and each path against json-c at
// 200,000 keys.
#include "data/ds_registry.h"
#include "data/json.h"
#include "value/gc.h"

#include "bench_ratios.h"

#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 3;

// {"<prefix><i>":i,...} for `keys` keys.
std::string ObjectOf(const std::string& prefix, int keys)
{
    std::string text = "{";
    for (int i = 0; i < keys; ++i) {
        if (i > 0)
            text.push_back(',');
        text += "\"" + prefix + std::to_string(i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

// kRuns texts of `keys` keys, each with keys of its own (a new prefix per call).
std::vector<std::string> FreshTexts(int keys)
{
    static int batch = 0;
    std::vector<std::string> texts;
    for (int r = 0; r < kRuns; ++r)
        texts.push_back(ObjectOf("b" + std::to_string(batch++) + "_", keys));
    return texts;
}

void PerKey(benchmark::State& state, int keys)
{
    state.counters["per key"] =
        benchmark::Counter(double(keys), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_JsonParse(benchmark::State& state)
{
    const int keys = int(state.range(0));
    const std::vector<std::string> texts = FreshTexts(keys);
    size_t next = 0;
    for (auto _ : state) {
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        if (!JSON_ParseValue(texts[next++ % texts.size()].c_str(), &result))
            state.SkipWithError("did not parse");
        state.PauseTiming();
        RValue_FreeIfRef(&result);
        GC_DestroyAll();
        state.ResumeTiming();
    }
    PerKey(state, keys);
}

void BM_JsonDecode(benchmark::State& state)
{
    const int keys = int(state.range(0));
    const std::vector<std::string> texts = FreshTexts(keys);
    size_t next = 0;
    for (auto _ : state) {
        if (JSON_ToDsMap(texts[next++ % texts.size()].c_str(), -1) < 0)
            state.SkipWithError("did not parse");
        state.PauseTiming();
        DS_FreeTables();
        state.ResumeTiming();
    }
    PerKey(state, keys);
}

// The peer: json-c's tokener on the same kind of text, its tree then freed.
// It leaves out script values (json-c's own objects) and member names.
void BM_JsonC(benchmark::State& state)
{
    const int keys = int(state.range(0));
    const std::vector<std::string> texts = FreshTexts(keys);
    size_t next = 0;
    for (auto _ : state) {
        json_object* root = json_tokener_parse(texts[next++ % texts.size()].c_str());
        if (root == nullptr)
            state.SkipWithError("did not parse");
        state.PauseTiming();
        json_object_put(root);
        state.ResumeTiming();
    }
    PerKey(state, keys);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(kRuns);
}
BENCHMARK(BM_JsonParse)->Apply(Sizes);
BENCHMARK(BM_JsonDecode)->Apply(Sizes);
BENCHMARK(BM_JsonC)->Apply(Sizes);

// Keeps each run's time per key (ns) beside the ratio table's times.
class CPerKeyReporter : public BenchRatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto counter = run.counters.find("per key");
            if (run.run_type == Run::RT_Iteration && counter != run.counters.end())
                perKey[run.benchmark_name()] = counter->second.value * 1e9;
        }
        BenchRatioReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perKey;
};

} // namespace

int main(int argc, char** argv)
{
    CPerKeyReporter reporter;
    if (!Bench_Run(argc, argv, reporter))
        return 1;
    std::printf("\nOne object, ns per key       25,000   50,000  100,000  200,000   200k / 25k\n");
    for (const char* path : {"BM_JsonParse", "BM_JsonDecode", "BM_JsonC"}) {
        const auto at = [&](int keys) {
            const auto it = reporter.perKey.find(std::string(path) + "/" + std::to_string(keys) + "/iterations:3");
            return it != reporter.perKey.end() ? it->second : 0.0;
        };
        std::printf("  %-24s %8.0f %8.0f %8.0f %8.0f   %6.2fx\n", path, at(25000), at(50000), at(100000), at(200000),
                    at(25000) > 0 ? at(200000) / at(25000) : 0.0);
    }
    std::printf("\nAt 200,000 keys, against json-c parsing the same text\n");
    const auto time = [&](const char* path) {
        const auto it = reporter.times.find(std::string(path) + "/200000/iterations:3");
        return it != reporter.times.end() ? it->second.value : 0.0;
    };
    for (const char* path : {"BM_JsonParse", "BM_JsonDecode"})
        if (time("BM_JsonC") > 0)
            std::printf("  %-24s %6.2fx  (%.1f ms vs %.1f ms)\n", path, time(path) / time("BM_JsonC"), time(path),
                        time("BM_JsonC"));
    return 0;
}
