#include "core/main_loop.h"

#include "core/async_queue.h"
#include "core/instance_variables.h"
#include "core/process.h"
#include "core/window.h"
#include "code/script_table.h"
#include "value/error.h"
#include "value/object.h"

#include <cmath>

RunClocks g_RunClocks;
RunState g_RunState;
RunnerFrameHooks g_FrameHooks;

namespace {

struct FrameHookState {
    FrameHook hook = nullptr;
    int32_t value = 0;
    int64_t simFrame = 0;
    int64_t syncFrame = 0;
};
FrameHookState g_FrameHook;

} // namespace

FramePacing Frame_ComputePacing(const FramePacingInput& in)
{
    FramePacing out{0, in.swapInterval};
    if (!in.framePacing)
        return out; // the debugger holds the game: no wait
    if (in.rateFixed) {
        const float period = 1000000.0f / float(in.rate);
        const float left = period - float(in.elapsed);
        const float wait = left > 0.0f ? left : 0.0f;
        out.wait = wait >= 1000000.0f ? 1000000 : int64_t(wait);
    }
    if (!in.countsVBlanks || !in.vblankAvailable)
        return out;
    const int32_t vsyncFloor = in.vsync ? 1 : 0;
    out.swapInterval = vsyncFloor;
    if (!in.rateFixed)
        return out;
    const double m = in.refreshRate / in.rate;
    double t = std::floor(m), f = m - t;
    if (f > 1.0 - f) {
        t = std::ceil(m);
        f = 1.0 - f;
    }
    if (f < 0.1 && t < 5.0) {
        out.swapInterval = int32_t(t) > vsyncFloor ? int32_t(t) : vsyncFloor;
        out.wait = 0; // presenting paces the game
    }
    return out;
}

void Frame_InstallHooks()
{
    g_InstanceVariableHooks.deltaTime = [] { return g_RunClocks.deltaTime; };
    g_InstanceVariableHooks.asyncLoad = [] { return g_AsyncLoad; };
    // A fatal error that aborts ends the game: the end code for the room
    // switch, and the quit message that stops the frame loop.
    g_ErrorHooks.endGame = [] {
        g_PendingRoomCode = ROOM_CHANGE_END_BY_HOST;
        Window_PostQuit();
    };
    g_ObjectHooks.gameRunning = [] { return g_Process.gameRunning; };
}

int64_t Deferred_RunFor(int64_t budget)
{
    return TBObjectBase_DeleteFreeFor(budget);
}

// --- the frame hook --------------------------------------------------------------------------------

void Run_SetFrameHook(FrameHook hook)
{
    g_FrameHook.hook = hook;
}

FrameHook Run_GetFrameHook()
{
    return g_FrameHook.hook;
}

void* Run_GetFrameHookArgs()
{
    return &g_RunClocks;
}

void Run_SetFrameHookValue(int32_t value)
{
    g_FrameHook.value = value;
}

int32_t Run_GetFrameHookValue()
{
    return g_FrameHook.value;
}

void Run_SetSimFrame(int64_t frame)
{
    g_FrameHook.simFrame = frame;
}

int64_t Run_GetSimFrame()
{
    return g_FrameHook.simFrame;
}

void Run_SetSyncFrame(int64_t frame)
{
    g_FrameHook.syncFrame = frame;
}

int64_t Run_GetSyncFrame()
{
    return g_FrameHook.syncFrame;
}

int64_t Runner_FrameNumber(bool nextFrame)
{
    return nextFrame ? g_FrameHook.simFrame + 1 : g_FrameHook.syncFrame;
}
