// The misc and OS rows through the runner's own start-up: a writer-made game
// whose code calls them, started headless in a child process and stepped
// frame by frame.
#include "builtins_support.h"
#include "core/child_process.h"
#include "core/headless_start.h"

#include "app/app.h"
#include "app/main_loop.h"
#include "code/calls.h"
#include "code/compiled_game.h"
#include "core/clock.h"
#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/process.h"
#include "core/window.h"
#include "gamedata/writer.h"
#include "platform/events.h"

#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <sstream>

// The file's helpers and tests keep to a namespace of their own inside the
// shared helpers', so a unity batch's other files see none of them.
namespace builtintest::startup_test {

namespace {

namespace fs = std::filesystem;

// Calls a built-in by name as the game's code does.
double CallNamed(TBObjectBase* self, const char* name, std::initializer_list<Val> args)
{
    int id = -1;
    if (!FunctionId_FindByName(name, &id))
        return -999;
    std::vector<Val> values(args);
    std::vector<RValue*> pointers;
    for (Val& v : values)
        pointers.push_back(&v.v);
    Val result;
    Call_BuiltinFunction(self, self, &result.v, int32_t(pointers.size()), id, pointers.data());
    return result.Kind() == KIND_NUMBER ? result.Real() : -998;
}

void ProbeCreate(TBObjectBase* self, TBObjectBase*)
{
    CallNamed(self, "show_debug_message", {"{1} meets {0} at {2}", "the runner", "a probe", 30});
    CallNamed(self, "game_set_speed", {30, 0});
}

void ProbeStep(TBObjectBase* self, TBObjectBase*)
{
    std::printf("step paused=%g speed=%g\n", CallNamed(self, "os_is_paused", {}),
                CallNamed(self, "game_get_speed", {0}));
}

const CompiledScriptEntry kScripts[] = {
    {"ovl_o_probe_Create_0", {.event = ProbeCreate}, nullptr},
    {"ovl_o_probe_Step_0", {.event = ProbeStep}, nullptr},
};
CompiledName* kNone[] = {nullptr};
const CompiledGameInfo kGame = {nullptr, 0, 0, 0, 2, kNone, kNone, kScripts, nullptr};

gamedata::GameProject StartupGame()
{
    gamedata::GameProject p;
    p.header.gameName = "Probe";
    p.header.roomOrder = {0};
    p.header.gameSpeed = 60;
    gamedata::ObjectRecord probe;
    probe.name = "o_probe";
    probe.events.resize(EVENT_STEP + 1);
    probe.events[EVENT_CREATE].push_back(gamedata::ObjectEventEntry{0, 0});
    probe.events[EVENT_STEP].push_back(gamedata::ObjectEventEntry{STEP_NORMAL, 1});
    p.objects = {probe};
    gamedata::RoomRecord room;
    room.name = "r_probe";
    gamedata::RoomInstanceEntry placed;
    placed.objectIndex = 0;
    placed.id = 100001;
    room.instances = {placed};
    gamedata::RoomLayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.instances = {100001};
    room.layers = {layer};
    p.rooms = {room};
    return p;
}

} // namespace

TEST(StartUp, AGamePrintsFormattedMessagesRunsAtItsSpeedAndSeesThePause)
{
    const std::string dir = testing::TempDir() + "startup_" + std::to_string(getpid()) + "/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteBytes(dir + "data.win", gamedata::GameData_Build(StartupGame()));
    const ChildRun run = RunInChild([&] {
        // The process entry's run, the loop ticked here.
        if (const int failed = Game_StartHeadlessHere(dir, &kGame, "data"))
            return failed;
        const int64_t start = g_GameSpeedTimer.elapsed;
        for (int i = 0; i < 30; ++i)
            MainLoop_Tick();
        std::printf("simulated %lld\n", static_cast<long long>(g_GameSpeedTimer.elapsed - start));
        Window_Proc(PlatformEvent{PlatformEvent_FocusLost});
        MainLoop_Tick();
        MainLoop_Tick();
        std::fflush(stdout);
        return 0;
    });
    fs::remove_all(dir);
    ASSERT_EQ(run.ExitCode(), 0) << run.output;
    EXPECT_NE(run.output.find("a probe meets the runner at 30\n"), std::string::npos) << run.output;
    // Thirty steps of a thirtieth of a second (in whole microseconds) fill one simulated second.
    EXPECT_NE(run.output.find("simulated 999990\n"), std::string::npos) << run.output;
    std::vector<std::string> steps;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("step ", 0) == 0)
            steps.push_back(line);
    std::vector<std::string> expected(30, "step paused=0 speed=30");
    expected.push_back("step paused=1 speed=30"); // the step after the focus loss
    expected.push_back("step paused=0 speed=30");
    EXPECT_EQ(steps, expected) << run.output;
}

} // namespace builtintest::startup_test
