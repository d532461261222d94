// The particle module alone: the tables and their index reuse, the step's
// formulas at chosen steps (ageing, motion with gravity and wiggle, colour
// and alpha over the life, spawns), streams and bursts over each region
// shape and distribution. Systems here sit on no layer.
#include "particles/particles.h"

#include "core/clock.h"
#include "core/game_data.h"
#include "core/main_loop.h"
#include "core/random.h"
#include "value/value_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ParticleTest : public testing::Test {
protected:
    void SetUp() override
    {
        Particles_Reset();
        Random_SetSeed(1234);
    }
    void TearDown() override { Particles_Reset(); }

    static int32_t System() { return ParticleSystem_CreateWithElement(-1, true, nullptr); }
    static ParticleEmitter& Emitter(int32_t system, int32_t e = 0)
    {
        return *ParticleSystem_Get(system)->emitters[size_t(e)];
    }
    static Particle& First(int32_t system) { return Emitter(system).particles[0]; }
    // A type of fixed values: life 100, no motion, one colour.
    static int32_t Type() { return ParticleType_Create(); }
};

TEST_F(ParticleTest, TablesReuseTheLowestFreeSlotAndResetsKeepAdditiveAndUpperColours)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ParticleType_Create(), i);
    ParticleType_Destroy(2);
    EXPECT_FALSE(ParticleType_Exists(2));
    EXPECT_EQ(ParticleType_Create(), 2);
    int32_t highest, length;
    EXPECT_EQ(ParticleType_CountLive(&highest, &length), 5);
    EXPECT_EQ(length, 5);

    ParticleType_SetBlend(1, true);
    ParticleType_SetColourRGB(1, 1, 2, 3, 4, 5, 6);
    ParticleType_SetAlpha2(1, 0, 1);
    const ParticleType& t = *ParticleType_Get(1);
    EXPECT_EQ(t.alpha[0], 0);
    EXPECT_EQ(t.alpha[1], 0.5f);
    EXPECT_EQ(t.alpha[2], 1);
    ParticleType_Reset(1);
    EXPECT_TRUE(t.additive);
    EXPECT_EQ(t.colour[0], 0xFFFFFF);
    EXPECT_EQ(t.colour[3], 4);
    EXPECT_EQ(t.colour[5], 6);
    EXPECT_EQ(t.colourMode, 0);
    EXPECT_EQ(t.lifeMin, 100);
    EXPECT_EQ(t.gravDir, 270);
    EXPECT_FALSE(ParticleType_Get(ParticleType_Create())->additive); // a new type starts from zero

    const int32_t s = System();
    EXPECT_EQ(System(), s + 1);
    ParticleSystem_Destroy(s);
    EXPECT_EQ(System(), s);
}

TEST_F(ParticleTest, EmittersKeepDestroyedParticlesUntilTheirSlotIsTakenAgain)
{
    const int32_t s = System(), t = Type();
    // Particles at a point in a system without emitters make emitter 0.
    ParticleSystem_CreateParticles(s, 5, 5, t, 3);
    EXPECT_EQ(ParticleEmitter_Create(s), 1);
    ParticleEmitter_Destroy(s, 0);
    EXPECT_FALSE(ParticleEmitter_Exists(s, 0));
    EXPECT_TRUE(ParticleEmitter_Exists(s, 1));
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 3); // still counted and stepped
    EXPECT_EQ(First(s).age, 1);
    EXPECT_EQ(ParticleEmitter_Create(s), 0);        // the dead slot is reused, its particles gone
    EXPECT_EQ(ParticleSystem_CountParticles(s), 0);
    EXPECT_EQ(ParticleEmitter_LiveCount(), 2);
    ParticleEmitter_DestroyAll(s);
    EXPECT_EQ(ParticleEmitter_LiveCount(), 0);

    // Bad indices do nothing and answer their failure values.
    EXPECT_EQ(ParticleEmitter_Create(s + 7), -1);
    EXPECT_EQ(ParticleSystem_CountParticles(-1), 0);
    testing::internal::CaptureStdout();
    ParticleSystem_CreateParticles(s + 7, 0, 0, t, 1);
    ParticleSystem_CreateParticles(s, 0, 0, t + 9, 1);
    ParticleEmitter_SetStream(s, 4, t, 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("part_particles_create :: particle system does not exist!"), std::string::npos);
    EXPECT_NE(printed.find("part_particles_create :: particle type does not exist!"), std::string::npos);
    EXPECT_NE(printed.find("part_emitter_stream :: specified emitter does not exist"), std::string::npos);
}

