// Script values against their plain C++ peers: copy and release of numbers,
// strings and arrays, and string concatenation. After the usual table it
// prints each value operation's time as a multiple of its peer's. The peers
// are double, std::string and std::vector: they leave out the value kinds,
// and the reference counts of strings and arrays.
#include "bench_ratios.h"
#include "value/memory.h"
#include "value/rvalue.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const char kText[] = "a string long enough to need a heap block"; // past the small-string buffer
constexpr int kArrayLength = 16;

// One copy and one release per iteration, as a variable store and its end.
void CopyAndRelease(benchmark::State& state, RValue* source)
{
    for (auto _ : state) {
        RValue copy;
        benchmark::DoNotOptimize(source);
        RValue_CopyInit(&copy, source);
        benchmark::DoNotOptimize(&copy);
        RValue_Reset(&copy);
    }
}

// --- numbers ------------------------------------------------------------------------
void BM_NumberRValue(benchmark::State& state)
{
    RValue source;
    RValue_FromReal(&source, 1.5);
    CopyAndRelease(state, &source);
}
BENCHMARK(BM_NumberRValue);

void BM_NumberDouble(benchmark::State& state)
{
    double source = 1.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&source);
        double copy = source;
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_NumberDouble);

// --- strings ------------------------------------------------------------------------
void BM_StringRValue(benchmark::State& state)
{
    RValue source;
    RValue_CreateString(&source, kText);
    CopyAndRelease(state, &source);
    RValue_Reset(&source);
}
BENCHMARK(BM_StringRValue);

void BM_StringStd(benchmark::State& state)
{
    std::string source = kText;
    for (auto _ : state) {
        std::string copy = source;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StringStd);

// --- arrays -------------------------------------------------------------------------
void BM_ArrayRValue(benchmark::State& state)
{
    RValue source;
    RValue_Set(&source, KIND_UNDEFINED, 0);
    for (int i = 0; i < kArrayLength; ++i) {
        RValue n;
        RValue_FromInt(&n, i);
        RValue_WriteIndexed(&source, &n, nullptr, i);
    }
    RefDynamicArrayOfRValue* array = source.arr;
    CopyAndRelease(state, &source);
    RValue_Reset(&source);
    delete array; // the collector's part
}
BENCHMARK(BM_ArrayRValue);

void BM_ArrayVector(benchmark::State& state)
{
    std::vector<double> source(kArrayLength, 1.0);
    for (auto _ : state) {
        std::vector<double> copy = source;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_ArrayVector);

// --- concatenation ------------------------------------------------------------------
void BM_ConcatRValue(benchmark::State& state)
{
    RValue a, b, result;
    RValue_CreateString(&a, kText);
    RValue_CreateString(&b, kText);
    RValue_Set(&result, KIND_UNDEFINED, 0);
    for (auto _ : state) {
        // The joined text becomes the new record's own.
        char* joined = String_Concat(RValue_StringText(&a), RValue_StringText(&b));
        TextRecord record = {joined, 1, static_cast<int32_t>(std::strlen(joined))};
        RValue_SetStringRecord(&result, &record);
        benchmark::DoNotOptimize(&result);
    }
    RValue_Reset(&a);
    RValue_Reset(&b);
    RValue_Reset(&result);
}
BENCHMARK(BM_ConcatRValue);

void BM_ConcatStd(benchmark::State& state)
{
    std::string a = kText, b = kText, result;
    for (auto _ : state) {
        result = a + b;
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_ConcatStd);

} // namespace

int main(int argc, char** argv)
{
    const BenchRatioPair pairs[] = {
        {"number copy+release", "BM_NumberRValue", "BM_NumberDouble"},
        {"string copy+release", "BM_StringRValue", "BM_StringStd"},
        {"array copy+release", "BM_ArrayRValue", "BM_ArrayVector"},
        {"string concatenation", "BM_ConcatRValue", "BM_ConcatStd"},
    };
    return Bench_RunWithRatios(argc, argv, "RValue time / plain C++ time", pairs);
}
