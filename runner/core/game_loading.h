// The start-up steps that concern the game itself: finding and reading the
// game file, "options.ini" beside it and the optional debug-information
// file, the second pass over the game data, preparing the game, running the
// game-end codes and releasing the game data at shut-down.
#pragma once

#include <cstdint>
#include <string>

// Finds and reads the game file: allocates the compiled-game record, reads
// "options.ini" and the ".tbdebug" file beside it, then the file whole. Ends
// the process with exit code 1 when there is no game file or it cannot be read.
void RunnerLoadGame();

// The game image RunnerLoadGame read; the passes patch it in place and every
// reader points into it until the process ends.
struct GameImageBlock {
    uint8_t* data;
    uint32_t size;
};
GameImageBlock GameImage();
// The resolved game path and whether it was found through the read rules.
const std::string& GameFile_Path();
bool GameFile_FoundInReadArea();

// "LoadGameData()" and the chunk walk over the game image.
bool LoadGameData();
// Audio, the game state, scripts (with the global initialisation code),
// timelines, objects, rooms, sequences and sounds; the first failing step
// shows its message and makes the answer false.
bool PrepareGame();
// The game-level step of PrepareGame.
void Game_Prepare();
// Releases the paths, the timelines, the cameras, the compiled-game record and the
// debug-information file, and forgets the game image. A second call frees nothing.
void Runner_FreeGameData();

// Runs each code of the game-end list (OVEN) once with the global object as
// self and other, empties the list and asks the room switch to end the game.
void GameEndCodes_Run();
// Set while the game-end codes run: a nested game end then only records its exit code.
extern bool g_GameEndCodesRunning;

// The runner-wide values that built-in variables read and write.
struct RunnerGameState {
    int32_t roomIndex = 0;
    int32_t transitionKind = 0;
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100.0;
    int32_t cursorSprite = -1;
    int32_t cursorImageIndex = 0;
};
extern RunnerGameState g_RunnerGameState;
