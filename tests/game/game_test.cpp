// The game's build end to end: the manifest's data file loads under every
// name, the bind guard and the load's name check refuse what does not
// match, a test room runs under scripted input with its probes, and the
// game itself boots and runs through its rooms.
#include "game_calls.h"
#include "harness.h"

#include "game.h"

#include "anim/anim_curve.h"
#include "core/child_process.h"
#include "core/xvfb_run.h"
#include "audio/sound.h"
#include "core/objects.h"
#include "draw/font.h"
#include "draw/shader.h"
#include "draw/sprite.h"
#include "gfx/display.h"
#include "gfx/window_geometry.h"
#include "game_index.h"
#include "room/background.h"
#include "room/room_table.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

namespace game_test {

using namespace kit;

namespace {

// Every slot of every kind that the data file carries, named as the manifest names it.
TEST(Game, EveryManifestIndexLoadsUnderItsName)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const gamegen::Manifest& m = h.Manifest();
    struct Kind {
        int kind;
        const char* (*name)(int32_t);
    };
    const Kind kinds[] = {{0, Object_GetName}, {1, Sprite_GetName},     {2, Audio_GetSoundName},
                          {3, Room_GetName},   {4, Shader_GetName},     {5, Font_GetName},
                          {6, Background_GetName}, {7, [](int32_t i) {
                              const char* name = AnimCurve_GetName(i);
                              return name != nullptr ? name : "<none>";
                          }}};
    for (const Kind& k : kinds) {
        std::vector<std::string> names;
        for (const gamegen::Asset* a : m.KindAssets(k.kind))
            names.push_back(a->name);
        const auto read = k.name;
        h.Probe(0, gamegen::kKinds[k.kind].file, [names, read] {
            std::string wrong;
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] != read(int32_t(i)))
                    wrong += std::to_string(i) + ":" + read(int32_t(i)) + " ";
            return wrong.empty() ? "ok " + std::to_string(names.size()) : wrong;
        });
    }
    const harness::RunResult r = h.Run(1);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> unexpected = harness::Unexpected(r.errors);
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    EXPECT_EQ(r.Text("objects"), "ok " + std::to_string(obj::kCount));
    EXPECT_EQ(r.Text("sprites"), "ok " + std::to_string(spr::kCount));
    EXPECT_EQ(r.Text("sounds"), "ok " + std::to_string(snd::kCount));
    EXPECT_EQ(r.Text("rooms"), "ok " + std::to_string(rm::kCount));
    EXPECT_EQ(r.Text("shaders"), "ok " + std::to_string(sh::kCount));
    EXPECT_EQ(r.Text("fonts"), "ok " + std::to_string(fnt::kCount));
    EXPECT_EQ(r.Text("tilesets"), "ok " + std::to_string(ts::kCount));
    EXPECT_EQ(r.Text("curves"), "ok " + std::to_string(ac::kCount));
    // The fixed indices the game's code relies on.
    EXPECT_EQ(obj::o_Block, 3);
    EXPECT_EQ(obj::parent_Player, 129);
    EXPECT_EQ(rm::r_TD_Zeruzadu_A_00, 15);
}

// A data file whose code entries differ from the linked table is refused,
// naming the first differing entry; so is one with an entry too many.
TEST(Game, DataThatDisagreesWithTheTableIsRefused)
{
    struct Case {
        const char* what;
        void (*damage)(gamedata::GameProject*);
        const char* expect;
    };
    const Case cases[] = {
        {"renamed", [](gamedata::GameProject* p) { (*p->code.entries)[5].name = "ovl_Script_stale"; },
         "code entry 5 is \"ovl_Script_stale\" in the game data"},
        {"longer", [](gamedata::GameProject* p) { p->code.entries->push_back({"ovl_Script_extra", {}, 0, 0, {}}); },
         "the first that only the game data has is entry"},
        {"shorter", [](gamedata::GameProject* p) { p->code.entries->erase(p->code.entries->begin()); },
         "code entry 0 is"},
    };
    for (const Case& c : cases) {
        harness::GameHarness h;
        ASSERT_TRUE(h.Ready()) << h.Error();
        c.damage(&h.Project());
        const harness::RunResult r = h.Run(1);
        EXPECT_EQ(r.exitCode, 1) << c.what;
        std::string log;
        for (const std::string& line : r.errors)
            log += line + "\n";
        EXPECT_NE((r.output + log).find(c.expect), std::string::npos) << c.what << ": " << r.output << log;
    }
}

