// The twelve built-in effects: two persistent systems (below and above the
// instances) and 35 particle types made on first use; every call sets the
// types of its kind and size again and makes the particles. Speeds and
// lives scale with a time factor so an effect looks the same at game speeds
// above 30 frames per second.
#include "particles/particles.h"

#include "core/clock.h"
#include "core/game_data.h"
#include "core/main_loop.h"
#include "core/random.h"
#include "room/room.h"
#include "room/room_table.h"

#include <cmath>

namespace {

int32_t g_EffectSystems[2] = {-1, -1}; // above, below
bool g_TypesMade = false;
int32_t g_EffectTypes[35];

// The groups of the type list, by their first position.
enum : int32_t { kE = 0, kR = 6, kL = 9, kF = 12, kS = 15, kU = 18, kT = 21, kK = 24, kA = 27, kC = 30, kW = 33, kN = 34 };

int32_t Life(float steps, float e) { return int32_t(std::rint(steps / e)); }

void Prepare()
{
    for (int below = 0; below < 2; ++below) {
        int32_t& s = g_EffectSystems[below];
        if (!ParticleSystem_Exists(s)) {
            s = ParticleSystem_Create(-1, true);
            const float depth = g_GameData.layeredMode ? (below ? 50.0f : -15000.0f) : (below ? 100000.0f : -100000.0f);
            ParticleSystem_SetDepth(s, depth);
        }
    }
    if (!g_TypesMade) {
        g_TypesMade = true;
        for (int32_t& t : g_EffectTypes)
            t = ParticleType_Create();
    }
}

// The settings every kind shares: the shape (which also clears the sprite),
// the size group, and a life range of whole steps at the time factor.
void Base(int32_t t, int32_t shape, float sizeMin, float sizeMax, float sizeIncr, float lifeMin, float lifeMax,
          float e)
{
    ParticleType_SetShape(t, shape);
    ParticleType_SetSize(t, sizeMin, sizeMax, sizeIncr, 0);
    ParticleType_SetLife(t, Life(lifeMin, e), Life(lifeMax, e));
}

void Scattered(int32_t system, int32_t t, float x, float y, int32_t count, int32_t h, uint32_t colour)
{
    for (int32_t i = 0; i < count; ++i) {
        const float dy = float(int32_t(Random_IRandom(2 * h)));
        const float dx = float(int32_t(Random_IRandom(2 * h)));
        ParticleSystem_CreateParticlesColour(system, x - float(h) + dx, y - float(h) + dy, t, colour, 1);
    }
}

// Rain and snow fall over the whole room, one particle per call.
void OverRoom(int32_t system, int32_t t, int32_t count, float xShift, uint32_t colour)
{
    for (int32_t i = 0; i < count; ++i) {
        const float x = float(g_RunRoom->width) * float(Random_Real(1.0)) * 1.2f - xShift;
        const float y = float(Random_Real(20.0)) - 30.0f;
        ParticleSystem_CreateParticlesColour(system, x, y, t, colour, 1);
    }
}

} // namespace

float Effect_TimeFactor()
{
    int32_t s;
    if (g_GameData.layeredMode)
        s = int32_t(FrameTimer_GetFPS(&g_GameSpeedTimer));
    else
        s = g_RunRoom != nullptr ? g_RunRoom->speed : 1;
    const int32_t f = g_RunClocks.fps;
    if (s > 30 && f > 30)
        return float(s) / float(f) >= 1.2f ? 30.0f / float(f) : 30.0f / float(s);
    return 1.0f;
}

int32_t Effect_System(bool below) { return g_EffectSystems[below ? 1 : 0]; }
void Effect_ForgetTypes() { g_TypesMade = false; }

