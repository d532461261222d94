// The runner's clock in microseconds, frame pacing, game-speed frame timers
// and the timer resolution.
#pragma once

#include <cstdint>

struct ThreadRecord;

// Reads the counter's start value; Timing_Time counts from here.
void Timing_Init();
// Microseconds since Timing_Init (since the process started before it).
int64_t Timing_Time();
// A clock the caller steps in place of the counter (the game's test harness):
// Timing_Time reads it and waits move it on instead of sleeping, so a run
// advances by exactly the time it is given and no wait can spin forever.
void Timing_UseSteppedClock(bool on);
void Timing_Step(int64_t microseconds);
// The calendar time in Unix seconds: the system's, or under the stepped clock
// a start the harness fixes (the system's when it fixed none) moved on by the
// stepped time, so date texts and time stamps of a test run are repeatable.
int64_t Timing_UnixSeconds();
void Timing_SetSteppedUnixStart(int64_t seconds);
// The raw counter value Timing_Init read.
int64_t Timing_StartCounter();

// Waits the given microseconds, at most 3,000,000 (nothing for 0 or less).
// Precise: sleeps all but the sleep margin, then pumps window messages until
// the deadline. Not precise: one plain sleep.
void Timing_Sleep(int64_t microseconds, bool precise);
void Timing_Wait(int64_t microseconds, bool precise);
// A worker's sleep until Timing_Time reaches `when` (under the stepped clock,
// until a step reaches it) or a stop of the record is requested (true).
bool Timing_WaitUntil(int64_t when, ThreadRecord* record);

// The part of a precise wait spent polling, in milliseconds (default 10).
int32_t Timing_GetSleepMargin();
void Timing_SetSleepMargin(int32_t milliseconds);

// Ends a period raised before (restoring the sleep margin), then raises the
// timer resolution to ms clamped to the timer's range when ms > 0, lowering
// the sleep margin to it.
void Timer_SetResolution(int32_t milliseconds);
// The raised period in milliseconds, or -1 when none is raised.
int32_t Timer_GetResolution();

// A game-speed timer: counts frames at a fixed rate, or follows the clock
// when the rate is 0 or less.
struct FrameTimer {
    int64_t elapsed = 0;       // µs accumulated while not paused
    int64_t lastTime = 0;      // clock value of the last frame (or fixed step)
    bool paused = false;
    double rate = 0.0;         // frames per second
    int64_t lastFrameTime = 0; // µs of the last frame
};

// The rate when above 0, else 1,000,000 / the last frame time when that is
// above 0, else 30.
double FrameTimer_GetFPS(const FrameTimer* timer);
void FrameTimer_Reset(FrameTimer* timer);
void FrameTimer_SetFPS(FrameTimer* timer, double rate);
// One frame: a fixed step of trunc(1,000,000 / rate) µs, or up to the clock.
void FrameTimer_Advance(FrameTimer* timer);
