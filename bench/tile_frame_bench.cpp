// One frame of a 1280 x 720 room with four layers of 16 x 16 tiles (80 x 45
// = 3,600 cells each, every cell drawn) through the application surface,
// on the headless device: the game written by our writer and started by
// the runner's own start-up, then the main loop ticked once per iteration.
// The peer is the same frame with the tile layers hidden (the frame's cost
// without the tiles): it leaves out the tiles alone.
#include "app/app.h"
#include "app/main_loop.h"
#include "code/compiled_game.h"
#include "core/process.h"
#include "gamedata/writer.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_table.h"

#include "bench_game.h"
#include "bench_ratios.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

constexpr int kWidth = 1280, kHeight = 720, kTile = 16, kColumns = kWidth / kTile, kRows = kHeight / kTile;
constexpr int kLayers = 4;

// A 64 x 64 page of sixteen 16 x 16 tiles, each a colour of its own.
std::vector<uint8_t> TilePage()
{
    return Bench_RawPage(64, [](int32_t x, int32_t y) {
        const uint32_t tile = uint32_t((y / kTile) * 4 + x / kTile);
        return 0xFF000000u | tile * 0x0F0F0Fu;
    });
}

gamedata::GameProject TileGame()
{
    gamedata::GameProject p = Bench_OnePageGame("TileBench", kWidth, kHeight, TilePage(), 64);
    gamedata::TexturePageEntry e;
    e.fields = {0, 0, 64, 64, 0, 0, 64, 64, 64, 64};
    p.code.texturePageEntries = std::vector<gamedata::TexturePageEntry>{e};
    gamedata::BackgroundRecord t;
    t.name = "ts_bench";
    t.texturePageEntry = 0;
    t.tileWidth = t.tileHeight = kTile;
    t.columns = 4;
    t.tileCount = 16;
    for (uint32_t i = 0; i < 16; ++i)
        t.frames.push_back(i);
    p.backgrounds = {t};
    gamedata::RoomRecord room;
    room.name = "r_tiles";
    room.width = kWidth;
    room.height = kHeight;
    for (int l = 0; l < kLayers; ++l) {
        gamedata::RoomLayerRecord layer;
        layer.name = "Tiles" + std::to_string(l);
        layer.id = l + 1;
        layer.type = gamedata::RoomLayerRecord::Tilemap;
        layer.depth = 100 * (l + 1);
        layer.tileset = 0;
        layer.tilemapWidth = kColumns;
        layer.tilemapHeight = kRows;
        for (int i = 0; i < kColumns * kRows; ++i)
            layer.cells.push_back(uint32_t(1 + (i + l) % 15) | (i % 7 == 0 ? 0x10000000u : 0u));
        room.layers.push_back(layer);
    }
    p.rooms = {room};
    return p;
}

// Starts the game once for the whole program, as the process entry does.
bool Started()
{
    static const bool started = Bench_StartHeadless("tile_bench", TileGame(), nullptr);
    return started;
}

void ShowTiles(bool visible)
{
    if (g_RunRoom == nullptr)
        return;
    for (int l = 0; l < kLayers; ++l)
        if (CLayer* layer = Layer_Find(g_RunRoom, l + 1))
            layer->visible = visible;
}

void Frame(benchmark::State& state, bool tiles)
{
    if (!Started()) {
        state.SkipWithError("the game did not start");
        return;
    }
    ShowTiles(tiles);
    for (auto _ : state)
        benchmark::DoNotOptimize(MainLoop_Tick());
    state.counters["cells"] = benchmark::Counter(tiles ? double(kLayers * kColumns * kRows) : 0.0,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TileFrame(benchmark::State& state) { Frame(state, true); }
void BM_FrameWithoutTiles(benchmark::State& state) { Frame(state, false); }

BENCHMARK(BM_TileFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithoutTiles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    static const BenchRatioPair kPairs[] = {{"frame with tiles", "BM_TileFrame", "BM_FrameWithoutTiles"}};
    return Bench_RunWithRatios(argc, argv, "Tile frame against the same frame without its tile layers:", kPairs);
}
