// One frame of N sprites on the headless OpenGL device (llvmpipe): a
// writer-made game started by the runner's own start-up, whose one object
// draws N 16 x 16 sprites in its Draw event through the runner's sprite
// routine, the main loop ticked once per frame and a pixel read back so the
// driver's work is counted. The floor is the same frame whose Draw event
// writes the same vertices into one device buffer and draws them with one
// call (the least any sprite batch hands the driver).
//
// The driver rasterises on as many threads as there are cores, so a frame's
// time follows the machine's load: the two frames run in turns within one
// benchmark, each pair under the same load, and the ratio is of the medians.
// The main thread's CPU time per frame (our code and the driver's vertex
// work, without the rasteriser threads) is shown beside it.
#include "app/app.h"
#include "app/main_loop.h"
#include "code/code_entry.h"
#include "code/compiled_game.h"
#include "core/event_dispatch.h"
#include "core/process.h"
#include "core/main_loop.h"
#include "draw/graphics_builtins.h"
#include "gamedata/writer.h"
#include "gfx/batch.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gr_texture.h"
#include "gfx/texture.h"

#include "bench_game.h"
#include "bench_ratios.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480, kSide = 16;

int g_Sprites = 0;
bool g_Floor = false;

// Sprite i's top-left corner: rows of 39 across the room, again and again.
float SpriteX(int i) { return float((i * 16) % (kWidth - kSide)); }
float SpriteY(int i) { return float(((i / 39) * 7) % (kHeight - kSide)); }

struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// The floor's one buffer, made on first use.
GRHandle FloorBuffer(uint32_t bytes)
{
    static GRHandle buffer = 0;
    static uint32_t size = 0;
    if (size < bytes) {
        if (buffer)
            GR_Device->ReleaseBuffer(buffer);
        GR_Device->CreateVertexBuffer(bytes, true, &buffer);
        size = bytes;
    }
    return buffer;
}

void DrawFloor()
{
    const uint32_t verts = uint32_t(g_Sprites) * 6, bytes = verts * uint32_t(sizeof(Vertex));
    const GRHandle buffer = FloorBuffer(bytes);
    GR_Batch_Flush();
    auto* v = static_cast<Vertex*>(GR_Device->MapBuffer(buffer, 0, bytes, true));
    if (v == nullptr)
        return;
    const uint32_t c = 0xFFFFFFFFu;
    for (int i = 0; i < g_Sprites; ++i, v += 6) {
        const float x = SpriteX(i), y = SpriteY(i);
        v[0] = {0, 0, c, x, y, 0};
        v[1] = {1, 0, c, x + kSide, y, 0};
        v[2] = {1, 1, c, x + kSide, y + kSide, 0};
        v[3] = v[2];
        v[4] = {0, 1, c, x, y + kSide, 0};
        v[5] = v[0];
    }
    GR_Device->UnmapBuffer(buffer);
    GR_SetTexture(0, Texture_GetTexture(0));
    GR_DrawVertices(PR_TRIANGLELIST, verts, 0, 24, buffer);
}

void DrawerDraw(TBObjectBase* self, TBObjectBase*)
{
    if (g_Floor) {
        DrawFloor();
        return;
    }
    auto* instance = static_cast<CInstance*>(self);
    for (int i = 0; i < g_Sprites; ++i)
        Sprite_DrawSimple(instance, 0, 0, SpriteX(i), SpriteY(i));
}

const CompiledScriptEntry kTable[] = {{"ovl_o_drawer_Draw_0", {.event = DrawerDraw}, nullptr}};

// A 16 x 16 page holding the sprite's one frame.
std::vector<uint8_t> SpritePage()
{
    return Bench_RawPage(kSide, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(y * kSide + x) * 0x010203u; });
}

