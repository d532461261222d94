// The frame: the wait and swap-interval rules against a fake clock, and the
// tick's order with the game's rooms.
#include "frame_support.h"

#include "core/instance_variables.h"
#include "core/options.h"
#include "gfx/display.h"

#include <chrono>
#include <thread>

using namespace frame;

namespace {

constexpr int64_t kNow = 50000000; // the fake clock's reading at the tick

struct PacingCase {
    const char* name;
    double rate;
    bool fixed;
    int64_t frameStart; // the fake clock when the previous frame began
    bool vsync;
    double refresh;
    bool countsVBlanks;
    bool vblankAvailable;
    bool pacing;
    int64_t wait;
    int32_t swapInterval;
};

} // namespace

TEST(FramePacing, WaitAndSwapIntervalTable)
{
    const PacingCase cases[] = {
        // name                         rate  fixed start        vsync refresh vbl  avail pacing wait   swap
        {"60 on 60 Hz",                 60,   true, kNow - 1000,  true,  60,   true, true, true, 0,     1},
        {"30 on 60 Hz: two blanks",     30,   true, kNow - 1000,  true,  60,   true, true, true, 0,     2},
        {"25 on 60 Hz sleeps",          25,   true, kNow - 1000,  true,  60,   true, true, true, 39000, 1},
        {"12 on 60 Hz: 5 is too many",  12,   true, kNow - 3333,  true,  60,   true, true, true, 80000, 1},
        {"vsync off still 1 at 60",     60,   true, kNow,         false, 60,   true, true, true, 0,     1},
        {"vsync off at 25: 0",          25,   true, kNow,         false, 60,   true, true, true, 40000, 0},
        {"59.9 Hz rounds to one blank", 60,   true, kNow,         true,  59.9, true, true, true, 0,     1},
        {"30 on 120 Hz: four",          30,   true, kNow,         true,  120,  true, true, true, 0,     4},
        {"30 on 144 Hz: 4.8 sleeps",    30,   true, kNow - 3333,  true,  144,  true, true, true, 30000, 1},
        {"late frame: no wait",         60,   true, kNow - 20000, true,  50,   true, true, true, 0,     1},
        {"a second late: no wait",      25,   true, kNow - 1500000, true, 60,  true, true, true, 0,     1},
        {"rate below 1: capped",        0.5,  true, kNow,         true,  60,   false, true, true, 1000000, 7},
        {"sleep timing keeps swap",     30,   true, kNow - 1000,  true,  60,   false, true, true, 32333, 7},
        {"no vblank timing",            30,   true, kNow - 1000,  true,  60,   true, false, true, 32333, 7},
        {"game speed 0: no wait",       60,   false, kNow,        true,  60,   true, true, true, 0,     1},
        {"pacing off: nothing",         30,   true, kNow - 1000,  true,  60,   true, true, false, 0,    7},
    };
    for (const PacingCase& c : cases) {
        FramePacingInput in;
        in.rate = c.rate;
        in.rateFixed = c.fixed;
        in.elapsed = kNow - c.frameStart;
        in.vsync = c.vsync;
        in.refreshRate = c.refresh;
        in.countsVBlanks = c.countsVBlanks;
        in.vblankAvailable = c.vblankAvailable;
        in.framePacing = c.pacing;
        in.swapInterval = 7; // what the display had
        const FramePacing p = Frame_ComputePacing(in);
        EXPECT_EQ(p.wait, c.wait) << c.name;
        EXPECT_EQ(p.swapInterval, c.swapInterval) << c.name;
    }
}