// Handles naming what the runner lacks fail the load, all of them listed.
TEST(Game, MissingBuiltinsAreListedAtLoad)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.OnStart([] {
        static Builtin a{"no_such_builtin_a"}, c{"no_such_builtin_c"};
        static BuiltinVar b{"no_such_variable_b"};
        static Var fine{"any_instance_variable"}; // any name is a variable
    });
    const harness::RunResult r = h.Run(1);
    EXPECT_EQ(r.exitCode, 1);
    std::string log = r.output;
    for (const std::string& line : r.errors)
        log += line + "\n";
    EXPECT_NE(log.find("built-in functions: no_such_builtin_a, no_such_builtin_c"), std::string::npos) << log;
    EXPECT_NE(log.find("built-in variables: no_such_variable_b"), std::string::npos) << log;
    EXPECT_EQ(log.find("any_instance_variable"), std::string::npos) << log;
}

// --- a walker on a floor of blocks -----------------------------------------------------------

constexpr int32_t kGpFace1 = 32769;

Var v_spd{"spd"}, v_Stats{"Stats"}, m_steps{"steps"}, m_log{"log"};

KIT_EVENT(o_test_walker, Create_0)
{
    if (self[v_spd].Get().IsUndefined())
        self[v_spd] = 1;
    Value stats = Value::NewStruct();
    stats.Set(m_steps, 0);
    stats.Set(m_log, Value::NewArray());
    global[v_Stats] = stats;
}

KIT_EVENT(o_test_walker, Step_0)
{
    if (f_keyboard_check(self, kVkRight).Bool())
        self[v_x] += self[v_spd];
    if (f_gamepad_button_check(self, 0, kGpFace1).Bool())
        self[v_x] -= 1;
    // Falls two pixels a frame until it stands on a block.
    for (int i = 0; i < 2 && !f_place_meeting(self, self[v_x], self[v_y] + 1, obj::o_Block).Bool(); ++i)
        self[v_y] += 1;
    global[v_Stats][m_steps] += 1;
    if (self[v_x].Real() >= 150 && global[v_Stats][m_log].Get().Length() == 0) {
        Value log = global[v_Stats][m_log];
        log[0] = "reached 150";
        global[v_Stats][m_log] = log;
        const Value file = f_file_text_open_write(self, "walker.txt");
        f_file_text_write_string(self, file, "reached 150");
        f_file_text_close(self, file);
    }
}

TEST(Game, TestRoomRunsUnderScriptedInputAndProbesReadItBack)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const int32_t walker = h.AddObject(
        "o_test_walker", {{"Create_0", ovl_Object_o_test_walker_Create_0}, {"Step_0", ovl_Object_o_test_walker_Step_0}},
        spr::s_block);
    harness::TestRoom& room = h.AddRoom("r_test_floor", 640, 360);
    room.Row(obj::o_Block, 0, 304, 40, 16, 0);
    const int32_t id = room.Place(walker, 100, 200, {{"spd", 2.0}});
    h.Press(10, kVkRight, 30); // 30 frames right at 2 pixels
    h.Pad(45, harness::PAD_A);  // then 10 frames left on the pad
    h.Pad(55, 0);
    h.Probe(0, "start x", [id] { return harness::InstanceVar(id, "x"); });
    h.Probe(40, "x at 40", [id] { return harness::InstanceVar(id, "x"); });
    h.Probe(60, "x", [id] { return harness::InstanceVar(id, "x"); });
    h.Probe(60, "y", [walker] { return harness::ObjectVar(walker, "y"); });
    h.Probe(60, "steps", [] { return harness::Global("Stats.steps"); });
    h.Probe(60, "room", [] { return harness::CurrentRoom(); });
    h.Probe(60, "blocks", [] { return std::to_string(harness::InstanceCount(obj::o_Block)); });
    h.Probe(60, "spd", [id] { return harness::InstanceVar(id, "spd"); });
    const harness::RunResult r = h.Run(60);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.Number("start x"), 100);
    EXPECT_EQ(r.Number("spd"), 2); // the placement's variable, set before Create
    EXPECT_EQ(r.Number("x at 40"), 160);
    EXPECT_EQ(r.Number("x"), 150);
    EXPECT_EQ(r.Number("y"), 304 - 16); // standing on the blocks
    EXPECT_EQ(r.Number("steps"), 60);
    EXPECT_EQ(r.Number("room"), rm::kCount); // the test room follows the manifest's rooms
    EXPECT_EQ(r.Number("blocks"), 40);
    EXPECT_EQ(r.SavedFile("walker.txt"), "reached 150");
}