TEST_F(ParticleTest, ParticlesLiveTheirLifeInStepsAndDieBeforeTheyAreDrawn)
{
    const int32_t s = System(), t = Type();
    ParticleType_SetLife(t, 5, 5);
    ParticleSystem_CreateParticles(s, 0, 0, t, 10);
    for (int step = 1; step <= 4; ++step) {
        ParticleSystem_Update(s);
        EXPECT_EQ(ParticleSystem_CountParticles(s), 10) << step;
    }
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 0);

    // Lives lie in [min, max): whole steps, the maximum never reached.
    ParticleType_SetLife(t, 10, 20);
    ParticleSystem_CreateParticles(s, 0, 0, t, 200);
    int lo = 99, hi = 0;
    for (const Particle& p : Emitter(s).particles) {
        lo = std::min(lo, p.life);
        hi = std::max(hi, p.life);
    }
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 19);
}

TEST_F(ParticleTest, MotionFollowsSpeedDirectionGravityAndWiggle)
{
    EXPECT_EQ(Particle_Tri(0), -1);
    EXPECT_EQ(Particle_Tri(1), 0);
    EXPECT_EQ(Particle_Tri(2), 1);
    EXPECT_EQ(Particle_Tri(3), 0);

    const int32_t s = System(), t = Type();
    // At rest under gravity 0.5 toward 270: half a pixel down after one step.
    ParticleType_SetGravity(t, 0.5f, 270);
    ParticleSystem_CreateParticles(s, 10, 10, t, 1);
    ParticleSystem_Update(s);
    EXPECT_NEAR(First(s).speed, 0.5f, 1e-6);
    EXPECT_NEAR(First(s).direction, 270, 1e-3);
    EXPECT_NEAR(First(s).y, 10.5f, 1e-5);
    EXPECT_NEAR(First(s).x, 10, 1e-5);
    EXPECT_EQ(First(s).yprev, 10);

    // Speed 1 with increment -2 stops at 0 and stays.
    ParticleSystem_ClearParticles(s);
    ParticleType_SetGravity(t, 0, 270);
    ParticleType_SetSpeed(t, 1, 1, -2, 0);
    ParticleSystem_CreateParticles(s, 10, 10, t, 1);
    ParticleSystem_Update(s);
    ParticleSystem_Update(s);
    EXPECT_EQ(First(s).speed, 0);
    EXPECT_EQ(First(s).x, 10);

    // Seed 0 at phase 0: the step moves with direction - wiggle and speed - wiggle.
    ParticleSystem_ClearParticles(s);
    ParticleType_SetSpeed(t, 3, 3, 0, 1);
    ParticleType_SetDirection(t, 90, 90, 0, 90);
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
    First(s).seed = 0;
    First(s).age = -1; // aged to 0 before it moves
    ParticleSystem_Update(s);
    EXPECT_NEAR(First(s).x, 2, 1e-5); // direction 0, speed 2
    EXPECT_NEAR(First(s).y, 0, 1e-5);
    EXPECT_EQ(First(s).direction, 90); // the wiggle bends this step only

    // Orientation and direction turn by their increments.
    ParticleSystem_ClearParticles(s);
    ParticleType_SetDirection(t, 10, 10, 5, 0);
    ParticleType_SetOrientation(t, 30, 30, -2, 0, false);
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
    ParticleSystem_Update(s);
    EXPECT_EQ(First(s).direction, 15);
    EXPECT_EQ(First(s).orientation, 28);
}

