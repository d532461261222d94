// The profiler through the program's own start-up: "-profiledump" writes the
// run's frames, the step marker and the built-ins and code entries it
// measured; and its debugger record alone, on a stepped clock.
#include "core/byte_code_game.h"

#include "app/app.h"
#include "code/calls.h"
#include "code/profiler.h"
#include "code/reply_writer.h"
#include "core/clock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

void CallAbs(TBObjectBase* self)
{
    int id = -1;
    ASSERT_TRUE(FunctionId_FindByName("abs", &id));
    RValue arg = N(-2), result;
    RValue* args[] = {&arg};
    Call_BuiltinFunction(self, self, &result, 1, id, args);
}

struct DumpRow {
    double msPerFrame, msPerCall, callsPerFrame;
};

// A dump's totals (by their label) and its rows (by name; a name twice fails).
struct Dump {
    std::map<std::string, std::string> totals;
    std::map<std::string, DumpRow> rows;
    bool read = false;
};
Dump ReadDump(const std::string& file)
{
    Dump d;
    std::ifstream in(file);
    if (!in)
        return d;
    d.read = true;
    std::string header, line;
    std::getline(in, header);
    EXPECT_NE(header.find("data.win (Win32)"), std::string::npos) << header;
    bool inRows = false;
    while (std::getline(in, line)) {
        if (line.rfind("CALL", 0) == 0) {
            inRows = true;
            continue;
        }
        if (line.empty())
            continue;
        std::istringstream words(line);
        if (!inRows) {
            const size_t colon = line.find(':');
            d.totals[line.substr(0, colon + 1)] = line.substr(30);
            continue;
        }
        std::string name;
        DumpRow r{};
        words >> name >> r.msPerFrame >> r.msPerCall >> r.callsPerFrame;
        EXPECT_FALSE(d.rows.count(name)) << name << " has two rows";
        d.rows[name] = r;
    }
    return d;
}

TEST(Profiler, ProfileDumpWritesTheRunsFramesAndOneRowPerDistinctSample)
{
    gamedata::GameProject p = Game_OneDrawer("Prof", 32, 32);
    p.header.debugDisabled = 0; // a game built with its debugging on
    p.objects[0].events[3].push_back(gamedata::ObjectEventEntry{0, 1}); // Step: code 1
    const std::string file = testing::TempDir() + "profiler_test_dump.txt"; // the same name in the game's process
    const std::string command = "runner -game data.win -headless -noaudio -profiledump " + file + " 0";
    if (std::getenv("RUNNER_GAME_RUN_DIR") == nullptr)
        std::remove(file.c_str());
    const GameFrame run = Game_Run(
        p,
        {{"ovl_o_draw_Draw_0", [](TBObjectBase* self, TBObjectBase*) { CallAbs(self); }},
         {"ovl_o_draw_Step_0", [](TBObjectBase* self, TBObjectBase*) { CallAbs(self); }}},
        10,
        [](int frame) {
            if (frame == 10)
                Runner_StopCapture(); // the shut-down's dump
        },
        {}, command.c_str());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Dump d = ReadDump(file);
    ASSERT_TRUE(d.read) << run.output;
    EXPECT_EQ(std::stoi(d.totals["Frame Count:"]), 10);
    EXPECT_TRUE(d.totals.count("Average frame time(ms):"));
    ASSERT_TRUE(d.rows.count("[DoAStep]")) << run.output;
    EXPECT_DOUBLE_EQ(d.rows["[DoAStep]"].callsPerFrame, 1.0);
    EXPECT_DOUBLE_EQ(d.rows["[HandleStep]"].callsPerFrame, 3.0); // begin, normal and end step
    // Called from the Step and the Draw event: two nodes of the tree, one row.
    ASSERT_TRUE(d.rows.count("abs"));
    EXPECT_DOUBLE_EQ(d.rows["abs"].callsPerFrame, 2.0);
    EXPECT_DOUBLE_EQ(d.rows["ovl_o_draw_Step_0"].callsPerFrame, 1.0);
    EXPECT_DOUBLE_EQ(d.rows["ovl_o_draw_Draw_0"].callsPerFrame, 1.0);
    std::remove(file.c_str());
}

