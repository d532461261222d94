// One physics frame (a 1/60 s step with its copy-back and contacts) of a
// world holding 1,000 dynamic boxes falling into a container, and of one
// holding 10,000 liquid particles settling in it. The "ms/step" counter is
// the time per frame.
#include "physics/physics_world.h"

#include <benchmark/benchmark.h>

namespace {

// A container of 100 x 60 metres: floor and walls as static boxes.
void AddContainer(PhysicsWorld* w)
{
    b2BodyDef bd;
    b2Body* ground = w->world->CreateBody(&bd);
    b2PolygonShape box;
    b2FixtureDef fd;
    fd.shape = &box;
    fd.userData.pointer = uintptr_t(1) | uintptr_t(1) << 32; // category 1, mask 1
    box.SetAsBox(50.0f, 1.0f, b2Vec2(50.0f, 61.0f), 0.0f);
    ground->CreateFixture(&fd);
    box.SetAsBox(1.0f, 30.0f, b2Vec2(-1.0f, 30.0f), 0.0f);
    ground->CreateFixture(&fd);
    box.SetAsBox(1.0f, 30.0f, b2Vec2(101.0f, 30.0f), 0.0f);
    ground->CreateFixture(&fd);
}

void PerStep(benchmark::State& state)
{
    state.counters["ms/step"] =
        benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Bodies(benchmark::State& state)
{
    PhysicsWorld w(0.1f, 60);
    AddContainer(&w);
    b2PolygonShape box;
    box.SetAsBox(0.4f, 0.4f);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = 1.0f;
    fd.userData.pointer = uintptr_t(1) | uintptr_t(1) << 32;
    for (int i = 0; i < int(state.range(0)); ++i) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(2.0f + float(i % 40) * 2.4f, 58.0f - float(i / 40) * 2.0f);
        w.world->CreateBody(&bd)->CreateFixture(&fd);
    }
    for (auto _ : state)
        PhysicsWorld_Update(&w, 60, false);
    PerStep(state);
}
BENCHMARK(BM_Bodies)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Particles(benchmark::State& state)
{
    PhysicsWorld w(0.1f, 60);
    AddContainer(&w);
    *PhysicsParticles_Settings(&w).radius = 0.2f;
    for (int i = 0; i < int(state.range(0)); ++i)
        PhysicsParticles_Create(&w, 0, 10.0f + float(i % 250) * 3.0f, 590.0f - float(i / 250) * 3.0f, 0.0f, 0.0f,
                                0xFF0000, 1.0f, 0);
    for (auto _ : state)
        PhysicsWorld_Update(&w, 60, false);
    PerStep(state);
}
BENCHMARK(BM_Particles)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
