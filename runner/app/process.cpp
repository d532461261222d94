#include "app/app.h"
#include "app/main_loop.h"
#include "core/process.h"

#include "builtins/math_builtins.h"
#include "builtins/method_builtins.h"
#include "builtins/misc_functions.h"
#include "builtins/resource_builtins.h"
#include "builtins/tamber_functions.h"
#include "code/builtin_variables.h"
#include "code/compiled_game.h"
#include "code/internal_builtins.h"
#include "code/calls.h"
#include "code/code_entry.h"
#include "code/script_table.h"
#include "core/clock.h"
#include "core/collision_phase.h"
#include "core/command_line.h"
#include "core/crash_report.h"
#include "core/event_dispatch.h"
#include "core/event_names.h"
#include "core/filesystem.h"
#include "core/game_builtins.h"
#include "core/game_data.h"
#include "core/hiscore.h"
#include "core/instance.h"
#include "core/instance_variables.h"
#include "core/message_pump.h"
#include "core/objects.h"
#include "core/paths.h"
#include "core/run_command.h"
#include "core/startup_services.h"
#include "audio/play_request.h"
#include "input/gamepad_builtins.h"
#include "input/interaction_builtins.h"
#include "core/time_source.h"
#include "core/update_phases.h"
#include "core/window.h"
#include "data/async_request.h"
#include "data/buffer_registry.h"
#include "data/ds_builtins.h"
#include "data/ds_registry.h"
#include "data/file_builtins.h"
#include "draw/gpu_builtins.h"
#include "draw/graphics_builtins.h"
#include "draw/primitives.h"
#include "draw/vertex_builtins.h"
#include "gfx/vertex_format.h"
#include "gfx/texture.h"
#include "room/camera.h"
#include "room/game_variables.h"
#include "room/layer_builtins.h"
#include "room/room_switch.h"
#include "room/room_table.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "platform/timer.h"
#include "value/console.h"
#include "value/crc32.h"
#include "value/error.h"
#include "value/exception.h"
#include "value/gc.h"
#include "value/job_manager.h"
#include "value/memory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

bool OnMainThread()
{
    return g_MainThreadSlot >= 0 && Tls_GetValue(g_MainThreadSlot) == 1;
}

// A script exception that escapes a start-up or shut-down step ends the
// process through the game's own uncaught-exception handler, as one that
// escapes a frame does (its result is the exit code).
template <class Step>
auto Guarded(Step step)
{
    try {
        return step();
    } catch (const TBOVLException& e) {
        Exception_Unhandled(e);
    }
}

// One run of the entry: from the "data.win" search to the end of the run.
// False when the modules could not start.
bool Runner_Run()
{
    if (!App_BeginRun())
        return false;
    if (!g_CommandLine.headless)
        while (g_Process.gameRunning) {
            TouchPointer_SavePrevious();
            MainLoop_Tick();
            if (OnMainThread())
                ProcessMessages();
        }
    App_EndRun();
    return true;
}

} // namespace

bool App_BeginRun()
{
    App_InstallHooks();
    CommandLineSettings& cl = g_CommandLine;
    g_Process.restart = false;
    g_Process.gameRunning = false;
    g_Process.quitReceived = false;
    Paths_ResetRun();
    const std::string beside = Path_GetDirectory(GetExecutablePath(), true) + "data.win";
    if (File_Exists(beside))
        cl.gameFile = beside;
    CommandLine_Parse(g_Process.commandLine.c_str());
    if (!cl.headless && !PlatformVideo_HasDisplay()) {
        ErrorConsole.Output("No display (DISPLAY and WAYLAND_DISPLAY are unset): running headless\n");
        CommandLine_MakeHeadless(cl);
    }
    if (cl.crashCapture)
        CrashReport_Install();
    if (cl.gameFile && !cl.gameFile->empty()) {
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(*cl.gameFile, ec);
        if (!ec)
            cl.gameFile = full.string();
    }
    if (!Guarded(Runner_InitModules))
        return false;
    Timer_SetResolution(int32_t(Platform_TimerCaps().minPeriod));
    Guarded(Runner_StartUp);
    Window_SetFocus();
    return true;
}

void App_EndRun()
{
    CommandLineSettings& cl = g_CommandLine;
    // A run left with its room still running (headless, or a relaunch asked
    // for mid-game) ends the game too: its Game End and Clean Up events run
    // while the modules they call are there, not when the rooms are freed.
    if (!g_Process.gameRunning || g_RunRoom != nullptr)
        Run_EndGame();
    Guarded(Runner_StopCapture);
    Window_PostQuit();
    Guarded(Runner_ShutdownModules);
    Runner_PrepareRelaunch();
    // The run's caption records and window-side settings are reset by the
    // run-command helpers once they exist.
    cl.gameFile.reset();
    Paths_ResetRun();
}

void App_EndProcess(int exitCode)
{
    std::fflush(nullptr);
    _exit(exitCode);
}

void App_LinkGame(const CompiledGameInfo* game)
{
    if (game != nullptr)
        CompiledGame_Link(game);
}

int App_Main(int argc, char** argv, const CompiledGameInfo* game)
{
    App_LinkGame(game);
    return Runner_Main(argc, argv);
}

int Runner_Main(int argc, char** argv)
{
    if (CommandLine_AsksForHelp(argc, argv)) {
        std::fputs(CommandLine_Usage(), stdout);
        return 0;
    }
    g_Process.exitCode = 0;
    g_Process.commandLine = CommandLine_Join(argc, argv);
    Process_MoveAtFiles();
    do
        if (!Runner_Run()) {
            JobManager_Shutdown();
            return 0;
        }
    while (g_Process.restart);
    JobManager_Shutdown(); // the workers end with the process
    // Ends the raised period ("Unsetting previous scheduler resolution")
    // and restores the sleep margin.
    if (Timer_GetResolution() >= 0)
        Timer_SetResolution(0);
    return g_Process.exitCode;
}

void Runner_PrepareRelaunch()
{
    CommandLineSettings& cl = g_CommandLine;
    if (!cl.exitFile)
        return;
    g_ErrorAborting = false;
    g_Process.commandLine = "-game \"" + *cl.exitFile + "\"";
    g_Process.restart = true;
    cl.exitFile.reset();
    Paths_ResetRun(); // the save folder is named again for the next game
}

void Runner_SetReleaseMode(bool checks)
{
    // (The grid built-ins' routines are swapped here once they follow this switch.)
    g_Process.checks = checks;
    VertexFunctions_SelectWriters(checks);
}