gamedata::GameProject SpriteGame()
{
    gamedata::GameProject p = Bench_OnePageGame("SpriteBench", kWidth, kHeight, SpritePage(), kSide);
    gamedata::TexturePageEntry e;
    e.fields = {0, 0, kSide, kSide, 0, 0, kSide, kSide, kSide, kSide};
    e.page = 0;
    p.code.texturePageEntries = std::vector<gamedata::TexturePageEntry>{e};
    gamedata::SpriteRecord s;
    s.name = "spr_bench";
    s.frames = {0};
    p.sprites = {s};
    gamedata::ObjectRecord drawer;
    drawer.name = "o_drawer";
    drawer.events.resize(EVENT_DRAW + 1);
    drawer.events[EVENT_DRAW].push_back(gamedata::ObjectEventEntry{0, 0});
    p.objects = {drawer};
    gamedata::RoomRecord room;
    room.name = "r_sprites";
    room.width = kWidth;
    room.height = kHeight;
    gamedata::RoomInstanceEntry one;
    one.objectIndex = 0;
    one.id = 100001;
    room.instances.push_back(one);
    p.rooms = {room};
    return p;
}

// Starts the game once for the whole program, as the process entry does.
bool Started()
{
    static const bool started = Bench_StartHeadless("sprite_bench", SpriteGame(), Bench_GameCode(kTable));
    return started;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Now(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// One side's frame times in ms: wall time and the main thread's CPU time.
struct Side {
    std::vector<double> wall, cpu;
    uint64_t draws = 0;
};

// By sprite count, the last (longest) run's medians.
struct Result {
    double wall[2], cpu[2]; // ours, floor
};
std::map<int, Result> g_Results;

// One frame of the given side, timed into it.
void TimedFrame(bool floor, Side& side)
{
    g_Floor = floor;
    const double wall = Now(CLOCK_MONOTONIC), cpu = Now(CLOCK_THREAD_CPUTIME_ID);
    benchmark::DoNotOptimize(MainLoop_Tick());
    uint32_t pixel = 0;
    Graphics_GetPixel(0, 0, &pixel); // waits for the frame
    side.cpu.push_back(Now(CLOCK_THREAD_CPUTIME_ID) - cpu);
    side.wall.push_back(Now(CLOCK_MONOTONIC) - wall);
    side.draws = GR_Batch_GetStats().drawCallsLastFrame;
}

void BM_SpritesBesideFloor(benchmark::State& state)
{
    if (!Started() || GR_Device == nullptr) {
        state.SkipWithError("the game did not start on the headless device");
        return;
    }
    g_Sprites = int(state.range(0));
    Side sides[2]; // ours, floor
    // Untimed frames first: the driver compiles its shader variants and the buffers reach their size.
    for (int i = 0; i < 4; ++i)
        TimedFrame(i % 2 != 0, sides[i % 2]);
    sides[0] = sides[1] = Side{};
    int turn = 0;
    for (auto _ : state) {
        // Which side goes first alternates, so neither always follows the other.
        const bool floorFirst = (turn++ & 1) != 0;
        TimedFrame(floorFirst, sides[floorFirst ? 1 : 0]);
        TimedFrame(!floorFirst, sides[floorFirst ? 0 : 1]);
        state.SetIterationTime((sides[0].wall.back() + sides[1].wall.back()) * 1e-3);
    }
    const Result r{{Median(sides[0].wall), Median(sides[1].wall)}, {Median(sides[0].cpu), Median(sides[1].cpu)}};
    g_Results[g_Sprites] = r;
    state.counters["sprite_ms"] = r.wall[0];
    state.counters["floor_ms"] = r.wall[1];
    state.counters["sprite_cpu_ms"] = r.cpu[0];
    state.counters["floor_cpu_ms"] = r.cpu[1];
    state.counters["draws/frame"] = double(sides[0].draws);
}

BENCHMARK(BM_SpritesBesideFloor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::ConsoleReporter reporter;
    if (!Bench_Run(argc, argv, reporter))
        return 1;
    std::printf("\nA frame of N sprites on the headless driver against one buffer of the same vertices\n"
                "(medians of frames taken in turns; main thread: its CPU time per frame):\n");
    for (const auto& [sprites, r] : g_Results)
        std::printf("  %7d sprites / floor  %5.2fx  (%.2f ms vs %.2f ms)   main thread %5.2fx  (%.2f ms vs %.2f ms)\n",
                    sprites, r.wall[0] / r.wall[1], r.wall[0], r.wall[1], r.cpu[0] / r.cpu[1], r.cpu[0], r.cpu[1]);
    return 0;
}
