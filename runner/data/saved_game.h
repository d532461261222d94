// Saved games: the whole running game (its game-level state, the global
// variables, the cameras, every running room with its instances and the
// input state) written as typed values into a buffer, and read back.
//
// Saving happens at once, into a file of the save area or a script's
// buffer. Loading is only queued (at most one load at a time) and applied at
// the start of the next frame's step, before input is read and before any
// event runs. The load reads and checks the whole saved game before it
// changes anything: a saved game that is cut short or damaged is refused
// with a warning and the running game stays as it was. Main thread, inside
// the frame.
#pragma once

#include <cstdint>

class IBuffer;
struct BuiltinFunctionDef;

// Writes the saved game into a new grow buffer (128 KB, alignment 1) and its
// bytes as the whole file `name` of the save area.
void Game_Save(const char* name);
// Writes the saved game into the buffer at its position; false for an invalid id.
bool Game_SaveToBuffer(int bufferId);
// Queues a load of the file (save area first, then the game directory).
void Game_Load(const char* name);
// Queues a load of a buffer the caller keeps; false when one is queued or the id is invalid.
bool Game_LoadFromBuffer(int bufferId);
// The frame step's start: applies the queued load; true when it was applied whole.
bool Game_ApplyQueuedLoad();
// Whether a load waits for the next step.
bool Game_LoadQueued();

// The sections on their own. The readers apply what they read; false for a
// game-state section whose tag is not 852 (nothing changes) or a section
// that ended early or was damaged (nothing changes either).
void Game_WriteState(IBuffer* buffer);
bool Game_ReadState(IBuffer* buffer);
void Rooms_WriteToBuffer(IBuffer* buffer);
bool Rooms_ReadFromBuffer(IBuffer* buffer);

// The input-state section belongs to the input module: its table of virtual
// keys, {s32 tag 852, s32 count, count records of s16 flags, s16 index and
// ten s32}. Until that module hands over its writer and reader, saved games
// carry the table of a runner without virtual keys (128 unused records), and
// the section of a saved game is checked and dropped.
struct SavedGameHooks {
    void (*inputWrite)(IBuffer* buffer);
    bool (*inputRead)(IBuffer* buffer); // called only on a section already checked
};
extern SavedGameHooks g_SavedGameHooks;
constexpr int32_t kSavedGameTag = 852;
constexpr int32_t kVirtualKeyCount = 128;

// The name the pending room code -300 loads (the room switch's load request).
void SavedGame_SetLoadRequest(const char* name);

// The four built-ins (game_save, game_load, game_save_buffer, game_load_buffer).
const BuiltinFunctionDef* SavedGame_BuiltinTable(int* count);
// Hands the built-ins to the Game group, the queued load to the frame step
// and the load request to the room switch.
void SavedGame_Install();
