// Binary buffers beside plain C++ peers: typed writes and reads of numbers
// against appends to and reads from a byte vector, and the digests'
// throughput over one megabyte. The peers leave out the buffer's kinds
// (grow, wrap, fixed), its alignment and the type check of every value.
#include "data/buffer.h"
#include "data/digest.h"
#include "value/crc32.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kValues = 4096;

void BM_BufferWriteF32(benchmark::State& state)
{
    Buffer_Standard buffer(0, BUFFER_GROW, 4);
    RValue v;
    RValue_FromReal(&v, 1.5);
    for (auto _ : state) {
        buffer.Seek(0, 0);
        for (int i = 0; i < kValues; ++i)
            buffer.WriteTyped(BUFFER_F32, &v);
        benchmark::DoNotOptimize(buffer.data);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_BufferWriteF32);

void BM_VectorAppendF32(benchmark::State& state)
{
    std::vector<uint8_t> bytes;
    double d = 1.5;
    for (auto _ : state) {
        bytes.clear();
        for (int i = 0; i < kValues; ++i) {
            benchmark::DoNotOptimize(d);
            const float f = static_cast<float>(d);
            const size_t at = bytes.size();
            bytes.resize(at + sizeof f);
            std::memcpy(bytes.data() + at, &f, sizeof f);
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_VectorAppendF32);

void BM_BufferReadS32(benchmark::State& state)
{
    Buffer_Standard buffer(kValues * 4, BUFFER_FIXED, 4);
    for (auto _ : state) {
        buffer.Seek(0, 0);
        RValue v;
        for (int i = 0; i < kValues; ++i)
            buffer.ReadTyped(BUFFER_S32, &v);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_BufferReadS32);

void BM_VectorReadS32(benchmark::State& state)
{
    std::vector<uint8_t> bytes(kValues * 4);
    for (auto _ : state) {
        double sum = 0;
        for (size_t at = 0; at < bytes.size(); at += 4) {
            int32_t n;
            std::memcpy(&n, bytes.data() + at, sizeof n);
            sum += n;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_VectorReadS32);

const std::vector<uint8_t>& Megabyte()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(1 << 20);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<uint8_t>(i * 31 + 7);
        return b;
    }();
    return bytes;
}

void BM_MD5(benchmark::State& state)
{
    char hex[33];
    for (auto _ : state)
        MD5_Hex(Megabyte().data(), Megabyte().size(), hex);
    state.SetBytesProcessed(state.iterations() * int64_t(Megabyte().size()));
}
BENCHMARK(BM_MD5);

void BM_SHA1(benchmark::State& state)
{
    char hex[41];
    for (auto _ : state)
        SHA1_Hex(Megabyte().data(), Megabyte().size(), hex);
    state.SetBytesProcessed(state.iterations() * int64_t(Megabyte().size()));
}
BENCHMARK(BM_SHA1);

void BM_CRC32(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32_Bytes(Megabyte().data(), static_cast<int>(Megabyte().size())));
    state.SetBytesProcessed(state.iterations() * int64_t(Megabyte().size()));
}
BENCHMARK(BM_CRC32);

} // namespace
