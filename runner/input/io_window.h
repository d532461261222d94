// What the game window's procedure hands to the input module: the
// window-level keyboard and mouse handlers, the touch-pointer mirror and the
// gamepad calls made when the window is created or a device comes or goes.
// The state behind them is input/io.h's.
#pragma once

#include <cstdint>

// Keys are virtual-key codes; modifiers bit 0 Shift, bit 1 Alt, bit 2 Ctrl.
void IO_KeyDownHandler(int key, int modifiers, bool repeat);
void IO_KeyUpHandler(int key, int modifiers);
// One UTF-16 code unit of typed text (control codes included).
void KeyboardStringAddChar(uint32_t code);
// Buttons 1 left, 2 right, 3 middle, 4 and 5 the extra buttons.
void IO_MouseButtonDownHandler(int button, int x, int y);
void IO_MouseButtonUpHandler(int button, int x, int y);
// The wheel; modifiers add bit 3 left, 4 right, 5 middle button held. A
// handler that takes the event sets *handled.
void IO_MouseWheelUpHandler(int modifiers, int x, int y, bool* handled);
void IO_MouseWheelDownHandler(int modifiers, int x, int y, bool* handled);
// Losing or gaining activation: no key or button stays held.
void IO_ClearKeyboard();
void IO_ClearMouseDevice(int device);
// Touch pointer `device` (0..9) at a client position, down or up.
void IO_SetPointerDevice(int device, int x, int y, bool down);

// Gamepads: the eight slots (window creation), the device start unless
// "-nodirectinput", and the polls a device change asks for.
void Gamepad_CreateSlots();
void DirectInput_Init();
void Joystick_Poll();
void XInput_PollPads();
void DirectInput_EnumDevices();
