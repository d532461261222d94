// The game window: its creation at the header's size fitted to the screen,
// its window procedure (platform events become input, size and activation
// state), the touch-pointer table, the splash screen, the message box and
// the fatal-error dialog. The message pump is ProcessMessages
// (core/message_pump.h). Headless creates no window: every call then does
// what needs no window and nothing else, and no dialog is ever shown.
#pragma once

#include <cstdint>
#include <string>

struct PlatformWindow;
struct PlatformEvent;

// Header flags read here.
constexpr uint32_t GameFlag_KeepAspect = 0x10;
constexpr uint32_t GameFlag_ShowCursor = 0x20;
constexpr uint32_t GameFlag_Resizable = 0x40;
constexpr uint32_t GameFlag_NoBorder = 0x4000;

// Window styles: title bar, system menu and minimise box; with a sizing
// border and a maximise box; pop-up with a system menu; plain pop-up.
constexpr uint32_t WindowStyle_Fixed = 0x00CA0000;
constexpr uint32_t WindowStyle_Resizable = 0x00CF0000;
constexpr uint32_t WindowStyle_Borderless = 0x80080000;
constexpr uint32_t WindowStyle_FullScreen = 0x80000000;

struct WindowState {
    PlatformWindow* window = nullptr;
    uint32_t windowedStyle = WindowStyle_Fixed;
    uint32_t currentStyle = WindowStyle_Fixed;
    int width = 0, height = 0;                 // the client size asked for, after fitting
    int windowedWidth = 0, windowedHeight = 0; // to return to from full screen
    int captureCount = 0;                      // mouse buttons held inside the window
    int mouseX = 0, mouseY = 0;                // the last mouse move, client coordinates
    bool firstSize = true;                     // the size message of the creation is ignored
    int appliedLimits[4] = {};                 // the size limits last given to the window
};
extern WindowState g_Window;

// Touch pointers: state 0 free, or pressed or moved (negative as int32).
struct TouchPointer {
    int32_t state, x, y, id;
};
constexpr int kTouchPointers = 128;
constexpr int32_t kTouchPressed = int32_t(0x80000003u);
constexpr int32_t kTouchMoved = int32_t(0x80000002u);
extern TouchPointer TouchPointerTable[kTouchPointers];
extern TouchPointer TouchPointerPrevious[kTouchPointers];

// What the window procedure hands on: the input handlers, the pause request
// and the runner dialog's claim on events (none until the runner dialogs
// exist). The start-up fills it (App_WindowInputCalls); tests put their own here.
struct WindowInputCalls {
    void (*keyDown)(int key, int modifiers, bool repeat);
    void (*keyUp)(int key, int modifiers);
    void (*character)(uint32_t code);
    void (*buttonDown)(int button, int x, int y);
    void (*buttonUp)(int button, int x, int y);
    void (*wheelUp)(int modifiers, int x, int y, bool* handled);
    void (*wheelDown)(int modifiers, int x, int y, bool* handled);
    void (*clearKeyboard)();
    void (*clearMouseDevice)(int device);
    void (*pointer)(int device, int x, int y, bool down);
    void (*pollPads)();
    void (*enumDevices)();
    void (*pauseRequest)();
    bool (*dialogTakes)(const PlatformEvent& event);
    // The window's creation: the gamepad slots, then the pad devices' start.
    void (*createPadSlots)();
    void (*initPadDevices)();
};
extern WindowInputCalls g_WindowInput;

// Fits a client size to the screen: too wide becomes the screen width (with
// keep-aspect the height follows); unless borderless, too tall for the
// screen less the frame's height (caption and two borders) becomes that
// room (with keep-aspect the width follows). Products truncate.
void Window_FitToScreen(int* width, int* height, int screenWidth, int screenHeight, int frameHeight,
                        bool keepAspect, bool borderless);

// The header's window size, 800 x 480 when it gives none.
void Window_HeaderSize(int* width, int* height);

// Creates the game window for a client size (hidden: the first present
// shows it). Headless, or without a display: no window.
void Window_Create(int width, int height);
PlatformWindow* Window_GetHandle();
// The window procedure: one platform event. Returns 1 for a wheel event no
// handler took, else 0.
int Window_Proc(const PlatformEvent& event);
// A key press or release to the keyboard handlers, with the modifiers held
// when the key event was made (bit 0 Shift, bit 1 Alt, bit 2 Ctrl).
void Window_KeyDown(int key, int modifiers, bool repeat);
void Window_KeyUp(int key, int modifiers);
// Destroys the game window; nothing without one.
void Window_Destroy();
// Asks the frame loop to end as the quit message does: with a window through
// the event queue (the pump clears the game-running flag), else at once.
void Window_PostQuit();
// Gives the game window the keyboard focus.
void Window_SetFocus();
// Gives the window the size limits that scripts set (the pump calls it).
void Window_ApplySizeLimits();
// Copies the touch-pointer table into its previous-frame copy.
void TouchPointer_SavePrevious();
// The refresh rate of the window's display in hertz; 0 when unknown.
double Display_GetRefreshRate();
// The dots per inch of the window's display across and down; 96 when unknown.
double Display_GetDPIX();
double Display_GetDPIY();

// "splash.png" in the game folder.
bool Splash_Available();
// One splash frame (0..4): the image letterboxed into the window; below 0
// frees it. Every call after the first sleeps 500 ms.
void Splash_Draw(int frame);
// The splash's five frames, then frees it.
void Splash_Show();
// Where the splash goes in a window of ww x wh: the image's aspect kept,
// centred, as fractions of the window (left, top, right, bottom).
void Splash_Letterbox(float ww, float wh, float iw, float ih, float rect[4]);

// A message box with the game's caption and an OK button; returns 1. Headless
// or without a display the text goes to the error console instead.
int ShowMessageBox(const char* text);

// The fatal-error dialog ("Code Error"): its text and whether it offers
// Ignore, filled by the error reporter before it shows the dialog.
struct ErrorFormRecord {
    std::string text;
    bool hasText = false;
    bool canIgnore = false;
};
extern ErrorFormRecord ErrorForm;
// Set by the debug-event command: showing the dialog first stops in an
// attached debugger.
extern bool g_ErrorBreakOnError;
// Shows the dialog: 1 when the player chose Abort, 0 for Ignore. Copy puts the
// text on the clipboard and Clear forgets it; both keep the dialog open.
// With no box to show (no display) it answers Abort.
int ErrorDialog_Show();
