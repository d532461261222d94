#include "input/io.h"

#include "code/builtin_functions.h"
#include "code/builtin_variables.h"
#include "core/command_line.h"
#include "core/main_loop.h"
#include "room/room_switch.h"
#include "core/update_phases.h"
#include "core/event_phases.h"
#include "core/window.h"
#include "data/saved_game.h"
#include "gfx/window_geometry.h"
#include "input/dialog.h"
#include "input/gamepad.h"
#include "input/gamepad_devices.h"
#include "input/gamepad_mapping.h"
#include "input/input_capture.h"
#include "input/input_record.h"
#include "input/io_events.h"
#include "input/io_window.h"
#include "input/virtual_keys.h"
#include "platform/events.h"
#include "platform/window.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/js_convert.h"
#include "value/text.h"
#include "value/builtin_shorthand.h"

#include <cmath>
#include <cstring>
#include <iterator>

IOWindowState g_IOWindow = [] {
    IOWindowState w{};
    w.firstLatch = true; // cleared by the process's first latch, never set again
    return w;
}();
IOStepState g_IOStep;

namespace {

constexpr int32_t kKeyShift = 16, kKeyNumLock = 144;
constexpr int32_t kSideShifts[] = {160, 161};

bool KeyInRange(int32_t key) { return key >= 0 && key < kIOKeyCount; }
bool DeviceInRange(int32_t device) { return device >= 0 && device < kIOMouseDevices; }
bool ButtonInRange(int32_t button) { return button >= 1 && button <= kIOMouseButtons; }
int MouseSlot(int32_t button, int32_t device) { return device * kIOMouseButtons + button - 1; }

template <class T, size_t N>
void Zero(T (&a)[N])
{
    std::memset(a, 0, sizeof a);
}

template <class T, size_t N>
void Copy(T (&to)[N], const T (&from)[N])
{
    std::memcpy(to, from, sizeof to);
}

// Device 0's five entries of a device-major step table.
uint8_t* Device0(uint8_t* table) { return table; }

// --- clears shared by the step's clears and the window's ---------------------------------------------

void ClearKeyTables()
{
    IOWindowState& w = g_IOWindow;
    IOStepState& s = g_IOStep;
    s.lastKey = s.currentKey = s.lastChar = 0;
    s.anyKeyHeld = s.anyKeyPressed = s.anyKeyReleased = 0;
    w.lastKey = w.currentKey = 0;
    w.lastChar = 0;
    Zero(s.keyHeld);
    Zero(s.keyPressed);
    Zero(s.keyReleased);
    Zero(w.keyHeld);
    Zero(w.keyPressed);
    Zero(w.keyReleased);
}

void ClearStepDevice(int32_t device)
{
    IOStepState& s = g_IOStep;
    s.mouseLastButton[device] = s.mouseButton[device] = 0;
    const int first = MouseSlot(1, device);
    std::memset(s.mouseHeld + first, 0, kIOMouseButtons);
    std::memset(s.mousePressed + first, 0, kIOMouseButtons);
    std::memset(s.mouseReleased + first, 0, kIOMouseButtons);
    s.wheelUp[device] = s.wheelDown[device] = 0;
}

void ClearWindowMouse()
{
    IOWindowState& w = g_IOWindow;
    w.mouseLastButton = w.mouseButton = 0;
    Zero(w.mouseHeld);
    Zero(w.mousePressed);
    Zero(w.mouseReleased);
    w.wheelUp = w.wheelDown = 0;
}

// --- the latch ------------------------------------------------------------------------------------------

// Values that scripts set before the first step survive the first latch.
void CopyStepDown()
{
    IOWindowState& w = g_IOWindow;
    const IOStepState& s = g_IOStep;
    w.lastChar = uint32_t(s.lastChar);
    Copy(w.text, s.text);
    w.lastKey = s.lastKey;
    w.currentKey = s.currentKey;
    Copy(w.keyHeld, s.keyHeld);
    Copy(w.keyPressed, s.keyPressed);
    Copy(w.keyReleased, s.keyReleased);
    w.mouseLastButton = s.mouseLastButton[0];
    w.mouseButton = s.mouseButton[0];
    std::memcpy(w.mouseHeld, s.mouseHeld, kIOMouseButtons);
    std::memcpy(w.mouseReleased, s.mouseReleased, kIOMouseButtons);
    std::memcpy(w.mousePressed, s.mousePressed, kIOMouseButtons);
    w.wheelUp = s.wheelUp[0];
    w.wheelDown = s.wheelDown[0];
}

// The window reports both Shift keys as one; each side exists only through
// the device's own state, compared with what the last step saw.
void LatchShiftSides()
{
    IOWindowState& w = g_IOWindow;
    const bool shift = w.keyHeld[kKeyShift] != 0;
    for (int32_t key : kSideShifts) {
        const bool down = PlatformKeyboard_IsDown(key);
        const bool before = g_IOStep.keyHeld[key] != 0;
        if (down && shift) {
            w.keyHeld[key] = 1;
            w.keyReleased[key] = 0;
            w.keyPressed[key] = before ? 0 : 1;
        } else {
            w.keyHeld[key] = 0;
            w.keyPressed[key] = 0;
            w.keyReleased[key] = down != before ? 1 : 0;
        }
    }
}

// An edge of the window level sets the step's (the step's were cleared at its start).
void OrEdges(uint8_t* to, const uint8_t* from, int n)
{
    for (int i = 0; i < n; ++i)
        if (from[i] == 1)
            to[i] = 1;
}

void LatchPointerDevices()
{
    IOWindowState& w = g_IOWindow;
    IOStepState& s = g_IOStep;
    for (int32_t d = 1; d < kIOMouseDevices; ++d) {
        const int32_t flags = w.pointerFlags[d];
        const int32_t changed = flags ^ w.previousPointerFlags[d];
        for (int32_t bit = 0; bit < 2; ++bit) {
            const int slot = MouseSlot(bit + 1, d);
            const bool set = (flags >> bit) & 1, edge = (changed >> bit) & 1;
            s.mouseHeld[slot] = set ? 1 : 0;
            if (edge)
                (set ? s.mousePressed : s.mouseReleased)[slot] = 1;
        }
        w.previousPointerFlags[d] = flags;
    }
}

// --- texts --------------------------------------------------------------------------------------------

// One code unit as UTF-8 (surrogates each on their own): the length.
int PutChar(char* out, uint32_t c)
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | ((c >> 18) & 0x07));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

