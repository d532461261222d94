// The resource group with its newer names (as for game data of major version
// 2), registered once per test program.
#pragma once

#include "anim/anim_curve.h"
#include "anim/timeline.h"
#include "builtins/resource_builtins.h"
#include "code/builtin_functions.h"
#include "core/game_data.h"

// The modules hand their tables over first: the group takes its routines at registration.
inline void RegisterResourceGroup()
{
    TimeLines_Install();
    AnimCurves_Install();
    int probe;
    if (FunctionId_FindByName("animcurve_get", &probe))
        return;
    const bool layered = g_GameData.layeredMode;
    g_GameData.layeredMode = true;
    ResourceFunctions_Register();
    g_GameData.layeredMode = layered;
}