void Effect_ClearAll()
{
    for (int32_t s : g_EffectSystems)
        ParticleSystem_ClearParticles(s);
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    Prepare();
    const int32_t system = g_EffectSystems[below ? 1 : 0];
    const int32_t z = size == 0 ? 0 : size == 2 ? 2 : 1; // small, medium, large
    const float e = Effect_TimeFactor();
    auto make = [&](int32_t t, int32_t count) { ParticleSystem_CreateParticlesColour(system, x, y, t, colour, count); };
    switch (kind) {
    case 0: { // explosion: a coloured burst, then one black puff over it
        static constexpr struct {
            float size, incr, speed, speedIncr, lifeMin, lifeMax, puffIncr, puffLife;
        } k[3] = {{0.1f, 0.05f, 2, -0.1f, 10, 15, 0.1f, 15},
                  {0.3f, 0.1f, 4, -0.18f, 12, 17, 0.2f, 17},
                  {0.4f, 0.2f, 7, -0.2f, 15, 20, 0.4f, 20}};
        const int32_t burst = g_EffectTypes[kE + 2 * z], puff = g_EffectTypes[kE + 2 * z + 1];
        Base(burst, 10, k[z].size, k[z].size, k[z].incr * e, k[z].lifeMin, k[z].lifeMax, e);
        ParticleType_SetOrientation(burst, 0, 360, 0, 0, false);
        ParticleType_SetDirection(burst, 0, 360, 0, 0);
        ParticleType_SetSpeed(burst, k[z].speed * e, k[z].speed * e, k[z].speedIncr * e, 0);
        ParticleType_SetAlpha2(burst, 0.6f, 0);
        Base(puff, 10, k[z].size, k[z].size, k[z].puffIncr * e, k[z].puffLife, k[z].puffLife, e);
        ParticleType_SetOrientation(puff, 0, 360, 0, 0, false);
        ParticleType_SetAlpha2(puff, 0.8f, 0);
        make(burst, 20);
        ParticleSystem_CreateParticlesColour(system, x, y, puff, 0, 1);
        return;
    }
    case 1:
    case 2: { // ring and ellipse: one growing shape
        static constexpr float kLives[3][2] = {{10, 12}, {13, 15}, {18, 20}};
        static constexpr float kIncr[2][3] = {{0.15f, 0.25f, 0.4f}, {0.2f, 0.35f, 0.6f}};
        const int32_t t = g_EffectTypes[(kind == 1 ? kR : kL) + z];
        Base(t, 6, 0, 0, kIncr[kind - 1][z] * e, kLives[z][0], kLives[z][1], e);
        ParticleType_SetAlpha2(t, 1, 0);
        if (kind == 2)
            ParticleType_SetScale(t, 1, 0.5f);
        make(t, 1);
        return;
    }
    case 3: { // firework: one type for every size
        static constexpr float kSpeed[3] = {3, 6, 8}, kGravity[3] = {0.1f, 0.15f, 0.17f};
        static constexpr float kLives[3][2] = {{15, 25}, {20, 30}, {30, 40}};
        static constexpr int32_t kCount[3] = {75, 150, 250};
        const int32_t t = g_EffectTypes[kF + 1];
        Base(t, 8, 0.1f, 0.2f, 0, kLives[z][0], kLives[z][1], e);
        ParticleType_SetSpeed(t, 0.5f * e, kSpeed[z] * e, 0, 0);
        ParticleType_SetDirection(t, 0, 360, 0, 0);
        ParticleType_SetAlpha2(t, 1, 0.4f);
        ParticleType_SetGravity(t, kGravity[z] * e, 270);
        make(t, kCount[z]);
        return;
    }
    case 4:
    case 5: { // smoke and rising smoke, scattered around the point
        static constexpr float kSize[3][2] = {{0.2f, 0.4f}, {0.4f, 0.7f}, {0.4f, 1.0f}};
        static constexpr float kLife[3] = {25, 30, 50};
        static constexpr float kRise[3][2] = {{3, 4}, {5, 6}, {6, 7}};
        static constexpr int32_t kCount[3] = {6, 11, 16}, kSpread[3] = {5, 15, 30};
        const int32_t t = g_EffectTypes[(kind == 4 ? kS : kU) + z];
        Base(t, 10, kSize[z][0], kSize[z][1], -0.01f * e, kLife[z], kLife[z], e);
        ParticleType_SetAlpha2(t, 0.4f, 0);
        if (kind == 5) {
            ParticleType_SetSpeed(t, kRise[z][0] * e, kRise[z][1] * e, 0, 0);
            ParticleType_SetDirection(t, 90, 90, 0, 0);
        }
        Scattered(system, t, x, y, kCount[z], kSpread[z], colour);
        return;
    }
    case 6:
    case 7:
    case 8: { // star, spark, flare: one turning, shrinking shape
        static constexpr float kSize[3][2] = {{0.4f, 0.4f}, {0.75f, 0.75f}, {1.2f, 1.2f}};
        static constexpr float kIncr[3] = {-0.02f, -0.03f, -0.04f}, kLife[3] = {20, 25, 30};
        static constexpr int32_t kGroup[3] = {kT, kK, kA}, kShape[3] = {4, 9, 8};
        const int32_t t = g_EffectTypes[kGroup[kind - 6] + z];
        // The small star's range runs backwards (0.4 to 0.3): it is always 0.4.
        const float max = kind == 6 && z == 0 ? 0.3f : kSize[z][1];
        Base(t, kShape[kind - 6], kSize[z][0], max, kIncr[z] * e, kLife[z], kLife[z], e);
        ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
        make(t, 1);
        return;
    }
    case 9: { // cloud
        static constexpr float kSize[3] = {2, 4, 8};
        const int32_t t = g_EffectTypes[kC + z];
        Base(t, 10, kSize[z], kSize[z], 0, 100, 100, e);
        ParticleType_SetScale(t, 1, 0.5f);
        ParticleType_SetAlpha3(t, 0, 0.3f, 0);
        make(t, 1);
        return;
    }
    case 10:
    case 11: { // rain and snow over the room
        if (g_RunRoom == nullptr)
            return;
        const int32_t t = g_EffectTypes[kind == 10 ? kW : kN];
        const float life = float(g_RunRoom->height) * (kind == 10 ? 0.2f : 0.5f);
        if (kind == 10) {
            static constexpr int32_t kCount[3] = {2, 5, 9};
            Base(t, 3, 0.2f, 0.3f, 0, life, life, e);
            ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
            ParticleType_SetSpeed(t, 7 * e, 7 * e, 0, 0);
            ParticleType_SetDirection(t, 260, 260, 0, 0);
            ParticleType_SetAlpha1(t, 0.4f);
            OverRoom(system, t, kCount[z], 0, colour);
        } else {
            static constexpr int32_t kCount[3] = {1, 3, 7};
            Base(t, 13, 0.1f, 0.25f, 0, life, life, e);
            ParticleType_SetAlpha1(t, 0.6f);
            ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
            ParticleType_SetSpeed(t, 2.5f * e, 3 * e, 0, 0);
            ParticleType_SetDirection(t, 240, 300, 0, 20);
            OverRoom(system, t, kCount[z], 60, colour);
        }
        return;
    }
    default:
        return; // kinds outside 0 to 11 make nothing
    }
}