// A setter's value: the nearest integer, ties to even.
int32_t Rounded(const RValue* value)
{
    return Double_ToInt32Trunc(std::nearbyint(RValue_GetReal(value)));
}

// --- the built-in variables ---------------------------------------------------------------------------

bool Number(RValue* out, int32_t v)
{
    RValue_FromReal(out, v);
    return true;
}

bool GetKey(CInstance*, int32_t, RValue* out) { return Number(out, IO_GetKeyboardKey()); }
bool SetKey(CInstance*, int32_t, const RValue* v) { IO_SetKeyboardKey(Rounded(v)); return true; }
bool GetLastKey(CInstance*, int32_t, RValue* out) { return Number(out, IO_GetKeyboardLastKey()); }
bool SetLastKey(CInstance*, int32_t, const RValue* v) { IO_SetKeyboardLastKey(Rounded(v)); return true; }
bool GetLastChar(CInstance*, int32_t, RValue* out) { IO_GetKeyboardLastChar(out); return true; }
bool SetLastChar(CInstance*, int32_t, const RValue* v) { IO_SetKeyboardLastChar(v); return true; }
bool GetString(CInstance*, int32_t, RValue* out) { IO_GetKeyboardString(out); return true; }
bool SetString(CInstance*, int32_t, const RValue* v) { IO_SetKeyboardString(v); return true; }
bool GetButton(CInstance*, int32_t, RValue* out) { return Number(out, IO_GetMouseButton(0)); }
bool SetButton(CInstance*, int32_t, const RValue* v) { IO_SetMouseButton(Rounded(v), 0); return true; }
bool GetLastButton(CInstance*, int32_t, RValue* out) { return Number(out, IO_GetMouseLastButton(0)); }
bool SetLastButton(CInstance*, int32_t, const RValue* v) { IO_SetMouseLastButton(Rounded(v), 0); return true; }

constexpr BuiltinVariableRoutines kVariables[] = {
    {"mouse_button", GetButton, SetButton},       {"mouse_lastbutton", GetLastButton, SetLastButton},
    {"keyboard_key", GetKey, SetKey},             {"keyboard_lastkey", GetLastKey, SetLastKey},
    {"keyboard_lastchar", GetLastChar, SetLastChar}, {"keyboard_string", GetString, SetString},
};

// The room coordinates of the mouse read the step's device positions.
bool MousePosition(int device, int* x, int* y)
{
    if (!DeviceInRange(device))
        return false;
    *x = g_IOStep.mouseX[device];
    *y = g_IOStep.mouseY[device];
    return true;
}

// --- the built-ins --------------------------------------------------------------------------------------

