// The top of the runner: the process entry, one run of a game from the
// command line to its end, the modules' start-up and shut-down in their
// order, and the one place where every module's hooks are installed.
// A program, the demo and every integration test start the runner here.
#pragma once

#include <cstdint>

struct CompiledGameInfo;

// The program's entry: links the game's native code (null: a game without
// any) and runs the process entry. Returns the exit code.
int App_Main(int argc, char** argv, const CompiledGameInfo* game);
// The game's native code the runs call (null: none); App_Main's first step.
void App_LinkGame(const CompiledGameInfo* game);
// The process entry: runs the game the command line names, again for each
// relaunch ("-exit"). Returns the exit code.
int Runner_Main(int argc, char** argv);

// Every module's chunk readers, hook-struct fields and built-in tables, once
// for all: each module's install routine called in one place (hooks.cpp).
// Safe to call again; each run's start calls it.
void App_InstallHooks();
// The extension tables' library folder, runner services, temporary instance and "-ext" switch.
void App_InstallExtensionHooks();
// The debugger link's reply bodies and its reach into the main loop, the window and the room.
void App_InstallDebuggerHooks();
// Ends the process at once with the exit code (an uncaught error, a refused
// load): the output flushed, no static destruction while threads still run.
[[noreturn]] void App_EndProcess(int exitCode);
// The window procedure's calls into input and the pause event, as the
// start-up installs them.
struct WindowInputCalls;
WindowInputCalls App_WindowInputCalls();

// One run's start as the process entry does it, from g_Process.commandLine:
// hooks, the command line, the modules, the game started and its first room
// entered. False when the modules could not start. While g_Process.gameRunning
// the caller ticks the frame (app/main_loop.h); App_EndRun ends the run.
bool App_BeginRun();
void App_EndRun();

// The steps of a run's start, in order (App_BeginRun calls them).
// Initialises the modules that need no window; false ends the process with 0.
bool Runner_InitModules();
// From the main-thread slot to the first room; returns early when a step fails.
void Runner_StartUp();
// Registers the built-in functions group by group.
void InitOVLFunctions();
// Closes input recording or playback and the profiler's capture.
void Runner_StopCapture();
// Every module's shut-down, in order.
void Runner_ShutdownModules();
// With "-exit": the next run of the entry runs that game.
void Runner_PrepareRelaunch();
// Validating (true) or fast unchecked built-ins where both exist.
void Runner_SetReleaseMode(bool checks);
