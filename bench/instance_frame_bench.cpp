// One frame's update of a room of 10,000 moving instances whose Step event
// asks place_meeting against 1,000 solid blocks before each move, loaded from
// a writer-made game and entered as the runner enters its first room. The
// peer is a plain loop over arrays doing the same work: keep the previous
// position, ask a uniform grid of the blocks for a box overlap at the new
// position, move when it is free. It leaves out what the room keeps for every
// instance beyond that (the image advance, the motion and the other phases,
// the spatial index's upkeep as movers move, events looked up by object).
//
// The ratio compares CPU times (both run on the one thread: on a shared
// machine wall time also counts the waits for a core).
//
// --movers=N sets the number of movers (a tenth as many blocks, the field
// grown to keep the same density): the time per instance should not grow
// with N.
//
// BENCH_ITERATIONS=N runs each N timed frames, not for a time: the same work
// in every run, for counting instructions (callgrind; the difference of two
// counts leaves out the room's entry and the first frames).
#include "bench_game.h"
#include "bench_ratios.h"

#include "code/code_entry.h"
#include "code/compiled_game.h"
#include "core/collision.h"
#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/instance_builtins.h"
#include "core/update_phases.h"
#include "gamedata/writer.h"
#include "room/room_switch.h"
#include "room/room_table.h"
#include "value/console.h"
#include "value/memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 16;
int g_Movers = 10000, g_Solids = 1000, g_Field = 4000;

// --movers=N from the command line, taken out of it.
void TakeMoverCount(int* argc, char** argv)
{
    for (int k = 1; k < *argc; ++k)
        if (std::strncmp(argv[k], "--movers=", 9) == 0) {
            g_Movers = std::max(100, std::atoi(argv[k] + 9));
            g_Solids = g_Movers / 10;
            g_Field = int(4000.0 * std::sqrt(g_Movers / 10000.0));
            for (int j = k; j + 1 < *argc; ++j)
                argv[j] = argv[j + 1];
            --*argc;
            --k;
        }
}
constexpr int32_t kSolidObject = 1;

int64_t g_Frame = 0;
int64_t g_Moves = 0;

// Left on odd frames, right on even ones.
float Step() { return (g_Frame & 1) != 0 ? -1.0f : 1.0f; }

void MoverStep(TBObjectBase* self, TBObjectBase*)
{
    auto* i = static_cast<CInstance*>(self);
    const float x = i->x + Step();
    if (!Instance_PlaceMeeting(i, kSolidObject, x, i->y)) {
        i->SetPosition(x, i->y);
        ++g_Moves;
    }
}

FunctionSlot g_Slot;
const CompiledScriptEntry kTable[] = {{"ovl_Object_o_mover_Step_0", {.event = MoverStep}, &g_Slot}};

struct Point {
    int32_t x, y;
};

// The same positions for the room and the plain loop: movers first, then blocks.
const std::vector<Point>& Positions()
{
    static const std::vector<Point> points = [] {
        std::vector<Point> p;
        uint32_t seed = 12345;
        auto next = [&seed](uint32_t n) {
            seed = seed * 1664525u + 1013904223u;
            return int32_t((seed >> 8) % n);
        };
        for (int i = 0; i < g_Movers + g_Solids; ++i)
            p.push_back({next(g_Field), next(g_Field)});
        return p;
    }();
    return points;
}

// Loads the game and enters its room once, every instance a 16 x 16 box.
void EnterRoom()
{
    static std::vector<uint8_t> image;
    if (!image.empty())
        return;
    gamedata::GameProject p;
    p.header.gameName = "Movers";
    p.header.roomOrder = {0};
    gamedata::ObjectRecord mover, solid;
    mover.name = "o_mover";
    mover.events.resize(EVENT_STEP + 1);
    mover.events[EVENT_STEP].push_back(gamedata::ObjectEventEntry{STEP_NORMAL, 0});
    solid.name = "o_solid";
    p.objects = {mover, solid};
    p.rooms.resize(1);
    p.rooms[0].name = "r_field";
    const std::vector<Point>& at = Positions();
    for (int i = 0; i < g_Movers + g_Solids; ++i) {
        gamedata::RoomInstanceEntry e;
        e.objectIndex = i < g_Movers ? 0 : kSolidObject;
        e.id = 100001 + i;
        e.x = at[size_t(i)].x;
        e.y = at[size_t(i)].y;
        e.imageSpeed = 0.0f;
        p.rooms[0].instances.push_back(e);
    }
    Bench_EnterRoomOfBoxes(p, Bench_GameCode(kTable), &image);
}

