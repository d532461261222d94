// The main loop's frame: one tick per iteration of the process's loop (the
// clocks, the frame rate, the wait, lending the wait to other work, the frame
// lock, the order of the frame's calls), the game step with its draw and
// collection tail, and the start of the game and its clocks.
#pragma once

#include "core/main_loop.h"

#include <cstdint>

// --- the frame ---------------------------------------------------------------------------------
// One tick; answers the rate in frames per second for the next one.
int32_t MainLoop_Tick();
// One game step: update, draw and collection (or the frame hook instead).
void DoAStep();
void DoAStep_Begin();   // clocks and the render-state reset
bool DoAStep_Input();   // input and pause; false when the step stops there
void DoAStep_Draw();    // nothing while a room change is pending
void DoAStep_Collect(); // one collector step, unless a room change is pending
void Run_UpdateForHook();
bool Run_CheckRoomChange(); // true when the game ends
// Starts the game once and the clocks; the start-up calls it after PrepareGame.
void Run_Start();