TEST_F(ParticleTest, ColourAlphaAndSizeChangeOverTheLife)
{
    const int32_t s = System(), t = Type();
    ParticleType_SetAlpha3(t, 1, 0.5f, 0);
    ParticleType_SetColour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleType_SetSize(t, 1, 1, -0.25f, 0);
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
    EXPECT_EQ(First(s).colour, 0x0000FFu);
    const struct {
        int steps;
        float alpha;
        uint32_t colour;
    } at[] = {
        {25, 0.75f, 0x008080}, // a quarter: slot 1 halfway to slot 2 (rounded to even)
        {25, 0.5f, 0x00FF00},  // half the life: slot 2
        {49, 0.01f, 0xFA0500}, // 99 of 100: nearly slot 3
    };
    for (const auto& c : at) {
        for (int i = 0; i < c.steps; ++i)
            ParticleSystem_Update(s);
        EXPECT_NEAR(First(s).alpha, c.alpha, 1e-5) << First(s).age;
        EXPECT_EQ(First(s).colour, c.colour) << First(s).age;
    }
    EXPECT_EQ(First(s).size, 0); // shrunk, held at 0

    // Two colours blend over the whole life; ranges are drawn at birth.
    ParticleSystem_ClearParticles(s);
    ParticleType_SetColour2(t, 0x000000, 0xFFFFFF);
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
    for (int i = 0; i < 50; ++i)
        ParticleSystem_Update(s);
    EXPECT_EQ(First(s).colour, 0x808080u);

    ParticleSystem_ClearParticles(s);
    ParticleType_SetColourRGB(t, 10, 20, 100, 100, 300, 200); // blue max below min: always 300, low byte kept
    ParticleSystem_CreateParticles(s, 0, 0, t, 50);
    for (const Particle& p : Emitter(s).particles) {
        EXPECT_GE(p.colour & 0xFF, 10u);
        EXPECT_LT(p.colour & 0xFF, 20u);
        EXPECT_EQ(p.colour >> 8 & 0xFF, 100u);
        EXPECT_EQ(p.colour >> 16, 300u & 0xFF);
    }
    ParticleSystem_ClearParticles(s);
    ParticleType_SetColourHSV(t, 0, 0, 0, 0, 255, 400); // no saturation: grey at value 255
    ParticleSystem_CreateParticles(s, 0, 0, t, 5);
    for (const Particle& p : Emitter(s).particles)
        EXPECT_EQ(p.colour, 0xFFFFFFu);
    // A given colour lasts in the modes that do not recompute it.
    ParticleSystem_ClearParticles(s);
    ParticleType_SetColour1(t, 0xFFFFFF);
    ParticleSystem_CreateParticlesColour(s, 0, 0, t, 0x123456, 1);
    ParticleSystem_Update(s);
    EXPECT_EQ(First(s).colour, 0x123456u);
}

TEST_F(ParticleTest, DeathAndStepSpawnsMakeTheirTypesAndASelfSpawnIsAnError)
{
    const int32_t s = System(), parent = Type(), child = Type();
    ParticleType_SetLife(parent, 2, 2);
    ParticleType_SetDeath(parent, 4, child);
    ParticleType_SetStep(parent, 1, child);
    ParticleType_SetLife(child, 50, 50);
    ParticleSystem_CreateParticles(s, 7, 8, parent, 1);
    ParticleSystem_Update(s); // one step spawn
    EXPECT_EQ(ParticleSystem_CountParticles(s), 2);
    ParticleSystem_Update(s); // the parent dies: four death spawns, no step spawn
    EXPECT_EQ(ParticleSystem_CountParticles(s), 5);
    for (const Particle& p : Emitter(s).particles)
        EXPECT_EQ(p.type, child);

    ParticleSystem_ClearParticles(s);
    ParticleType_SetStep(parent, 1, parent);
    ParticleSystem_CreateParticles(s, 0, 0, parent, 1);
    ReporterState reporter;
    EXPECT_EQ(RaisedMessage([&] { ParticleSystem_Update(s); }),
              "Error: a particle cannot spawn another of the same type");
    EXPECT_EQ(ParticleSystem_CountParticles(s), 1);

    // A destroyed type's particles age and die but neither move nor spawn.
    ParticleSystem_ClearParticles(s);
    ParticleType_SetStep(parent, 1, child);
    ParticleType_SetSpeed(parent, 5, 5, 0, 0);
    ParticleSystem_CreateParticles(s, 0, 0, parent, 1);
    ParticleType_Destroy(parent);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 1);
    EXPECT_EQ(First(s).x, 0);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 0);
}

TEST_F(ParticleTest, StreamsHoldTheirRateAndNegativeNumbersAreChances)
{
    const int32_t s = System(), t = Type();
    ParticleType_SetLife(t, 100000, 100000);
    const int32_t e = ParticleEmitter_Create(s);
    ParticleEmitter_SetRegion(s, e, 0, 10, 0, 10, 0, 0);
    ParticleEmitter_SetStream(s, e, t, 3);
    for (int i = 0; i < 40; ++i)
        ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 120);
    // The newest were streamed at the end of the step: born, not yet aged.
    EXPECT_EQ(Emitter(s).particles.back().age, 0);

    ParticleSystem_ClearParticles(s);
    ParticleEmitter_SetStream(s, e, t, -3);
    for (int i = 0; i < 3000; ++i)
        ParticleSystem_Update(s);
    EXPECT_NEAR(ParticleSystem_CountParticles(s), 1000, 90);
}

