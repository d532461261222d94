#include "core/game_loading.h"
#include "core/main_loop.h"
#include "core/run_command.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class UnzipTest : public ::testing::Test {
protected:
    UnzipTest()
    {
        root_ = fs::temp_directory_path() / ("runcmd_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~UnzipTest() override { fs::remove_all(root_); }

    // Writes an archive of (name, content) entries; a name ending in '/' is a folder.
    std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        std::string path = (root_ / "test.zip").string();
        int error = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(z, nullptr);
        for (const auto& [name, data] : entries) {
            if (!name.empty() && name.back() == '/') {
                EXPECT_GE(zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8), 0);
                continue;
            }
            zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
            EXPECT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
        }
        EXPECT_EQ(zip_close(z), 0);
        return path;
    }
    static std::string Read(const fs::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    fs::path root_;
};

TEST_F(UnzipTest, NestedFoldersAreCreatedAndLargeEntriesStreamWhole)
{
    std::string big(300 * 1024 + 7, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + (i >> 10));
    std::string zip = MakeZip({{"top.txt", "hello"}, {"a/", ""}, {"a/b/c/deep.bin", big}, {"a/x.txt", "x"}});
    fs::path out = root_ / "out" / "sub";
    EXPECT_EQ(Run_Unzip(zip.c_str(), out.c_str()), 4);
    EXPECT_EQ(Read(out / "top.txt"), "hello");
    EXPECT_EQ(Read(out / "a/x.txt"), "x");
    EXPECT_EQ(Read(out / "a/b/c/deep.bin"), big);
}

TEST_F(UnzipTest, EmptyOrMissingArchiveWritesNothing)
{
    // An empty archive is only its end record.
    fs::path empty = root_ / "empty.zip";
    std::ofstream(empty, std::ios::binary) << std::string("PK\x05\x06", 4) << std::string(18, '\0');
    fs::path out = root_ / "out";
    EXPECT_EQ(Run_Unzip(empty.c_str(), out.c_str()), 0);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(Run_Unzip((root_ / "missing.zip").c_str(), out.c_str()), 0);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(UnzipTest, EntriesLeavingTheDestinationAreSkipped)
{
    fs::path out = root_ / "out";
    fs::path outside = root_ / "outside";
    fs::create_directories(out);
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, out / "link");
    fs::create_symlink(outside / "target.txt", out / "file_link.txt");
    std::string zip = MakeZip({{"../escape.txt", "bad"},
                               {"a/../../escape2.txt", "bad"},
                               {"/tmp/absolute_runcmd.txt", "bad"},
                               {"link/through.txt", "bad"},
                               {"file_link.txt", "bad"},
                               {"ok/good.txt", "good"}});
    EXPECT_EQ(Run_Unzip(zip.c_str(), out.c_str()), 6);
    EXPECT_EQ(Read(out / "ok/good.txt"), "good");
    EXPECT_FALSE(fs::exists(root_ / "escape.txt"));
    EXPECT_FALSE(fs::exists(root_ / "escape2.txt"));
    EXPECT_FALSE(fs::exists("/tmp/absolute_runcmd.txt"));
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST(RunStateTest, InitSetsTheStartValuesAndRunsTheHooks)
{
    static int inits, frees; // counted afresh at each run of the test
    inits = frees = 0;
    g_RunStateHooks.init = [] { ++inits; };
    g_RunStateHooks.free = [] { ++frees; };
    g_RunnerGameState.score = 50;
    g_RunnerGameState.lives = 3;
    g_RunnerGameState.health = 12;
    g_RunnerGameState.transitionKind = 4;
    g_RunnerGameState.cursorSprite = 2;
    g_RunState.drawEnabled = false;
    RunState_Init();
    EXPECT_EQ(g_RunnerGameState.score, 0);
    EXPECT_EQ(g_RunnerGameState.lives, -1);
    EXPECT_EQ(g_RunnerGameState.health, 100.0);
    EXPECT_EQ(g_RunnerGameState.transitionKind, 0);
    EXPECT_EQ(g_RunnerGameState.cursorSprite, -1);
    EXPECT_TRUE(g_RunState.drawEnabled);
    g_RunnerGameState.score = 9;
    RunState_Free();
    EXPECT_EQ(g_RunnerGameState.score, 0);
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(frees, 1);
    g_RunStateHooks = {};
}

TEST(RunStateTest, SetCurrentRoomWritesTheOwnersPointer)
{
    CRoom* current = nullptr;
    auto* room = reinterpret_cast<CRoom*>(&current + 1); // an address only, never read
    // No owner yet (an earlier test's room loaders name the running room's
    // pointer, which must not keep this address): nothing to write.
    g_RunStateHooks = {};
    Room_SetCurrent(room);
    g_RunStateHooks.currentRoom = &current;
    Room_SetCurrent(room);
    EXPECT_EQ(current, room);
    Room_SetCurrent(nullptr);
    EXPECT_EQ(current, nullptr);
    g_RunStateHooks = {};
}

TEST(RunStateTest, BringToFrontWithoutAWindowDoesNothing)
{
    Window_BringToFront();
}

} // namespace
