#include "core/process.h"

#include "builtins/math_builtins.h"
#include "builtins/method_builtins.h"
#include "builtins/misc_functions.h"
#include "builtins/resource_builtins.h"
#include "builtins/tamber_functions.h"
#include "code/builtin_variables.h"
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
#include "platform/thread.h"
#include "platform/timer.h"
#include "value/console.h"
#include "value/crc32.h"
#include "value/error.h"
#include "value/exception.h"
#include "value/gc.h"
#include "value/memory.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

ProcessState g_Process;

namespace {

constexpr size_t kMaxAtFileName = 2047;

bool OnMainThread()
{
    return g_MainThreadSlot >= 0 && Tls_GetValue(g_MainThreadSlot) == 1;
}

// What the loader found, for the start-up log.
void LogGameSummary()
{
    const LoadedGameData& g = g_GameData;
    const GameHeader& h = g.header;
    tagIConsole& log = *StartupConsole;
    log.Output("Game data %s: %u bytes\n", g_CommandLine.gameFile.value_or("").c_str(), g.image.size);
    log.Output("  header %s version %d, major version %d: \"%s\"", GameData_TagText(h.tag).text, h.version,
               h.major, g.gameName.c_str());
    if (!g.displayName.empty())
        log.Output(" (\"%s\")", g.displayName.c_str());
    log.Output(", configuration \"%s\"\n", g.configName.c_str());
    if (h.version >= 8)
        log.Output("  window %ux%u, flags 0x%08X\n", h.windowWidth, h.windowHeight, h.flags);
    log.Output("  rooms %u, order:", h.roomCount);
    for (uint32_t i = 0; i < h.roomCount; ++i)
        log.Output(" %u", h.RoomAt(i));
    log.Output("\n");
    if (h.hasGameSpeed)
        log.Output("  game speed %g\n", double(h.gameSpeed));
    log.Output("  strings %u\n", g.stringCount);
    GameDataChunkWalk walk(g.image);
    GameDataChunk chunk;
    while (walk.Next(&chunk))
        log.Output("  chunk %s at %u: %u bytes\n", GameData_TagText(chunk.tag).text, chunk.offset - 8,
                   chunk.body.size);
}

// A script exception that escapes a start-up or shut-down step ends the
// process. Until the value module's uncaught-exception handler (with the
// game's own handler) exists, it is printed the way that handler prints it.
[[noreturn]] void Process_Uncaught(const TBOVLException& e)
{
    const char* rows = "############################################################################################";
    ErrorConsole.Output("%s\n%s\n", rows, e.longMessage.empty() ? e.message.c_str() : e.longMessage.c_str());
    for (const std::string& frame : e.stacktrace)
        ErrorConsole.Output("%s\n", frame.c_str());
    ErrorConsole.Output("%s\n", rows);
    std::exit(1);
}

template <class Step>
auto Guarded(Step step)
{
    try {
        return step();
    } catch (const TBOVLException& e) {
        Process_Uncaught(e);
    }
}

// One run of the entry: from the "data.win" search to the end of the run.
// False when the modules could not start.
bool Runner_Run()
{
    CommandLineSettings& cl = g_CommandLine;
    g_Process.restart = false;
    g_Process.gameRunning = false;
    g_Process.quitReceived = false;
    Paths_ResetRun();
    const std::string beside = Path_GetDirectory(GetExecutablePath(), true) + "data.win";
    if (File_Exists(beside))
        cl.gameFile = beside;
    CommandLine_Parse(g_Process.commandLine.c_str());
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
    if (!cl.headless)
        while (g_Process.gameRunning) {
            TouchPointer_SavePrevious();
            MainLoop_Tick();
            if (OnMainThread())
                ProcessMessages();
        }
    if (!g_Process.gameRunning)
        Run_EndGame();
    Guarded(Runner_StopCapture);
    Window_PostQuit();
    Guarded(Runner_ShutdownModules);
    Runner_PrepareRelaunch();
    // The run's caption records and window-side settings are reset by the
    // run-command helpers once they exist.
    cl.gameFile.reset();
    Paths_ResetRun();
    return true;
}

} // namespace

int Runner_Main(int argc, char** argv)
{
    g_Process.exitCode = 0;
    g_Process.commandLine = CommandLine_Join(argc, argv);
    Process_MoveAtFiles();
    do
        if (!Runner_Run())
            return 0;
    while (g_Process.restart);
    // Ends the raised period ("Unsetting previous scheduler resolution")
    // and restores the sleep margin.
    if (Timer_GetResolution() >= 0)
        Timer_SetResolution(0);
    return g_Process.exitCode;
}

