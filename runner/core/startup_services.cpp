#include "core/startup_services.h"

#include "core/clock.h"
#include "core/command_line.h"
#include "core/filesystem.h"
#include "core/game_data.h"
#include "core/options.h"
#include "core/process.h"
#include "core/window.h"
#include "gfx/device_matrices.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/window_geometry.h"
#include "value/console.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The least frame loop's state: its frame count and the start of its frame.
uint64_t g_Frames = 0;
int64_t g_FrameStart = -1;

} // namespace

// Lacks the fixed background and sprite textures.
bool Runner_InitGraphics()
{
    StartupConsole->Output("GR_D3D_Init()\n");
    int width, height;
    Window_HeaderSize(&width, &height);
    return Graphics_InitDisplay(Window_GetHandle(), width, height, g_GameData.header.flags);
}

void Runner_ShutdownGraphics()
{
    DebugLogConsole.Output("Frames drawn: %llu\n", static_cast<unsigned long long>(g_Frames));
    g_Frames = 0;
    g_FrameStart = -1;
    Graphics_Shutdown();
}

// Lacks the input devices and the "-record" and "-playback" files.
void IO_Init() {}

// Lacks the byte-code machine.
void VM_Init() {}

// Lacks the rooms: no first room is entered; the game runs its frames.
void Run_Start()
{
    g_Process.gameRunning = true;
}

// Lacks the audio system.
void PostAudioSystemStatus() {}

// The least frame: waits for the frame's time at the game speed, applies a
// pending window size, and draws a frame cleared to the window colour (the
// room's colour stands there until rooms are drawn). Lacks input, the step,
// the room draw, the time sources and room changes.
void MainLoop_Tick()
{
    const GameHeader& h = g_GameData.header;
    const double speed = h.hasGameSpeed && h.gameSpeed > 0 ? double(h.gameSpeed) : 60.0;
    g_Display.targetFPS = speed;
    if (g_FrameStart >= 0)
        Timing_Wait(std::clamp<int64_t>(int64_t(1000000.0 / speed) - (Timing_Time() - g_FrameStart), 0, 1000000),
                    true);
    if (!g_Process.gameRunning)
        return; // the wait's messages ended the game
    g_FrameStart = Timing_Time();
    int& resize = g_Display.displayResetRequest;
    if (resize > 1) {
        Graphics_ApplyWindowSize();
        --resize;
    } else if (resize == 1) {
        Graphics_ResetDevice();
        resize = 0;
    }
    if (!Start_Frame())
        return;
    GR_Clear(Window_GetColour() | 0xFF000000u, 1.0f, 3);
    End_Frame(true);
    ++g_Frames;
}

// Lacks the game-end events and room end; runs the game-end codes.
void Run_EndGame()
{
    GameEndCodes_Run();
}