void Report(benchmark::State& state, int64_t frames)
{
    state.counters["moves/frame"] = double(g_Moves) / double(frames > 0 ? frames : 1);
    state.counters["ns_per_instance"] =
        benchmark::Counter(double(state.iterations()) * g_Movers, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_InstanceFrame(benchmark::State& state)
{
    EnterRoom();
    g_Moves = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        Run_Update();
        ++g_Frame;
        ++frames;
    }
    Report(state, frames);
}

// The peer's uniform grid of block boxes, 64-pixel cells.
struct Box {
    float left, top, right, bottom; // inclusive, as the instance boxes
};

class BlockGrid {
public:
    static constexpr int kCell = 64;
    const int across_ = (g_Field + 2 * kCell) / kCell + 1;

    void Add(const Box& b)
    {
        for (int cy = Cell(b.top); cy <= Cell(b.bottom); ++cy)
            for (int cx = Cell(b.left); cx <= Cell(b.right); ++cx)
                cells_[size_t(cy * across_ + cx)].push_back(b);
    }
    bool Overlaps(const Box& b) const
    {
        for (int cy = Cell(b.top); cy <= Cell(b.bottom); ++cy)
            for (int cx = Cell(b.left); cx <= Cell(b.right); ++cx)
                for (const Box& o : cells_[size_t(cy * across_ + cx)])
                    if (o.left <= b.right && b.left <= o.right && o.top <= b.bottom && b.top <= o.bottom)
                        return true;
        return false;
    }

private:
    int Cell(float v) const
    {
        const int c = int(std::floor(v / kCell)) + 1;
        return c < 0 ? 0 : c >= across_ ? across_ - 1 : c;
    }
    std::vector<std::vector<Box>> cells_ = std::vector<std::vector<Box>>(size_t(across_) * across_);
};

struct Mover {
    float x, y, xprevious, yprevious;
    void (*step)(Mover&, const BlockGrid&);
};

void PlainStep(Mover& m, const BlockGrid& grid)
{
    const float x = m.x + Step();
    if (!grid.Overlaps(Box{x, m.y, x + kSide - 1.0f, m.y + kSide - 1.0f})) {
        m.x = x;
        ++g_Moves;
    }
}

void BM_PlainGridLoop(benchmark::State& state)
{
    const std::vector<Point>& at = Positions();
    BlockGrid grid;
    for (int i = g_Movers; i < g_Movers + g_Solids; ++i) {
        const float x = float(at[size_t(i)].x), y = float(at[size_t(i)].y);
        grid.Add(Box{x, y, x + kSide - 1.0f, y + kSide - 1.0f});
    }
    std::vector<Mover> movers;
    for (int i = 0; i < g_Movers; ++i)
        movers.push_back(Mover{float(at[size_t(i)].x), float(at[size_t(i)].y), 0, 0, PlainStep});
    g_Moves = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        for (Mover& m : movers) {
            m.xprevious = m.x;
            m.yprevious = m.y;
        }
        for (Mover& m : movers)
            m.step(m, grid);
        benchmark::ClobberMemory();
        ++g_Frame;
        ++frames;
    }
    Report(state, frames);
}

// Registered by main: by time, or a fixed number of frames (BENCH_ITERATIONS).
void Register()
{
    const char* fixed = std::getenv("BENCH_ITERATIONS");
    const int frames = fixed != nullptr ? std::atoi(fixed) : 0;
    struct Run {
        const char* name;
        void (*run)(benchmark::State&);
    };
    for (const Run& r : {Run{"BM_InstanceFrame", BM_InstanceFrame}, Run{"BM_PlainGridLoop", BM_PlainGridLoop}}) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(r.name, r.run)->Unit(benchmark::kMicrosecond);
        if (frames > 0)
            b->Iterations(frames);
    }
}

const BenchRatioPair kPairs[] = {{"instance frame / plain grid", "BM_InstanceFrame", "BM_PlainGridLoop", true}};

} // namespace

int main(int argc, char** argv)
{
    TakeMoverCount(&argc, argv);
    Register();
    const std::string title = "One frame's update, " + std::to_string(g_Movers) +
                              " instances asking place_meeting against " + std::to_string(g_Solids) + " blocks:";
    return Bench_RunWithRatios(argc, argv, title.c_str(), kPairs);
}
