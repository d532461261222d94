#include "input/io_window.h"

// Each body lacks the input state it feeds; the input module builds them.

// Lacks the window-level key tables and the key map.
void IO_KeyDownHandler(int, int, bool) {}
void IO_KeyUpHandler(int, int) {}
// Lacks the typed text and the last character.
void KeyboardStringAddChar(uint32_t) {}
// Lacks the mouse button tables and pointer slot 0.
void IO_MouseButtonDownHandler(int, int, int) {}
void IO_MouseButtonUpHandler(int, int, int) {}

// Lacks the wheel flags; the event counts as taken, as the handlers take it.
void IO_MouseWheelUpHandler(int, int, int, bool* handled)
{
    *handled = true;
}

void IO_MouseWheelDownHandler(int, int, int, bool* handled)
{
    *handled = true;
}

// Lacks the tables to clear.
void IO_ClearKeyboard() {}
void IO_ClearMouseDevice(int) {}
// Lacks the device positions and pointer flags.
void IO_SetPointerDevice(int, int, int, bool) {}

// Lack the gamepad layer.
void Gamepad_CreateSlots() {}
void DirectInput_Init() {}
void Joystick_Poll() {}
void XInput_PollPads() {}
void DirectInput_EnumDevices() {}
