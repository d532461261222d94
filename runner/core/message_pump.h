// The window's message pump, as the clock's precise sleep and the
// interpreter need it.
#pragma once

// Pumps the game window's pending messages on the main thread; does nothing
// on other threads. Returns the last message's result.
int ProcessMessages();