// --- the golden path ----------------------------------------------------------------------------

// The game as it is built: no test rooms, its first room entered by the
// start-up, then every room of the room order in turn for a few frames;
// whatever game code exists runs. The error log holds nothing but the
// placeholders of code not written yet (their list is printed), each once.
// Where xvfb-run is installed the run happens in the game's window on a
// virtual display, and each room leaves its picture in the test's output
// folder ("room_NN_<name>.png"); the run prints how long it took.
constexpr const char* kWindowChild = "RUNNER_GOLDEN_PATH_WINDOW";

TEST(Game, GoldenPathBootsAndRunsThroughEveryRoom)
{
    constexpr int kFramesPerRoom = 8;
    const char* const self = "Game.GoldenPathBootsAndRunsThroughEveryRoom";
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const std::vector<uint32_t> order = h.Project().header.roomOrder;
    ASSERT_EQ(order.size(), size_t(rm::kCount));
    std::vector<std::string> pictures;
    for (size_t k = 0; k < order.size(); ++k) {
        char name[96];
        std::snprintf(name, sizeof name, "room_%02zu_%s", k, h.Manifest().rooms[order[k]].name.c_str());
        pictures.push_back(name);
    }
    if (!Xvfb_IsChild(kWindowChild) && std::system("command -v xvfb-run >/dev/null 2>&1") == 0) {
        for (const std::string& picture : pictures)
            std::filesystem::remove(harness::OutputFolder() + "/" + picture + ".png");
        Xvfb_RunTests(kWindowChild, self, "640x360x24");
        for (const std::string& picture : pictures)
            EXPECT_TRUE(std::filesystem::exists(harness::OutputFolder() + "/" + picture + ".png")) << picture;
        return;
    }
    h.Windowed();
    const auto started = std::chrono::steady_clock::now();
    // The first room's start-up object moves on to the next room by itself
    // after its five steps; the probe then sends the game on room by room.
    constexpr int kBootSteps = 5;
    h.Probe(kBootSteps - 1, "room 0", [] { return harness::CurrentRoom(); });
    h.Probe(kBootSteps - 1, "picture 0", [picture = pictures[0]] { return harness::Screenshot(picture); });
    for (size_t k = 1; k < order.size(); ++k) {
        const int32_t next = k + 1 < order.size() ? int32_t(order[k + 1]) : -1;
        const int frame = int(k) * kFramesPerRoom + kFramesPerRoom - 1;
        h.Probe(frame, "picture " + std::to_string(k), [picture = pictures[k]] { return harness::Screenshot(picture); });
        h.Probe(frame, "room " + std::to_string(k), [next] {
            const std::string room = harness::CurrentRoom();
            if (next >= 0)
                f_room_goto(nullptr, next);
            return room;
        });
    }
    const harness::RunResult r = h.Run(int(order.size()) * kFramesPerRoom);
    std::cout << "The golden path ran in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s"
              << (Xvfb_IsChild(kWindowChild) ? " in a window" : " headless") << "\n";
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const harness::ErrorSplit split = harness::SplitPlaceholders(r.errors);
    EXPECT_TRUE(split.others.empty()) << split.others.front();
    EXPECT_TRUE(split.repeated.empty()) << split.repeated.front() << " twice";
    const std::set<std::string>& unwritten = split.unwritten;
    std::cout << "Placeholders the rooms reached (" << unwritten.size() << "):\n";
    for (const std::string& line : unwritten)
        std::cout << "  " << line << "\n";
    for (size_t k = 0; k < order.size(); ++k) {
        EXPECT_EQ(r.Number("room " + std::to_string(k)), order[k]) << k;
        EXPECT_NE(r.Text("picture " + std::to_string(k)), "") << pictures[k];
    }
}

