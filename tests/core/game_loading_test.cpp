// The loading sequence: the game file with "options.ini" and the
// debug-information file beside it, preparing the game and releasing it.
#include "core/command_line.h"
#include "core/filesystem.h"
#include "core/game_loading.h"
#include "core/load_support.h"
#include "core/options.h"
#include "core/child_process.h"
#include "gamedata/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

struct GameLoading : testing::Test {
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "loading.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
        saved_ = g_CommandLine;
        g_CommandLine = CommandLineSettings{};
        g_CommandLine.headless = true;
        g_GameLoadHooks = {};
    }
    void TearDown() override
    {
        {
            ConsoleCapture quiet;
            Runner_FreeGameData();
        }
        LoadedGame_Reset();
        g_CommandLine = saved_;
        g_GameLoadHooks = {};
        std::filesystem::remove_all(dir_);
    }

    // Writes a game with code indices of its own and returns its path.
    std::string WriteGame(const std::string& name)
    {
        gamedata::GameProject p;
        p.header.gameName = "Loading";
        p.header.flags = GameFlag_Interpolate;
        p.header.gameSpeed = 50.0f;
        p.code.scripts = {{{"ovl_Script_missing", 7}}};
        bytes_ = gamedata::GameData_Build(p);
        WriteBytes(dir_ + name, bytes_);
        return dir_ + name;
    }

    // Reads the game as the start-up does; the log comes back.
    std::string Load(const std::string& path)
    {
        g_CommandLine.gameFile = path;
        ConsoleCapture capture;
        RunnerLoadGame();
        return capture.text;
    }

    std::string dir_;
    std::vector<uint8_t> bytes_;
    CommandLineSettings saved_;
};

} // namespace

TEST_F(GameLoading, ReadsTheGameTheOptionsAndTheDebugFile)
{
    const std::string game = WriteGame("game.win");
    gamedata::IniRecord ini;
    ini.sections = {{"DEFAULT", {{"Debug", "1"}, {"Trace", "true"}, {"OrientPortrait", "True"}}}};
    std::ofstream(dir_ + "options.ini") << gamedata::OptionsIni_Write(ini);
    gamedata::DebugInfoRecord debug;
    debug.lineTables = {{{10, 20, 30}}, std::nullopt};
    debug.sources = {{"x = 1;"}, std::nullopt};
    debug.instances = {{1, 2, 3, 4}};
    WriteBytes(dir_ + "game.tbdebug", gamedata::DebugInfo_Build(debug));

    const std::string log = Load(game);
    for (const std::string& line :
         {"RunnerLoadGame: " + game + "\n", "####!!!!$$$$$$ pwd - " + dir_ + "\n",
          "TBG Game launching. Game file: " + game + "\n", "Checking if INIFile exists at " + dir_ + "options.ini\n",
          "INIFile " + dir_ + "options.ini Exists, loading....\n", std::string("Process Chunk: DBGI   "),
          std::string("Process Chunk: SCPT   "), std::string("Process Chunk: INST   "), "Reading File " + game + "\n",
          "Loaded File " + game + "(" + std::to_string(bytes_.size()) + ")\n", std::string("IFF wad found\n")})
        EXPECT_TRUE(Has(log, line)) << line << " in:\n" << log;
    EXPECT_TRUE(g_CommandLine.debug);
    EXPECT_FALSE(g_CommandLine.trace); // "true" is neither "True" nor a number
    EXPECT_EQ(GameFile_Path(), game);
    EXPECT_TRUE(GameFile_FoundInReadArea());
    const GameImageBlock image = GameImage();
    ASSERT_EQ(image.size, bytes_.size());
    EXPECT_EQ(std::memcmp(image.data, bytes_.data(), bytes_.size()), 0);
    ASSERT_NE(g_pCompiledGameInfo, nullptr);
    EXPECT_EQ(g_pCompiledGameInfo->callStackHead, &g_pCallStack);

    const uint8_t* record = Code_GetEntryData(0);
    ASSERT_NE(record, nullptr);
    uint32_t words[4];
    std::memcpy(words, record, sizeof words);
    EXPECT_EQ(words[0], 3u);
    EXPECT_EQ(words[3], 30u);
    EXPECT_EQ(Code_GetEntryData(1), nullptr); // no table for that index
    EXPECT_EQ(Code_GetEntryData(2), nullptr);
    EXPECT_EQ(Code_GetEntryData(-1), nullptr);
    EXPECT_STREQ(Code_GetDebugSource(0), "x = 1;");
    EXPECT_EQ(Code_GetDebugSource(1), nullptr);
    EXPECT_EQ(g_CodeData.instCount, 1u);

    // Released at shut-down: the record, the debug file and its lists; the
    // image pointer is forgotten. A second release finds nothing.
    {
        ConsoleCapture quiet;
        Runner_FreeGameData();
        Runner_FreeGameData();
    }
    EXPECT_EQ(g_pCompiledGameInfo, nullptr);
    EXPECT_EQ(Code_GetEntryData(0), nullptr);
    EXPECT_EQ(g_CodeData.instCount, 0u);
    EXPECT_EQ(GameImage().data, nullptr);
}

TEST_F(GameLoading, PathsWithoutAFolderOrAnExtension)
{
    WriteGame("game.win");
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::string log = Load("game.win");
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(Has(log, "TBG Game launching. Game file: game.win\n")) << log;
    EXPECT_FALSE(Has(log, "Checking if INIFile")) << log;

    // No extension: no debug file is looked for; a dot in a folder's name
    // does not start one.
    std::filesystem::create_directory(dir_ + "folder.d");
    WriteBytes(dir_ + "folder.d/game", bytes_);
    gamedata::DebugInfoRecord debug;
    debug.lineTables = {{{1}}};
    WriteBytes(dir_ + "folder.tbdebug", gamedata::DebugInfo_Build(debug));
    log = Load(dir_ + "folder.d/game");
    EXPECT_TRUE(Has(log, "IFF wad found")) << log;
    EXPECT_FALSE(Has(log, "Process Chunk: DBGI")) << log;
    EXPECT_EQ(Code_GetEntryData(0), nullptr);
}

