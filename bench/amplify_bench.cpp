// Inputs that claim far more than they hold: buffer_decompress of zlib data
// that inflates a thousandfold (up to and past its cap), and JSON texts made
// of many small containers, read alone and through json_decode and
// json_parse. The "per MB" counters are the time per megabyte (of inflated
// output; of JSON text): they stay flat as the size grows when the cost is
// linear.
#include "data/buffer.h"
#include "data/ds_registry.h"
#include "data/json.h"
#include "data/json_reader.h"
#include "value/gc.h"
#include "value/memory.h"

#include "bench_ratios.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kMB = 1e6;

// Reports the time per megabyte of `bytes` handled each iteration (shown in
// seconds with a unit prefix: "12.5ms" per MB).
void PerMegabyte(benchmark::State& state, double bytes)
{
    state.counters["per MB"] =
        benchmark::Counter(bytes / kMB, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// zlib data of `size` zero bytes, compressed a piece at a time.
std::vector<uint8_t> CompressedZeros(size_t size)
{
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const std::vector<uint8_t> zeros(1 << 20, 0);
    std::vector<uint8_t> out;
    uint8_t piece[1 << 16];
    for (size_t left = size;;) {
        const size_t take = std::min(left, zeros.size());
        left -= take;
        z.next_in = const_cast<uint8_t*>(zeros.data());
        z.avail_in = static_cast<uInt>(take);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status;
        do {
            z.next_out = piece;
            z.avail_out = sizeof piece;
            status = deflate(&z, flush);
            out.insert(out.end(), piece, piece + (sizeof piece - z.avail_out));
        } while (z.avail_out == 0);
        if (status == Z_STREAM_END)
            break;
    }
    deflateEnd(&z);
    return out;
}

void BM_DecompressZeros(benchmark::State& state)
{
    const size_t size = size_t(state.range(0)) << 20;
    const std::vector<uint8_t> packed = CompressedZeros(size);
    Buffer_Standard buffer(int(packed.size()), BUFFER_FIXED, 1);
    std::copy(packed.begin(), packed.end(), buffer.data);
    buffer.usedSize = int(packed.size());
    for (auto _ : state) {
        int length = 0;
        uint8_t* block = buffer.Decompress(&length);
        benchmark::DoNotOptimize(block);
        if (block == nullptr || size_t(length) != size)
            state.SkipWithError("did not inflate whole");
        Memory_Free(block);
    }
    PerMegabyte(state, double(size));
}
BENCHMARK(BM_DecompressZeros)->Arg(1)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);

// 1 GiB of zeros in about a megabyte: refused once the cap is reached.
void BM_DecompressPastTheCap(benchmark::State& state)
{
    const std::vector<uint8_t> packed = CompressedZeros(size_t(1) << 30);
    Buffer_Standard buffer(int(packed.size()), BUFFER_FIXED, 1);
    std::copy(packed.begin(), packed.end(), buffer.data);
    buffer.usedSize = int(packed.size());
    for (auto _ : state) {
        int length = 0;
        if (uint8_t* block = buffer.Decompress(&length)) {
            Memory_Free(block);
            state.SkipWithError("inflated past the cap");
        }
    }
    PerMegabyte(state, double(kBufferDecompressCap));
    state.counters["input MB"] = double(packed.size()) / kMB;
}
BENCHMARK(BM_DecompressPastTheCap)->Unit(benchmark::kMillisecond)->Iterations(3);

// A JSON object whose one member is an array of `bytes` worth of `item`s.
std::string JsonOf(const char* item, size_t bytes)
{
    std::string text = "{\"all\":[";
    while (text.size() < bytes)
        text.append(item).push_back(',');
    text.back() = ']';
    return text + "}";
}

// The items of the texts: many small containers (each a map, list or struct
// of its own), and texts full of escapes.
constexpr const char* kEmptyMaps = "{}";
constexpr const char* kEmptyLists = "[]";
constexpr const char* kSmallMaps = "{\"x\":1,\"y\":[2.5,\"z\"],\"x\":true}";
constexpr const char* kEscapedTexts = "\"a\\n\\u00e9\\ud83d\\ude00\\\"b\"";

// Each JSON benchmark runs at 256 KB, 1 MB and 2 MB: "per MB" stays flat as
// the size grows when the cost is linear. A warm-up first: the memory a run
// takes is the process's own already, as in a game that has been running.
void JsonSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3)->MinTime(0.5);
}