void Process_MoveAtFiles()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
        std::string name = entry.path().filename().string();
        if (name.find('@') != std::string::npos)
            names.push_back(std::move(name));
    }
    for (const std::string& name : names) {
        // Plain files only: no directories or links, nothing read-only or hidden.
        struct stat st;
        if (name.size() > kMaxAtFileName || name[0] == '.' || lstat(name.c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)
            continue;
        std::vector<std::string> parts;
        for (size_t from = 0;;) {
            const size_t at = name.find('@', from);
            parts.push_back(name.substr(from, at - from));
            if (at == std::string::npos)
                break;
            from = at + 1;
        }
        // An empty first part would name the root; ".." would climb out.
        bool refused = false;
        for (const std::string& part : parts)
            refused |= part.empty() || part == "..";
        if (refused) {
            DebugLogConsole.Output("Not moving \"%s\": its name leads out of the working directory\n", name.c_str());
            continue;
        }
        std::string target;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            target += parts[i];
            Directory_CreateOne(target);
            target += '/';
        }
        target += parts.back();
        if (File_Rename(name, target) != 0)
            DebugLogConsole.Output("Could not move \"%s\" to \"%s\"\n", name.c_str(), target.c_str());
    }
}

bool Runner_InitModules()
{
    // Still to come with their modules: the built-in image table, view slots,
    // particles, caption records, the collision tree's scratch buffer.
    Memory_SetFailureCallback(Error_ReportCallback);
    RunState_Init();
    Timing_Init();
    CRC32_InitTable();
    MemoryManagerMutex_Create();
    TempDirectory_Init();
    HighScore_Clear();
    g_ErrorHooks.eventName = EventName_Describe;
    g_GameLoadHooks.registerBuiltins = InitOVLFunctions;
    Calls_InitHooks();
    Method_InstallHooks();
    Instances_InstallHooks();
    g_UpdatePhaseHooks.collisionEvents = HandleCollision;
    InstanceVariables_Register();
    GameVariables_Register();
    BuiltinVariable_InitTable();
    InstanceLists_Init();
    Frame_InstallHooks();
    AsyncRequest_Init();
    g_GameLoadHooks.objectsReset = Objects_Init;
    g_GameLoadHooks.objectPrepare = Object_Prepare;
    g_ErrorHooks.objectName = Object_GetName;
    Textures_InstallHooks();
    Draw_InitCircleTable();
    g_GameLoadHooks.setDrawColour = Draw_SetColour;
    Camera_RegisterFunctions(); // before the game data: the camera and view built-ins take ids 0 to 47
    ProcessMessages();
    return true;
}

void Runner_StartUp()
{
    tagIConsole& log = *StartupConsole;
    if (g_MainThreadSlot < 0)
        g_MainThreadSlot = Tls_Alloc();
    Tls_SetValue(g_MainThreadSlot, 1);
    // The error dialog takes its text and Ignore flag from the reporter.
    log.Output("Create Error Form\n");
    // The job manager and the texture load manager start here once they exist.
    Memory_Preinit(); // threads may allocate from here on
    g_CodeRunnerEnabled = g_CommandLine.codeRunnerEnabled;
    log.Output("\n***************************************\n*     Tamber Games Runner v%d.%d(%d)[r%d]    *\n"
               "***************************************\t \n",
               kRunnerVersionMajor, kRunnerVersionMinor, kRunnerVersionBuild, kRunnerVersionRelease);
    RunnerLoadGame();

    log.Output("Get Resolution\n");
    const GameImageBlock image = GameImage();
    // A start-up that fails must not end the process as if the game had run:
    // each failure below leaves exit code 1.
    if (!GameData_Prescan(image.data, image.size)) {
        g_Process.exitCode = 1;
        return;
    }
    if (!g_GameData.hasHeader) {
        ErrorConsole.Output("%s has no header chunk (GEN8)\n", g_CommandLine.gameFile.value_or("").c_str());
        g_Process.exitCode = 1;
        return;
    }
    LogGameSummary();
    CrashReport_Prepare(); // the save area is known now

    log.Output("Create Window\n");
    const GameHeader& h = g_GameData.header;
    const bool sized = h.windowWidth != 0 && h.windowHeight != 0;
    Window_Create(sized ? int(h.windowWidth) : 800, sized ? int(h.windowHeight) : 480);
    log.Output("Init Graphics\n");
    if (!Runner_InitGraphics())
        return;
    log.Output("IO Init\n");
    IO_Init();
    log.Output("Process Messages\n");
    ProcessMessages();
    log.Output("Splash!\n");
    if (!g_CommandLine.headless && Splash_Available())
        Splash_Show();
    // The first frame's begin and the particle textures come with the device
    // and the particles.
    log.Output("Start Frame\n");
    log.Output("Part Create Textures\n");
    log.Output("Debug Init Remote Interface\n");
    log.Output("VM Init\n");
    VM_Init();
    log.Output("Create Load Form\n");
    log.Output("Do The Work\n");
    std::srand(unsigned(std::time(nullptr)));
    CRC32_InitTable();

    if (!LoadGameData()) {
        DebugLogConsole.Output("Failed to load the game\n");
        g_Process.exitCode = 1;
        return;
    }
    ErrorConsole.Output("Variable_Global_Init()\n");
    Variable_Global_Init();
    ErrorConsole.Output("PrepareGame()\n");
    if (!PrepareGame()) {
        g_Process.exitCode = 1;
        return;
    }
    ErrorConsole.Output("Run_Start\n");
    Run_Start();
    PostAudioSystemStatus();
    // The skeleton loader's error count is reported here once it exists.
}

