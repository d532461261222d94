// The steps of start-up and shut-down that belong to the game loading, the
// chunk walk, the main loop, rooms, input and the code runner. Each is here
// with the least body that lets the process entry run; the body says what it
// lacks, and the module that builds the step takes it over.
#pragma once

#include "core/game_loading.h"
#include "core/main_loop.h"

#include <cstdint>
#include <vector>

bool Runner_InitGraphics();
// Shuts the display down at the end of a run, after telling how many frames
// the run drew.
void Runner_ShutdownGraphics();
// The input module's start and end (input/io.h).
void IO_Init();
void IO_Shutdown();
void Variable_Global_Init();
