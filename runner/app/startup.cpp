// The modules' start-up and shut-down, in their order.

#include "app/app.h"
#include "code/debugger.h"
#include "code/profiler.h"
#include "room/debug_overlay.h"
#include "app/main_loop.h"
#include "core/process.h"
#include "audio/audio_main.h"
#include "builtins/asset_tags.h"
#include "builtins/gif_recording.h"
#include "builtins/math_builtins.h"
#include "builtins/method_builtins.h"
#include "builtins/misc_functions.h"
#include "builtins/os_builtins.h"
#include "builtins/resource_builtins.h"
#include "builtins/tamber_functions.h"
#include "builtins/video.h"
#include "code/builtin_functions.h"
#include "code/extension.h"
#include "code/builtin_variables.h"
#include "code/internal_builtins.h"
#include "code/calls.h"
#include "code/code_entry.h"
#include "code/script_table.h"
#include "code/vm.h"
#include "core/clock.h"
#include "core/collision_phase.h"
#include "core/code_bind_guard.h"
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
#include "audio/audio_main.h"
#include "audio/play_request.h"
#include "audio/sound_builtins.h"
#include "input/gamepad_builtins.h"
#include "input/gesture.h"
#include "input/interaction_builtins.h"
#include "input/input_record.h"
#include "core/time_source.h"
#include "core/update_phases.h"
#include "core/window.h"
#include "data/async_request.h"
#include "data/buffer_registry.h"
#include "net/network.h"
#include "data/ds_builtins.h"
#include "data/ds_registry.h"
#include "data/file_builtins.h"
#include "draw/font.h"
#include "draw/gpu_builtins.h"
#include "draw/graphics_builtins.h"
#include "draw/primitives.h"
#include "draw/shader.h"
#include "draw/sprite.h"
#include "draw/vertex_builtins.h"
#include "physics/physics.h"
#include "gfx/builtin_images.h"
#include "gfx/vertex_format.h"
#include "gfx/window_geometry.h"
#include "gfx/texture.h"
#include "motion/mp_grid.h"
#include "particles/particles.h"
#include "room/background.h"
#include "room/camera.h"
#include "room/game_variables.h"
#include "room/layer_builtins.h"
#include "room/room_draw.h"
#include "room/room_switch.h"
#include "room/room_table.h"
#include "sequence/sequence.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "value/console.h"
#include "value/crc32.h"
#include "value/error.h"
#include "value/exception.h"
#include "value/gc.h"
#include "value/job_manager.h"
#include "value/memory.h"
#include "value/variables.h"
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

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

} // namespace

bool Runner_InitModules()
{
    // Still to come with its module: the collision tree's scratch buffer.
    Memory_SetFailureCallback(Error_ReportCallback);
    BuiltinImages_Register(kBuiltinImageTable, kBuiltinImageTableSize);
    RunState_Init();
    Timing_Init();
    CRC32_InitTable();
    MemoryManagerMutex_Create();
    TempDirectory_Init();
    HighScore_Clear();
    InstanceVariables_Register();
    GameVariables_Register();
    OSVariables_Register();
    BuiltinVariable_InitTable();
    InstanceLists_Init();
    AsyncRequest_Init();
    Draw_InitCircleTable();
    Window_ResetViewSlots(); // a relaunch starts without the last game's views
    Camera_RegisterFunctions(); // before the game data: the camera and view built-ins take ids 0 to 47
    Particles_Reset();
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
    // The job workers start once a process and stay for its later runs.
    if (g_pJobManager == nullptr) {
        JobManager_Init();
        JobManager_CreateWorkers();
        JobManager_StartWorkers();
    }
    Memory_Preinit(); // threads may allocate from here on
    g_CodeRunnerEnabled = g_CommandLine.codeRunnerEnabled;
    log.Output("\n***************************************\n*     Tamber Games Runner v%d.%d(%d)[r%d]    *\n"
               "***************************************\t \n",
               kRunnerVersionMajor, kRunnerVersionMinor, kRunnerVersionBuild, kRunnerVersionRelease);
    RunnerLoadGame();
    if (g_CommandLine.debug) // "-debug" or the options file's "Debug"
        PhysicsWorld_InstallAssertHandler();

    log.Output("Get Resolution\n");
    const GameImageBlock image = GameImage();
    // Without the game's native code, code entries that carry byte code run
    // through the interpreter.
    GameDataImage whole;
    whole.data = image.data;
    whole.size = image.size;
    g_ByteCodeMode = CodeBind_FileCarriesByteCode(whole);
    g_VMTrace = g_CommandLine.trace;
    g_VMDisassembleOnRun = g_CommandLine.vmTrace;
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
    CodeBind_RequireProgramCode(g_GameData.image);
    CrashReport_Prepare(); // the save area is known now

    log.Output("Create Window\n");
    const GameHeader& h = g_GameData.header;
    const bool sized = h.windowWidth != 0 && h.windowHeight != 0;
    Window_Create(sized ? int(h.windowWidth) : 800, sized ? int(h.windowHeight) : 480);
    log.Output("Init Graphics\n");
    if (!Runner_InitGraphics())
        return;
    Debug_ProfilerReset(); // the debug font loads when the overlay first draws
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
    if (g_CommandLine.debugPort >= 0 && Debugger_Listen(uint16_t(g_CommandLine.debugPort))) {
        Debugger_SetWaiting(g_CommandLine.debugWait);
        if (g_CommandLine.debugPingPort > 0)
            Debugger_EnablePing(uint16_t(g_CommandLine.debugPingPort));
    }
    log.Output("VM Init\n");
    VM_Init();
    if (g_CommandLine.wallpaper) {
        log.Output("Wallpaper Network\n");
        NetworkManager_Start();
    }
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
    std::string lastSkeletonError;
    if (const int32_t errors = Skeleton_LoadErrors(&lastSkeletonError); errors > 0) {
        char text[1536];
        std::snprintf(text, sizeof text,
                      "Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
                      errors, lastSkeletonError.c_str());
        Error_Fatal(text, false);
    }
}

