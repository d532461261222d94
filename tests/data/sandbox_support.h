// A game folder and a save area in a temporary folder, for the tests of
// files that scripts read and write.
#pragma once

#include "core/command_line.h"
#include "core/filesystem.h"
#include "core/game_data.h"
#include "core/options.h"
#include "core/paths.h"
#include "data/sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    Directory_Create(Path_GetDirectory(path, false));
    std::ofstream(path, std::ios::binary) << bytes;
}

// A game folder and a save area in a temporary folder; the current
// directory is the game folder while they exist.
class SandboxFolders {
protected:
    void MakeFolders()
    {
        char pattern[] = "/tmp/sandbox_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        game_ = root_ + "/game";
        save_ = root_ + "/xdg/TestGame";
        Directory_Create(game_);
        oldCwd_ = GetWorkingDirectory();
        ASSERT_EQ(chdir(game_.c_str()), 0);
        const char* xdg = std::getenv("XDG_DATA_HOME");
        oldXdg_ = xdg != nullptr ? std::optional<std::string>(xdg) : std::nullopt;
        setenv("XDG_DATA_HOME", (root_ + "/xdg").c_str(), 1);
        oldGameFile_ = g_CommandLine.gameFile;
        oldName_ = g_GameData.gameName;
        g_CommandLine.gameFile = game_ + "/data.win";
        g_GameData.gameName = "TestGame";
        Paths_ResetRun();
        g_Options.flags &= ~(uint64_t(1) << OptionBit_SandboxOff);
        LoadSave_ClearWhitelists();
    }
    void RemoveFolders()
    {
        ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
        if (oldXdg_)
            setenv("XDG_DATA_HOME", oldXdg_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        g_CommandLine.gameFile = oldGameFile_;
        g_GameData.gameName = oldName_;
        g_Options.flags &= ~(uint64_t(1) << OptionBit_SandboxOff);
        Paths_ResetRun();
        LoadSave_ClearWhitelists();
        Directory_Delete(root_);
    }

    std::string root_, game_, save_, oldCwd_;
    std::optional<std::string> oldXdg_, oldGameFile_;
    std::string oldName_;
};

// Turns a wait on a pipe into a failure instead of a hang: if the test is
// still running after five seconds, a writer opens the pipe (which frees a
// reader waiting on it) and the wait is recorded.
class PipeWatchdog {
public:
    explicit PipeWatchdog(std::string path) : path_(std::move(path)), thread_([this] { Watch(); }) {}
    ~PipeWatchdog()
    {
        done_ = true;
        thread_.join();
        if (fd_ >= 0)
            close(fd_);
    }
    bool Waited() const { return waited_; }

private:
    void Watch()
    {
        for (int i = 0; i < 100 && !done_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done_) {
            waited_ = true;
            fd_ = open(path_.c_str(), O_RDWR | O_NONBLOCK);
        }
    }
    std::string path_;
    std::atomic<bool> done_{false}, waited_{false};
    int fd_ = -1;
    std::thread thread_;
};

class Sandbox : public ::testing::Test, protected SandboxFolders {
protected:
    void SetUp() override { MakeFolders(); }
    void TearDown() override { RemoveFolders(); }
};
