// The profiler: where each frame's time goes. Measured code opens a sample
// with a category and an index and closes it again; samples nest into a
// call tree (one node per distinct path from the frame's root) with call
// counts and accumulated microseconds. Two consumers: the text dump of
// "-profiledump" (every few seconds and at shut-down) and the per-frame
// record stream that the debugger link collects.
#pragma once

#include <cstdint>
#include <cstdio>

class CReplyWriter;

// Categories of a sample.
enum ProfilerCategory : int32_t {
    PROFILE_BUILTIN = 0, // index: the built-in function's id
    PROFILE_CODE = 1,    // index: the code entry's index
    PROFILE_MARKER = 6,  // index: a ProfilerMarker
};

// The runner's fixed phases (indices of the marker table).
enum ProfilerMarker : int32_t {
    MARKER_HandleCollision, MARKER_Collision_Instance, MARKER_Compute_BoundingBox, MARKER_PreciseCollision,
    MARKER_HandleStep, MARKER_HandleInstanceMovement, MARKER_PhysicsWorldUpdate, MARKER_UpdateActiveLists,
    MARKER_HandleAlarm, MARKER_HandleMouse, MARKER_HandleOther, MARKER_ParticleSystem_UpdateAll, MARKER_DrawRoom,
    MARKER_DrawTheRoom, MARKER_GraphicsFlush, MARKER_SpriteDraw, MARKER_SpriteDrawSimple, MARKER_SoundTick,
    MARKER_ProcessMessages, MARKER_Mainloop_Process, MARKER_RoomSpeedSync, MARKER_DoAStep, MARKER_RoundTrip,
    MARKER_ProfileCode, MARKER_TickDebugger, MARKER_Start_Frame, MARKER_End_Frame,
    MARKER_COUNT
};
const char* Profiler_MarkerName(int32_t marker); // null outside the table

// What the profiler needs from modules above it; filled by the start-up.
struct ProfilerHooks {
    int64_t (*now)();                                            // Timing_Time, µs
    int (*savePath)(char* out, size_t capacity, const char* name); // a bare name into the save area
    FILE* (*openFile)(const char* path, const char* mode);
    const char* (*gameFile)();                                   // the game-data file's path
};
extern ProfilerHooks g_ProfilerHooks;

// True only while a profiled frame runs: measured call sites test it before
// each Profiler_Begin and Profiler_End.
extern bool g_ProfilerActive;

// Once at the main loop's start. File mode with a dump file; stream mode
// (for the debugger) without one unless the game is layered.
void Profiler_Init(const char* dumpFile, int32_t intervalSeconds, bool layered);
// The frame bracket; the start answers the previous frame's own overhead (µs).
int64_t Profiler_StartFrame();
void Profiler_EndFrame();
// The step bracket (marker DoAStep); only while active.
void Profiler_BeginStep();
void Profiler_EndStep();
void Profiler_Begin(int32_t category, int32_t index);
void Profiler_End();
// RAII form of a guarded sample: opens only while active and closes what it opened.
class CProfileSample {
public:
    CProfileSample(int32_t category, int32_t index) : open_(g_ProfilerActive)
    {
        if (open_)
            Profiler_Begin(category, index);
    }
    ~CProfileSample()
    {
        if (open_ && g_ProfilerActive)
            Profiler_End();
    }
    CProfileSample(const CProfileSample&) = delete;
    CProfileSample& operator=(const CProfileSample&) = delete;

private:
    bool open_;
};

// The debugger's switches.
void Profiler_SetEnabled(bool enabled);
void Profiler_SetPaused(bool paused);
// The collected data into a debugger reply; starts a new collection.
void Profiler_WriteFrameData(CReplyWriter& out);
// The text dump; the dump at shut-down (file mode); freeing everything.
void Profiler_Dump();
void Profiler_Finish();
void Profiler_Free();
int32_t Profiler_FrameCount();
