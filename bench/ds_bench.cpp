// Script containers beside plain C++ peers: ds_map insert and lookup of
// 1,000,000 integer and string keys against std::unordered_map (lookups in
// the order of the inserts and in a shuffled one), and grid
// region operations against loops over a std::vector<double>. After the
// usual table it prints each container operation's time as a multiple of its
// peer's, in CPU time (both run on the one thread: on a shared machine wall
// time also counts the waits for a core).
#include "bench_ratios.h"
#include "data/ds_grid.h"
#include "data/ds_map.h"

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kKeys = 1000000;
// A script that expects a million entries sizes its map (ds_map_create(n)):
// the bucket count is fixed for the map's life.
constexpr int kBuckets = 1 << 20;
constexpr int kSide = 1000; // grids of kSide x kSide cells

// --- keys ---------------------------------------------------------------------------
struct Keys {
    std::vector<RValue> numbers, strings;
    std::vector<std::string> texts;
    // The same keys in another order, made anew (a script's lookups do not
    // follow its inserts, and build their key strings themselves).
    std::vector<RValue> shuffledNumbers, shuffledStrings;
    std::vector<std::string> shuffledTexts;
    Keys()
    {
        numbers.resize(kKeys);
        strings.resize(kKeys);
        texts.resize(kKeys);
        // Spread the integers so that neighbouring keys are not neighbouring hashes in the peer either.
        for (int i = 0; i < kKeys; ++i) {
            int key = static_cast<int>((static_cast<uint32_t>(i) * 2654435761u) >> 1);
            RValue_FromReal(&numbers[i], key);
            texts[i] = "player_" + std::to_string(key);
            RValue_CreateString(&strings[i], texts[i].c_str());
        }
        std::vector<int> order(kKeys);
        for (int i = 0; i < kKeys; ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(76));
        shuffledNumbers.resize(kKeys);
        shuffledStrings.resize(kKeys);
        for (int i = 0; i < kKeys; ++i) {
            shuffledNumbers[i] = numbers[order[i]];
            shuffledTexts.push_back(texts[order[i]]);
            RValue_CreateString(&shuffledStrings[i], shuffledTexts[i].c_str());
        }
    }
};
const Keys& TheKeys()
{
    static const Keys keys;
    return keys;
}

RValue One()
{
    RValue v;
    RValue_FromReal(&v, 1);
    return v;
}

// --- ds_map --------------------------------------------------------------------------
void MapInsert(benchmark::State& state, const std::vector<RValue>& keys)
{
    RValue one = One();
    for (auto _ : state) {
        CDS_Map map(kBuckets);
        for (const RValue& k : keys)
            map.Add(&k, &one);
        benchmark::DoNotOptimize(map.Size());
        state.PauseTiming();
        map.Clear(); // the destructor's release is not part of the insert
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void MapLookup(benchmark::State& state, const std::vector<RValue>& keys, const std::vector<RValue>& queries)
{
    RValue one = One();
    CDS_Map map(kBuckets);
    for (const RValue& k : keys)
        map.Add(&k, &one);
    for (auto _ : state) {
        double sum = 0;
        for (const RValue& k : queries)
            sum += map.Find(&k)->value.real;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_DsMapInsertInt(benchmark::State& state) { MapInsert(state, TheKeys().numbers); }
void BM_DsMapLookupInt(benchmark::State& state) { MapLookup(state, TheKeys().numbers, TheKeys().numbers); }
void BM_DsMapLookupIntShuffled(benchmark::State& state) { MapLookup(state, TheKeys().numbers, TheKeys().shuffledNumbers); }
void BM_DsMapInsertString(benchmark::State& state) { MapInsert(state, TheKeys().strings); }
void BM_DsMapLookupString(benchmark::State& state) { MapLookup(state, TheKeys().strings, TheKeys().strings); }
void BM_DsMapLookupStringShuffled(benchmark::State& state) { MapLookup(state, TheKeys().strings, TheKeys().shuffledStrings); }

// --- std::unordered_map --------------------------------------------------------------
// The peer is reserved for the million keys, as a script sizes its map. It
// keys doubles and std::string directly: it leaves out a key of any value
// kind (the kind test, a string key's text read through its value) and the
// values' reference counting.
template <class K>
void PeerInsert(benchmark::State& state, const std::vector<K>& keys)
{
    for (auto _ : state) {
        std::unordered_map<K, double> map;
        map.reserve(kBuckets); // sized as ours is
        for (const K& k : keys)
            map.emplace(k, 1.0);
        benchmark::DoNotOptimize(map.size());
        state.PauseTiming();
        map.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

template <class K>
void PeerLookup(benchmark::State& state, const std::vector<K>& keys, const std::vector<K>& queries)
{
    std::unordered_map<K, double> map;
    map.reserve(kBuckets);
    for (const K& k : keys)
        map.emplace(k, 1.0);
    for (auto _ : state) {
        double sum = 0;
        for (const K& k : queries)
            sum += map.find(k)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

std::vector<double> Reals(const std::vector<RValue>& values)
{
    std::vector<double> reals;
    for (const RValue& v : values)
        reals.push_back(v.real);
    return reals;
}
const std::vector<double>& NumberKeys()
{
    static const std::vector<double> keys = Reals(TheKeys().numbers);
    return keys;
}
const std::vector<double>& ShuffledNumberKeys()
{
    static const std::vector<double> keys = Reals(TheKeys().shuffledNumbers);
    return keys;
}

void BM_StdMapInsertInt(benchmark::State& state) { PeerInsert(state, NumberKeys()); }
void BM_StdMapLookupInt(benchmark::State& state) { PeerLookup(state, NumberKeys(), NumberKeys()); }
void BM_StdMapLookupIntShuffled(benchmark::State& state) { PeerLookup(state, NumberKeys(), ShuffledNumberKeys()); }
void BM_StdMapInsertString(benchmark::State& state) { PeerInsert(state, TheKeys().texts); }
void BM_StdMapLookupString(benchmark::State& state) { PeerLookup(state, TheKeys().texts, TheKeys().texts); }
void BM_StdMapLookupStringShuffled(benchmark::State& state) { PeerLookup(state, TheKeys().texts, TheKeys().shuffledTexts); }

BENCHMARK(BM_DsMapInsertInt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdMapInsertInt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DsMapLookupInt)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StdMapLookupInt)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DsMapInsertString)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdMapInsertString)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DsMapLookupString)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StdMapLookupString)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DsMapLookupIntShuffled)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StdMapLookupIntShuffled)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DsMapLookupStringShuffled)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StdMapLookupStringShuffled)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- grid regions ------------------------------------------------------------------------
// Each operation covers the region (100, 100)-(899, 899): 640,000 cells.
constexpr int kLow = 100, kHigh = 899;
constexpr int64_t kRegionCells = int64_t(kHigh - kLow + 1) * (kHigh - kLow + 1);

