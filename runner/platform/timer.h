// The system clock and the waitable timer, over CLOCK_MONOTONIC.
#pragma once

#include <cstdint>

// The performance counter: nanoseconds of CLOCK_MONOTONIC.
constexpr int64_t kPlatformCounterFrequency = 1000000000; // counts per second
int64_t Platform_CounterRead();

// Sleeps until the counter reaches deadline (an absolute clock_nanosleep, so
// signals and late wake-ups do not stretch the wait).
void Platform_WaitUntil(int64_t deadline);
// Sleeps for the given number of nanoseconds (nothing for 0 or less).
void Platform_WaitFor(int64_t nanoseconds);

// Timer periods in milliseconds. Linux timers need no raising: the range is
// that of the multimedia timer the runner was written against, and every
// request in it is accepted without touching the system.
struct PlatformTimerCaps {
    uint32_t minPeriod;
    uint32_t maxPeriod;
};
PlatformTimerCaps Platform_TimerCaps();
bool Platform_TimerBeginPeriod(uint32_t ms);
void Platform_TimerEndPeriod(uint32_t ms);
