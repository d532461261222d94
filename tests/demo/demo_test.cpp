// The demo game end to end: its data file from the project reader, its
// native code linked, started headless in a child process and stepped
// frame by frame through the main loop's tick.
#include "core/child_process.h"
#include "core/headless_start.h"

#include "code/builtin_variables.h"
#include "core/command_line.h"
#include "core/instance.h"
#include "app/main_loop.h"
#include "app/app.h"
#include "core/process.h"
#include "fixtures/demo/code/demo_game.h"
#include "gamedata/project.h"
#include "gamedata/writer.h"
#include "gfx/frame.h"
#include "room/camera.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/view.h"
#include "value/convert.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum : int32_t { R_TITLE = 0, R_FOREST_01 = 1, R_FOREST_02 = 2 };

// The room drawing follows each visible view's target once a frame; while
// the runner has no room drawing installed the test takes that step.
void FollowViews()
{
    if (g_FrameHooks.drawRoom != nullptr || g_RunRoom == nullptr || !g_RunRoom->viewsEnabled)
        return;
    for (int32_t i = 0; i < 8; ++i)
        if (const RoomView* v = View_Get(i); v != nullptr && v->visible && v->camera != -1)
            if (CCamera* c = Camera_Find(v->camera))
                c->UpdateFollow();
}

double Global(const char* name)
{
    RValue out;
    RValue_Set(&out, KIND_UNDEFINED, 0);
    BuiltinVariable_Read(nullptr, BuiltinVariable_Lookup(name), kNoArrayIndex, &out);
    return RValue_GetReal(&out);
}

// One frame as the child saw it after the tick.
struct Frame {
    int frame = 0;
    int room = -1;
    float playerX = 0, playerY = 0; // the room's player; 0 without one
    float viewX = 0, viewY = 0;     // view 0's camera
    bool followed = false;          // the room has a player and a view camera
};

