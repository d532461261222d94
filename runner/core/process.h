// The process's state across runs (the command line, the relaunch request,
// the game-running flag, the exit code) and the preparation of the working
// directory. The entry that drives them lives in app/app.h.
#pragma once

#include <cstdint>
#include <string>

constexpr int kRunnerVersionMajor = 1;
constexpr int kRunnerVersionMinor = 0;
constexpr int kRunnerVersionBuild = 0;
constexpr int kRunnerVersionRelease = 1;

struct ProcessState {
    std::string commandLine;   // replaced by the relaunch's own
    bool restart = false;      // run the whole entry again ("-exit")
    bool gameRunning = false;  // frames run while set
    bool quitReceived = false;
    int32_t exitCode = 0;      // set by the game-end built-ins
    bool checks = true;        // Runner_SetReleaseMode
};
extern ProcessState g_Process;

// Moves every plain file of the working directory whose name holds "@" into
// the folders that its "@"-separated name spells, creating them. Names
// that would leave the working directory are refused.
void Process_MoveAtFiles();
