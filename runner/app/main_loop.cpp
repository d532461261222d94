#include "app/main_loop.h"

#include "code/debugger.h"
#include "code/profiler.h"
#include "code/script_table.h"
#include "core/clock.h"
#include "core/command_line.h"
#include "core/game_data.h"
#include "core/event_phases.h"
#include "core/game_loading.h"
#include "core/instance_variables.h"
#include "core/async_queue.h"
#include "core/message_pump.h"
#include "core/options.h"
#include "app/app.h"
#include "core/process.h"
#include "room/room_switch.h"
#include "core/time_source.h"
#include "core/update_phases.h"
#include "core/window.h"
#include "data/buffer_registry.h"
#include "gfx/device_matrices.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gr_device.h"
#include "gfx/render_state.h"
#include "gfx/window_geometry.h"
#include "room/debug_overlay.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "value/console.h"
#include "value/exception.h"
#include "value/gc.h"
#include "value/gc_thread.h"
#include "value/job_manager.h"
#include "value/named_lock.h"
#include "value/object.h"
#include "value/rvalue.h"

#include <cmath>

namespace {

constexpr int64_t kSecond = 1000000;

template <class... A>
void Call(void (*hook)(A...), A... args)
{
    if (hook != nullptr)
        hook(args...);
}

// The frame lock: the buffer module's "g_pBufferMutex", held from after the
// wait to the end of the frame (also when a script exception leaves it).
class FrameLock {
public:
    FrameLock() { held_ = g_pBufferMutex.mutex != nullptr && NamedLock_Enter(&g_pBufferMutex); }
    ~FrameLock() { Release(); }
    void Release()
    {
        if (held_)
            NamedLock_Leave(&g_pBufferMutex);
        held_ = false;
    }
    FrameLock(const FrameLock&) = delete;
    FrameLock& operator=(const FrameLock&) = delete;

private:
    bool held_ = false;
};

// The rate of this tick (step 3): the game-speed timer's in a layered game, else the room speed.
void ChooseRate(FramePacingInput* in)
{
    if (g_GameData.layeredMode) {
        FrameTimer_Advance(&g_GameSpeedTimer);
        const double rate = g_GameSpeedTimer.rate;
        if (rate > 0.0) {
            // A rate below 1 would divide by zero: one frame a second at the least.
            in->rate = std::fmax(1.0, std::trunc(rate));
        } else {
            in->rate = 60.0;
            in->rateFixed = false;
        }
        return;
    }
    CRoom* room = g_RunRoom;
    if (room == nullptr) {
        in->rate = 60.0;
        return;
    }
    if (room->speed < 1)
        room->speed = 1;
    in->rate = room->speed;
}

// The rate the tick answers for the next one.
int32_t NextRate()
{
    if (g_GameData.layeredMode)
        return int32_t(FrameTimer_GetFPS(&g_GameSpeedTimer));
    if (g_RunRoom != nullptr)
        return g_RunRoom->speed < 1 ? 1 : g_RunRoom->speed;
    return 60;
}

// The window-colour clear that stands for the room draw until rooms draw.
void ClearToWindowColour()
{
    if (GR_Device != nullptr)
        GR_Clear(Window_GetColour() | 0xFF000000u, 1.0f, 3);
}

void ApplyPendingWindowSize()
{
    int& countdown = g_Display.displayResetRequest;
    if (countdown > 1) {
        Graphics_ApplyWindowSize();
        --countdown;
    } else if (countdown == 1) {
        Graphics_ResetDevice();
        countdown = 0;
    }
}

void TickFrame()
{
    ApplyPendingWindowSize();
    Debug_ProfileFrameBegin();
    {
        CProfileSample sample(PROFILE_MARKER, MARKER_Start_Frame);
        Start_Frame();
    }
    if (g_ProfilerActive)
        Call(g_FrameHooks.profilerBeginStep);
    DoAStep();
    if (g_ProfilerActive)
        Call(g_FrameHooks.profilerEndStep);
    Call(g_FrameHooks.drawVirtualKeys);
    Debug_DrawOverlay();
    CProfileSample sample(PROFILE_MARKER, MARKER_End_Frame);
    End_Frame(g_PendingRoomCode == -1 && g_RunState.drawEnabled);
}

} // namespace

