// Rollback multiplayer for scripts: the rollback_* built-ins and variables
// (registered with the "Multiplayer.." group), the session they create, and
// the frame hook that takes over the runner's step while a session exists.
// Two local kinds run: single player and sync test; network play is refused.
#pragma once

// Registers the rollback built-ins and binds the rollback_* variables.
void Rollback_RegisterFunctions();

// The parts of the runner's frame that the session's frame hook runs in its
// own order; the start-up fills them.
struct RollbackFrameSteps {
    void (*begin)();          // clocks and render-state reset
    bool (*input)();          // input and pause
    void (*draw)();
    void (*collect)();
    bool (*checkRoomChange)(); // true when the game ends
};
extern RollbackFrameSteps g_RollbackFrameSteps;

// Fills the variable-access checks that managed instances get while a session runs.
void Rollback_InstallHooks();
