#include "core/clock.h"

#include <gtest/gtest.h>

TEST(FrameTimer, FixedRateStepsWhateverTheClock)
{
    FrameTimer t;
    EXPECT_EQ(FrameTimer_GetFPS(&t), 30.0); // fresh and measured
    FrameTimer_SetFPS(&t, 60.0);
    EXPECT_EQ(FrameTimer_GetFPS(&t), 60.0);
    const int64_t start = t.lastTime;
    for (int i = 0; i < 3; ++i)
        FrameTimer_Advance(&t);
    EXPECT_EQ(t.lastFrameTime, 16666);
    EXPECT_EQ(t.lastTime, start + 3 * 16666);
    EXPECT_EQ(t.elapsed, 3 * 16666);
    t.paused = true;
    FrameTimer_Advance(&t);
    EXPECT_EQ(t.elapsed, 3 * 16666); // paused frames do not count
    EXPECT_EQ(t.lastTime, start + 4 * 16666);

    FrameTimer_Reset(&t);
    EXPECT_EQ(t.elapsed, 0);
    EXPECT_FALSE(t.paused);
    FrameTimer_SetFPS(&t, 1e-300); // a vanishing rate must not overflow the step
    FrameTimer_Advance(&t);
    EXPECT_GT(t.lastFrameTime, 0);
}

TEST(FrameTimer, ZeroRateFollowsTheClock)
{
    FrameTimer t;
    FrameTimer_SetFPS(&t, 0.0);
    EXPECT_EQ(t.lastTime, 0);
    FrameTimer_Advance(&t);
    const int64_t before = Timing_Time();
    Timing_Sleep(2000, false);
    FrameTimer_Advance(&t);
    EXPECT_GE(t.lastFrameTime, 2000);
    EXPECT_GE(t.lastTime, before + 2000);
    EXPECT_LE(t.lastTime, Timing_Time());
    EXPECT_EQ(FrameTimer_GetFPS(&t), 1000000.0 / t.lastFrameTime);
}

TEST(Timing, SleepsReachTheirDeadline)
{
    Timing_Init();
    const int64_t t0 = Timing_Time();
    EXPECT_GE(t0, 0);
    EXPECT_LT(t0, 1000000);

    Timing_SetSleepMargin(1);
    int64_t start = Timing_Time();
    Timing_Sleep(800, true); // below the margin: spins only
    EXPECT_GE(Timing_Time() - start, 800);

    Timing_SetSleepMargin(2);
    start = Timing_Time();
    Timing_Wait(5000, true); // 3 ms asleep, then the spin to the deadline
    EXPECT_GE(Timing_Time() - start, 5000);
    Timing_SetSleepMargin(10);

    start = Timing_Time();
    Timing_Sleep(-5, true);
    Timing_Sleep(0, false);
    EXPECT_LT(Timing_Time() - start, 1000000);
}

TEST(Timing, LongSleepsStopAtThreeSeconds)
{
    const int64_t start = Timing_Time();
    Timing_Sleep(5000000, false);
    const int64_t waited = Timing_Time() - start;
    EXPECT_GE(waited, 3000000);
    EXPECT_LT(waited, 4500000);
}

TEST(Timing, RaisedResolutionLowersAndRestoresTheMargin)
{
    Timing_SetSleepMargin(10);
    EXPECT_EQ(Timer_GetResolution(), -1);
    testing::internal::CaptureStdout();
    Timer_SetResolution(1);
    EXPECT_EQ(Timer_GetResolution(), 1);
    EXPECT_EQ(Timing_GetSleepMargin(), 1);
    Timer_SetResolution(50); // the previous period ends first; 50 > the margin of 10
    EXPECT_EQ(Timer_GetResolution(), 50);
    EXPECT_EQ(Timing_GetSleepMargin(), 10);
    Timer_SetResolution(0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Timer_GetResolution(), -1);
    EXPECT_EQ(Timing_GetSleepMargin(), 10);
    EXPECT_EQ(log,
              "Setting scheduler resolution to 1\n"
              "Unsetting previous scheduler resolution of 1\n"
              "Setting scheduler resolution to 50\n"
              "Unsetting previous scheduler resolution of 50\n");

    Timing_SetSleepMargin(-3); // compared unsigned: any period is smaller
    Timer_SetResolution(5);
    EXPECT_EQ(Timing_GetSleepMargin(), 5);
    Timer_SetResolution(-1);
    EXPECT_EQ(Timing_GetSleepMargin(), -3);
    Timing_SetSleepMargin(10);
}

TEST(Timing, SteppedClockMovesOnlyByStepsAndWaits)
{
    Timing_UseSteppedClock(true);
    const int64_t t0 = Timing_Time();
    EXPECT_EQ(Timing_Time(), t0); // the counter no longer moves it
    Timing_Step(16666);
    EXPECT_EQ(Timing_Time(), t0 + 16666);
    Timing_Step(-5); // never backwards
    EXPECT_EQ(Timing_Time(), t0 + 16666);
    // A wait returns at once and counts as time passed, capped like a real one.
    Timing_Sleep(10'000'000, true);
    EXPECT_EQ(Timing_Time(), t0 + 16666 + 3'000'000);
    Timing_Wait(500, false);
    EXPECT_EQ(Timing_Time(), t0 + 16666 + 3'000'500);
    Timing_UseSteppedClock(false);
    const int64_t real = Timing_Time();
    Timing_Sleep(2000, false);
    EXPECT_GE(Timing_Time(), real + 2000);
}