int32_t MainLoop_Tick()
{
    TempArena_Reset();
    const int64_t overhead = g_FrameHooks.profilerStartFrame != nullptr ? g_FrameHooks.profilerStartFrame() : 0;
    RunClocks& c = g_RunClocks;
    int64_t now = Timing_Time();
    c.tickTime = now;
    if (c.frameStart > now)
        c.frameStart = now;
    if (c.previousTick >= 0 && now > c.previousTick)
        TimeSources_AdvanceRealTime(now - c.previousTick);
    c.previousTick = now;

    FramePacingInput in;
    ChooseRate(&in);
    c.targetRate = in.rate;
    GC_SetGameSpeed(in.rate); // the collector thread paces itself by the game speed
    g_Display.targetFPS = in.rate;
    in.elapsed = now - c.frameStart - overhead;
    in.framePacing = g_RunState.framePacing;
    in.countsVBlanks = !g_Display.scriptSleepTiming;
    in.vblankAvailable = !g_Display.sleepFallback;
    in.vsync = g_Display.vsync;
    in.refreshRate = g_Display.rateInUse;
    in.swapInterval = g_Display.vsyncCount;
    const FramePacing pacing = Frame_ComputePacing(in);
    int64_t wait = pacing.wait;
    g_Display.vsyncCount = pacing.swapInterval;
    if (in.framePacing) {
        if (g_pJobManager != nullptr)
            wait = JobManager_UseWaitTime(wait);
        if (wait > 0)
            wait = Deferred_RunFor(wait); // the idle time goes to deferred deletion first
        CProfileSample sample(PROFILE_MARKER, MARKER_RoomSpeedSync);
        CDebugBar bar(kBarWait, "TimingWait");
        Timing_Wait(wait, true);
    }

    if (!g_Process.gameRunning) {
        Call(g_FrameHooks.profilerEndFrame);
        return 60;
    }

    now = Timing_Time();
    c.frameStart = now;
    if (c.secondMark > now)
        c.secondMark = now;
    if (now / kSecond > c.secondMark / kSecond) {
        c.fps = c.frameCount;
        c.secondMark = now;
        c.frameCount = 0;
    }
    ++c.frameCount;

    if (g_FrameHooks.wallpaperHidden != nullptr && g_FrameHooks.wallpaperHidden())
        return 60;

    FrameLock lock;
    try {
        Call(g_FrameHooks.audioTick);
        if (!g_RunState.paused) {
            TickFrame();
            if (g_FrameHooks.gameChangeRequested != nullptr && g_FrameHooks.gameChangeRequested())
                g_PendingRoomCode = ROOM_CHANGE_END_BY_HOST;
            if (Run_HandleRoomChange())
                return 60;
        }
        Call(g_FrameHooks.profilerEndFrame);
        Call(g_FrameHooks.debuggerPoll);
    } catch (const TBOVLException& e) {
        lock.Release();
        Exception_Unhandled(e);
    }
    lock.Release();
    const int64_t worked = Timing_Time() - c.frameStart;
    c.fpsReal = 1000000.0f / float(worked > 0 ? worked : 1);
    ++c.frameNumber;
    return NextRate();
}

void DoAStep()
{
    if (FrameHook hook = Run_GetFrameHook()) {
        hook(Run_GetFrameHookArgs());
        return;
    }
    DoAStep_Begin();
    if (!DoAStep_Input())
        return;
    Run_UpdateForHook();
    DoAStep_Draw();
    DoAStep_Collect();
}

void DoAStep_Begin()
{
    RunClocks& c = g_RunClocks;
    const int64_t now = Timing_Time();
    c.deltaTime = now - c.stepTime;
    c.stepTime = now;
    g_RenderStateManager.Reset();
}

bool DoAStep_Input()
{
    Call(g_FrameHooks.applyQueuedLoad);
    {
        CDebugBar bar(kBarInput, "IO&Tamber");
        Call(g_FrameHooks.inputUpdate);
    }
    Call(g_FrameHooks.pauseEventUpdate);
    // A game that pauses while inactive does nothing more while another window is active.
    return !(g_Options.Has(OptionBit_FreezeOnLostFocus) && !g_Display.windowActive);
}

void Run_UpdateForHook()
{
    CDebugBar bar(kBarUpdate, "Update");
    Run_Update();
}

void DoAStep_Draw()
{
    if (g_PendingRoomCode != -1)
        return;
    Call(g_FrameHooks.textureLoadUpdate);
    if (g_RunRoom != nullptr)
        CRoom_FreeDestroyedInstances(g_RunRoom, false);
    if (g_RunState.drawEnabled) {
        if (g_FrameHooks.drawRoom != nullptr) {
            CProfileSample sample(PROFILE_MARKER, MARKER_DrawRoom);
            CDebugBar bar(kBarDraw, "Draw");
            g_FrameHooks.drawRoom();
        }
        else
            ClearToWindowColour();
        UpdateActiveLists();
    }
    {
        CDebugBar bar(kBarScroll, "Scroll");
        CRoom_ScrollBackgrounds(g_RunRoom);
    }
    Call(g_FrameHooks.videoUpdate);
    UpdateActiveLists();
    ++g_RunnerGameState.cursorImageIndex;
}

void DoAStep_Collect()
{
    if (g_PendingRoomCode == -1) {
        CDebugBar bar(kBarCollector, "Garbage Collector");
        GC_Step(-1);
    }
}

bool Run_CheckRoomChange()
{
    return Run_HandleRoomChange();
}

void Run_Start()
{
    Joystick_Reset();
    if (!g_Process.gameRunning) {
        g_Process.gameRunning = true;
        Run_StartGame();
    }
    RunClocks& c = g_RunClocks;
    g_RunState.paused = false;
    const int64_t now = Timing_Time();
    c.frameStart = c.secondMark = now;
    c.fps = c.frameCount = 0;
    ProcessMessages();
    ErrorConsole.Output("**********************************.\n");
    ErrorConsole.Output("Entering main loop.\n");
    ErrorConsole.Output("**********************************.\n");
    c.stepTime = Timing_Time();
    if (g_GameData.header.debugDisabled != 0 && g_CommandLine.profileDumpFile)
        ErrorConsole.Output("-profiledump: this game's data disables debugging, so no profile is written\n");
    if (g_GameData.header.debugDisabled == 0 && g_FrameHooks.profilerInit != nullptr)
        g_FrameHooks.profilerInit(g_CommandLine.profileDumpFile ? g_CommandLine.profileDumpFile->c_str() : nullptr,
                                  g_CommandLine.profileDumpCount);
    if (Debugger_IsWaiting()) {
        g_RunState.paused = true;
        ErrorConsole.Output("...Waiting for debugger to connect...\n");
    }
}