using builtin_shorthand::Real;

void F_KeyboardCheckDirect(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t key = RValue_GetInt32Arg(args, 0);
    bool down = false;
    if (key == 1) {
        for (int32_t k = 8; k <= 254 && !down; ++k)
            down = PlatformKeyboard_IsDown(k);
    } else {
        down = PlatformKeyboard_IsDown(key);
    }
    Real(result, down ? 1 : 0);
}

// Toggled on and not held, as the key's state word reads.
bool NumLockOn() { return PlatformKeyboard_NumLock() && !PlatformKeyboard_IsDown(kKeyNumLock); }

void F_KeyboardGetNumlock(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, NumLockOn() ? 1 : 0); }

void F_KeyboardSetNumlock(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (RValue_GetBoolArg(args, 0) != NumLockOn()) {
        PlatformKeyboard_Send(kKeyNumLock, true);
        PlatformKeyboard_Send(kKeyNumLock, false);
    }
}

void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PlatformKeyboard_Send(RValue_GetInt32Arg(args, 0), true);
}

void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PlatformKeyboard_Send(RValue_GetInt32Arg(args, 0), false);
}

template <double (*Check)(int32_t, int32_t)>
void F_MouseCheck(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Real(result, Check(RValue_GetInt32Arg(args, 0), 0));
}

constexpr BuiltinFunctionDef kBuiltins[] = {
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"mouse_check_button", F_MouseCheck<Mouse_CheckButton>, 1},
    {"mouse_check_button_pressed", F_MouseCheck<Mouse_CheckButtonPressed>, 1},
    {"mouse_check_button_released", F_MouseCheck<Mouse_CheckButtonReleased>, 1},
};

// Button 0: none of the five in the state; -1: any; 1..5: that one.
double CheckButtons(const uint8_t* table, int32_t button, int32_t device)
{
    if (!DeviceInRange(device))
        return 0;
    const uint8_t* b = table + MouseSlot(1, device);
    if (button == 0 || button == -1) {
        bool any = false;
        for (int i = 0; i < kIOMouseButtons; ++i)
            any = any || b[i] != 0;
        return (button == 0 ? !any : any) ? 1 : 0;
    }
    return ButtonInRange(button) && b[button - 1] != 0 ? 1 : 0;
}

} // namespace

// --- the step ---------------------------------------------------------------------------------------------

void IO_UpdateInputState()
{
    IOWindowState& w = g_IOWindow;
    IOStepState& s = g_IOStep;
    if (w.firstLatch) {
        w.firstLatch = false;
        CopyStepDown();
    }
    PlatformMouse_GetGlobal(&s.cursorX, &s.cursorY);
    s.mouseX[0] = s.recordedMouseX = TouchPointerTable[0].x = g_Window.mouseX;
    s.mouseY[0] = s.recordedMouseY = TouchPointerTable[0].y = g_Window.mouseY;
    LatchShiftSides();

    s.lastChar = int32_t(w.lastChar);
    Copy(s.text, w.text);
    s.lastKey = w.lastKey;
    s.currentKey = w.currentKey;
    Copy(s.keyHeld, w.keyHeld);
    OrEdges(s.keyPressed, w.keyPressed, kIOKeyCount);
    OrEdges(s.keyReleased, w.keyReleased, kIOKeyCount);

    s.mouseLastButton[0] = w.mouseLastButton;
    s.mouseButton[0] = w.mouseButton;
    std::memcpy(Device0(s.mouseHeld), w.mouseHeld, kIOMouseButtons);
    s.wheelUp[0] = w.wheelUp;
    s.wheelDown[0] = w.wheelDown;
    OrEdges(Device0(s.mousePressed), w.mousePressed, kIOMouseButtons);
    OrEdges(Device0(s.mouseReleased), w.mouseReleased, kIOMouseButtons);
    LatchPointerDevices();

    Zero(w.keyPressed);
    Zero(w.keyReleased);
    Zero(w.mousePressed);
    Zero(w.mouseReleased);
    w.wheelUp = w.wheelDown = 0;
}

void IO_Update()
{
    IOStepState& s = g_IOStep;
    Zero(s.keyPressed);
    Zero(s.keyReleased);
    Zero(s.mousePressed);
    Zero(s.mouseReleased);
    Zero(s.wheelUp);
    Zero(s.wheelDown);
    // A played-back run takes every step from its file and none from the devices.
    if (InputRecordFile_PlayingBack()) {
        InputRecordFile_ReadStep();
        return;
    }
    IO_UpdateInputState();
    Gamepad_Update();
    IO_UpdateVirtualKeys();
    InputCapture_Step();
    InputRecordFile_WriteStep();
}

