// Keyboard and mouse state in two levels. The window procedure's handlers
// (input/io_window.h) write the window level as messages arrive; once per
// step IO_Update clears the one-step edges and latches the window level into
// the step level, which is all that scripts and the input events read. So a
// press or release lasts exactly one step and a held state lasts while the
// key or button is down. Also the key map, the typed text and the built-in
// variables over them. Main thread only; nothing here allocates.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;
struct BuiltinFunctionDef;

constexpr int kIOKeyCount = 256;
constexpr int kIOMouseDevices = 10; // 0 the system mouse, 1 to 9 touch or pen pointers
constexpr int kIOMouseButtons = 5;  // 1 left, 2 right, 3 middle, 4 and 5 the extra buttons
constexpr int kIOTextSize = 1025;   // code units with the terminator
constexpr int kIOTextMax = 1024;

// Written by the handlers. The window procedure keeps the last mouse move
// (g_Window.mouseX and mouseY), which the latch reads.
struct IOWindowState {
    uint32_t lastChar;
    uint32_t text[kIOTextSize];
    int32_t previousKey, lastKey, currentKey;
    uint8_t keyHeld[kIOKeyCount], keyPressed[kIOKeyCount], keyReleased[kIOKeyCount];
    int32_t mouseLastButton, mouseButton; // device 0
    uint8_t mouseHeld[kIOMouseButtons], mousePressed[kIOMouseButtons], mouseReleased[kIOMouseButtons];
    uint8_t wheelUp, wheelDown;
    int32_t pointerFlags[kIOMouseDevices];         // bit 0 button 1 down, bit 1 button 2 down
    int32_t previousPointerFlags[kIOMouseDevices]; // as the last latch saw them
    bool firstLatch;
};

// What scripts read for the whole step.
struct IOStepState {
    int32_t lastChar, lastKey, currentKey;
    uint32_t text[kIOTextSize];
    int32_t textLength; // shared by both levels' text: 0..1024, text[textLength] = 0
    uint8_t keyHeld[kIOKeyCount], keyPressed[kIOKeyCount], keyReleased[kIOKeyCount];
    uint8_t anyKeyHeld, anyKeyPressed, anyKeyReleased; // set by input playback only
    int32_t mouseLastButton[kIOMouseDevices], mouseButton[kIOMouseDevices];
    // Device-major: device * 5 + button - 1.
    uint8_t mouseHeld[kIOMouseDevices * kIOMouseButtons];
    uint8_t mousePressed[kIOMouseDevices * kIOMouseButtons];
    uint8_t mouseReleased[kIOMouseDevices * kIOMouseButtons];
    uint8_t wheelUp[kIOMouseDevices], wheelDown[kIOMouseDevices];
    int32_t mouseX[kIOMouseDevices], mouseY[kIOMouseDevices]; // window client coordinates
    int32_t recordedMouseX, recordedMouseY;                   // device 0 at the last latch
    int32_t cursorX, cursorY;                                 // the screen position at the last latch
    int32_t keyMap[kIOKeyCount];                              // key k is reported as keyMap[k]
};

extern IOWindowState g_IOWindow;
extern IOStepState g_IOStep;

// --- the step ---------------------------------------------------------------------------------------
// Clears the step's edges, latches, then the gamepads and the virtual keys.
void IO_Update();
void IO_UpdateInputState();

// --- queries of the step level (0 outside the ranges) ------------------------------------------------
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
bool IO_MouseButtonDown(int32_t button, int32_t device);
bool IO_MouseButtonPressed(int32_t button, int32_t device);
bool IO_MouseButtonReleased(int32_t button, int32_t device);
bool IO_MouseWheelUp(int32_t device);
bool IO_MouseWheelDown(int32_t device);
int32_t IO_KeyGetMap(int32_t key); // any code outside 0..255 comes back unchanged
void IO_KeySetMap(int32_t key, int32_t code);
void IO_KeyResetMap();

// The check routines over the step level: button 0 none of 1..5 in the
// state, -1 any of them, 1..5 that button; anything else 0.
double Mouse_CheckButton(int32_t button, int32_t device);
double Mouse_CheckButtonPressed(int32_t button, int32_t device);
double Mouse_CheckButtonReleased(int32_t button, int32_t device);

// --- clears -------------------------------------------------------------------------------------------
// Text, keys, device 0 at both levels (the key map and devices 1 to 9 stay).
void IO_Clear();
void IO_ClearKey(int32_t key);
void IO_MouseClear(int32_t button, int32_t device);
// IO_ClearKeyboard and IO_ClearMouseDevice are the window's (input/io_window.h).

// --- the built-in variables' accessors ---------------------------------------------------------------
int32_t IO_GetKeyboardKey();
void IO_SetKeyboardKey(int32_t key);
int32_t IO_GetKeyboardLastKey();
void IO_SetKeyboardLastKey(int32_t key);
void IO_GetKeyboardLastChar(RValue* out);
void IO_SetKeyboardLastChar(const RValue* value);
void IO_GetKeyboardString(RValue* out);
void IO_SetKeyboardString(const RValue* value);
int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
int32_t IO_GetMouseLastButton(int32_t device);
void IO_SetMouseLastButton(int32_t button, int32_t device);

// --- lifecycle ----------------------------------------------------------------------------------------
// Zeroes both levels, sets the key map to the identity, makes the virtual
// keys and hands the input's routines to the frame, the update phases, the
// error reporter, the room switch, saved games and the built-in variables.
void IO_Init();
void IO_Shutdown();

// The keyboard and mouse built-ins of the interaction group (keyboard_check_direct,
// the Num Lock pair, keyboard_key_press and _release, mouse_check_button and its
// pressed and released forms), for that group's registration.
const BuiltinFunctionDef* IO_BuiltinTable(int* count);
