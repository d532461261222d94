// The input events of each step: Keyboard, Key Press and Key Release for
// each key and for no key or any key, and the Mouse events (buttons at the
// pointer and everywhere, enter and leave, the wheel). The passes read only
// the step level (input/io.h), so events see what the check built-ins see.
#pragma once

#include <cstdint>

// The keyboard pass: keys 8 to 255 in rising order, then subtype 1 (any
// key) or 0 (none) of each of the three event types.
void IO_DispatchKeyEvents();
// The mouse pass over device 0's buttons 1 to 3 and its wheel.
void HandleMouse();

// Event (type, subtype) on every live instance of every object that has
// it, skipping instances made while the dispatch runs.
void Run_KeyboardEvent(int32_t subtype);
void Run_KeyPressEvent(int32_t subtype);
void Run_KeyReleaseEvent(int32_t subtype);
void Run_MouseEvent(int32_t subtype);
// A Mouse event on the instances that contain the mouse's room position.
void Run_MouseEventAtPointer(int32_t subtype);
// Mouse Enter and Mouse Leave from each instance's hover state.
void Run_MouseEnterLeave();

// The mouse's room position as the last mouse pass took it, and the one before.
struct MouseRoomPosition {
    int32_t x, y, previousX, previousY;
};
extern MouseRoomPosition g_MouseRoom;
