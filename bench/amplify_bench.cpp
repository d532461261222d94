// Inputs that claim far more than they hold: buffer_decompress of zlib data
// that inflates a thousandfold (up to and past its cap), and json_decode of
// texts made of many small containers, beside the JSON library's own parse
// of the same texts (the floor). Each benchmark's "ms/MB" counter is
// the time per megabyte (of inflated output; of JSON text): it stays flat as
// the size grows when the cost is linear.
#include "data/buffer.h"
#include "data/ds_registry.h"
#include "data/json.h"
#include "value/memory.h"

#include <benchmark/benchmark.h>
#include <json-c/json.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

constexpr double kMB = 1e6;

// Reports the time per megabyte of `bytes` handled each iteration.
void PerMegabyte(benchmark::State& state, double bytes)
{
    state.counters["ms/MB"] = benchmark::Counter(bytes / kMB / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                           benchmark::Counter::kInvert);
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

// The floor: the JSON library's own parse of the same text, before any map
// is built (each of its objects carries a hash table of its own).
void JsonLibraryParse(benchmark::State& state, const char* item)
{
    const std::string text = JsonOf(item, size_t(state.range(0)) << 10);
    for (auto _ : state) {
        json_object* root = nullptr;
        if (!JSON_Parse(text.c_str(), &root))
            state.SkipWithError("did not parse");
        json_object_put(root);
    }
    PerMegabyte(state, double(text.size()));
}

void BM_JsonLibraryParseEmptyMaps(benchmark::State& state) { JsonLibraryParse(state, "{}"); }
void BM_JsonLibraryParseSmallMaps(benchmark::State& state) { JsonLibraryParse(state, "{\"x\":1,\"y\":[2]}"); }
BENCHMARK(BM_JsonLibraryParseEmptyMaps)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonLibraryParseSmallMaps)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_JsonDecodeEmptyMaps(benchmark::State& state) { JsonDecode(state, "{}"); }
void BM_JsonDecodeEmptyLists(benchmark::State& state) { JsonDecode(state, "[]"); }
void BM_JsonDecodeSmallMaps(benchmark::State& state) { JsonDecode(state, "{\"x\":1,\"y\":[2]}"); }
BENCHMARK(BM_JsonDecodeEmptyMaps)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDecodeEmptyLists)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDecodeSmallMaps)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_JsonParseEmptyStructs(benchmark::State& state)
{
    const std::string text = JsonOf("{}", size_t(state.range(0)) << 10);
    for (auto _ : state) {
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        if (!JSON_ParseValue(text.c_str(), &result))
            state.SkipWithError("did not parse");
        RValue_FreeIfRef(&result);
    }
    PerMegabyte(state, double(text.size()));
}
BENCHMARK(BM_JsonParseEmptyStructs)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

} // namespace
