// Starts a linked game in this (child) process exactly as the program does:
// dir + "data.win" through the runner's own start-up, headless, with the save
// area under dir + save (or under save itself when it is an absolute path)
// and frame pacing off, so the caller ticks the loop.
#pragma once

#include "app/app.h"
#include "core/main_loop.h"
#include "core/process.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

// 0 once the game runs; otherwise the child's exit code for the failed step.
inline int Game_StartHeadlessHere(const std::string& dir, const CompiledGameInfo* game, const char* save,
                                  const char* commandLine = "runner -game data.win -headless")
{
    if (chdir(dir.c_str()) != 0)
        return 98;
    setenv("XDG_DATA_HOME", (save[0] == '/' ? std::string(save) : dir + save).c_str(), 1);
    App_LinkGame(game);
    g_Process.commandLine = commandLine;
    if (!App_BeginRun())
        return 97;
    if (!g_Process.gameRunning)
        return 96;
    g_RunState.framePacing = false;
    return 0;
}