// Game data built with its debugging off writes no profile: the option says so.
TEST(Profiler, ProfileDumpSaysWhenTheGameDataDisablesDebugging)
{
    gamedata::GameProject p = Game_OneDrawer("ProfOff", 32, 32); // the writer's default: debugging off
    const std::string file = testing::TempDir() + "profiler_test_off.txt";
    const std::string command = "runner -game data.win -headless -noaudio -profiledump " + file + " 0";
    if (std::getenv("RUNNER_GAME_RUN_DIR") == nullptr)
        std::remove(file.c_str());
    const GameFrame run = Game_Run(
        p, {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 2,
        [](int frame) {
            if (frame == 2)
                Runner_StopCapture();
        },
        {}, command.c_str());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("-profiledump: this game's data disables debugging, so no profile is written\n"),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(ReadDump(file).read);
}

// Byte code: the script that the step event's byte code calls has its own
// sample per call, beside the events' and the built-ins'.
TEST(Profiler, ByteCodeCallsAreSampledPerCall)
{
    gamedata::GameProject p = ByteCodeGame();
    p.header.debugDisabled = 0;
    const std::string file = testing::TempDir() + "profiler_test_bytecode.txt";
    const std::string command = "runner -game data.win -headless -noaudio -profiledump " + file + " 0";
    if (std::getenv("RUNNER_GAME_RUN_DIR") == nullptr)
        std::remove(file.c_str());
    const GameFrame run = Game_Run(
        p, {}, 6,
        [](int frame) {
            if (frame == 6)
                Runner_StopCapture();
        },
        {}, command.c_str(), false);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Dump d = ReadDump(file);
    ASSERT_TRUE(d.read) << run.output;
    std::string names;
    for (const auto& [name, row] : d.rows)
        names += name + " ";
    ASSERT_TRUE(d.rows.count("ovl_Script_scr_add")) << names;
    EXPECT_DOUBLE_EQ(d.rows["ovl_Script_scr_add"].callsPerFrame, 1.0) << names;
    EXPECT_DOUBLE_EQ(d.rows["ovl_Object_o_draw_Step_0"].callsPerFrame, 1.0) << names;
    EXPECT_DOUBLE_EQ(d.rows["draw_rectangle"].callsPerFrame, 1.0) << names;
    std::remove(file.c_str());
}

// The debugger's record, on a stepped clock: nothing before a frame is
// counted, a paused frame is not counted, a collection restarts after each read.
TEST(Profiler, FrameDataCountsOnlyUnpausedFramesAndStartsANewCollection)
{
    Timing_UseSteppedClock(true);
    g_ProfilerHooks.now = Timing_Time;
    Profiler_Init(nullptr, 0, false);
    CReplyWriter out;
    Profiler_WriteFrameData(out);
    EXPECT_EQ(out.Size(), 4u); // a single 0 before any frame
    Profiler_SetEnabled(true);
    for (int frame = 0; frame < 3; ++frame) {
        if (frame == 2)
            Profiler_SetPaused(true);
        Profiler_StartFrame();
        if (g_ProfilerActive) {
            Profiler_BeginStep();
            Profiler_Begin(PROFILE_BUILTIN, 7);
            Timing_Step(250);
            Profiler_End();
            Profiler_EndStep();
        }
        Timing_Step(750);
        Profiler_EndFrame();
    }
    out.Clear();
    Profiler_WriteFrameData(out);
    const std::vector<uint8_t>& b = out.Bytes();
    auto s32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    auto f32 = [&](size_t at) {
        float v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    EXPECT_EQ(s32(0), 2);              // frames
    EXPECT_FLOAT_EQ(f32(4), 2.0f);     // frame total ms
    EXPECT_FLOAT_EQ(f32(8), 0.5f);     // step total ms
    ASSERT_EQ(s32(16), 3);             // root, DoAStep, the built-in under it
    EXPECT_EQ(s32(20 + 20 * 1), 600021); // DoAStep's key: 6 * 100000 + 21
    EXPECT_EQ(s32(20 + 20 * 2), 7);    // the built-in's key
    EXPECT_EQ(s32(20 + 20 * 2 + 4), 2); // its calls
    EXPECT_EQ(s32(20 + 20 * 2 + 8), 500);
    EXPECT_EQ(s32(20 + 20 * 1 + 12), 2); // DoAStep's first child
    // Stream mode: 1, then per frame {frame time, step time, n, n x 3 values}.
    EXPECT_EQ(s32(80), 1);
    EXPECT_EQ(s32(84), 1000);
    EXPECT_EQ(s32(88), 250);
    EXPECT_EQ(out.Size(), 84u + 2u * 4u * (3u + 9u));
    out.Clear();
    Profiler_WriteFrameData(out);
    EXPECT_EQ(out.Size(), 4u); // a new collection
    Profiler_Free();
    Timing_UseSteppedClock(false);
}

} // namespace