TEST_F(ParticleTest, BurstsMakeExactlyTheirNumberInsideTheRegionShape)
{
    const int32_t s = System(), t = Type();
    const int32_t e = ParticleEmitter_Create(s);
    for (int32_t shape = 0; shape < 4; ++shape)
        for (int32_t distribution = 0; distribution < 3; ++distribution) {
            ParticleSystem_ClearParticles(s);
            ParticleEmitter_SetRegion(s, e, 0, 100, 0, 50, shape, distribution);
            ParticleEmitter_Emit(s, e, t, 400);
            ASSERT_EQ(ParticleSystem_CountParticles(s), 400);
            double sumEdge = 0;
            for (const Particle& p : Emitter(s).particles) {
                const float c = p.x / 100, d = p.y / 50;
                ASSERT_TRUE(c >= 0 && c <= 1 && d >= 0 && d <= 1) << shape << distribution;
                if (shape == 1) {
                    EXPECT_LE((c - 0.5f) * (c - 0.5f) + (d - 0.5f) * (d - 0.5f), 0.25f + 1e-5f);
                } else if (shape == 2) {
                    EXPECT_LE(std::fabs(c - 0.5f) + std::fabs(d - 0.5f), 0.5f + 1e-5f);
                } else if (shape == 3) {
                    EXPECT_NEAR(p.y, p.x / 2, 1e-3); // on the segment (0, 0) to (100, 50)
                }
                sumEdge += std::fabs(c - 0.5f);
            }
            // Gaussian gathers toward the middle, inverse gaussian toward the ends.
            const double meanEdge = sumEdge / 400;
            if (shape == 0 && distribution == 0) {
                EXPECT_NEAR(meanEdge, 0.25, 0.03);
            } else if (shape == 3 && distribution == 1) {
                EXPECT_LT(meanEdge, 0.15);
            } else if (shape == 3 && distribution == 2) {
                EXPECT_GT(meanEdge, 0.35);
            }
        }
    // -3: one particle in about a third of the bursts.
    ParticleSystem_ClearParticles(s);
    for (int i = 0; i < 3000; ++i)
        ParticleEmitter_Emit(s, e, t, -3);
    EXPECT_NEAR(ParticleSystem_CountParticles(s), 1000, 90);
    // A type that names nothing makes nothing.
    ParticleSystem_ClearParticles(s);
    ParticleEmitter_Emit(s, e, t + 5, 10);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 0);
}

TEST_F(ParticleTest, ASeededRunRepeatsItself)
{
    auto run = [] {
        Particles_Reset();
        Random_SetSeed(77);
        const int32_t s = System(), t = Type();
        ParticleType_SetLife(t, 5, 30);
        ParticleType_SetSpeed(t, 0, 4, 0, 1);
        ParticleType_SetDirection(t, 0, 360, 0, 10);
        ParticleType_SetColourMix(t, 0xFF, 0xFF00);
        const int32_t e = ParticleEmitter_Create(s);
        ParticleEmitter_SetRegion(s, e, 0, 50, 0, 50, 1, 1);
        ParticleEmitter_SetStream(s, e, t, 4);
        std::vector<float> trace;
        for (int i = 0; i < 60; ++i) {
            ParticleSystem_UpdateAll();
            trace.push_back(float(ParticleSystem_CountParticles(s)));
            trace.push_back(First(s).x);
            trace.push_back(float(First(s).colour));
        }
        return trace;
    };
    EXPECT_EQ(run(), run());
}

TEST_F(ParticleTest, TheEffectsTimeFactorFollowsGameSpeedAndFramesPerSecond)
{
    const bool layered = g_GameData.layeredMode;
    g_GameData.layeredMode = true;
    const struct {
        double speed;
        int32_t fps;
        float factor;
    } cases[] = {
        {60, 60, 0.5f},        // 30 / speed
        {60, 45, 30.0f / 45},  // 60 / 45 >= 1.2: 30 / fps
        {60, 55, 0.5f},        // 60 / 55 < 1.2
        {30, 60, 1},           // speed 30 or less
        {60, 30, 1},           // fps 30 or less
        {60.9, 61, 0.5f},      // the speed truncated to 60
    };
    for (const auto& c : cases) {
        FrameTimer_SetFPS(&g_GameSpeedTimer, c.speed);
        g_RunClocks.fps = c.fps;
        EXPECT_FLOAT_EQ(Effect_TimeFactor(), c.factor) << c.speed << " " << c.fps;
    }
    g_GameData.layeredMode = layered;
    g_RunClocks.fps = 0;
}

} // namespace
