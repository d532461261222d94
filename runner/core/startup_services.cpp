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

// Lacks the fixed background textures.
bool Runner_InitGraphics()
{
    StartupConsole->Output("GR_D3D_Init()\n");
    int width, height;
    Window_HeaderSize(&width, &height);
    if (!Graphics_InitDisplay(Window_GetHandle(), width, height, g_GameData.header.flags))
        return false;
    StartupConsole->Output("Background_InitTextures()\n");
    if (g_GameLoadHooks.backgroundInitTextures != nullptr)
        g_GameLoadHooks.backgroundInitTextures();
    StartupConsole->Output("Sprite_InitTextures()\n");
    if (g_GameLoadHooks.spriteInitTextures != nullptr)
        g_GameLoadHooks.spriteInitTextures();
    return true;
}

void Runner_ShutdownGraphics()
{
    DebugLogConsole.Output("Frames drawn: %llu\n", static_cast<unsigned long long>(g_RunClocks.frameNumber));
    g_RunClocks = RunClocks{};
    Graphics_Shutdown();
}