// The game file is opened once and the open answers whether it was found:
// the same answer File_Exists gives by name, the same bytes a plain read
// gives. Paths that cannot be read end the run; a child reports the answer
// at its exit.
TEST_F(GameLoading, TheOpenedGameFileAnswersAsALookUpByName)
{
    const std::string game = WriteGame("game.win");
    std::filesystem::create_symlink(game, dir_ + "link.win");
    std::filesystem::create_directory(dir_ + "real");
    WriteBytes(dir_ + "real/inner.win", bytes_);
    std::filesystem::create_directory_symlink(dir_ + "real", dir_ + "linked");
    std::filesystem::create_directory(dir_ + "folder.win");
    std::filesystem::create_symlink(dir_ + "missing.win", dir_ + "dangling.win");
    WriteBytes(dir_ + "empty.win", {});
    // Larger than a FORM size can describe: there, but not read.
    std::filesystem::resize_file(WriteGame("huge.win"), (uintmax_t(1) << 32) + 8);
    const struct {
        std::string path;
        bool loads;
    } cases[] = {
        {game, true},
        {dir_ + "link.win", true},
        {dir_ + "linked/inner.win", true},
        {dir_ + "empty.win", true},
        {dir_ + "huge.win", false},
        {dir_ + "folder.win", false},
        {"/dev/null", false},
        {dir_ + "missing.win", false},
        {dir_ + "dangling.win", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const bool exists = File_Exists(c.path);
        if (!c.loads) {
            EXPECT_EXIT(
                {
                    std::atexit([] { std::fprintf(stderr, "found %d\n", GameFile_FoundInReadArea() ? 1 : 0); });
                    Load(c.path);
                },
                testing::ExitedWithCode(1), exists ? "found 1" : "found 0");
            continue;
        }
        Load(c.path);
        EXPECT_EQ(GameFile_FoundInReadArea(), exists);
        std::ifstream in(c.path, std::ios::binary);
        const std::vector<uint8_t> plain{std::istreambuf_iterator<char>(in), {}};
        const GameImageBlock image = GameImage();
        ASSERT_EQ(image.size, plain.size());
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), image.data)); // an empty file's image may be null
    }
}

TEST_F(GameLoading, DamagedDebugFilesAreIgnored)
{
    const std::string game = WriteGame("game.win");
    gamedata::DebugInfoRecord debug;
    debug.lineTables = {{{1, 2}}};
    std::vector<uint8_t> file = gamedata::DebugInfo_Build(debug);
    SetU32(file, 4, uint32_t(file.size())); // FORM size off
    WriteBytes(dir_ + "game.tbdebug", file);
    std::string log = Load(game);
    EXPECT_FALSE(Has(log, "Process Chunk: DBGI")) << log;
    EXPECT_EQ(Code_GetEntryData(0), nullptr);

    file = gamedata::DebugInfo_Build(debug);
    SetU32(file, 16, 0x7FFFFFFF); // the DBGI count
    WriteBytes(dir_ + "game.tbdebug", file);
    log = Load(game);
    EXPECT_TRUE(Has(log, dir_ + "game.tbdebug is damaged: it is ignored\n")) << log;
    EXPECT_EQ(Code_GetEntryData(0), nullptr);
    EXPECT_TRUE(Has(log, "IFF wad found")); // the game still loads
}

TEST_F(GameLoading, PrepareGameStepsAndTheirFailure)
{
    static int cursor, interpolate;
    cursor = interpolate = -9;
    g_GameLoadHooks.setCursor = [](int c) { cursor = c; };
    g_GameLoadHooks.setTextureFilterAll = [](bool on) { interpolate = on; };
    const std::string game = WriteGame("game.win");
    Load(game);
    ConsoleCapture capture;
    ExitHook hook;
    const GameImageBlock image = GameImage();
    ASSERT_TRUE(GameData_Prescan(image.data, image.size));
    ASSERT_TRUE(LoadGameData());
    FrameTimer_SetFPS(&g_GameSpeedTimer, 10.0);
    g_RunnerGameState.lives = 3;
    g_RunnerGameState.score = 9;
    EXPECT_FALSE(PrepareGame()); // its script names a code index the game lacks
    EXPECT_TRUE(Has(capture.text, "Audio_Init()\nGame_Prepare()\nScript_Prepare() \n")) << capture.text;
    EXPECT_TRUE(Has(capture.text, "COMPILATION ERROR in Script: ovl_Script_missing\n")) << capture.text;
    EXPECT_TRUE(Has(capture.text, "Failed to compile the scripts.\n")) << capture.text;
    EXPECT_FALSE(Has(capture.text, "TimeLine_Prepare()")) << capture.text;
    EXPECT_EQ(g_GameSpeedTimer.rate, 50.0); // the header's game speed again
    EXPECT_EQ(g_RunnerGameState.lives, -1);
    EXPECT_EQ(g_RunnerGameState.score, 0);
    EXPECT_EQ(g_RunnerGameState.cursorSprite, -1);
    EXPECT_EQ(cursor, g_Options.Has(OptionBit_ShowCursor) ? 0 : -1);
    EXPECT_EQ(interpolate, 1);
}