TEST_F(FrameTest, TheTickRunsOneStepAtTheRoomSpeed)
{
    Start();
    Take();
    g_RunState = RunState{};
    g_RunState.framePacing = false; // no real waiting here
    g_Display.vsyncCount = 1;
    EXPECT_EQ(MainLoop_Tick(), 60); // a layered game: the game speed
    Take();
    g_GameData.layeredMode = false;
    EXPECT_EQ(MainLoop_Tick(), 30); // otherwise the room's speed
    EXPECT_EQ(Take({A_BEGINSTEP, A_STEP, A_ENDSTEP}), (std::vector<std::string>{"A.BeginStep", "A.Step", "A.EndStep"}));
    EXPECT_EQ(g_RunClocks.targetRate, 30.0);
    EXPECT_EQ(g_Display.vsyncCount, 1); // pacing off leaves the swap interval
    const int64_t frames = g_RunClocks.frameNumber;

    // A room speed below 1 is raised to 1 and stored back.
    g_RunRoom->speed = 0;
    EXPECT_EQ(MainLoop_Tick(), 1);
    EXPECT_EQ(g_RunRoom->speed, 1);
    EXPECT_EQ(g_RunClocks.frameNumber, frames + 1);
    g_RunRoom->speed = 30;

    // Paused by the debugger: the audio tick and the debugger's poll, no step.
    static int audio, polls;
    audio = polls = 0; // at each run of the test
    g_FrameHooks.audioTick = [] { ++audio; };
    g_FrameHooks.debuggerPoll = [] { ++polls; };
    g_RunState.paused = true;
    Take();
    MainLoop_Tick();
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(polls, 1);
    EXPECT_TRUE(Take({A_BEGINSTEP}).empty());
    g_RunState.paused = false;
    g_FrameHooks = {};

    // A frame that ends the game answers 60 and leaves the frame number.
    Actions()[A_STEP] = [](CInstance*) { g_PendingRoomCode = -100; };
    const int64_t before = g_RunClocks.frameNumber;
    EXPECT_EQ(MainLoop_Tick(), 60);
    EXPECT_FALSE(g_Process.gameRunning);
    EXPECT_EQ(g_RunClocks.frameNumber, before);
    EXPECT_EQ(Take({A_STEP, A_ENDSTEP}), std::vector<std::string>{"A.Step"});

    // Not running: no step at all.
    EXPECT_EQ(MainLoop_Tick(), 60);
    EXPECT_TRUE(Take({A_BEGINSTEP}).empty());
    g_GameData.layeredMode = true;
}

// fps_real: the rate the frame's own work allows, so a step of 20 ms gives at most 50.
TEST_F(FrameTest, TheRealFrameRateComesFromTheFramesOwnTime)
{
    Start();
    g_RunState = RunState{};
    g_RunState.framePacing = false;
    Actions()[A_STEP] = [](CInstance*) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    MainLoop_Tick();
    EXPECT_GT(g_RunClocks.fpsReal, 0.0f);
    EXPECT_LE(g_RunClocks.fpsReal, 50.0f);
    Actions().clear();
}

TEST_F(FrameTest, TheFrameHookTakesTheStepOver)
{
    Start();
    Take();
    static int hooked;
    static void* args;
    hooked = 0;
    args = nullptr;
    Run_SetFrameHook([](void* a) {
        ++hooked;
        args = a;
        // The pieces, as a rollback session calls them.
        DoAStep_Begin();
        if (DoAStep_Input())
            Run_UpdateForHook();
    });
    DoAStep();
    Run_SetFrameHook(nullptr);
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(args, Run_GetFrameHookArgs());
    EXPECT_EQ(Take({A_BEGINSTEP}), std::vector<std::string>{"A.BeginStep"});
    Run_SetFrameHookValue(5);
    Run_SetSimFrame(6);
    Run_SetSyncFrame(7);
    EXPECT_EQ(Run_GetFrameHookValue() + Run_GetSimFrame() + Run_GetSyncFrame(), 18);
}

TEST_F(FrameTest, AGameThatPausesWhileInactiveStopsAfterInput)
{
    Start();
    Take();
    static int inputs;
    inputs = 0;
    g_FrameHooks.inputUpdate = [] { ++inputs; };
    g_Options.flags |= uint64_t(1) << OptionBit_FreezeOnLostFocus;
    g_Display.windowActive = false;
    DoAStep();
    EXPECT_EQ(inputs, 1);
    EXPECT_TRUE(Take({A_BEGINSTEP}).empty());
    g_Display.windowActive = true;
    DoAStep();
    EXPECT_EQ(Take({A_BEGINSTEP}), std::vector<std::string>{"A.BeginStep"});
    g_Options.flags &= ~(uint64_t(1) << OptionBit_FreezeOnLostFocus);
    g_FrameHooks = {};
}

TEST_F(FrameTest, DeltaTimeIsTheTimeBetweenStepStarts)
{
    Start();
    DoAStep_Begin();
    const int64_t first = g_RunClocks.stepTime;
    DoAStep_Begin();
    EXPECT_EQ(g_RunClocks.deltaTime, g_RunClocks.stepTime - first);
    EXPECT_GE(g_RunClocks.deltaTime, 0);
    // The built-in variables read it, and async_load, through their hooks.
    Frame_InstallHooks();
    EXPECT_EQ(g_InstanceVariableHooks.deltaTime(), g_RunClocks.deltaTime);
    EXPECT_EQ(g_InstanceVariableHooks.asyncLoad(), -1);
    g_InstanceVariableHooks = {};
}