// --- queries ----------------------------------------------------------------------------------------------

bool IO_KeyDown(int32_t key) { return KeyInRange(key) && g_IOStep.keyHeld[key] != 0; }
bool IO_KeyPressed(int32_t key) { return KeyInRange(key) && g_IOStep.keyPressed[key] != 0; }
bool IO_KeyReleased(int32_t key) { return KeyInRange(key) && g_IOStep.keyReleased[key] != 0; }

bool IO_MouseButtonDown(int32_t button, int32_t device)
{
    return ButtonInRange(button) && DeviceInRange(device) && g_IOStep.mouseHeld[MouseSlot(button, device)] != 0;
}

bool IO_MouseButtonPressed(int32_t button, int32_t device)
{
    return ButtonInRange(button) && DeviceInRange(device) && g_IOStep.mousePressed[MouseSlot(button, device)] != 0;
}

bool IO_MouseButtonReleased(int32_t button, int32_t device)
{
    return ButtonInRange(button) && DeviceInRange(device) && g_IOStep.mouseReleased[MouseSlot(button, device)] != 0;
}

bool IO_MouseWheelUp(int32_t device) { return DeviceInRange(device) && g_IOStep.wheelUp[device] != 0; }
bool IO_MouseWheelDown(int32_t device) { return DeviceInRange(device) && g_IOStep.wheelDown[device] != 0; }

int32_t IO_KeyGetMap(int32_t key) { return KeyInRange(key) ? g_IOStep.keyMap[key] : key; }

void IO_KeySetMap(int32_t key, int32_t code)
{
    if (KeyInRange(key))
        g_IOStep.keyMap[key] = code;
}

void IO_KeyResetMap()
{
    for (int32_t k = 0; k < kIOKeyCount; ++k)
        g_IOStep.keyMap[k] = k;
}

double Mouse_CheckButton(int32_t button, int32_t device) { return CheckButtons(g_IOStep.mouseHeld, button, device); }

double Mouse_CheckButtonPressed(int32_t button, int32_t device)
{
    return CheckButtons(g_IOStep.mousePressed, button, device);
}

double Mouse_CheckButtonReleased(int32_t button, int32_t device)
{
    return CheckButtons(g_IOStep.mouseReleased, button, device);
}

// --- clears -----------------------------------------------------------------------------------------------

void IO_Clear()
{
    IOStepState& s = g_IOStep;
    s.textLength = 0;
    s.text[0] = 0;
    Copy(g_IOWindow.text, s.text);
    ClearKeyTables();
    ClearStepDevice(0);
    ClearWindowMouse();
}

void IO_ClearKeyboard()
{
    ClearKeyTables();
}

void IO_ClearKey(int32_t key)
{
    if (!KeyInRange(key))
        return;
    IOWindowState& w = g_IOWindow;
    IOStepState& s = g_IOStep;
    s.keyHeld[key] = s.keyPressed[key] = s.keyReleased[key] = 0;
    w.keyHeld[key] = w.keyPressed[key] = w.keyReleased[key] = 0;
}

void IO_MouseClear(int32_t button, int32_t device)
{
    if (!ButtonInRange(button) || !DeviceInRange(device))
        return;
    const int slot = MouseSlot(button, device);
    IOStepState& s = g_IOStep;
    s.mouseHeld[slot] = s.mousePressed[slot] = s.mouseReleased[slot] = 0;
    if (device == 0) {
        IOWindowState& w = g_IOWindow;
        w.mouseHeld[button - 1] = w.mousePressed[button - 1] = w.mouseReleased[button - 1] = 0;
    }
}

void IO_ClearMouseDevice(int device)
{
    if (!DeviceInRange(device))
        return;
    ClearStepDevice(device);
    if (device == 0)
        ClearWindowMouse();
}

// --- the variables' accessors -----------------------------------------------------------------------------

int32_t IO_GetKeyboardKey() { return g_IOStep.currentKey; }

void IO_SetKeyboardKey(int32_t key)
{
    // The step level only: the next latch brings the window's key back.
    if (KeyInRange(key))
        g_IOStep.currentKey = key;
}

int32_t IO_GetKeyboardLastKey() { return g_IOStep.lastKey; }

void IO_SetKeyboardLastKey(int32_t key)
{
    g_IOStep.lastKey = g_IOWindow.lastKey = key;
    g_IOWindow.currentKey = 0;
}

