// The process entry and what it drives: preparing the process, the command
// line, the modules, the start-up sequence that ends with the first room
// running, the frame loop, the end of a run and a relaunch of another game
// inside the same process.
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

// The process entry: returns the exit code.
int Runner_Main(int argc, char** argv);

// Initialises the modules that need no window; false ends the process with 0.
bool Runner_InitModules();
// From the main-thread slot to the first room; returns early when a step fails.
void Runner_StartUp();
// Registers the built-in functions group by group.
void InitOVLFunctions();
// Closes input recording or playback and the profiler's capture.
void Runner_StopCapture();
void Runner_ShutdownModules();
// With "-exit": the next run of the entry runs that game.
void Runner_PrepareRelaunch();
// Validating (true) or fast unchecked built-ins where both exist.
void Runner_SetReleaseMode(bool checks);

// Moves every plain file of the working directory whose name holds "@" into
// the folders that its "@"-separated name spells, creating them. Names
// that would leave the working directory are refused.
void Process_MoveAtFiles();