struct Grids {
    CDS_Grid grid{kSide, kSide}, source{kSide, kSide}, rising{kSide, kSide};
    std::vector<double> cells = std::vector<double>(size_t(kSide) * kSide, 0.0);
    std::vector<double> sourceCells = std::vector<double>(size_t(kSide) * kSide, 0.0);
    std::vector<double> risingCells = std::vector<double>(size_t(kSide) * kSide, 0.0);
    Grids()
    {
        for (int i = 0; i < kSide * kSide; ++i) {
            source.PutNumber(i, i % 97);
            sourceCells[i] = i % 97;
            // Every cell above all cells before it in the column walk: each one a new largest.
            double up = (i % kSide) * double(kSide) + i / kSide;
            rising.PutNumber(i, up);
            risingCells[i] = up;
        }
    }
};
Grids& TheGrids()
{
    static Grids grids;
    return grids;
}

void BM_GridAddRegion(benchmark::State& state)
{
    CDS_Grid& g = TheGrids().grid;
    RValue one = One();
    DSGridArea area = g.Region(kLow, kLow, kHigh, kHigh);
    for (auto _ : state)
        g.AreaOperation(DS_GRID_ADD, area, &one);
    state.SetItemsProcessed(state.iterations() * kRegionCells);
}

void BM_VectorAddRegion(benchmark::State& state)
{
    std::vector<double>& c = TheGrids().cells;
    for (auto _ : state) {
        for (int y = kLow; y <= kHigh; ++y) // row by row, as the grid walks
            for (int x = kLow; x <= kHigh; ++x)
                c[x + size_t(y) * kSide] += 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRegionCells);
}

void BM_GridSumRegion(benchmark::State& state)
{
    CDS_Grid& g = TheGrids().source;
    RValue out = One();
    DSGridArea area = g.Region(kLow, kLow, kHigh, kHigh);
    for (auto _ : state) {
        g.GetPlainSum(&out, area, false);
        benchmark::DoNotOptimize(out.real);
    }
    state.SetItemsProcessed(state.iterations() * kRegionCells);
}

void BM_VectorSumRegion(benchmark::State& state)
{
    const std::vector<double>& c = TheGrids().sourceCells;
    for (auto _ : state) {
        double sum = 0;
        for (int x = kLow; x <= kHigh; ++x)
            for (int y = kLow; y <= kHigh; ++y)
                sum += c[x + size_t(y) * kSide];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRegionCells);
}

void GridMax(benchmark::State& state, CDS_Grid& g)
{
    RValue out = One();
    DSGridArea area = g.Region(kLow, kLow, kHigh, kHigh);
    for (auto _ : state) {
        g.GetExtreme(&out, area, 1, "");
        benchmark::DoNotOptimize(out.real);
    }
    state.SetItemsProcessed(state.iterations() * kRegionCells);
}

