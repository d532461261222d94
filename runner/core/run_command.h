// The smaller services of the command layer: extracting a zip archive,
// the runner-wide game state's start and end, the current room, bringing
// the window to the front and printing to standard output.
#pragma once

struct CRoom;

// Extracts every file of the archive below the destination folder (both
// paths already resolved by the caller), creating folders on the way.
// Answers the number of entries in the archive, 0 when it does not open.
// Entries whose names are absolute, hold "..", or would leave the
// destination through a link are reported and skipped; entries are
// streamed to disk, so no block is sized by what an entry claims.
int Run_Unzip(const char* archive, const char* destination);

// The runner-wide state (score, lives, health, transition, cursor, the
// draw switch) to its start values; once, before the window exists.
void RunState_Init();
// At the end of the process: the state back to its defaults. The collector
// is taken down by the module shut-down (GC_Shutdown), which clears the
// global scope object, collects and frees the object pools.
void RunState_Free();

// The parts of the runner-wide state that modules above this one keep
// (captions, views, the application surface, the game id) start and end
// through these; each may be null. The room module owns the current-room
// pointer and hands its address here.
struct RunStateHooks {
    void (*init)();
    void (*free)();
    CRoom** currentRoom;
};
extern RunStateHooks g_RunStateHooks;

// Makes the room the one every module reads as current.
void Room_SetCurrent(CRoom* room);

// Shows the main window and raises it above the others; nothing without one.
void Window_BringToFront();

// printf-style text to the process's standard output.
void Output_PrintStdout(const char* format, ...) __attribute__((format(printf, 1, 2)));
