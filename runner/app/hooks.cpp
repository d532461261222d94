// The one place where every module's hooks are installed.
//
// Convention: each module offers one routine that fills the hook-struct
// fields it answers, hands the loader its chunk readers and adds its
// built-in tables (named Xxx_InstallHooks, or Xxx_Install where the module
// also reads chunks). A new module adds one line here; no module installs
// another module's hooks, and nothing outside app/ and a module's own tests
// calls these routines. Wiring that joins two modules (one module's routine
// in another's hook) is written below, in the block of the hook's owner.
// Every routine may run again (each run's start calls App_InstallHooks).
#include "app/app.h"

#include "anim/anim_curve.h"
#include "anim/timeline.h"
#include "audio/audio_main.h"
#include "audio/mixer.h"
#include "audio/music_extension.h"
#include "audio/sound.h"
#include "audio/sync_group.h"
#include "builtins/asset_registry.h"
#include "builtins/asset_tags.h"
#include "builtins/debug_builtins.h"
#include "builtins/language.h"
#include "builtins/resource_builtins.h"
#include "builtins/video.h"
#include "builtins/method_builtins.h"
#include "builtins/pause_event.h"
#include "code/builtin_variables.h"
#include "code/code_entry.h"
#include "code/calls.h"
#include "code/debugger.h"
#include "code/extension.h"
#include "code/profiler.h"
#include "code/script_table.h"
#include "code/vm.h"
#include "core/message_pump.h"
#include "core/clock.h"
#include "core/collision_phase.h"
#include "core/command_line.h"
#include "core/event_names.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/main_loop.h"
#include "core/objects.h"
#include "core/paths.h"
#include "room/room_switch.h"
#include "core/update_phases.h"
#include "core/variable_access.h"
#include "core/window.h"
#include "data/ds_registry.h"
#include "data/saved_game.h"
#include "data/sandbox.h"
#include "draw/font.h"
#include "draw/primitives.h"
#include "draw/shader.h"
#include "draw/skeleton_instance.h"
#include "draw/sprite.h"
#include "gfx/frame.h"
#include "gfx/texture.h"
#include "input/dialog.h"
#include "input/io.h"
#include "input/io_window.h"
#include "motion/mp_builtins.h"
#include "motion/path.h"
#include "net/network.h"
#include "net/rollback.h"
#include "app/main_loop.h"
#include "particles/particles.h"
#include "physics/physics.h"
#include "room/background.h"
#include "room/debug_overlay.h"
#include "room/layer_effects.h"
#include "room/room_builtins.h"
#include "room/room_table.h"
#include "value/console.h"
#include "sequence/sequence.h"
#include "value/code_hooks.h"
#include "value/error.h"

namespace {

// The name of an asset of a kind whose table answers existence and names apart.
template <bool (*kExists)(int32_t), const char* (*kName)(int32_t)>
const char* NameIfExists(int32_t index)
{
    return kExists(index) ? kName(index) : nullptr;
}

// The audio views of the debug overlay drawn with its text routines and quads.
AudioDebugDraw OverlayAudioDraw()
{
    AudioDebugDraw draw;
    draw.drawText = [](float x, float y, uint32_t shadow, uint32_t colour, const char* text) {
        Debug_DrawTextf(x, y, shadow, colour, "%s", text);
    };
    draw.addQuad = Debug_AddQuad;
    draw.textWidth = [](const char* text, int count) { return float(Debug_TextWidth(text, count)); };
    draw.lineHeight = float(kDebugLineHeight);
    return draw;
}

// The debug overlay's clicks and its audio and sync-group views.
void InstallDebugOverlay()
{
    g_DebugOverlayHooks.mouseReleased = [](int32_t button) { return IO_MouseButtonReleased(button, 0); };
    g_DebugOverlayHooks.drawAudioDebug = [] { DrawAudioDebug(OverlayAudioDraw()); };
    g_DebugOverlayHooks.dumpSyncGroups = [] { DrawSyncGroupDebug(OverlayAudioDraw()); };
}

} // namespace

WindowInputCalls App_WindowInputCalls()
{
    return {IO_KeyDownHandler,      IO_KeyUpHandler,       KeyboardStringAddChar, IO_MouseButtonDownHandler,
            IO_MouseButtonUpHandler, IO_MouseWheelUpHandler, IO_MouseWheelDownHandler, IO_ClearKeyboard,
            IO_ClearMouseDevice,    IO_SetPointerDevice,   [] {
                Joystick_Poll();
                XInput_PollPads();
            },
            DirectInput_EnumDevices, PauseEvent_Request, nullptr, Gamepad_CreateSlots, DirectInput_Init};
}

namespace {

// The profiler's clock, save area and dump file, and its frame in the main loop.
void InstallProfiler()
{
    g_CodeListHooks.makeDeferred = Objects_MakeDeferredCode;
    g_ProfilerHooks.now = Timing_Time;
    g_ProfilerHooks.savePath = LoadSave_GetSavePath;
    g_ProfilerHooks.openFile = LoadSave_fopen;
    g_ProfilerHooks.gameFile = [] { return g_CommandLine.gameFile ? g_CommandLine.gameFile->c_str() : ""; };
    g_FrameHooks.profilerInit = [](const char* file, int32_t interval) {
        Profiler_Init(file, interval, g_GameData.layeredMode);
    };
    g_FrameHooks.profilerStartFrame = Profiler_StartFrame;
    g_FrameHooks.profilerEndFrame = Profiler_EndFrame;
    g_FrameHooks.profilerBeginStep = Profiler_BeginStep;
    g_FrameHooks.profilerEndStep = Profiler_EndStep;
}

} // namespace

