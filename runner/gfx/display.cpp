#include "gfx/display.h"

#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/gr_device_record.h"
#include "gfx/gr_shader.h"
#include "gfx/gr_texture.h"
#include "gfx/render_state.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "value/console.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

IGRDevice* GR_Device = nullptr;
bool g_DevicePixelsInMemory = false;
bool g_DeviceKeepsKnownPixels = true;
uint32_t GR_DeviceGeneration = 0;
GRDisplay g_Display;

namespace {

GRDriver s_driver = GRDriver_Default;
bool s_swapChain = false; // whether a swap chain exists

// The runner's clock and sleep stand here until the clock module takes
// them over (it also lends sleeping time to deferred clean-up).
int64_t SteadyMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepMicros(int64_t micros)
{
    if (micros <= 0) return;
    timespec ts{time_t(micros / 1000000), long(micros % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}

DisplayPacingHooks s_pacing = {SteadyMicros, SleepMicros, nullptr};

void ClearWaitRing()
{
    GRDisplay& d = g_Display;
    d.readPos = d.writePos = d.longWaits = 0;
}

void ReleaseDeviceObjects()
{
    GR_FreeBuiltinTextures();
    GR_Batch_ReleaseBuffers();
    GR_Shader_ReleaseAll();
    // (Surfaces are released here too once they exist.)
    GR_Texture_FlushAll(true);
    StateManager::Release();
    g_Display.deviceReady = false;
}

void CreateDeviceObjects()
{
    // (The maximum texture side is found here too once it is needed.)
    GR_RecreateBuiltinTextures();
    GR_CreateBuiltinShaders();
    GR_Shader_RecreateAll();
    StateManager::dirty = SM_All;
    g_Display.deviceReady = true;
}

void ProbeAntialias()
{
    g_Display.aaSupported = 0;
    if (!GR_Device) return;
    int maxSamples = GR_Device->MaxSamples();
    for (int count : {2, 4, 8, 16})
        if (count <= maxSamples) g_Display.aaSupported |= uint32_t(count);
}

// After a full-screen request, the size the window has: the request asks for
// the screen's size, but without a window manager to carry it out the window
// keeps its own, and the frame is drawn at the size it has. True when that
// size differs from the one asked for (width and height then hold it).
bool TakeWindowSize(PlatformWindow* window, int* width, int* height)
{
    GRDisplay& d = g_Display;
    if (!d.fullscreenRequested) return false;
    int w = 0, h = 0;
    PlatformWindow_GetClientSize(window, &w, &h);
    if (w <= 0 || h <= 0 || (w == *width && h == *height)) return false;
    DebugLogConsole.Output("The window keeps %dx%d: drawing at that size\n", w, h);
    *width = d.windowWidth = d.swapWidth = w;
    *height = d.windowHeight = d.swapHeight = h;
    return true;
}

} // namespace

void Display_SetDriver(GRDriver driver) { s_driver = driver; }
void Display_SetPacingHooks(const DisplayPacingHooks& hooks) { s_pacing = hooks; }
DisplayPacingHooks Display_DefaultPacingHooks() { return {SteadyMicros, SleepMicros, nullptr}; }

void GR_CheckHResult(int32_t result, const char* call, const char* file, int line)
{
    GRDisplay& d = g_Display;
    if (result >= 0 || d.deviceLost) return;
    const char* name = file ? file : "";
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') name = p;
    char message[1024];
    int n = std::snprintf(message, sizeof message, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                          unsigned(result), call ? call : "", line, name);
    if (result == GR_E_DEVICE_REMOVED) {
        d.deviceLost = true;
        // OpenGL gives no removal reason beyond the removal itself.
        uint32_t reason = uint32_t(GR_E_DEVICE_REMOVED);
        if (n >= 0 && size_t(n) < sizeof message)
            std::snprintf(message + n, sizeof message - size_t(n), "\nDevice lost - reason: 0x%x\n", reason);
        if (reason == uint32_t(GR_E_DEVICE_REMOVED)) {
            DebugLogConsole.Output("%s", message);
            return;
        }
    }
    // (The runner's message box comes with the window shell; until then the
    // error console shows it.)
    ErrorConsole.Output("%s\n", message);
}

bool Display_CreateDevice()
{
    GRDisplay& d = g_Display;
    d.deviceLost = false;
    IGRDevice* device = nullptr;
    const char* error = "";
    const char* used = "";
    if (s_driver == GRDriver_Recording) {
        device = new CGRRecordingDevice;
        used = "recording";
    } else {
        if (s_driver == GRDriver_Default && d.window) {
            if (IGLContext* ctx = GLContext_CreateForWindow(d.window, &error)) {
                device = GRDevice_CreateGL(ctx);
                used = "window";
            }
        }
        if (!device) {
            if (IGLContext* ctx = GLContext_CreateHeadless(&error)) {
                device = GRDevice_CreateGL(ctx);
                used = "headless";
            }
        }
    }
    if (!device) {
        DebugLogConsole.Output("OpenGL: no device: %s\n", error);
        GR_CheckHResult(GR_E_FAIL, "", __FILE__, __LINE__);
        return false;
    }
    GR_Device = device;
    ++GR_DeviceGeneration;
    d.featureLevel = 0xb000; // what OpenGL 3.3 offers: Direct3D 11_0's level
    DebugLogConsole.Output("OpenGL: Using %s device\n", used);
    return true;
}

void Display_CreateSwapChain(PlatformWindow* window, int width, int height, uint32_t flags)
{
    GRDisplay& d = g_Display;
    d.window = window;
    d.flags = flags;
    d.windowWidth = d.swapWidth = width;
    d.windowHeight = d.swapHeight = height;
    if (!GR_Device) return;
    static const GRHandle kNone[4] = {};
    GR_Device->SetRenderTargets(kNone, 0);
    int32_t r;
    if (!s_swapChain) {
        GR_Device->Flush();
        PlatformRect bounds;
        if (PlatformDisplay_GetBounds(0, &bounds)) {
            d.displayWidth = bounds.x + bounds.w;
            d.displayHeight = bounds.y + bounds.h;
        }
        r = GR_Device->ResizeSwapChain(width, height);
        GR_CheckHResult(r, "pDXGIFactory->CreateSwapChain", __FILE__, __LINE__);
        PlatformWindow_SetFullscreen(window, d.fullscreenRequested);
        d.fullscreenInEffect = d.fullscreenRequested;
        if (TakeWindowSize(window, &width, &height)) r = GR_Device->ResizeSwapChain(width, height);
        s_swapChain = r >= 0;
    } else {
        DebugLogConsole.Output("Resizing swap chain...\n");
        d.resizing = true;
        r = GR_Device->ResizeSwapChain(width, height);
        PlatformWindow_SetFullscreen(window, d.fullscreenRequested);
        d.fullscreenInEffect = d.fullscreenRequested;
        if (r >= 0 && TakeWindowSize(window, &width, &height)) r = GR_Device->ResizeSwapChain(width, height);
        d.resizing = false;
        if (r == GR_E_DEVICE_REMOVED) {
            Display_RecreateDevice();
            return;
        }
        GR_CheckHResult(r, "g_SwapChain->ResizeBuffers", __FILE__, __LINE__);
    }
    GR_SetViewport(0, 0, width, height); // the frame's record too: the batch reads it
    const float black[4] = {0, 0, 0, 1};
    GR_Device->ClearColour(black);
    d.pendingWidth = d.pendingHeight = -1;
}

bool Display_Init(PlatformWindow* window, int width, int height, uint32_t flags)
{
    GRDisplay& d = g_Display;
    // (Desktop-composition scheduling has no counterpart here.)
    if (flags & DisplayFlag_Fullscreen) {
        d.savedWidth = width;
        d.savedHeight = height;
        d.window = window;
        Display_GetMonitorSize(&width, &height);
        d.maxWidth = width;
        d.maxHeight = height;
        d.fullscreenRequested = d.fullscreenInEffect = true;
    } else {
        d.fullscreenRequested = d.fullscreenInEffect = false;
    }
    d.fullscreenStyle = d.fullscreenRequested;
    d.aaLevel = 0;
    d.vsync = (flags & DisplayFlag_VSync) != 0;
    d.window = window;
    if (Display_CreateDevice()) {
        Display_CreateSwapChain(window, width, height, flags);
        CreateDeviceObjects();
    }
    d.flags = flags;
    ProbeAntialias();
    return true;
}

bool Display_WaitVBlank()
{
    GRDisplay& d = g_Display;
    int64_t previous = d.lastFrameTime;
    int64_t now = s_pacing.now();
    if (d.lastFrameTime == -1) d.lastFrameTime = now;
    int64_t frameTime = int64_t(1000000.0 / (d.targetFPS > 0 ? d.targetFPS : 60.0));
    double refresh = 1000000.0 / (d.rateInUse > 0 ? d.rateInUse : 60.0);
    bool result;
    if (d.displayResetRequest == 1) {
        result = false;
    } else if (d.vsyncCount < 1) {
        result = true;
    } else if ((now - d.lastFrameTime) - d.drift >= frameTime) {
        result = true; // late: no wait
    } else {
        int64_t sleep = frameTime - 1500 - (now - d.lastFrameTime) + d.drift;
        s_pacing.sleep(sleep < 0 ? 0 : sleep > 1000000 ? 1000000 : sleep);
        if (!s_pacing.waitVBlank) {
            DebugLogConsole.Output(
                "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
            d.sleepFallback = true;
            ClearWaitRing();
        } else {
            int64_t start = s_pacing.now();
            s_pacing.waitVBlank();
            int64_t wait = s_pacing.now() - start;
            const double longWait = 1.1 * refresh;
            int next = (d.writePos + 1) % 60;
            if (next == d.readPos) {
                if (double(d.waits[d.readPos]) > longWait) --d.longWaits;
                d.readPos = (d.readPos + 1) % 60;
            }
            d.waits[d.writePos] = wait;
            if (double(wait) > longWait) ++d.longWaits;
            d.writePos = next;
            if (d.longWaits >= 10) {
                DebugLogConsole.Output("Vsync wait times out of bounds - reverting to sleep based timing\n");
                d.sleepFallback = true;
                ClearWaitRing();
            }
        }
        result = false;
    }
    d.lastFrameTime = s_pacing.now();
    if (previous != -1) {
        int64_t drift = previous + d.drift + frameTime - now;
        int64_t bound = int64_t(refresh);
        d.drift = drift < -bound ? -bound : drift > bound ? bound : drift;
    }
    return result;
}

void Display_TrackRefreshRate(double compositionRate, int monitor, double modeRate)
{
    GRDisplay& d = g_Display;
    if (compositionRate > 0) d.compositionRate = d.rateInUse = compositionRate;
    if (monitor != d.lastMonitor) {
        d.lastMonitor = monitor;
        d.sleepFallback = false;
        ClearWaitRing();
    }
    if (modeRate > 0) {
        double ratio = modeRate > d.rateInUse ? modeRate / d.rateInUse : d.rateInUse / modeRate;
        if (ratio > 1.01) d.rateInUse = modeRate;
    }
    if (d.compositionRate <= d.rateInUse) d.rateInUse = d.compositionRate;
}

// One copy of the frame onto the window's buffer, stretched to it. The
// device's blit writes every channel whatever the blend, cull, depth and
// alpha-test states are and changes no matrix, state, viewport or bound
// target, so it puts on the window what a full-size quad drawn with those
// states off would, with nothing to restore afterwards.
void Display_DrawAppSurface()
{
    GRTexture* back = GR_GetBackBufferTexture();
    if (!GR_Device || !back || !GR_Texture_Prefetch(back)) return;
    int w = 0, h = 0;
    Graphics_GetDisplaySize(&w, &h);
    GR_Device->BlitToSwapChain(back->device, w, h);
}

bool Display_Present()
{
    GRDisplay& d = g_Display;
    Graphics_MarkPresented();
    if (d.showWindowPending) {
        PlatformWindow_Show(d.window);
        for (int i = (d.flags & DisplayFlag_ShowOnce) ? 1 : 10; i > 0; --i) PlatformWindow_PumpEvents(d.window);
        d.showWindowPending = false;
    }
    if (!GR_Device) return true;
    Display_DrawAppSurface();
    d.lastVBlankWait = 0;
    if (d.displayResetRequest != 1) {
        int interval;
        if (d.scriptSleepTiming || d.sleepFallback) {
            interval = d.vsync ? 1 : 0;
        } else {
            int64_t start = s_pacing.now();
            bool r = Display_WaitVBlank();
            d.lastVBlankWait = s_pacing.now() - start;
            interval = !r ? 1 : (d.vsyncCount != 0 ? 1 : 0);
        }
        int32_t r = GR_Device->Present(interval);
        if (r == GR_E_DEVICE_REMOVED || r == GR_E_DEVICE_RESET) {
            Display_RecreateDevice();
        } else if (r == GR_E_INVALID_CALL) {
            if (d.windowActive) {
                Display_CreateSwapChain(d.window, d.windowWidth, d.windowHeight, d.flags);
                GR_RecreateBackBufferTexture();
                s_pacing.sleep(1000000);
            }
        } else {
            GR_CheckHResult(r, "g_SwapChain->Present", __FILE__, __LINE__);
        }
    }
    if (d.window) {
        int monitor = PlatformWindow_GetDisplay(d.window);
        double rate = PlatformDisplay_GetRefreshRate(monitor);
        Display_TrackRefreshRate(rate, monitor, rate);
    }
    return true;
}

void Display_RecreateDevice()
{
    GRDisplay& d = g_Display;
    if (GR_Device) {
        static const GRHandle kNone[4] = {};
        GR_Device->SetRenderTargets(kNone, 0);
        GR_Device->Flush();
    }
    // Device objects go first, while the device that made them exists.
    ReleaseDeviceObjects();
    s_swapChain = false;
    delete GR_Device;
    GR_Device = nullptr;
    if (Display_CreateDevice()) {
        Display_CreateSwapChain(d.window, d.windowWidth, d.windowHeight, d.flags);
        CreateDeviceObjects();
    }
}

void Display_Shutdown()
{
    ReleaseDeviceObjects();
    s_swapChain = false;
    delete GR_Device;
    GR_Device = nullptr;
    g_Display.deviceReady = false;
}

bool Display_Reset()
{
    Window_ApplyMode();
    return true;
}

void Window_ApplyMode()
{
    GRDisplay& d = g_Display;
    d.sleepFallback = false;
    bool wasFullscreen;
    bool alreadyFullscreen = d.fullscreenRequested && d.fullscreenInEffect;
    if (!d.fullscreenRequested && d.savedWidth > 0) {
        if (d.pendingWidth < 0) {
            d.pendingWidth = d.savedWidth;
            d.pendingHeight = d.savedHeight;
        }
        d.savedWidth = d.savedHeight = -1;
        wasFullscreen = true;
    } else {
        wasFullscreen = d.fullscreenInEffect;
    }
    bool pending = d.pendingWidth > 0 && d.pendingHeight > 0;
    int targetW = pending && !alreadyFullscreen ? d.pendingWidth : d.windowWidth;
    int targetH = pending && !alreadyFullscreen ? d.pendingHeight : d.windowHeight;
    if ((targetW == d.windowWidth && targetH == d.windowHeight) || alreadyFullscreen) d.keepWindowPosition = true;
    if (!d.fullscreenRequested) {
        if (wasFullscreen) {
            PlatformWindow_SetBordered(d.window, true);
            d.fullscreenStyle = false;
        }
        int w = d.lastWindowedWidth, h = d.lastWindowedHeight;
        if (pending) {
            w = d.lastWindowedWidth = d.pendingWidth;
            h = d.lastWindowedHeight = d.pendingHeight;
        }
        if (!d.keepWindowPosition) {
            d.windowWidth = d.maxWidth = w;
            d.windowHeight = d.maxHeight = h;
        }
        Display_CreateSwapChain(d.window, d.windowWidth, d.windowHeight, d.flags);
        if (d.keepWindowPosition) {
            PlatformWindow_SetClientSize(d.window, d.maxWidth, d.maxHeight);
        } else {
            DebugLogConsole.Output("Resizing window...");
            int mw = 0, mh = 0;
            Display_GetMonitorSize(&mw, &mh);
            PlatformWindow_SetClientSize(d.window, d.windowWidth, d.windowHeight);
            PlatformWindow_SetPosition(d.window, (mw - d.windowWidth) / 2, (mh - d.windowHeight) / 2);
        }
    } else if (!alreadyFullscreen) {
        d.fullscreenStyle = true;
        int mw = 0, mh = 0;
        Display_GetMonitorSize(&mw, &mh);
        d.windowWidth = d.maxWidth = d.displayWidth = mw;
        d.windowHeight = d.maxHeight = d.displayHeight = mh;
        if (pending) {
            d.lastWindowedWidth = d.pendingWidth;
            d.lastWindowedHeight = d.pendingHeight;
        }
        if (!d.keepWindowPosition) DebugLogConsole.Output("Resizing fullscreen window...");
        Display_CreateSwapChain(d.window, d.windowWidth, d.windowHeight, d.flags);
    } else {
        Display_CreateSwapChain(d.window, d.windowWidth, d.windowHeight, d.flags);
    }
    d.keepWindowPosition = false;
    GR_RecreateBackBufferTexture();
    Graphics_ResizeBackbuffer(d.windowWidth, d.windowHeight);
    if (GR_Device) {
        const float clear[4] = {0, 0, 0, 0};
        GR_Device->ClearColour(clear);
        GR_Device->ClearDepthStencil(1.0f, 0);
    }
    if (!alreadyFullscreen) d.pendingWidth = d.pendingHeight = -1;
}

void Window_ApplyPendingSize()
{
    GRDisplay& d = g_Display;
    if (d.fullscreenRequested || d.fullscreenInEffect || d.pendingWidth < 0 || !d.window) return;
    PlatformWindow_SetClientSize(d.window, d.pendingWidth, d.pendingHeight);
    Graphics_ResizeBackbuffer(d.pendingWidth, d.pendingHeight);
}

void Display_SetAntialias(int level)
{
    g_Display.aaLevel = level != 0 && (uint32_t(level) & g_Display.aaSupported) ? level : 0;
}

void Display_SetVSync(bool on) { g_Display.vsync = on; }
int Display_GetWidth() { return g_Display.displayWidth; }
int Display_GetHeight() { return g_Display.displayHeight; }
int Display_GetMaxWidth() { return g_Display.maxWidth; }
int Display_GetMaxHeight() { return g_Display.maxHeight; }
int Display_GetSwapChainWidth() { return g_Display.swapWidth; }
int Display_GetSwapChainHeight() { return g_Display.swapHeight; }

void Display_SetMaxSize(int width, int height)
{
    g_Display.maxWidth = width;
    g_Display.maxHeight = height;
}

void Display_GetMonitorSize(int* width, int* height)
{
    PlatformRect r;
    if (PlatformDisplay_GetBounds(PlatformWindow_GetDisplay(g_Display.window), &r) ||
        PlatformDisplay_GetBounds(0, &r)) {
        *width = r.w;
        *height = r.h;
        return;
    }
    // Headless there is no screen: the window's size stands for it.
    *width = g_Display.windowWidth;
    *height = g_Display.windowHeight;
}

int Display_GetMouseX()
{
    int x, y;
    PlatformMouse_GetGlobal(&x, &y);
    return x;
}

int Display_GetMouseY()
{
    int x, y;
    PlatformMouse_GetGlobal(&x, &y);
    return y;
}

void Display_SetMousePos(int x, int y)
{
    if (!g_Display.windowActive || !g_Display.window) return;
    int wx = 0, wy = 0;
    PlatformWindow_GetPosition(g_Display.window, &wx, &wy);
    PlatformWindow_WarpMouse(g_Display.window, x - wx, y - wy);
}
