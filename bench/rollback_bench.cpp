// A rollback session's per-frame state work: the whole game state of a room
// of 1,000 managed instances with 20 variables each saved, and restored in
// place, as the sync-test back end does every frame. Reports microseconds
// per frame for the save, the restore and both.
//
// The budget: a rollback of 8 frames has to fit in one 16 ms frame. It
// restores one state and re-runs 8 frames, saving each, so it costs one
// restore, 8 saves and 8 steps of the game. Half the frame goes to the state
// work and half to the 8 steps (1 ms each for a room of this size): one
// restore plus 8 saves within 8 ms, which with a save and a restore of about
// the same cost is 1.8 ms for a save plus a restore. BM_RollbackOf8 times
// exactly that state work on a room whose variables moved since the save,
// beside its budget.
#include "bench_game.h"
#include "code/compiled_game.h"
#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "gamedata/writer.h"
#include "net/rollback_session.h"
#include "room/room.h"
#include "room/room_switch.h"
#include "room/room_table.h"
#include "value/console.h"
#include "value/memory.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kInstances = 1000;
constexpr int kVariables = 20;

// Loads a game of one room of managed instances and enters it; each
// instance gets its variables (numbers, a string and an array among them).
void EnterRoom(std::vector<uint8_t>* image)
{
    gamedata::GameProject p;
    p.header.gameName = "Rollback";
    p.header.roomOrder = {0};
    p.header.lastInstanceId = 100000 + kInstances;
    gamedata::ObjectRecord unit;
    unit.name = "o_unit";
    unit.managed = true;
    p.objects = {unit};
    p.rooms.resize(1);
    p.rooms[0].name = "r_field";
    for (int i = 0; i < kInstances; ++i) {
        gamedata::RoomInstanceEntry e;
        e.id = 100001 + i;
        e.x = i % 640;
        e.y = i / 640;
        p.rooms[0].instances.push_back(e);
    }
    Bench_EnterRoom(p, Bench_NoCode(), image);
    for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next)
        for (int v = 0; v < kVariables; ++v) {
            const std::string name = "v" + std::to_string(v);
            if (v == 0)
                i->AddString(name.c_str(), "unit", 0);
            else
                i->AddReal(name.c_str(), v * 1.5 + i->x, 0);
        }
}

struct Saved {
    std::vector<uint8_t> state;
    RollbackIdList ids;
};

void BM_Save(benchmark::State& state)
{
    static std::vector<uint8_t> image;
    if (image.empty())
        EnterRoom(&image);
    Saved s;
    for (auto _ : state) {
        Rollback_Listener()->SaveGameState(&s.state, &s.ids);
        benchmark::DoNotOptimize(s.state.data());
    }
    state.counters["state bytes"] = double(s.state.size());
}

void BM_Restore(benchmark::State& state)
{
    static std::vector<uint8_t> image;
    if (image.empty() && g_RunRoom == nullptr)
        EnterRoom(&image);
    Saved s;
    Rollback_Listener()->SaveGameState(&s.state, &s.ids);
    for (auto _ : state)
        Rollback_Listener()->LoadGameState(s.state.data(), int32_t(s.state.size()), &s.ids);
}

void BM_SaveAndRestore(benchmark::State& state)
{
    static std::vector<uint8_t> image;
    if (image.empty() && g_RunRoom == nullptr)
        EnterRoom(&image);
    Saved s;
    for (auto _ : state) {
        Rollback_Listener()->SaveGameState(&s.state, &s.ids);
        Rollback_Listener()->LoadGameState(s.state.data(), int32_t(s.state.size()), &s.ids);
    }
}

// One restore of a state saved before every instance moved and changed its
// text, then 8 saves: the state work of a rollback of 8 frames.
void BM_RollbackOf8(benchmark::State& state)
{
    static std::vector<uint8_t> image;
    if (image.empty() && g_RunRoom == nullptr)
        EnterRoom(&image);
    Saved s, frames[8];
    Rollback_Listener()->SaveGameState(&s.state, &s.ids);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string text = "unit " + std::to_string(++round);
        for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next) {
            i->x += 1;
            i->AddReal("v1", i->x, 0);
            i->AddString("v0", text.c_str(), 0);
        }
        state.ResumeTiming();
        Rollback_Listener()->LoadGameState(s.state.data(), int32_t(s.state.size()), &s.ids);
        for (Saved& frame : frames)
            Rollback_Listener()->SaveGameState(&frame.state, &frame.ids);
    }
    state.counters["budget us"] = 8000;
}

BENCHMARK(BM_Save)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Restore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveAndRestore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RollbackOf8)->Unit(benchmark::kMicrosecond);

} // namespace