TEST(Demo, HeadlessRunGoesThroughTheRoomsWithTheViewFollowingThePlayer)
{
    gamedata::GameProject project;
    std::string error;
    ASSERT_TRUE(gamedata::GameProject_Read(std::string(RUNNER_SOURCE_DIR) + "/tests/fixtures/demo", &project, &error)) << error;
    ASSERT_EQ(project.rooms.size(), 3u);
    EXPECT_EQ(project.rooms[R_TITLE].name, "r_title");
    // The player is the first placed instance of each forest room.
    const int32_t players[3] = {-1, project.rooms[R_FOREST_01].instances.at(0).id,
                                project.rooms[R_FOREST_02].instances.at(0).id};

    const std::string dir = testing::TempDir() + "demo_" + std::to_string(getpid()) + "/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteBytes(dir + "data.win", gamedata::GameData_Build(project));

    constexpr int kFrames = 850; // title, both forests and back to the title
    constexpr int kLookedAt = 200; // a frame in the first forest whose pixels are read back
    const int32_t bigTree = project.rooms[R_FOREST_02].instances.at(2).id; // the one with creation code
    const ChildRun run = RunInChild([&] {
        if (const int failed = Game_StartHeadlessHere(dir, DemoGame_Info(), "data"))
            return failed;
        for (int frame = 0; frame <= kFrames && g_Process.gameRunning; ++frame) {
            if (frame > 0) {
                MainLoop_Tick();
                FollowViews();
            }
            const int room = int(Global("room"));
            const CInstance* player = room >= 0 && room < 3 ? Instance_FindById(players[room]) : nullptr;
            const RoomView* view = View_Get(0);
            const CCamera* camera = view != nullptr ? Camera_Find(view->camera) : nullptr;
            std::printf("demo: %d %d %d %.9g %.9g %.9g %.9g\n", frame, room, player != nullptr && camera != nullptr,
                        player ? player->x : 0.0f, player ? player->y : 0.0f, camera ? camera->viewX : 0.0f,
                        camera ? camera->viewY : 0.0f);
            if (room == R_FOREST_02)
                if (const CInstance* tree = Instance_FindById(bigTree))
                    std::printf("tree: %g\n", double(tree->image_xscale));
            if (frame == kLookedAt && player != nullptr && camera != nullptr) {
                // What the frame showed: the player's square at its place in the view, the room's colour beside it.
                int w = 0, h = 0, format = 0;
                Graphics_GetDisplaySize(&w, &h);
                uint8_t* pixels = GR_ReadBackBuffer(0, 0, &w, &h, &format);
                auto at = [&](float x, float y) {
                    const int px = int(x), py = int(y);
                    uint32_t p = 0;
                    if (pixels != nullptr && px >= 0 && py >= 0 && px < w && py < h)
                        std::memcpy(&p, pixels + (size_t(py) * size_t(w) + size_t(px)) * 4, 4);
                    return p & 0xFFFFFFu;
                };
                const float sx = std::floor(player->x) - camera->viewX, sy = std::floor(player->y) - camera->viewY;
                std::printf("pixels: %06x %06x\n", at(sx, sy), at(sx + 40, sy));
                std::free(pixels);
            }
        }
        std::fflush(stdout);
        return 0;
    });
    fs::remove_all(dir);
    ASSERT_EQ(run.ExitCode(), 0) << run.output;

    std::vector<Frame> frames;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        Frame f;
        int followed = 0;
        if (std::sscanf(line.c_str(), "demo: %d %d %d %f %f %f %f", &f.frame, &f.room, &followed, &f.playerX,
                        &f.playerY, &f.viewX, &f.viewY) == 7) {
            f.followed = followed != 0;
            frames.push_back(f);
        }
    }
    ASSERT_EQ(frames.size(), size_t(kFrames + 1)) << run.output;

    // The rooms entered, with the frame each was entered on.
    std::vector<std::pair<int, int>> entered;
    for (const Frame& f : frames)
        if (entered.empty() || entered.back().second != f.room)
            entered.emplace_back(f.frame, f.room);
    ASSERT_EQ(entered.size(), 4u) << run.output;
    EXPECT_EQ(entered[0], std::make_pair(0, int(R_TITLE)));      // the start-up enters the first room
    EXPECT_EQ(entered[1], std::make_pair(60, int(R_FOREST_01))); // the title's alarm after a second
    // The player walks from x 64 at 4 pixels a frame; the step that finds it
    // 32 pixels from the right edge (1280, then 1920) changes the room.
    EXPECT_EQ(entered[2], std::make_pair(60 + 297, int(R_FOREST_02)));
    EXPECT_EQ(entered[3], std::make_pair(60 + 297 + 457, int(R_TITLE))); // from the last room back to the first

    for (const Frame& f : frames) {
        if (f.room == R_TITLE)
            continue;
        ASSERT_TRUE(f.followed) << "frame " << f.frame;
        // A room entered at the end of a tick has not been drawn yet: its
        // views follow in its first draw, the tick after.
        if (std::find_if(entered.begin(), entered.end(), [&](const auto& e) { return e.first == f.frame; }) !=
            entered.end())
            continue;
        const gamedata::RoomRecord& room = project.rooms[size_t(f.room)];
        const gamedata::RoomViewEntry& v = room.views[0];
        // The borders are half the view: the view centres on the player inside the room.
        const float expectX = std::clamp(std::floor(f.playerX) - float(v.viewWidth / 2), 0.0f,
                                         float(room.width - v.viewWidth));
        const float expectY = std::clamp(std::floor(f.playerY) - float(v.viewHeight / 2), 0.0f,
                                         float(room.height - v.viewHeight));
        EXPECT_EQ(f.viewX, expectX) << "frame " << f.frame << " player x " << f.playerX;
        EXPECT_EQ(f.viewY, expectY) << "frame " << f.frame << " player y " << f.playerY;
    }
    // The frame was drawn: the player's yellow square (0xBBGGRR 0x00FFFF), the forest's colour #1F4D2B beside it.
    EXPECT_NE(run.output.find("pixels: 00ffff 2b4d1f\n"), std::string::npos) << run.output;
    // The placed tree's creation code ran: it is twice as wide.
    EXPECT_NE(run.output.find("tree: 2\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("tree: 1\n"), std::string::npos) << run.output;
    // The player walks 4 pixels a frame from where it was placed, so the view leaves the room's left edge.
    const Frame& mid = frames[size_t(entered[1].first + 150)];
    EXPECT_EQ(mid.playerX, float(project.rooms[R_FOREST_01].instances[0].x + 4 * 150));
    EXPECT_GT(mid.viewX, 0.0f);
}

// The shipped demo program itself, headless, as the sanitizer tree builds
// it: it starts the game, enters the first room, shuts down with exit code
// 0 and leaves the leak check without a report.
TEST(Demo, TheProgramRunsHeadlessWithoutSanitizerReports)
{
    const std::string dir = testing::TempDir() + "demo_program_" + std::to_string(getpid()) + "/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string command = "cd '" + dir + "' && XDG_DATA_HOME='" + dir +
                                "data' ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 '" + RUNNER_DEMO_PROGRAM +
                                "' -game '" + RUNNER_DEMO_DATA + "' -headless > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    const std::string output = ReadText(dir + "out.txt"), errors = ReadText(dir + "err.txt");
    ASSERT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output << errors;
    EXPECT_NE(output.find("Frames drawn: 0"), std::string::npos) << output;
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    // Where no sound card is found the sound library's own lines stay off the
    // console: the runner's one line says it falls back to the null output.
    EXPECT_EQ(errors.find("ALSA lib"), std::string::npos) << errors;
    fs::remove_all(dir);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer builds' programs keep dynamic TLS untracked even where the
// caller's own options leave it out (as the test above does): with it
// tracked, the leak check's thread walk at exit crashed now and then.
TEST(Demo, TheSanitizerBuildsProgramsTrackNoDynamicTLS)
{
    const std::string dir = testing::TempDir() + "demo_options_" + std::to_string(getpid()) + "/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string command = "ASAN_OPTIONS=help=1:detect_leaks=0 '" + std::string(RUNNER_DEMO_PROGRAM) +
                                "' --help > '" + dir + "out.txt' 2> '" + dir + "err.txt'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string help = ReadText(dir + "out.txt") + ReadText(dir + "err.txt");
    fs::remove_all(dir);
    const size_t flag = help.find("intercept_tls_get_addr\n");
    ASSERT_NE(flag, std::string::npos) << help;
    const std::string entry = help.substr(flag, help.find('\n', help.find('\n', flag) + 1) - flag); // name, description
    EXPECT_NE(entry.find("(Current Value: false)"), std::string::npos) << entry;
}
#endif

// The plain runner holds none of the demo's code: started on the demo's
// file it says so and ends, rather than showing rooms where nothing runs.
TEST(Demo, ThePlainRunnerSaysItLacksTheGamesCode)
{
    const std::string dir = testing::TempDir() + "demo_plain_" + std::to_string(getpid()) + "/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string command = "cd '" + dir + "' && XDG_DATA_HOME='" + dir + "data' '" + RUNNER_PLAIN_PROGRAM +
                                "' -game '" + RUNNER_DEMO_DATA + "' -headless > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    const std::string said = ReadText(dir + "out.txt") + ReadText(dir + "err.txt");
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_NE(said.find("This program holds none of the game's native code"), std::string::npos) << said;
    EXPECT_NE(said.find("\"ovl_Object_o_title_Create_0\""), std::string::npos) << said;
    // A load refusal, not a script error: no event or object frames it.
    EXPECT_EQ(said.find("action number"), std::string::npos) << said;
    fs::remove_all(dir);
}

} // namespace
