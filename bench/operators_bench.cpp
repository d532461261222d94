// Operators, comparison and conversions of script values beside their plain
// C++ peers: the number paths should cost a kind test over the peer, which
// leaves out the value kinds (every operand a double or a std::string).
#include "value/convert.h"
#include "value/operators.h"
#include "value/value_text.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>

namespace {

void BM_AddNumberRValue(benchmark::State& state)
{
    RValue sum, step;
    RValue_FromReal(&sum, 0);
    RValue_FromReal(&step, 1.5);
    for (auto _ : state) {
        RValue_AddAssign(&sum, &step);
        benchmark::DoNotOptimize(&sum);
    }
}
BENCHMARK(BM_AddNumberRValue);

void BM_AddNumberPeer(benchmark::State& state)
{
    double sum = 0, step = 1.5;
    for (auto _ : state) {
        sum += step;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_AddNumberPeer);

void BM_EqualsNumberRValue(benchmark::State& state)
{
    RValue a, b;
    RValue_FromReal(&a, 0.1 + 0.2);
    RValue_FromReal(&b, 0.3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(&a);
        benchmark::DoNotOptimize(RValue_Equals(&a, &b));
    }
}
BENCHMARK(BM_EqualsNumberRValue);

void BM_EqualsNumberPeer(benchmark::State& state)
{
    double a = 0.1 + 0.2, b = 0.3, e = 1e-05;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(std::fabs(a - b) <= e);
    }
}
BENCHMARK(BM_EqualsNumberPeer);

void BM_GetInt32RValue(benchmark::State& state)
{
    RValue v;
    RValue_FromReal(&v, 12345.75);
    for (auto _ : state) {
        benchmark::DoNotOptimize(&v);
        benchmark::DoNotOptimize(RValue_GetInt32(&v));
    }
}
BENCHMARK(BM_GetInt32RValue);

void BM_GetInt32Peer(benchmark::State& state)
{
    double d = 12345.75;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(static_cast<int32_t>(d));
    }
}
BENCHMARK(BM_GetInt32Peer);

void BM_NumberTextRValue(benchmark::State& state)
{
    RValue v;
    RValue_FromReal(&v, 3.25);
    TextOutput out;
    for (auto _ : state) {
        out.position = out.start;
        RValue_ToString(&out, &v);
        benchmark::DoNotOptimize(out.start);
    }
    Memory_Free(out.start);
}
BENCHMARK(BM_NumberTextRValue);

void BM_NumberTextPeer(benchmark::State& state)
{
    char text[64];
    double d = 3.25;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, 2).ptr);
    }
}
BENCHMARK(BM_NumberTextPeer);

} // namespace
