// The display: the device, its swap chain presenting into the window (or
// an offscreen buffer headless), device loss and re-creation, window mode
// and size changes, frame pacing and the present, and the check every
// failed device call goes through.
#pragma once

#include "gfx/gr_device.h"

#include <cstdint>

struct PlatformWindow;

// The device in use; null while there is none.
extern IGRDevice* GR_Device;
// Advanced whenever a device is made; device objects of an older
// generation are made again before use.
extern uint32_t GR_DeviceGeneration;

// Which device Display_CreateDevice makes.
enum GRDriver {
    GRDriver_Default,   // the window's OpenGL context, else a headless one
    GRDriver_Headless,  // EGL without a surface, drawing into framebuffer objects
    GRDriver_Recording, // no drawing: every call recorded (tests, benchmarks)
};
void Display_SetDriver(GRDriver driver);

// Display flags (from the game's header).
enum : uint32_t {
    DisplayFlag_Fullscreen = 0x1, DisplayFlag_VSync = 0x2, DisplayFlag_Interpolate = 0x8,
    DisplayFlag_KeepAspect = 0x10, DisplayFlag_ShowOnce = 0x4000,
};

struct GRDisplay {
    PlatformWindow* window = nullptr;
    uint32_t flags = 0;
    int32_t featureLevel = 0;
    int swapWidth = 0, swapHeight = 0;
    int windowWidth = 640, windowHeight = 480;
    int displayWidth = 0, displayHeight = 0;
    int maxWidth = 640, maxHeight = 480;
    bool fullscreenRequested = false, fullscreenInEffect = false, fullscreenStyle = false;
    bool deviceLost = false, deviceReady = false;
    uint32_t aaSupported = 0;
    int aaLevel = 0;
    bool vsync = true;
    bool resizing = false;
    bool showWindowPending = true;
    bool windowActive = true; // kept by the window shell
    bool scriptSleepTiming = false; // display_set_timing_method chose sleeping
    // Pacing.
    int64_t lastFrameTime = -1;
    int64_t drift = 0;
    int64_t lastVBlankWait = 0;
    bool sleepFallback = false;
    int64_t waits[60] = {};
    int readPos = 0, writePos = 0, longWaits = 0;
    int lastMonitor = -2;
    double compositionRate = 60.0, rateInUse = 60.0;
    int vsyncCount = 1;       // vertical blanks per frame (the main loop keeps it)
    double targetFPS = 60.0;  // the game speed the main loop keeps
    // Window sizes.
    int pendingWidth = -1, pendingHeight = -1;
    int savedWidth = -1, savedHeight = -1;
    int lastWindowedWidth = 640, lastWindowedHeight = 480;
    bool keepWindowPosition = false;
    int displayResetRequest = 0;
};
extern GRDisplay g_Display;

// What pacing reads the time from, sleeps with and waits for a vertical
// blank with (null waitVBlank: the output cannot, so pacing falls back to
// sleeping and the swap interval). Tests put a fake clock here.
struct DisplayPacingHooks {
    int64_t (*now)();               // microseconds
    void (*sleep)(int64_t micros);
    bool (*waitVBlank)();           // false when the wait failed
};
void Display_SetPacingHooks(const DisplayPacingHooks& hooks);
DisplayPacingHooks Display_DefaultPacingHooks();

bool Display_Init(PlatformWindow* window, int width, int height, uint32_t flags);
bool Display_CreateDevice();
void Display_CreateSwapChain(PlatformWindow* window, int width, int height, uint32_t flags);
bool Display_Present();
bool Display_WaitVBlank();
void Display_RecreateDevice();
void Display_Shutdown();
bool Display_Reset();
void Window_ApplyMode();
void Window_ApplyPendingSize();
void Display_SetAntialias(int level);
void Display_SetVSync(bool on);
int Display_GetWidth();
int Display_GetHeight();
int Display_GetMaxWidth();
int Display_GetMaxHeight();
void Display_SetMaxSize(int width, int height); // the window shell sets it when it makes the window
int Display_GetSwapChainWidth();
int Display_GetSwapChainHeight();
void Display_GetMonitorSize(int* width, int* height);
int Display_GetMouseX();
int Display_GetMouseY();
void Display_SetMousePos(int x, int y);
// Draws the back-buffer texture into the swap chain's buffer (least form:
// a scaled copy of the logical back-buffer area; the application surface
// with its quad and letterboxing comes with the surfaces).
void Display_DrawAppSurface();
// The refresh-rate rule of the present: the monitor's mode rate replaces
// the rate in use when they differ by more than 1%, and the composition
// rate caps it.
void Display_TrackRefreshRate(double compositionRate, int monitor, double modeRate);

void GR_CheckHResult(int32_t result, const char* call, const char* file, int line);