// The game's default settings ask for the full screen (a start-up with a
// settings file applies them so). On a 1280 x 720 screen without a window
// manager nobody carries the request out: the window keeps the size the game
// gave it, and the frame is drawn at that size, not at the screen's. Runs
// under xvfb-run (skipped where it is not installed).
constexpr const char* kFullScreenChild = "RUNNER_FULL_SCREEN_WINDOW";

TEST(Game, TheFullScreenRequestDrawsAtTheSizeTheWindowKeeps)
{
    if (!Xvfb_IsChild(kFullScreenChild)) {
        Xvfb_RunTests(kFullScreenChild, "Game.TheFullScreenRequestDrawsAtTheSizeTheWindowKeeps", "1280x720x24");
        return;
    }
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.Windowed();
    constexpr int kSettled = 40; // the request's display reset comes some frames after it
    h.Probe(1, "before", [] {
        const std::string size = std::to_string(Window_GetClientWidth()) + "x" + std::to_string(Window_GetClientHeight());
        f_window_set_fullscreen(nullptr, script::game_get_settings(nullptr, nullptr, Name(v_VISUAL), Name(v_fullscreen)));
        return size;
    });
    h.Probe(kSettled, "asked", [] { return std::to_string(g_Display.fullscreenRequested); });
    h.Probe(kSettled, "window", [] {
        return std::to_string(Window_GetClientWidth()) + "x" + std::to_string(Window_GetClientHeight());
    });
    h.Probe(kSettled, "frame", [] {
        return std::to_string(Display_GetSwapChainWidth()) + "x" + std::to_string(Display_GetSwapChainHeight());
    });
    const harness::RunResult r = h.Run(kSettled + 1);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.Text("asked"), "1");
    EXPECT_NE(r.Text("before"), "1280x720");
    EXPECT_EQ(r.Text("window"), r.Text("before"));
    EXPECT_EQ(r.Text("frame"), r.Text("before"));
}

// The shipped program on the generated folder, headless: it loads the data
// file beside the streams, enters the first room (and says so) and ends with
// code 0 and nothing on its error console.
TEST(Game, TheProgramBootsHeadless)
{
    const std::string dir = testing::TempDir() + "game_program_" + std::to_string(getpid()) + "/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string command = "cd '" + std::string(RUNNER_GAME_DIR) + "' && XDG_DATA_HOME='" + dir +
                                "save' ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 '" + RUNNER_GAME_PROGRAM +
                                "' -game data.win -headless -output '" + dir + "errors.log' > '" + dir +
                                "out.txt' 2> '" + dir + "err.txt'";
    const int status = std::system(command.c_str());
    const std::string output = ReadText(dir + "out.txt"), errors = ReadText(dir + "err.txt"),
                      log = ReadText(dir + "errors.log");
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output << errors;
    EXPECT_NE(output.find("Entering main loop."), std::string::npos) << output;
    EXPECT_NE(output.find("Entered room 0: r_init"), std::string::npos) << output; // the rooms it entered
    EXPECT_NE(log.find("About to startroom"), std::string::npos) << log;
    // The boot's placeholders are expected; nothing else.
    const std::vector<std::string> lines = harness::Unexpected(harness::ErrorLines(log));
    EXPECT_TRUE(lines.empty()) << lines.front();
}

} // namespace

} // namespace game_test
