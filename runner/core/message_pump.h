// The window's message pump, as the clock's precise sleep and the
// interpreter need it.
#pragma once

#include <cstdint>

// Pumps the game window's pending messages on the main thread; does nothing
// on other threads. Returns the last message's result.
int ProcessMessages();

// The pump for callers that run it thousands of times a second (long
// interpreter loops): messages already queued are handled at every call,
// but the system is asked for new ones at most once per this many
// milliseconds, since asking is a system call.
constexpr int64_t kPumpSystemMilliseconds = 4;
int ProcessMessages_Frequent();
