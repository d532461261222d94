// One frame's update phases over a room of 10,000 instances whose object has
// an empty Step event (a native function of the game's code), loaded from a
// writer-made game and entered as the runner enters its first room. Reports
// the cost per instance of Run_Update, beside a peer: a plain loop that calls
// an empty function through a pointer for each of 10,000 records, keeping
// the previous position and adding the speed (what any frame loop must do).
// The ratio compares CPU times (both run on the one thread: on a shared
// machine wall time also counts the waits for a core).
#include "bench_game.h"
#include "bench_ratios.h"

#include "code/code_entry.h"
#include "code/compiled_game.h"
#include "code/script_table.h"
#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/main_loop.h"
#include "room/room_switch.h"
#include "core/update_phases.h"
#include "gamedata/writer.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/console.h"
#include "value/gc.h"
#include "value/memory.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kInstances = 10000;

void EmptyStep(TBObjectBase*, TBObjectBase*) {}

FunctionSlot g_Slot;
const CompiledScriptEntry kTable[] = {{"ovl_Object_o_thing_Step_0", {.event = EmptyStep}, &g_Slot}};

// Loads the game and enters its room; the image stays while the room lives.
void EnterRoom(std::vector<uint8_t>* image)
{
    gamedata::GameProject p;
    p.header.gameName = "Steps";
    p.header.roomOrder = {0};
    gamedata::ObjectRecord thing;
    thing.name = "o_thing";
    thing.events.resize(EVENT_STEP + 1);
    thing.events[EVENT_STEP].push_back(gamedata::ObjectEventEntry{STEP_NORMAL, 0});
    p.objects = {thing};
    p.rooms.resize(1);
    p.rooms[0].name = "r_field";
    for (int i = 0; i < kInstances; ++i) {
        gamedata::RoomInstanceEntry e;
        e.objectIndex = 0;
        e.id = 100001 + i;
        e.x = i % 640;
        e.y = i / 640;
        e.imageSpeed = 0.0f;
        p.rooms[0].instances.push_back(e);
    }
    Bench_EnterRoom(p, Bench_GameCode(kTable), image);
}

void BM_UpdatePhases(benchmark::State& state)
{
    std::vector<uint8_t> image;
    EnterRoom(&image);
    for (auto _ : state)
        Run_Update();
    state.SetItemsProcessed(state.iterations() * kInstances);
    state.counters["ns_per_instance"] =
        benchmark::Counter(double(state.iterations()) * kInstances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The peer: the least a frame does for each of its instances. It leaves out
// the image advance, events looked up by object, alarms, the motion's
// friction, gravity and paths, and every other phase's walk.
struct Record {
    float x, y, xprevious, yprevious, hspeed, vspeed;
    void (*step)(TBObjectBase*, TBObjectBase*);
};

void BM_PlainLoop(benchmark::State& state)
{
    std::vector<Record> records(kInstances, Record{0, 0, 0, 0, 1, 0, EmptyStep});
    for (auto _ : state) {
        for (Record& r : records) {
            r.xprevious = r.x;
            r.yprevious = r.y;
        }
        for (Record& r : records)
            r.step(reinterpret_cast<TBObjectBase*>(&r), reinterpret_cast<TBObjectBase*>(&r));
        for (Record& r : records) {
            r.x += r.hspeed;
            r.y += r.vspeed;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
    state.counters["ns_per_instance"] =
        benchmark::Counter(double(state.iterations()) * kInstances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_UpdatePhases)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

const BenchRatioPair kPairs[] = {{"update phases / plain loop", "BM_UpdatePhases", "BM_PlainLoop", true}};

} // namespace

int main(int argc, char** argv)
{
    return Bench_RunWithRatios(argc, argv, "One frame's update phases, 10,000 instances with an empty Step event:",
                               kPairs);
}