void App_InstallHooks()
{
    // value, code, core
    g_ErrorHooks.eventName = EventName_Describe;
    g_ErrorHooks.objectName = Object_GetName;
    g_GameLoadHooks.registerBuiltins = InitOVLFunctions;
    g_GameLoadHooks.objectsReset = Objects_Init;
    g_GameLoadHooks.objectPrepare = Object_Prepare;
    g_GameLoadHooks.askForGameFile = Dialog_OpenGameFile;
    Calls_InitHooks();
    VM_InstallHooks();
    g_VMRunHooks.pumpMessages = [] { ProcessMessages_Frequent(); };
    g_VariableAccessHooks.interpreterSelf = VM_CurrentSelf;
    g_VariableAccessHooks.interpreterStatic = VM_CurrentStatic;
    g_VMVariableHooks = VariableAccess_InterpreterHooks();
    App_InstallExtensionHooks();
    g_RoomSwitchHooks.extensionsInitialize = Extension_Initialize;
    g_RoomSwitchHooks.extensionsFinalize = Extension_Finalize;
    Instances_InstallHooks();
    g_UpdatePhaseHooks.collisionEvents = HandleCollision;
    Frame_InstallHooks();
    InstallProfiler();
    InstallDebugOverlay();
    App_InstallDebuggerHooks();
    g_FrameHooks.debuggerPoll = Debugger_Poll;
    g_ErrorHooks.debuggerConnected = Debugger_IsConnected;
    g_ErrorHooks.debuggerPause = [](const char* text) {
        DebugConsole_Output(1, "Show error");
        Debugger_SetErrorText(text);
        Debugger_PausedLoop();
    };
    g_RoomSwitchHooks.debuggerOutput = [](const char* text) { DebugConsole_Output(2, "%s", text); };
    // The run's log names every room it enters (a headless run, which runs no
    // frames, says so of its first room).
    g_RoomSwitchHooks.roomEntered = [](int32_t index) {
        DebugLogConsole.Output("Entered room %d: %s\n", index, Room_GetName(index));
    };
    g_RoomSwitchHooks.debuggerRearm = [] {
        if (g_DebuggerInterpreterHooks.armBreakpoints != nullptr)
            g_DebuggerInterpreterHooks.armBreakpoints();
    };
    g_DebugStatsHooks = {ParticleSystem_CountLive, ParticleEmitter_LiveCount, ParticleType_CountLive};
    g_FrameHooks.pauseEventUpdate = PauseEvent_Update;
    g_WindowInput = App_WindowInputCalls();
    g_BuiltinVariableHooks.messageBox = [](const char* text) { ShowMessageBox(text); };
    g_ValueCodeHooks.endProcess = App_EndProcess;

    // feature modules
    Textures_InstallHooks();
    Graphics_InstallHooks();
    g_GameLoadHooks.setDrawColour = Draw_SetColour;
    Method_InstallHooks();
    DS_InstallHooks();
    Room_InstallLoaders();
    Effects_Install();
    Sprite_Install();
    Skeletons_InstallHooks();
    Shaders_Install();
    Font_Install();
    MotionPlanning_Install();
    TimeLines_Install();
    AnimCurves_Install();
    Particles_Install();
    Physics_Install();
    Sequences_InstallHooks();
    SavedGame_Install();
    Audio_Install();
    MusicExtension_Install();
    ResourceBuiltins_AddTable(RoomBuiltins_Table);
    AssetTags_Install();
    Language_Install();
    Video_InstallHooks();
    Network_InstallHooks();
    Rollback_InstallHooks();
    g_RollbackFrameSteps = {DoAStep_Begin, DoAStep_Input, DoAStep_Draw, DoAStep_Collect, Run_CheckRoomChange};

    // The asset kinds that the resource group's look-ups by name and by index
    // reach (objects and scripts lie below the library and come filled).
    AssetKind* kinds = g_AssetKinds;
    kinds[AssetType_Sprite] = {Sprite_FindByName, NameIfExists<Sprite_Exists, Sprite_GetName>};
    kinds[AssetType_Sound] = {Audio_FindSoundByName, [](int32_t index) -> const char* {
                                  return Audio_Active() && index >= 0 && Audio_GetSound(index) != nullptr
                                             ? Audio_GetSoundName(index)
                                             : nullptr;
                              }};
    kinds[AssetType_Room] = {Room_FindByName, NameIfExists<Room_Exists, Room_GetName>};
    kinds[AssetType_Background] = {Background_FindByName, NameIfExists<Background_Exists, Background_GetName>};
    kinds[AssetType_Path] = {Path_FindByName, NameIfExists<Path_Exists, Path_GetName>};
    kinds[AssetType_Font] = {Font_FindByName, NameIfExists<Font_Exists, Font_GetName>};
    kinds[AssetType_Timeline] = {TimeLine_FindByName, NameIfExists<TimeLine_Exists, TimeLine_GetName>};
    kinds[AssetType_AnimCurve] = {AnimCurve_FindByName, NameIfExists<AnimCurve_Exists, AnimCurve_GetName>};
    kinds[AssetType_Sequence] = {Sequence_FindByName, Sequence_GetName};
    kinds[AssetType_Shader] = {Shader_FindByName, NameIfExists<Shader_Exists, Shader_GetName>};
    kinds[AssetType_ParticleSystem] = {ParticleSystemAsset_FindByName, [](int32_t index) -> const char* {
                                           const ParticleSystemAsset* a = ParticleSystemAsset_Get(index);
                                           return a != nullptr && a->named ? a->name.c_str() : nullptr;
                                       }};
}
