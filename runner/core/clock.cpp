#include "core/clock.h"

#include "core/message_pump.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "value/console.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

constexpr int64_t kMaxWait = 3000000; // µs

int64_t g_clockStart = Platform_CounterRead();
int32_t g_sleepMargin = 10;

struct TimerResolution {
    bool raised = false;
    int32_t period = 0;
    int32_t savedMargin = 0;
};
TimerResolution g_resolution;

} // namespace

void Timing_Init()
{
    g_clockStart = Platform_CounterRead();
}

int64_t Timing_StartCounter()
{
    return g_clockStart;
}

namespace {
// Atomic: threads waiting on the clock read what the main thread steps.
std::atomic<bool> g_stepped{false};
std::atomic<int64_t> g_steppedNow{0};
int64_t g_steppedStart = 0;      // the stepped clock's value when it was switched on
int64_t g_steppedUnixStart = -1; // -1: the system's time when it was switched on

// The threads inside Timing_WaitUntil, woken whenever the stepped clock moves
// or the clock changes kind.
std::mutex g_waitersLock;
std::vector<ThreadRecord*> g_waiters;

void WakeWaiters()
{
    std::lock_guard<std::mutex> hold(g_waitersLock);
    for (ThreadRecord* r : g_waiters)
        Thread_Wake(r);
}
} // namespace

void Timing_UseSteppedClock(bool on)
{
    g_steppedNow = Timing_Time();
    g_steppedStart = g_steppedNow;
    if (g_steppedUnixStart < 0)
        g_steppedUnixStart = int64_t(std::time(nullptr));
    g_stepped = on;
    WakeWaiters();
}

void Timing_SetSteppedUnixStart(int64_t seconds)
{
    g_steppedUnixStart = seconds;
}

int64_t Timing_UnixSeconds()
{
    if (g_stepped)
        return g_steppedUnixStart + (g_steppedNow - g_steppedStart) / 1000000;
    return int64_t(std::time(nullptr));
}

void Timing_Step(int64_t microseconds)
{
    if (microseconds > 0) {
        g_steppedNow += microseconds;
        WakeWaiters();
    }
}

int64_t Timing_Time()
{
    if (g_stepped)
        return g_steppedNow;
    // Split the division so that the multiplication cannot overflow.
    const int64_t ticks = Platform_CounterRead() - g_clockStart;
    constexpr int64_t f = kPlatformCounterFrequency;
    return ticks / f * 1000000 + ticks % f * 1000000 / f;
}

void Timing_Sleep(int64_t microseconds, bool precise)
{
    if (microseconds <= 0)
        return;
    if (microseconds > kMaxWait)
        microseconds = kMaxWait;
    if (g_stepped) {
        g_steppedNow += microseconds;
        WakeWaiters();
        return;
    }
    if (!precise) {
        Platform_WaitFor(microseconds * 1000);
        return;
    }
    const int64_t t0 = Timing_Time();
    const int64_t coarseMs = (microseconds - int64_t(g_sleepMargin) * 1000) / 1000;
    if (coarseMs > 0)
        Platform_WaitFor(coarseMs * 1000000);
    // Spin the rest, keeping the window alive; a clock that went back ends it too.
    for (;;) {
        ProcessMessages();
        const int64_t now = Timing_Time();
        if (now < t0 || now >= t0 + microseconds)
            break;
    }
}

bool Timing_WaitUntil(int64_t when, ThreadRecord* record)
{
    {
        std::lock_guard<std::mutex> hold(g_waitersLock);
        g_waiters.push_back(record);
    }
    // Registered before the clock is read, so a step in between is not missed.
    bool stopped = false;
    for (int64_t now = Timing_Time(); now < when && !stopped; now = Timing_Time())
        stopped = Thread_WaitStop(record, g_stepped ? -1 : when - now);
    std::lock_guard<std::mutex> hold(g_waitersLock);
    g_waiters.erase(std::find(g_waiters.begin(), g_waiters.end(), record));
    return stopped || Thread_StopRequested(record);
}

void Timing_Wait(int64_t microseconds, bool precise)
{
    Timing_Sleep(microseconds, precise);
}

int32_t Timing_GetSleepMargin()
{
    return g_sleepMargin;
}

void Timing_SetSleepMargin(int32_t milliseconds)
{
    g_sleepMargin = milliseconds;
}

void Timer_SetResolution(int32_t milliseconds)
{
    if (g_resolution.raised) {
        Platform_TimerEndPeriod(static_cast<uint32_t>(g_resolution.period));
        g_resolution.raised = false;
        DebugLogConsole.Output("Unsetting previous scheduler resolution of %d\n", g_resolution.period);
        g_sleepMargin = g_resolution.savedMargin;
    }
    if (milliseconds <= 0)
        return;
    const PlatformTimerCaps caps = Platform_TimerCaps();
    uint32_t period = static_cast<uint32_t>(milliseconds);
    if (period < caps.minPeriod)
        period = caps.minPeriod;
    if (period > caps.maxPeriod)
        period = caps.maxPeriod;
    if (!Platform_TimerBeginPeriod(period))
        return;
    g_resolution.raised = true;
    g_resolution.period = static_cast<int32_t>(period);
    DebugLogConsole.Output("Setting scheduler resolution to %d\n", g_resolution.period);
    g_resolution.savedMargin = g_sleepMargin;
    if (period < static_cast<uint32_t>(g_sleepMargin))
        g_sleepMargin = static_cast<int32_t>(period);
}

int32_t Timer_GetResolution()
{
    return g_resolution.raised ? g_resolution.period : -1;
}

double FrameTimer_GetFPS(const FrameTimer* timer)
{
    if (timer->rate > 0.0)
        return timer->rate;
    if (timer->lastFrameTime > 0)
        return 1000000.0 / static_cast<double>(timer->lastFrameTime);
    return 30.0;
}

void FrameTimer_Reset(FrameTimer* timer)
{
    timer->elapsed = 0;
    timer->lastTime = timer->rate > 0.0 ? Timing_Time() : 0;
    timer->lastFrameTime = 0;
    timer->paused = false;
}

void FrameTimer_SetFPS(FrameTimer* timer, double rate)
{
    timer->rate = rate;
    FrameTimer_Reset(timer);
}

void FrameTimer_Advance(FrameTimer* timer)
{
    int64_t now;
    if (timer->rate > 0.0) {
        // A vanishing rate would ask for a step beyond any clock: cap it at a day.
        constexpr double kMaxStep = 86400.0 * 1000000.0;
        const double step = std::fmin(1000000.0 / timer->rate, kMaxStep);
        now = timer->lastTime + static_cast<int64_t>(step);
    } else {
        now = Timing_Time();
    }
    timer->lastFrameTime = now - timer->lastTime;
    timer->lastTime = now;
    if (!timer->paused)
        timer->elapsed += timer->lastFrameTime;
}
