// The program's window, as a small layer over SDL2: what the game window
// (core/window.h), the display and the window geometry need of it. Every
// call accepts a null window (headless) and then does nothing or answers
// zeros. Events, message boxes and the clipboard are platform/events.h and
// platform/message_box.h.
#pragma once

struct PlatformWindow;

enum : unsigned {
    PlatformWindow_Fullscreen = 1, // desktop-sized, borderless
    PlatformWindow_Borderless = 2,
    PlatformWindow_Resizable = 4,
    PlatformWindow_Hidden = 8,     // shown by the first present
};

struct PlatformRect {
    int x, y, w, h;
};

// Holds the video system open (counted); false, with SDL's reason in
// *error, when no video driver is available (no display), or when a named
// display keeps refusing the connection for a few seconds (SDL's screenless
// driver is not taken in its place).
bool PlatformVideo_Init(const char** error);
void PlatformVideo_Quit();
// False when no display can be reached: neither DISPLAY nor WAYLAND_DISPLAY
// is set and no SDL video driver is named (SDL_VIDEODRIVER).
bool PlatformVideo_HasDisplay();

// Creates an OpenGL-capable window, centred on the first display; null
// (with SDL's reason in *error) when no video driver is available.
PlatformWindow* PlatformWindow_Create(const char* title, int width, int height, unsigned flags,
                                      const char** error);
void PlatformWindow_Destroy(PlatformWindow* window);

void PlatformWindow_GetClientSize(PlatformWindow* window, int* width, int* height);
void PlatformWindow_GetPosition(PlatformWindow* window, int* x, int* y);
void PlatformWindow_SetPosition(PlatformWindow* window, int x, int y);
void PlatformWindow_SetClientSize(PlatformWindow* window, int width, int height);
void PlatformWindow_SetTitle(PlatformWindow* window, const char* utf8);
void PlatformWindow_SetBordered(PlatformWindow* window, bool bordered);
bool PlatformWindow_GetBordered(PlatformWindow* window);
void PlatformWindow_SetFullscreen(PlatformWindow* window, bool fullscreen);
void PlatformWindow_Show(PlatformWindow* window);
bool PlatformWindow_IsShown(PlatformWindow* window);
bool PlatformWindow_IsMaximized(PlatformWindow* window);
// Whether the window has the keyboard focus; false for no window.
bool PlatformWindow_HasFocus(PlatformWindow* window);
void PlatformWindow_Minimize(PlatformWindow* window);
void PlatformWindow_Restore(PlatformWindow* window);
// Raises the window and gives it the keyboard focus; nothing while hidden.
void PlatformWindow_Focus(PlatformWindow* window);
// Shows the window and raises it above the others: toggles it top-most and
// back, as window managers only restack on a change of that state.
void PlatformWindow_BringToFront(PlatformWindow* window);
// Client-size limits the user can size the window to; 0 leaves a side free.
void PlatformWindow_SetSizeLimits(PlatformWindow* window, int minWidth, int minHeight, int maxWidth,
                                  int maxHeight);
// Size of the frame around the client area: left, top (caption included).
void PlatformWindow_GetFrame(PlatformWindow* window, int* left, int* top, int* right, int* bottom);
// Handles queued window-system events that nobody else reads yet.
void PlatformWindow_PumpEvents(PlatformWindow* window);

// Displays: count, bounds, the one the window is on, its refresh rate (0
// when unknown). Without the video system (headless) there are no displays,
// unless a stand-in screen was given (a test's: one display of that size at
// (0, 0); a size of 0 takes it away again).
int PlatformDisplay_Count();
void PlatformDisplay_SetHeadless(int width, int height);
bool PlatformDisplay_GetBounds(int index, PlatformRect* rect);
int PlatformWindow_GetDisplay(PlatformWindow* window);
double PlatformDisplay_GetRefreshRate(int index);
// Horizontal and vertical dots per inch of a display; false when unknown.
bool PlatformDisplay_GetDPI(int index, float* x, float* y);

// System cursors by kind (see PlatformCursor); false for an unknown kind.
enum PlatformCursor {
    PlatformCursor_Arrow, PlatformCursor_None, PlatformCursor_Cross, PlatformCursor_IBeam,
    PlatformCursor_SizeNESW, PlatformCursor_SizeNS, PlatformCursor_SizeNWSE, PlatformCursor_SizeWE,
    PlatformCursor_UpArrow, PlatformCursor_Wait, PlatformCursor_Hand, PlatformCursor_No,
    PlatformCursor_AppStarting, PlatformCursor_SizeAll,
};
void PlatformCursor_Set(PlatformCursor kind);
// Moves the system cursor to a point of the window's client area.
void PlatformWindow_WarpMouse(PlatformWindow* window, int x, int y);
void PlatformMouse_GetGlobal(int* x, int* y);
// Keeps mouse events coming while a button is held outside the window.
void PlatformMouse_Capture(bool on);
