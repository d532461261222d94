// Room switching: the decision on the pending room code at the end of each
// frame, the two halves of a switch (the old room's end, the new room's
// start), persistent instances carried from room to room, persistent rooms,
// and the start and end of the whole game.
#pragma once

#include "code/script_table.h"

#include <cstdint>

class CInstance;


// Acts on the pending room code; true when the game ends.
bool Run_HandleRoomChange();
void SwitchRoom(int32_t index);
void Room_End(bool gameEnding);
void Room_Start(int32_t index, bool gameStarting);
void Run_StartGame();
void Run_EndGame();
// Deletes the carried instances and frees both arrays (shut-down).
void PersistentInstances_Free();
// The instances carried into the next room, between a room's end and the next start.
int32_t PersistentInstances_Count();
CInstance* PersistentInstances_Get(int32_t i);

// What the switch asks of modules that are not part of the runner yet;
// missing hooks do nothing (the two answering hooks answer true).
struct RoomSwitchHooks {
    void (*effectsRegisterConstants)();                   // FX_RegisterTypeConstants
    void (*effectsCallLayerMethod)(const char* method);   // Effects_CallLayerMethod on every layer effect
    void (*effectsClearAll)();                            // Effect_ClearAll (the built-in effects' particles)
    void (*effectsReleaseAll)();                          // FX_ReleaseAll
    void (*particlesDetachFromRoom)();
    void (*particlesAttachToRoom)();
    void (*clearPointerPresses)();                        // IO_ClearPointerPresses
    void (*createLayerSequences)();                       // CRoom::CreateLayerSequences of the current room
    void (*updateWindowSize)();                           // Room_UpdateWindowSize
    bool (*extensionsInitialize)();
    bool (*extensionsFinalize)();
    void (*gameLoad)();                                   // Game_Load of the queued load request
    void (*gamepadPostDiscovered)();
    void (*debuggerRearm)();                              // Debugger_RearmAfterRoomChange
    void (*debuggerOutput)(const char* text);             // the debugger's output queue at level 2
    void (*setDefaultCursor)();
    void (*audioStopAll)();
    void (*drawResetState)();
    void (*roomEntered)(int32_t index);                   // a room becomes the running room (the run's log)
};
extern RoomSwitchHooks g_RoomSwitchHooks;

// Room requests: the main loop acts on the pending room code after the frame.
void Room_Goto(int32_t room);
void Room_GotoNext();
void Room_GotoPrevious();
// room_goto, room_goto_next and _previous, room_next and _previous,
// room_restart: rows of the Game group, handed to it at start-up.
struct BuiltinFunctionDef;
const BuiltinFunctionDef* RoomRequestBuiltins_Table(int* count);