namespace {

// Groups whose built-ins come from more than one module, in order.
void RegisterBuffersGroup()
{
    Buffer_Init();
    VertexBufferFunctions_Register();
}
void RegisterShadersGroup()
{
    ShaderFunctions_Register();
    VertexFormatFunctions_Register();
}
// The layer family closes the row.
void RegisterTamberGroup()
{
    TamberFunctions_Register();
    AppSurface_BindBuiltins();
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
        {"Particle..", ParticleFunctions_Register},         {"Misc..", MiscFunctions_Register},  {"Time..", RegisterTimeFunctions},
        {"DS..", DS_RegisterFunctions},  {"Sound..", SoundFunctions_Register}, {"Physics..", Physics_RegisterFunctions},
        {"Gamepad..", RegisterGamepadFunctions}, {"Buffers..", RegisterBuffersGroup}, {"Networking..", Network_RegisterFunctions},
        {"Shaders..", RegisterShadersGroup},          {"Tamber..", RegisterTamberGroup}, {"Multiplayer..", Wallpaper_RegisterFunctions},
    };
    for (const auto& group : kGroups) {
        StartupConsole->Output("%s", group.label);
        if (group.registrar != nullptr)
            group.registrar();
    }
    StartupConsole->Output("Fini\n");
}

// Ends the run's input recording or playback and writes the profiler's
// last dump.
void Runner_StopCapture()
{
    InputRecordFile_Close();
    Profiler_Finish();
}

void Runner_ShutdownModules()
{
    Network_Shutdown();
    Gesture_FreeAll();
    Video_Shutdown(); // its thread ends before the surfaces, buffers and mixer it feeds
    GifRecordings_FreeAll();
    Sequences_FreeAll();
    HighScore_Save();
    IO_Shutdown();
    BuiltinFunction_EndRun(); // the next run registers every group again, over the entries kept
    Grid_FreeAll();
    // The rooms go before the game's image: their layer names and tilemap
    // cells may lie in it, and a relaunch replaces it.
    Room_Shutdown();
    Physics_FreeAll(); // after the rooms: their worlds held the joints
    PersistentInstances_Free();
    CodeTable_Free(); // the placed instances' creation codes: their rooms and instances are gone
    TimeSources_Free();
    Object_FreeEventLists();
    TagManager_Free();
    Objects_FreeAll();
    Particles_FreeAll();
    Sprites_Shutdown(); // their script-side proxies go with the collector below
    VertexFormats_FreeAll();
    Shaders_FreeAll(); // on the device that compiled them, not at the next load
    Background_DeleteAll();
    DebugOverlay_Free();
    Textures_FreeAll();
    Script_Free();
    BuiltinVariable_FreeTable();
    Fonts_Shutdown();
    Text_Shutdown();
    File_CloseAll();
    Extension_Reset(); // the packages and their libraries go with the run, not with the next load
    Runner_FreeGameData();
    Camera_Shutdown();
    Profiler_Free();
    Debugger_Shutdown();
    Audio_Shutdown(); // a relaunch initialises it again
    Runner_ShutdownGraphics();
    Window_Destroy();
    Buffer_DeleteAll();
    // The collector goes last: the data-structure maps may hold its objects.
    Method_ClearCache(); // its methods go with the collector
    GC_Shutdown();
    DS_DestroyAll();
    GC_CollectNow();
    GC_Reset();
    // The variable names go with the run: a relaunch's load starts from empty
    // tables as the first load does, instead of freeing these on its way.
    Variable_FreeNameTables();
    RunState_Free();
}

