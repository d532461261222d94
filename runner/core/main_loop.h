// What the main loop's frame keeps and reads: the clocks and counters, the
// run state, the wait with its swap-interval rule, the frame hook a rollback
// session takes the step over with, and the hooks through which the frame
// reaches modules above the core. The frame itself (the tick, the step and
// its phases' order) is wired in app/main_loop.h.
#pragma once

#include <cstdint>

// Clocks and counters, in microseconds of Timing_Time.
struct RunClocks {
    int64_t tickTime = 0;     // the start of the current tick
    int64_t previousTick = -1; // the time-source roots advance by the time since it
    int64_t frameStart = 0;   // the start of the previous frame, after its wait
    int64_t secondMark = 0;   // the start of the current second
    int32_t frameCount = 0;   // frames begun in the current second
    int32_t fps = 0;          // the frame count of the last full second (`fps`)
    float fpsReal = 0.0f;     // `fps_real`: the rate the last frame's own work allows, its wait left out
    int64_t stepTime = 0;     // the start of the current step
    int64_t deltaTime = 0;    // `delta_time`: the time since the previous step's start
    double targetRate = 60.0; // the frames per second the tick aimed at
    int64_t frameNumber = 0;  // ticks that ran their frame-lock section to its end
    int32_t cursorImageIndex = 0; // counts drawn steps
};
extern RunClocks g_RunClocks;

// The game state the frame reads (the game-running flag is the process's).
struct RunState {
    bool framePacing = true;      // the debugger link turns it off while it holds the game
    bool paused = false;          // the debugger holds the game: no step runs
    bool drawEnabled = true;      // the room is drawn
};
extern RunState g_RunState;

// --- frame pacing -----------------------------------------------------------------------------
// Everything the wait and the swap interval depend on, read once per tick.
struct FramePacingInput {
    double rate = 60.0;          // d: the frames per second aimed at
    bool rateFixed = true;       // false for a layered game-speed timer at 0 or below
    int64_t elapsed = 0;         // µs since the previous frame began
    bool framePacing = true;
    bool countsVBlanks = true;   // the timing method counts vertical blanks (else it sleeps)
    bool vblankAvailable = true; // the display can time vertical blanks
    bool vsync = true;
    double refreshRate = 60.0;
    int32_t swapInterval = 1;    // the interval in use
};
struct FramePacing {
    int64_t wait;          // µs to wait before the frame
    int32_t swapInterval;  // vertical blanks per present
};
// With pacing off nothing is waited and the swap interval stays. Otherwise
// the wait is 1,000,000 / rate - elapsed (single precision), kept in 0 to
// 1,000,000, none for a rate that is not fixed. With vertical-blank timing
// in use the swap interval follows vsync, and when the refresh rate lies
// within 0.1 of a whole multiple below 5 of a fixed rate, presenting paces
// the game: that multiple becomes the swap interval (at least 1 with vsync)
// and nothing is waited.
FramePacing Frame_ComputePacing(const FramePacingInput& in);

// Hands the values the frame keeps (delta_time, async_load) to the built-in variables.
void Frame_InstallHooks();

// Deletes free-listed objects for at most the budget (µs); what is left of it.
int64_t Deferred_RunFor(int64_t budget);

// --- the rollback session's frame hook ------------------------------------------------------------
using FrameHook = void (*)(void* arguments);
void Run_SetFrameHook(FrameHook hook); // null removes it
FrameHook Run_GetFrameHook();
void* Run_GetFrameHookArgs();          // the hook's argument record
void Run_SetFrameHookValue(int32_t value);
int32_t Run_GetFrameHookValue();
void Run_SetSimFrame(int64_t frame);
int64_t Run_GetSimFrame();
void Run_SetSyncFrame(int64_t frame);
int64_t Run_GetSyncFrame();
// The frame number that pending destructions are due against: the sync
// frame, or with nextFrame the simulation frame plus one.
int64_t Runner_FrameNumber(bool nextFrame);

// --- what the frame asks of modules that are not part of the runner yet ----------------------------
// Each is filled when its module exists; a missing one is skipped.
struct RunnerFrameHooks {
    // The profiler: its frame (the start answers its own overhead of the previous frame, µs),
    // the step inside it, and its set-up with the "-profiledump" file and interval.
    int64_t (*profilerStartFrame)();
    void (*profilerEndFrame)();
    void (*profilerBeginStep)();
    void (*profilerEndStep)();
    void (*profilerInit)(const char* file, int32_t interval);
    void (*audioTick)();
    void (*debuggerPoll)();
    // Live-wallpaper mode: counts the tick and answers whether the window is hidden.
    bool (*wallpaperHidden)();
    bool (*gameChangeRequested)(); // game_change asked for another game
    void (*applyQueuedLoad)();     // Game_ApplyQueuedLoad
    void (*inputUpdate)();         // IO_Update
    void (*pauseEventUpdate)();    // PauseEvent_Update
    void (*drawVirtualKeys)();     // IO_DrawVirtualKeys
    void (*textureLoadUpdate)();   // TextureLoadManager::Update
    void (*drawRoom)();            // DrawRoom; null: the frame is cleared to the window colour
    void (*videoUpdate)();
};
extern RunnerFrameHooks g_FrameHooks;
