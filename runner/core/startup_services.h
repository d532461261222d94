// The steps of start-up and shut-down that belong to the game loading, the
// chunk walk, the main loop, rooms, input and the code runner. Each is here
// with the least body that lets the process entry run; the body says what it
// lacks, and the module that builds the step takes it over.
#pragma once

#include <cstdint>
#include <vector>

// Finds and reads the game file: the "-game" path as given (or "data.win"
// beside the program), "options.ini" beside it, the whole file. Ends the
// process with exit code 1 when there is no game file or it cannot be read.
void RunnerLoadGame();
// The game file read by RunnerLoadGame; it stays for the life of the process.
const std::vector<uint8_t>& GameImage();

bool Runner_InitGraphics();
// Shuts the display down at the end of a run, after telling how many frames
// the run drew.
void Runner_ShutdownGraphics();
void IO_Init();
void VM_Init();
// The second pass over the game data: reads the options chunk.
bool LoadGameData();
void Variable_Global_Init();
bool PrepareGame();
void Run_Start();
void PostAudioSystemStatus();
void MainLoop_Tick();
void Run_EndGame();
void Runner_FreeGameData();
