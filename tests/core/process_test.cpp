#include "core/child_process.h"
#include "code/builtin_functions.h"
#include "core/command_line.h"
#include "core/game_data.h"
#include "core/hiscore.h"
#include "core/options.h"
#include "app/app.h"
#include "core/paths.h"
#include "core/process.h"
#include "room/room_table.h"
#include "data/sandbox.h"
#include "gamedata/writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using gamedata::GameProject;

// A folder of its own for each test, removed afterwards.
class Process : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = testing::TempDir() + "process_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Game(const char* file, const char* name, std::optional<gamedata::OptionsRecord> options = {})
    {
        GameProject p;
        p.header.gameName = name;
        p.header.roomOrder = {0};
        p.options = std::move(options);
        const std::string path = dir_ + file;
        WriteBytes(path, gamedata::GameData_Build(p));
        return path;
    }

    // Runs the process entry in a child with its own working directory and
    // data folder; `after` prints what the test wants to see of the state.
    struct Run {
        int exitCode = -1;
        std::string output;
    };
    Run RunChild(std::vector<std::string> args, std::function<void()> after = {})
    {
        const ChildRun child = RunInChild([&] {
            if (chdir(dir_.c_str()) != 0)
                return 98;
            setenv("XDG_DATA_HOME", (dir_ + "data").c_str(), 1);
            g_CommandLine = CommandLineSettings{};
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            const int rc = Runner_Main(int(args.size()), argv.data());
            if (after)
                after();
            return rc;
        });
        return {child.ExitCode(), child.output};
    }

    // A game whose one room has named layers and a tilemap: the room keeps
    // their names and cells in the game's own bytes.
    std::string LayeredGame(const char* file, const char* name)
    {
        GameProject p;
        p.header.gameName = name;
        p.header.roomOrder = {0};
        gamedata::BackgroundRecord tiles;
        tiles.name = "bg_tiles";
        p.backgrounds = {tiles};
        gamedata::RoomRecord room;
        room.name = std::string("r_") + name;
        gamedata::RoomLayerRecord instances;
        instances.name = "Instances";
        instances.id = 1;
        gamedata::RoomLayerRecord map;
        map.name = "Tiles";
        map.id = 2;
        map.type = gamedata::RoomLayerRecord::Tilemap;
        map.tileset = 0;
        map.tilemapWidth = 2;
        map.tilemapHeight = 2;
        map.cells = {0, 1, 1, 0};
        room.layers = {instances, map};
        p.rooms = {room};
        const std::string path = dir_ + file;
        WriteBytes(path, gamedata::GameData_Build(p));
        return path;
    }

    std::string dir_;
};