void IO_GetKeyboardLastChar(RValue* out)
{
    char text[5];
    text[PutChar(text, uint32_t(g_IOStep.lastChar))] = '\0';
    RValue_CreateString(out, text);
}

void IO_SetKeyboardLastChar(const RValue* value)
{
    if (RValue_Kind(value) != KIND_STRING)
        return;
    // The whole first character: a text that begins beyond ASCII keeps its code point.
    const char* text = RValue_StringText(value);
    const uint32_t c = Utf8_DecodeNext(&text);
    g_IOStep.lastChar = int32_t(c);
    g_IOWindow.lastChar = c;
}

void IO_GetKeyboardString(RValue* out)
{
    const IOStepState& s = g_IOStep;
    char text[kIOTextMax * 4 + 1];
    int n = 0;
    for (int i = 0; i < kIOTextSize && s.text[i] != 0; ++i)
        n += PutChar(text + n, s.text[i]);
    text[n] = '\0';
    RValue_CreateString(out, text);
}

void IO_SetKeyboardString(const RValue* value)
{
    IOStepState& s = g_IOStep;
    const char* text = RValue_Kind(value) == KIND_STRING ? RValue_StringText(value) : "";
    if (text == nullptr)
        text = "";
    int n = 0;
    for (uint32_t c; n < kIOTextMax && (c = Utf8_DecodeNext(&text)) != 0; ++n)
        s.text[n] = c;
    s.text[n] = 0;
    s.textLength = n;
    Copy(g_IOWindow.text, s.text);
}

int32_t IO_GetMouseButton(int32_t device) { return DeviceInRange(device) ? g_IOStep.mouseButton[device] : 0; }

void IO_SetMouseButton(int32_t button, int32_t device)
{
    if (ButtonInRange(button) && DeviceInRange(device))
        g_IOStep.mouseButton[device] = button;
}

int32_t IO_GetMouseLastButton(int32_t device) { return DeviceInRange(device) ? g_IOStep.mouseLastButton[device] : 0; }

void IO_SetMouseLastButton(int32_t button, int32_t device)
{
    if (ButtonInRange(button) && DeviceInRange(device))
        g_IOStep.mouseLastButton[device] = button;
}

// --- lifecycle --------------------------------------------------------------------------------------------

void IO_Init()
{
    Zero(TouchPointerPrevious);
    IO_Clear();
    IO_KeyResetMap();
    const CommandLineSettings& cl = g_CommandLine;
    InputRecordFile_Open(cl.recordFile ? cl.recordFile->c_str() : nullptr,
                         cl.playbackFile ? cl.playbackFile->c_str() : nullptr);
    VirtualKeys_Create();
    // The mapping database before any script can ask for it, then the
    // standard pads' device library (its start takes milliseconds): both kept
    // out of the game's load.
    GamepadMapping_LoadDue();
    if (!XInput_IsLoaded())
        LoadXInput();
    // The window skips the raw devices' start with "-nodirectinput"; the four standard slots exist all the same.
    if (g_CommandLine.noDirectInput && !g_CommandLine.headless && g_Gamepads.count == 0)
        XInput_ClassifyPads(0);

    g_FrameHooks.inputUpdate = IO_Update;
    g_FrameHooks.drawVirtualKeys = IO_DrawVirtualKeys;
    g_UpdatePhaseHooks.keyboardEvents = IO_DispatchKeyEvents;
    g_UpdatePhaseHooks.mouseEvents = HandleMouse;
    g_EventPhaseHooks.mouseEvent = Run_MouseEvent;
    g_EventPhaseHooks.joystickDetect = Joystick_Detect;
    g_EventPhaseHooks.joystickRead = Joystick_Read;
    g_ErrorHooks.clearInput = IO_Clear;
    g_RoomSwitchHooks.clearPointerPresses = VirtualKeys_ClearAll;
    g_RoomSwitchHooks.gamepadPostDiscovered = Gamepad_PostDiscoveredEvents;
    g_SavedGameHooks.inputWrite = IO_WriteStateToBuffer;
    g_SavedGameHooks.inputRead = IO_ReadStateFromBuffer;
    g_WindowNeighbours.mousePosition = MousePosition;
    BuiltinVariable_BindAll(kVariables);
}

void IO_Shutdown()
{
    Dialog_Shutdown();
    InputRecordFile_Close();
    InputCapture_Free();
    Gamepad_Shutdown();
    VirtualKeys_Free();
}

const BuiltinFunctionDef* IO_BuiltinTable(int* count)
{
    *count = int(std::size(kBuiltins));
    return kBuiltins;
}
