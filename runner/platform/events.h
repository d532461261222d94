// The window system's event queue, as a small layer over SDL2: each SDL
// event that the game window cares about becomes one PlatformEvent, with
// keys as the virtual-key codes (0..255) and mouse buttons as the numbers
// (1 left, 2 right, 3 middle, 4 and 5 the extra buttons) that the runner's
// input state uses.
#pragma once

#include <cstdint>

enum PlatformEventType : uint8_t {
    PlatformEvent_Quit,         // the program is asked to end (also SIGINT and SIGTERM)
    PlatformEvent_Close,        // the window's close box
    PlatformEvent_FocusGained,
    PlatformEvent_FocusLost,
    PlatformEvent_Resized,      // x, y: the new client size; maximized
    PlatformEvent_Minimized,
    PlatformEvent_MouseEnter,   // the pointer entered the client area
    PlatformEvent_KeyDown,      // key, extended, repeat, modifiers
    PlatformEvent_KeyUp,        // key, extended, modifiers
    PlatformEvent_Text,         // text: typed characters, UTF-8
    PlatformEvent_ButtonDown,   // button, x, y
    PlatformEvent_ButtonUp,     // button, x, y
    PlatformEvent_Wheel,        // wheel (above 0 away from the user), x, y, modifiers (+ buttons)
    PlatformEvent_MouseMove,    // x, y
    PlatformEvent_PointerDown,  // pointer, x, y (client pixels)
    PlatformEvent_PointerMove,
    PlatformEvent_PointerUp,
    PlatformEvent_DeviceChange, // a joystick or gamepad came or went
};

// Modifier bits: 0 Shift, 1 Alt, 2 Ctrl; the wheel adds 3 left, 4 right,
// 5 middle button held.
enum : int {
    PlatformMod_Shift = 1, PlatformMod_Alt = 2, PlatformMod_Ctrl = 4,
    PlatformMod_Left = 8, PlatformMod_Right = 16, PlatformMod_Middle = 32,
};

struct PlatformEvent {
    PlatformEventType type;
    bool extended = false;  // right Ctrl and Alt, keypad Enter, the navigation keys
    bool repeat = false;    // an auto-repeated key-down
    bool maximized = false;
    int key = 0;
    int modifiers = 0;
    int button = 0;
    int wheel = 0;
    int x = 0, y = 0;
    uint32_t pointer = 0;   // the low 16 bits of the finger id
    char text[32] = {};
};

// The next event, translating SDL's; false when none waits or the event
// system is not running (no window was ever made). With `askSystem` false
// only events already queued are taken: no system call.
bool PlatformEvents_Poll(PlatformEvent* event, bool askSystem = true);
// Queues a quit event; false when the event system is not running.
bool PlatformEvents_PostQuit();

// The virtual-key code of an SDL key (key code, and the scan code for
// letters and digits of layouts that give them no key code); 0 for keys
// that have none. *extended tells the keys that sit apart from the main
// block (right Ctrl and Alt, keypad Enter and divide, the navigation keys).
int PlatformKey_ToVirtual(int32_t sdlKeycode, int sdlScancode, bool* extended);

// The keyboard as the device holds it now, apart from the game's input
// state: virtual keys 0..255 down, with Shift, Ctrl and Alt also as their
// left and right forms (160 to 165). The queue keeps it from the key events
// it delivers; SetDown is that bookkeeping, and stands for a device where
// none exists (headless, tests).
bool PlatformKeyboard_IsDown(int key);
void PlatformKeyboard_SetDown(int key, bool down);
// Num Lock toggled on; false without an event system.
bool PlatformKeyboard_NumLock();
// A key press or release put into the queue as if typed, which comes back
// through it; false without an event system or for a key SDL has no code for.
bool PlatformKeyboard_Send(int key, bool down);