// The reader alone: the text into its tree.
void JsonRead(benchmark::State& state, const char* item)
{
    const std::string text = JsonOf(item, size_t(state.range(0)) << 10);
    CJsonTree tree;
    for (auto _ : state)
        if (!tree.Parse(text.c_str()))
            state.SkipWithError("did not parse");
    PerMegabyte(state, double(text.size()));
}

// json_decode's path: the tree and the maps and lists made from it.
void JsonDecode(benchmark::State& state, const char* item)
{
    const std::string text = JsonOf(item, size_t(state.range(0)) << 10);
    for (auto _ : state) {
        if (JSON_ToDsMap(text.c_str(), -1) < 0)
            state.SkipWithError("did not parse");
        state.PauseTiming();
        DS_FreeTables();
        state.ResumeTiming();
    }
    PerMegabyte(state, double(text.size()));
}

// json_parse's path: the tree and the structs and arrays made from it.
void JsonParse(benchmark::State& state, const char* item)
{
    const std::string text = JsonOf(item, size_t(state.range(0)) << 10);
    for (auto _ : state) {
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        if (!JSON_ParseValue(text.c_str(), &result))
            state.SkipWithError("did not parse");
        state.PauseTiming();
        RValue_FreeIfRef(&result);
        GC_DestroyAll(); // the structs and arrays go back to the free lists
        state.ResumeTiming();
    }
    PerMegabyte(state, double(text.size()));
}

BENCHMARK_CAPTURE(JsonRead, empty_maps, kEmptyMaps)->Apply(JsonSizes);
BENCHMARK_CAPTURE(JsonRead, small_maps, kSmallMaps)->Apply(JsonSizes);
BENCHMARK_CAPTURE(JsonRead, escaped_texts, kEscapedTexts)->Apply(JsonSizes);
BENCHMARK_CAPTURE(JsonDecode, empty_maps, kEmptyMaps)->Apply(JsonSizes);
BENCHMARK_CAPTURE(JsonDecode, empty_lists, kEmptyLists)->Apply(JsonSizes);
BENCHMARK_CAPTURE(JsonDecode, small_maps, kSmallMaps)->Apply(JsonSizes);
BENCHMARK_CAPTURE(JsonParse, empty_structs, kEmptyMaps)->Apply(JsonSizes);
BENCHMARK_CAPTURE(JsonParse, small_structs, kSmallMaps)->Apply(JsonSizes);
BENCHMARK_CAPTURE(JsonParse, escaped_texts, kEscapedTexts)->Apply(JsonSizes);

// Keeps each run's time per megabyte for the linearity table.
class CPerMegabyteReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto counter = run.counters.find("per MB");
            if (run.run_type == Run::RT_Iteration && counter != run.counters.end())
                perMegabyte[run.benchmark_name()] = counter->second.value * 1000.0;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perMegabyte; // ms
};

} // namespace

// The table, then each JSON benchmark's ms per MB at its three sizes and how
// much the largest costs per byte against the smallest (1.0: linear).
int main(int argc, char** argv)
{
    CPerMegabyteReporter reporter;
    if (!Bench_Run(argc, argv, reporter))
        return 1;
    std::printf("\nJSON, ms per MB of text         256 KB     1 MB     2 MB   2 MB / 256 KB\n");
    // Names read "Json<path>/<text>/<KB>/...": one row per path and text, its sizes in order.
    std::map<std::string, std::map<int, double>> families;
    for (const auto& [name, ms] : reporter.perMegabyte) {
        const size_t slash = name.find('/', name.find('/') + 1);
        if (name.compare(0, 4, "Json") == 0 && slash != std::string::npos)
            families[name.substr(0, slash)][std::atoi(name.c_str() + slash + 1)] = ms;
    }
    for (const auto& [family, sizes] : families) {
        if (sizes.size() != 3)
            continue;
        std::printf("  %-28s %9.2f %8.2f %8.2f   %6.2fx\n", family.c_str(), sizes.at(256), sizes.at(1024),
                    sizes.at(2048), sizes.at(2048) / sizes.at(256));
    }
    return 0;
}
