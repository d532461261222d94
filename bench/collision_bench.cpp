// place_meeting for each of 10,000 moving instances once a frame, answered
// by the spatial index, beside a brute-force scan that tests every other
// instance's box. The instances of a writer-made room, 16 x 16 boxes spread
// over 640 x 1,600, each moving one pixel left or right every frame. The
// brute-force peer leaves out the index's upkeep as instances move.
#include "bench_game.h"
#include "bench_ratios.h"

#include "code/code_entry.h"
#include "code/compiled_game.h"
#include "code/script_table.h"
#include "core/collision.h"
#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/instance_builtins.h"
#include "room/room_switch.h"
#include "gamedata/writer.h"
#include "room/room_table.h"
#include "value/console.h"
#include "value/memory.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kInstances = 10000;

void EmptyStep(TBObjectBase*, TBObjectBase*) {}
FunctionSlot g_Slot;
const CompiledScriptEntry kTable[] = {{"ovl_Object_o_thing_Step_0", {.event = EmptyStep}, &g_Slot}};

// Loads the game and enters its room once; the instances get the square sprite.
std::vector<CInstance*>& Room()
{
    static std::vector<uint8_t> image;
    static std::vector<CInstance*> instances;
    if (!instances.empty())
        return instances;
    gamedata::GameProject p;
    p.header.gameName = "Collisions";
    p.header.roomOrder = {0};
    gamedata::ObjectRecord thing;
    thing.name = "o_thing";
    thing.events.resize(EVENT_STEP + 1);
    thing.events[EVENT_STEP].push_back(gamedata::ObjectEventEntry{STEP_NORMAL, 0});
    p.objects = {thing};
    p.rooms.resize(1);
    p.rooms[0].name = "r_field";
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < kInstances; ++i) {
        gamedata::RoomInstanceEntry e;
        e.objectIndex = 0;
        e.id = 100001 + i;
        e.x = int32_t(next(4000));
        e.y = int32_t(next(4000));
        p.rooms[0].instances.push_back(e);
    }
    Bench_EnterRoomOfBoxes(p, Bench_GameCode(kTable), &image);
    for (CInstance* i = g_InstanceHooks.activeFirst(); i != nullptr; i = i->next)
        instances.push_back(i);
    return instances;
}

// One frame's moves: every instance one pixel, left on odd frames, right on even ones.
void Move(std::vector<CInstance*>& all, int64_t frame)
{
    const float dx = (frame & 1) != 0 ? -1.0f : 1.0f;
    for (CInstance* i : all)
        i->SetPosition(i->x + dx, i->y);
}

// The brute force: self placed at (x, y) against every other instance of the room.
bool ScanMeeting(const std::vector<CInstance*>& all, CInstance* self, float x, float y)
{
    const float ox = self->x, oy = self->y;
    self->x = x;
    self->y = y;
    self->Compute_BoundingBox(false);
    bool hit = false;
    for (CInstance* other : all)
        if (other != self && Collision_Instance(self, other, false)) {
            hit = true;
            break;
        }
    self->x = ox;
    self->y = oy;
    self->Compute_BoundingBox(false);
    return hit;
}

void BM_PlaceMeetingIndex(benchmark::State& state)
{
    std::vector<CInstance*>& all = Room();
    int64_t frame = 0, hits = 0;
    for (auto _ : state) {
        Move(all, frame++);
        for (CInstance* i : all)
            hits += Instance_PlaceMeeting(i, 0, i->x + 1.0f, i->y);
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hits_per_frame"] = double(hits) / double(frame);
}

void BM_PlaceMeetingScan(benchmark::State& state)
{
    std::vector<CInstance*>& all = Room();
    int64_t frame = 0, hits = 0;
    for (auto _ : state) {
        Move(all, frame++);
        for (CInstance* i : all)
            hits += ScanMeeting(all, i, i->x + 1.0f, i->y);
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hits_per_frame"] = double(hits) / double(frame);
}

BENCHMARK(BM_PlaceMeetingIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceMeetingScan)->Unit(benchmark::kMillisecond)->Iterations(3);

const BenchRatioPair kPairs[] = {{"brute-force scan / index", "BM_PlaceMeetingScan/iterations:3", "BM_PlaceMeetingIndex"}};

} // namespace

int main(int argc, char** argv)
{
    return Bench_RunWithRatios(argc, argv, "place_meeting per frame, 10,000 moving instances:", kPairs);
}