namespace {

// Groups whose built-ins come from more than one module, in order.
void RegisterBuffersGroup()
{
    Buffer_Init();
    VertexBufferFunctions_Register();
}
// (The shader built-ins register before the formats once they exist.)
void RegisterShadersGroup() { VertexFormatFunctions_Register(); }
// The layer family closes the row.
void RegisterTamberGroup()
{
    TamberFunctions_Register();
    Layer_RegisterFunctions();
}

} // namespace

void InitOVLFunctions()
{
    // Each group's registrar belongs to the module of its built-ins; the
    // groups without one yet register nothing.
    static constexpr struct {
        const char* label;
        void (*registrar)();
    } kGroups[] = {
        {"HighScore..", HighScore_Load}, {"Game..", Function_Game_Register},     {"Math..", MathFunctions_Register},
        {"Graphic..", GraphicsFunctions_Register}, {"Action..", nullptr},   {"File..", File_RegisterFunctions},
        {"Resource..", ResourceFunctions_Register}, {"Interaction..", InteractionFunctions_Register}, {"3D..", GPUFunctions_Register},
        {"Particle..", nullptr},         {"Misc..", MiscFunctions_Register},  {"Time..", RegisterTimeFunctions},
        {"DS..", DS_RegisterFunctions},  {"Sound..", SoundPlayFunctions_Register}, {"Physics..", nullptr},
        {"Gamepad..", RegisterGamepadFunctions}, {"Buffers..", RegisterBuffersGroup}, {"Networking..", nullptr},
        {"Shaders..", RegisterShadersGroup},          {"Tamber..", RegisterTamberGroup}, {"Multiplayer..", nullptr},
    };
    for (const auto& group : kGroups) {
        StartupConsole->Output("%s", group.label);
        if (group.registrar != nullptr)
            group.registrar();
    }
    StartupConsole->Output("Fini\n");
}

// Lacks input recording and playback and the profiler, which close here.
void Runner_StopCapture() {}

void Runner_ShutdownModules()
{
    // The other modules free themselves here, in order, as they arrive:
    // gestures, networking, sequences, then after the high scores the
    // built-in table, grids, rooms, instances, objects, particles, sprites,
    // vertex formats, backgrounds, textures, scripts, built-in variables,
    // fonts, text, open files, timelines, game data, profiler, audio,
    // graphics; after the window, buffers and the collector.
    HighScore_Save();
    IO_Shutdown();
    PersistentInstances_Free();
    TimeSources_Free();
    Object_FreeEventLists();
    Objects_FreeAll();
    VertexFormats_FreeAll();
    Script_Free();
    BuiltinVariable_FreeTable();
    File_CloseAll();
    Runner_FreeGameData();
    Runner_ShutdownGraphics();
    Window_Destroy();
    Buffer_DeleteAll();
    // The collector goes last: the data-structure maps may hold its objects.
    Method_ClearCache(); // its methods go with the collector
    GC_Shutdown();
    DS_DestroyAll();
    GC_CollectNow();
    GC_Reset();
    RunState_Free();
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
