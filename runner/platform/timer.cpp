#include "platform/timer.h"

#include <cerrno>
#include <ctime>

namespace {
timespec ToTimespec(int64_t ns)
{
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / kPlatformCounterFrequency);
    ts.tv_nsec = static_cast<long>(ns % kPlatformCounterFrequency);
    return ts;
}
} // namespace

int64_t Platform_CounterRead()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kPlatformCounterFrequency + ts.tv_nsec;
}

void Platform_WaitUntil(int64_t deadline)
{
    if (deadline <= 0)
        return;
    const timespec ts = ToTimespec(deadline);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void Platform_WaitFor(int64_t nanoseconds)
{
    if (nanoseconds > 0)
        Platform_WaitUntil(Platform_CounterRead() + nanoseconds);
}

PlatformTimerCaps Platform_TimerCaps()
{
    return {1, 1000000};
}

bool Platform_TimerBeginPeriod(uint32_t ms)
{
    const PlatformTimerCaps caps = Platform_TimerCaps();
    return ms >= caps.minPeriod && ms <= caps.maxPeriod;
}

void Platform_TimerEndPeriod(uint32_t)
{
}