// The same column walk keeping the plain larger number: no precision and no
// position, so less work per cell than the grid's (which must keep the first
// best within its precision and where it lies).
void VectorMax(benchmark::State& state, const std::vector<double>& c)
{
    for (auto _ : state) {
        double best = c[kLow + size_t(kLow) * kSide];
        for (int x = kLow; x <= kHigh; ++x)
            for (int y = kLow; y <= kHigh; ++y)
                best = c[x + size_t(y) * kSide] > best ? c[x + size_t(y) * kSide] : best;
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(state.iterations() * kRegionCells);
}

void BM_GridMaxRegion(benchmark::State& state) { GridMax(state, TheGrids().source); }
void BM_VectorMaxRegion(benchmark::State& state) { VectorMax(state, TheGrids().sourceCells); }
void BM_GridMaxRising(benchmark::State& state) { GridMax(state, TheGrids().rising); }
void BM_VectorMaxRising(benchmark::State& state) { VectorMax(state, TheGrids().risingCells); }

void BM_GridCopyRegion(benchmark::State& state)
{
    Grids& g = TheGrids();
    for (auto _ : state)
        g.grid.GridRegionOperation(DS_GRID_SET, &g.source, kLow, kLow, kHigh, kHigh, kLow - 50, kLow + 50);
    state.SetItemsProcessed(state.iterations() * kRegionCells);
}

void BM_VectorCopyRegion(benchmark::State& state)
{
    Grids& g = TheGrids();
    for (auto _ : state) {
        // Row by row: a copy of numbers gives the same cells in any order, and the grid walks rows.
        for (int y = kLow; y <= kHigh; ++y)
            for (int x = kLow; x <= kHigh; ++x)
                g.cells[x - 50 + size_t(y + 50) * kSide] = g.sourceCells[x + size_t(y) * kSide];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRegionCells);
}

// A disk of radius 400 around the centre: about 502,000 cells of a 801 x 801 box.
void BM_GridSetDisk(benchmark::State& state)
{
    CDS_Grid& g = TheGrids().grid;
    RValue one = One();
    DSGridArea area = g.Disk(500, 500, 400);
    for (auto _ : state)
        g.AreaOperation(DS_GRID_SET, area, &one);
    state.SetItemsProcessed(state.iterations() * kRegionCells);
}

void BM_VectorSetDisk(benchmark::State& state)
{
    std::vector<double>& c = TheGrids().cells;
    for (auto _ : state) {
        for (int y = 100; y <= 900; ++y)
            for (int x = 100; x <= 900; ++x)
                if ((x - 500.0) * (x - 500.0) + (y - 500.0) * (y - 500.0) <= 400.0 * 400.0)
                    c[x + size_t(y) * kSide] = 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRegionCells);
}

BENCHMARK(BM_GridAddRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorAddRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridSumRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorSumRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridMaxRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorMaxRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridMaxRising)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorMaxRising)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridCopyRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorCopyRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridSetDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorSetDisk)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const BenchRatioPair pairs[] = {
        {"map insert, integer keys", "BM_DsMapInsertInt/iterations:3", "BM_StdMapInsertInt/iterations:3", true},
        {"map lookup, integer keys", "BM_DsMapLookupInt/iterations:5", "BM_StdMapLookupInt/iterations:5", true},
        {"map insert, string keys", "BM_DsMapInsertString/iterations:3", "BM_StdMapInsertString/iterations:3", true},
        {"map lookup, string keys", "BM_DsMapLookupString/iterations:5", "BM_StdMapLookupString/iterations:5", true},
        {"map lookup, integer keys, another order", "BM_DsMapLookupIntShuffled/iterations:5",
         "BM_StdMapLookupIntShuffled/iterations:5", true},
        {"map lookup, string keys, another order", "BM_DsMapLookupStringShuffled/iterations:5",
         "BM_StdMapLookupStringShuffled/iterations:5", true},
        {"grid add region", "BM_GridAddRegion", "BM_VectorAddRegion", true},
        {"grid sum region", "BM_GridSumRegion", "BM_VectorSumRegion", true},
        {"grid max region", "BM_GridMaxRegion", "BM_VectorMaxRegion", true},
        {"grid max region, rising cells", "BM_GridMaxRising", "BM_VectorMaxRising", true},
        {"grid copy region", "BM_GridCopyRegion", "BM_VectorCopyRegion", true},
        {"grid set disk", "BM_GridSetDisk", "BM_VectorSetDisk", true},
    };
    return Bench_RunWithRatios(argc, argv, "container time / plain C++ time (1,000,000 keys; 1000 x 1000 grids)", pairs);
}