TEST_F(Process, HeadlessRunStartsUpShutsDownAndReturns0)
{
    const std::string game = Game("game.win", "Headless");
    const Run r = RunChild({"runner", "-game", game, "-headless"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Has(r.output, "Variable_Global_Init()\nPrepareGame()\nAudio_Init()\n")) << r.output;
    EXPECT_TRUE(Has(r.output, "Finished PrepareGame() \nRun_Start\n")) << r.output;
    // Without "-debugoutput" no start-up step is shown.
    for (const char* step : {"Create Error Form", "Get Resolution", "Create Window", "Do The Work", "Tamber Games"})
        EXPECT_FALSE(Has(r.output, step)) << step << " in:\n" << r.output;
}

TEST_F(Process, DebugOutputShowsTheStepsAndWhatWasFound)
{
    const std::string game = Game("game.win", "Steps");
    const Run r = RunChild({"runner", "-game", "game.win", "-headless", "-debugoutput", "debug.log"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> steps = {
        "Create Error Form\n", "Tamber Games Runner v", "RunnerLoadGame: " + game + "\n", "IFF wad found\n",
        "Get Resolution\n", "Get Header Information\n", "InitOVLFunctions\n", "HighScore..", "Multiplayer..Fini\n",
        "header GEN8 version 15, major version 2: \"Steps\"", "chunk GEN8 at 8: ", "Create Window\n",
        "Init Graphics\n", "IO Init\n", "Process Messages\n", "Splash!\n", "Start Frame\n", "VM Init\n",
        "Do The Work\n", "LoadGameData()\n", "initialise everything! ", "Process Chunk: GEN8   ",
        "Process Chunk: STRG   ", "Variable_Global_Init()\n", "PrepareGame()\n", "Run_Start\n"};
    size_t at = 0;
    for (const std::string& step : steps) {
        const size_t found = r.output.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " after " << at << " in:\n" << r.output;
        at = found;
    }
    EXPECT_TRUE(Has(ReadText(dir_ + "debug.log"), "Get Resolution\n"));
}

TEST_F(Process, ExitRelaunchesTheSecondGameInTheSameProcess)
{
    Game("first.win", "First");
    Game("second.win", "Second");
    const Run r = RunChild({"runner", "-game", "first.win", "-exit", "second.win", "-headless", "-debugoutput", "d.log"},
                           [] {
                               std::printf("last game %s, command line [%s]\n", g_GameData.gameName.c_str(),
                                           g_Process.commandLine.c_str());
                           });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const size_t first = r.output.find("RunnerLoadGame: " + dir_ + "first.win");
    const size_t second = r.output.find("RunnerLoadGame: " + dir_ + "second.win");
    ASSERT_NE(first, std::string::npos) << r.output;
    ASSERT_NE(second, std::string::npos) << r.output;
    EXPECT_LT(first, second);
    // Both games start; the second run's command line names only its game.
    EXPECT_TRUE(Has(r.output.substr(first, second - first), "Run_Start\n"));
    EXPECT_TRUE(Has(r.output.substr(second), "Run_Start\n"));
    EXPECT_TRUE(Has(r.output, "last game Second, command line [-game \"second.win\"]")) << r.output;
    EXPECT_EQ(r.output.find("RunnerLoadGame", second + 1), std::string::npos); // then the process ends
}

// The first game's rooms hold layer names and tilemap cells in its image,
// which the second game's load replaces: they go with the first game, and
// nothing of the second game's frees what lay in the first one's image.
TEST_F(Process, ARelaunchFreesTheFirstGamesRoomsWithItsImage)
{
    LayeredGame("first.win", "First");
    LayeredGame("second.win", "Second");
    const Run r = RunChild({"runner", "-game", "first.win", "-exit", "second.win", "-headless"}, [] {
        std::printf("last game %s, %d rooms and %d built-ins left\n", g_GameData.gameName.c_str(), Room_Count(),
                    BuiltinFunction_Count());
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Each run registers the built-ins anew, into a table the last run emptied.
    EXPECT_TRUE(Has(r.output, "last game Second, 0 rooms and 0 built-ins left")) << r.output;
}

TEST_F(Process, MissingGameFileEndsWithCode1)
{
    // Headless or not, the run says why it ends, with the usage text.
    for (std::vector<std::string> args : {std::vector<std::string>{"runner", "-headless"}, {"runner"}}) {
        const Run r = RunChild(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(Has(r.output, "No game file: put \"data.win\" beside the program, or name one with -game <file>"))
            << r.output;
        EXPECT_TRUE(Has(r.output, "Usage: runner [-game FILE] [options]")) << r.output;
    }

    Run r = RunChild({"runner", "-game", "nowhere.win", "-headless"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.output, "FAILED to load File " + dir_ + "nowhere.win")) << r.output;
    EXPECT_TRUE(Has(r.output, "Unable to find game!!: " + dir_ + "nowhere.win")) << r.output;

    // A folder opens, but is no game file.
    std::filesystem::create_directory(dir_ + "folder.win");
    r = RunChild({"runner", "-game", "folder.win", "-headless"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.output, "FAILED to load File " + dir_ + "folder.win")) << r.output;
}

TEST_F(Process, HelpPrintsTheUsageAndRunsNothing)
{
    for (const char* help : {"--help", "-help", "-h", "-?"}) {
        const Run r = RunChild({"runner", "-game", "nowhere.win", help});
        EXPECT_EQ(r.exitCode, 0) << help;
        EXPECT_TRUE(Has(r.output, "Usage: runner [-game FILE] [options]\n")) << help << ": " << r.output;
        EXPECT_TRUE(Has(r.output, "  -headless ")) << r.output;
        EXPECT_FALSE(Has(r.output, "nowhere.win")) << r.output; // nothing was loaded
    }
}

// Unknown options and stray words are named, and the run goes on without them.
TEST_F(Process, UnknownOptionsAreNamedAndIgnored)
{
    const std::string game = Game("game.win", "Unknown");
    const Run r = RunChild({"runner", "-game", game, "-headless", "-fulscreen", "stray.win"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Has(r.output, "Unknown option -fulscreen (ignored; runner --help lists the options)\n")) << r.output;
    EXPECT_TRUE(Has(r.output, "Stray argument \"stray.win\" (ignored; name the game with -game FILE)\n")) << r.output;
    EXPECT_TRUE(Has(r.output, "Run_Start")) << r.output;
    EXPECT_FALSE(Has(r.output, "runner (ignored")) << r.output; // the program's own path is no stray word
}

// Without a display and without -headless the run falls back to headless
// (and ends), saying so.
TEST_F(Process, NoDisplayRunsHeadless)
{
    const std::string game = Game("game.win", "NoDisplay");
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        unsetenv(name);
    const Run r = RunChild({"runner", "-game", game, "-noaudio"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Has(r.output, "No display (DISPLAY and WAYLAND_DISPLAY are unset): running headless\n")) << r.output;
    EXPECT_TRUE(Has(r.output, "Run_Start")) << r.output;
}

TEST_F(Process, DamagedGameFileFailsTheStartUp)
{
    std::vector<uint8_t> bytes = gamedata::GameData_Build(GameProject{});
    bytes.pop_back();
    WriteBytes(dir_ + "short.win", bytes);
    Run r = RunChild({"runner", "-game", "short.win", "-headless"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_FALSE(Has(r.output, "Run_Start")) << r.output;

    gamedata::CGameDataWriter w;
    w.AddChunk("JUNK").U32(1);
    WriteBytes(dir_ + "noheader.win", w.Finish());
    r = RunChild({"runner", "-game", "noheader.win", "-headless"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.output, "has no header chunk")) << r.output;

    // A refused options chunk keeps the defaults; the walk goes on (only an
    // unknown chunk fails the load).
    gamedata::OptionsRecord refused;
    refused.version = 3;
    Game("refused.win", "Refused", refused);
    r = RunChild({"runner", "-game", "refused.win", "-headless"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Has(r.output, "Run_Start")) << r.output;

    gamedata::GameProject unknown;
    unknown.header.gameName = "Unknown";
    gamedata::CGameDataWriter uw;
    gamedata::Gen8_Write(uw, unknown);
    uw.AddChunk("ZZZZ").U32(7);
    WriteBytes(dir_ + "unknown.win", uw.Finish());
    r = RunChild({"runner", "-game", "unknown.win", "-headless"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.output, "unknown Chunk ZZZZ:1515870810\nFailed to load the game")) << r.output;
}

TEST_F(Process, StartUpReadsOptionsIniTheOptionsChunkAndTheHighScores)
{
    gamedata::OptionsRecord options;
    options.constants = {{"VersionMajor", "3"}, {"VersionMinor", "4"}};
    Game("game.win", "WithOptions", options);
    std::ofstream(dir_ + "options.ini") << "[DEFAULT]\nTrace=True\n[Windows]\nVertexBufferMethod=1\n";
    // A table saved earlier in the save area.
    HighScore_Clear();
    HighScore_Add("Earlier", 77);
    fs::create_directories(dir_ + "data/WithOptions");
    ASSERT_TRUE(HighScore_SaveTo(dir_ + "data/WithOptions/hiscore.dat"));
    HighScore_Clear();

    const Run r = RunChild({"runner", "-game", "game.win", "-headless"}, [] {
        std::printf("version %d.%d trace %d vb %d score %s %d\n", g_Options.versionMajor, g_Options.versionMinor,
                    g_CommandLine.trace, g_CommandLine.vertexBufferMethod, HighScore_GetName(1),
                    HighScore_GetValue(1));
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Has(r.output, "version 3.4 trace 1 vb 1 score Earlier 77")) << r.output;
}

TEST_F(Process, AtFilesMoveIntoTheFoldersTheirNamesSpell)
{
    const std::string cwd = fs::current_path();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    auto touch = [](const std::string& name) { std::ofstream(name) << name; };
    touch("a@b@c.txt");
    touch("levels@map.dat");
    fs::create_directory("dir@x");        // a directory is left alone
    touch("ro@x");
    chmod("ro@x", 0444);                  // so is a read-only file
    touch(".hidden@x");                   // and a hidden one
    for (const char* refused : {"..@escape", "@absolute", "a@..@b", "trailing@", "a@@b"})
        touch(refused);
    fs::create_directory("taken");
    touch("taken/file");
    touch("taken@file");                  // an existing target is not replaced

    testing::internal::CaptureStdout();
    Process_MoveAtFiles();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(chdir(cwd.c_str()), 0);

    const std::string d = dir_;
    EXPECT_EQ(ReadText(d + "a/b/c.txt"), "a@b@c.txt");
    EXPECT_EQ(ReadText(d + "levels/map.dat"), "levels@map.dat");
    EXPECT_FALSE(fs::exists(d + "a@b@c.txt"));
    for (const char* kept : {"dir@x", "ro@x", ".hidden@x", "..@escape", "@absolute", "a@..@b", "trailing@", "a@@b",
                             "taken@file"})
        EXPECT_TRUE(fs::exists(d + kept)) << kept;
    EXPECT_EQ(ReadText(d + "taken/file"), "taken/file");
    EXPECT_FALSE(fs::exists(d + "../escape"));
    EXPECT_TRUE(Has(out, "Not moving \"a@..@b\"")) << out;
    EXPECT_TRUE(Has(out, "Not moving \"@absolute\"")) << out;
    chmod((d + "ro@x").c_str(), 0644);
}

// A link shipped in the working folder is never followed: neither a folder
// link that the name spells nor an "@" file that is itself a link.
TEST_F(Process, AtFilesNeverMoveThroughALink)
{
    const std::string outside = dir_ + "outside";
    const std::string work = dir_ + "work/";
    fs::create_directories(outside);
    fs::create_directories(work);
    std::ofstream(work + "levels@map.dat") << "map";
    std::ofstream(work + "deep@er@f.dat") << "f";
    fs::create_directory_symlink(outside, work + "levels");
    fs::create_directory(work + "deep");
    fs::create_directory_symlink(outside, work + "deep/er");
    std::ofstream(outside + "/target") << "target";
    fs::create_symlink(outside + "/target", work + "link@t.dat");

    const std::string cwd = fs::current_path();
    ASSERT_EQ(chdir(work.c_str()), 0);
    testing::internal::CaptureStdout();
    Process_MoveAtFiles();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(chdir(cwd.c_str()), 0);

    EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), 1); // only its own file
    for (const char* kept : {"levels@map.dat", "deep@er@f.dat"})
        EXPECT_EQ(ReadText(work + kept), std::string(kept[0] == 'l' ? "map" : "f")) << kept;
    EXPECT_TRUE(fs::is_symlink(work + "link@t.dat"));
    EXPECT_FALSE(fs::exists(work + "link"));
}

// The game's name names its save folder: a name with a separator of either
// kind, or "." or "..", names none, so scripts never reach a folder outside.
TEST_F(Process, AGameNameThatIsAPathNamesNoSaveFolder)
{
    for (const char* name : {"..\\..\\outside", "a\\b"}) {
        Game("game.win", name);
        const Run r = RunChild({"runner", "-game", "game.win", "-headless"}, [] {
            std::printf("save folder [%s] destroy [%s]\n", GetSaveDirectory().c_str(),
                        LoadSave_SaveReadPath(".").c_str());
        });
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(Has(r.output, "save folder [] destroy []")) << name << ":\n" << r.output;
        EXPECT_TRUE(Has(r.output, "cannot name a save folder")) << name << ":\n" << r.output;
    }
}

// The game data may turn the file sandbox off; the start says so.
TEST_F(Process, ASandboxTurnedOffIsLoggedAtStart)
{
    const char* message = "turns the file sandbox off";
    gamedata::OptionsRecord options;
    Game("plain.win", "Plain", options);
    options.flags |= uint64_t(1) << OptionBit_SandboxOff;
    Game("open.win", "Open", options);
    const Run plain = RunChild({"runner", "-game", "plain.win", "-headless"});
    const Run open = RunChild({"runner", "-game", "open.win", "-headless"});
    EXPECT_FALSE(Has(plain.output, message)) << plain.output;
    EXPECT_TRUE(Has(open.output, message)) << open.output;
}

} // namespace
