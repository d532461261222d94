// 100,000 live particles of 8 types in one system: one step of the
// simulation and one drawing pass into the vertex batch on the headless
// device, in a game written by our writer and started by the runner's own
// start-up. The floors are the same work as straight loops over a plain
// array: the motion (speed, direction, gravity) and six vertices a particle.
// They leave out the particle types' colour, size, life and shape steps.
#include "app/app.h"
#include "app/main_loop.h"
#include "code/compiled_game.h"
#include "core/process.h"
#include "core/random.h"
#include "draw/primitives.h"
#include "gamedata/writer.h"
#include "gfx/batch.h"
#include "gfx/builtin_images.h"
#include "gfx/gr_texture.h"
#include "particles/particles.h"

#include "bench_game.h"
#include "bench_ratios.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kParticles = 100000, kTypes = 8;

gamedata::GameProject BareGame()
{
    gamedata::GameProject p;
    p.header.gameName = "ParticleBench";
    p.header.windowWidth = 1280;
    p.header.windowHeight = 720;
    p.header.roomOrder = {0};
    gamedata::RoomRecord room;
    room.name = "r_particles";
    room.width = 1280;
    room.height = 720;
    p.rooms = {room};
    return p;
}

// The game started once, with a system of 100,000 particles that live for
// the whole run (their number stays put), none drawn by the room.
int32_t System()
{
    static const int32_t system = [] {
        if (!Bench_StartHeadless("particle_bench", BareGame(), nullptr))
            return -1;
        Random_SetSeed(5);
        const int32_t s = ParticleSystem_Create(-1, true);
        ParticleSystem_SetAutoUpdate(s, false);
        ParticleSystem_SetAutoDraw(s, false);
        for (int k = 0; k < kTypes; ++k) {
            const int32_t t = ParticleType_Create();
            ParticleType_SetShape(t, k % kParticleShapeCount);
            ParticleType_SetLife(t, 1000000000, 1000000000);
            ParticleType_SetSpeed(t, 0.5f, 2, 0, k % 2 == 0 ? 0.2f : 0);
            ParticleType_SetDirection(t, 0, 360, 0.5f, 5);
            ParticleType_SetGravity(t, k % 3 == 0 ? 0.01f : 0, 270);
            ParticleType_SetColour3(t, 0xFF, 0xFF00, 0xFF0000);
            ParticleType_SetAlpha3(t, 1, 0.5f, 0);
            ParticleType_SetSize(t, 0.02f, 0.06f, 0, 0.005f);
            ParticleType_SetBlend(t, k == kTypes - 1);
            ParticleSystem_CreateParticles(s, 640, 360, t, kParticles / kTypes);
        }
        return s;
    }();
    return system;
}

void BM_ParticleUpdate(benchmark::State& state)
{
    const int32_t s = System();
    if (s == -1) {
        state.SkipWithError("the game did not start");
        return;
    }
    for (auto _ : state)
        ParticleSystem_Update(s);
    state.counters["particles"] = double(ParticleSystem_CountParticles(s));
}

void BM_ParticleDraw(benchmark::State& state)
{
    const int32_t s = System();
    if (s == -1) {
        state.SkipWithError("the game did not start");
        return;
    }
    for (auto _ : state) {
        ParticleSystem_Draw(s, 0xFFFFFF, 1);
        GR_Batch_Flush();
    }
}

// The floor: the same motion over a plain array.
struct Plain {
    float x, y, speed, direction, size;
    uint32_t colour;
};

// The system's particles as they stand after its first steps: the same
// places, sizes and colours, so both draws cover the same pixels.
std::vector<Plain> PlainParticles()
{
    std::vector<Plain> v;
    for (const auto& e : ParticleSystem_Get(System())->emitters)
        for (const Particle& p : e->particles)
            v.push_back(Plain{p.x, p.y, p.speed, p.direction, p.size, 0xFF000000u | p.colour});
    return v;
}

void BM_PlainArrayUpdate(benchmark::State& state)
{
    if (System() == -1) {
        state.SkipWithError("the game did not start");
        return;
    }
    std::vector<Plain> v = PlainParticles();
    constexpr float kRad = 3.1415927f / 180.0f;
    for (auto _ : state) {
        for (Plain& p : v) {
            const float vx = std::cos(p.direction * kRad) * p.speed;
            const float vy = -std::sin(p.direction * kRad) * p.speed + 0.01f;
            p.direction += 0.5f;
            p.x += vx;
            p.y += vy;
        }
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_PlainArrayDraw(benchmark::State& state)
{
    if (System() == -1) {
        state.SkipWithError("the game did not start");
        return;
    }
    const std::vector<Plain> v = PlainParticles(); // where the system's particles stand now
    static GRTexture* texture = BuiltinImage_Load(2); // shape 1, as the system draws it
    for (auto _ : state) {
        for (const Plain& p : v) {
            auto* out = static_cast<DrawVertex24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, texture, 24, 6));
            const float h = 32 * p.size;
            const float xs[6] = {-h, h, h, h, -h, -h}, ys[6] = {-h, -h, h, h, h, -h};
            for (int k = 0; k < 6; ++k)
                out[k] = DrawVertex24{xs[k] > 0 ? 1.0f : 0.0f, ys[k] > 0 ? 1.0f : 0.0f, p.colour, p.x + xs[k],
                                      p.y + ys[k], 0};
        }
        GR_Batch_Flush();
    }
}

BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainArrayUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParticleDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainArrayDraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    static const BenchRatioPair kPairs[] = {
        {"update, 100,000 particles", "BM_ParticleUpdate", "BM_PlainArrayUpdate"},
        {"draw, 100,000 particles", "BM_ParticleDraw", "BM_PlainArrayDraw"},
    };
    return Bench_RunWithRatios(argc, argv, "Particle step and drawing against straight loops over a plain array:",
                               kPairs);
}
