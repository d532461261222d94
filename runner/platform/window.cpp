#include "platform/window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <thread>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

struct PlatformWindow {
    SDL_Window* sdl = nullptr;
    // After a full-screen request SDL reports the size it asked for, which
    // nobody may carry out: the size the window has then, read once from the
    // X server, stands until the window system reports a resize.
    bool keepsOwnSize = false;
    int ownWidth = 0, ownHeight = 0;
    bool requesting = false; // inside SDL's handling of a request: its size events are its own
};

static SDL_Cursor* s_cursors[PlatformCursor_SizeAll + 1];

namespace {

// The size the X server gives the window (a round trip). SDL takes a
// full-screen request as carried out and reports the screen's size from then
// on, but without a window manager nobody carries it out and the window keeps
// its size.
bool ServerSize(SDL_Window* sdl, int* width, int* height)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a)) return false;
    *width = a.width;
    *height = a.height;
    return true;
#else
    (void)sdl, (void)width, (void)height;
    return false;
#endif
}

// Whether a window manager runs that carries out full-screen requests (one
// that names itself on the root window, as current ones do).
bool HasWindowManager(SDL_Window* sdl)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                      &format, &count, &after, &data);
    if (data) XFree(data);
    return rc == Success && count == 1;
#else
    (void)sdl;
    return false;
#endif
}

// Watches the events as they are queued: a resize the window system reports
// (not one SDL sends while it takes a request) gives SDL the window's size again.
int NoteResize(void* data, SDL_Event* e)
{
    auto* window = static_cast<PlatformWindow*>(data);
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_RESIZED && !window->requesting &&
        e->window.windowID == SDL_GetWindowID(window->sdl))
        window->keepsOwnSize = false;
    return 1;
}

} // namespace

bool PlatformVideo_Init(const char** error)
{
    // The game window decides what closing and losing focus do: SDL neither
    // quits on its own when the last window closes nor minimises a full
    // screen window that loses focus.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A display server that is busy refuses some connections at once. SDL
    // then takes its next video driver, one with no screen ("offscreen",
    // 1024 x 768), and the window opens nowhere at a size fitted to a screen
    // that is not there. Where a display is named and no driver was asked
    // for, such a start counts as a refused connection and is tried again.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool wantsScreen = (asked == nullptr || *asked == '\0') && PlatformVideo_HasDisplay();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            if (error) *error = SDL_GetError();
            return false;
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool screenless =
            driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
        if (!wantsScreen || !screenless) return true;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (std::chrono::steady_clock::now() >= deadline) {
            if (error) *error = "the display refuses connections";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void PlatformVideo_Quit() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

bool PlatformVideo_HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
            return true;
    return false;
}

PlatformWindow* PlatformWindow_Create(const char* title, int width, int height, unsigned flags,
                                      const char** error)
{
    if (!PlatformVideo_Init(error)) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0); // we draw into our own targets
    Uint32 sdlFlags = SDL_WINDOW_OPENGL;
    if (flags & PlatformWindow_Fullscreen) sdlFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (flags & PlatformWindow_Borderless) sdlFlags |= SDL_WINDOW_BORDERLESS;
    if (flags & PlatformWindow_Resizable) sdlFlags |= SDL_WINDOW_RESIZABLE;
    sdlFlags |= (flags & PlatformWindow_Hidden) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    SDL_Window* sdl = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       width, height, sdlFlags);
    if (!sdl) {
        if (error) *error = SDL_GetError();
        PlatformVideo_Quit();
        return nullptr;
    }
    auto* window = new PlatformWindow;
    window->sdl = sdl;
    SDL_AddEventWatch(NoteResize, window);
    return window;
}

void PlatformWindow_Destroy(PlatformWindow* window)
{
    if (!window) return;
    SDL_DelEventWatch(NoteResize, window);
    SDL_DestroyWindow(window->sdl);
    delete window;
    PlatformVideo_Quit();
}

SDL_Window* PlatformWindow_SDL(PlatformWindow* window) { return window ? window->sdl : nullptr; }

void PlatformWindow_GetClientSize(PlatformWindow* window, int* width, int* height)
{
    *width = *height = 0;
    if (!window) return;
    if (window->keepsOwnSize) {
        *width = window->ownWidth;
        *height = window->ownHeight;
    } else {
        SDL_GetWindowSize(window->sdl, width, height);
    }
}

void PlatformWindow_GetPosition(PlatformWindow* window, int* x, int* y)
{
    *x = *y = 0;
    if (window) SDL_GetWindowPosition(window->sdl, x, y);
}

void PlatformWindow_SetPosition(PlatformWindow* window, int x, int y)
{
    if (window) SDL_SetWindowPosition(window->sdl, x, y);
}

void PlatformWindow_SetClientSize(PlatformWindow* window, int width, int height)
{
    if (!window) return;
    SDL_SetWindowSize(window->sdl, width, height);
    // Out of full screen the window takes the size asked for (a full-screen
    // window only keeps it for later).
    if (!(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN)) window->keepsOwnSize = false;
}

void PlatformWindow_SetTitle(PlatformWindow* window, const char* utf8)
{
    if (window) SDL_SetWindowTitle(window->sdl, utf8 ? utf8 : "");
}

void PlatformWindow_SetBordered(PlatformWindow* window, bool bordered)
{
    if (window) SDL_SetWindowBordered(window->sdl, bordered ? SDL_TRUE : SDL_FALSE);
}

bool PlatformWindow_GetBordered(PlatformWindow* window)
{
    return window && !(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_BORDERLESS);
}

void PlatformWindow_SetFullscreen(PlatformWindow* window, bool fullscreen)
{
    if (!window) return;
    window->requesting = true;
    SDL_SetWindowFullscreen(window->sdl, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window->requesting = false;
    window->keepsOwnSize = false;
    // A window manager carries the request out in its own time: wait a
    // little for the window to take the size SDL reports for it. Without one
    // the window keeps the size it has, and that size is the one reads answer.
    int wantW = 0, wantH = 0, w = 0, h = 0;
    SDL_GetWindowSize(window->sdl, &wantW, &wantH);
    if (!ServerSize(window->sdl, &w, &h) || (w == wantW && h == wantH)) return;
    if (HasWindowManager(window->sdl))
        for (int i = 0; i < 50 && ServerSize(window->sdl, &w, &h) && (w != wantW || h != wantH); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    window->keepsOwnSize = w != wantW || h != wantH;
    window->ownWidth = w;
    window->ownHeight = h;
}

void PlatformWindow_Show(PlatformWindow* window)
{
    if (window) SDL_ShowWindow(window->sdl);
}

bool PlatformWindow_HasFocus(PlatformWindow* window)
{
    return window && SDL_GetKeyboardFocus() == window->sdl;
}

bool PlatformDisplay_GetDPI(int index, float* x, float* y)
{
    float diagonal;
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayDPI(index, &diagonal, x, y) == 0;
}

bool PlatformWindow_IsShown(PlatformWindow* window)
{
    return window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN);
}

bool PlatformWindow_IsMaximized(PlatformWindow* window)
{
    return window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MAXIMIZED);
}

void PlatformWindow_Minimize(PlatformWindow* window)
{
    if (window) SDL_MinimizeWindow(window->sdl);
}

void PlatformWindow_Restore(PlatformWindow* window)
{
    if (window) SDL_RestoreWindow(window->sdl);
}

void PlatformWindow_Focus(PlatformWindow* window)
{
    // X11 refuses the input focus to a window that is not mapped.
    if (PlatformWindow_IsShown(window)) SDL_RaiseWindow(window->sdl);
}

void PlatformWindow_BringToFront(PlatformWindow* window)
{
    if (!window) return;
    SDL_ShowWindow(window->sdl);
    SDL_RaiseWindow(window->sdl);
    SDL_SetWindowAlwaysOnTop(window->sdl, SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(window->sdl, SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(window->sdl, SDL_FALSE);
}

void PlatformWindow_SetSizeLimits(PlatformWindow* window, int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    if (!window) return;
    // SDL takes no 0 for "free": the smallest and a very large size stand for it.
    constexpr int kFree = 1 << 16;
    SDL_SetWindowMinimumSize(window->sdl, minWidth > 0 ? minWidth : 1, minHeight > 0 ? minHeight : 1);
    SDL_SetWindowMaximumSize(window->sdl, maxWidth > 0 ? maxWidth : kFree, maxHeight > 0 ? maxHeight : kFree);
}

void PlatformWindow_GetFrame(PlatformWindow* window, int* left, int* top, int* right, int* bottom)
{
    *left = *top = *right = *bottom = 0;
    if (window && SDL_GetWindowBordersSize(window->sdl, top, left, bottom, right) != 0)
        *left = *top = *right = *bottom = 0;
}

void PlatformWindow_PumpEvents(PlatformWindow* window)
{
    if (window) SDL_PumpEvents();
}

static PlatformRect s_headlessDisplay;

void PlatformDisplay_SetHeadless(int width, int height)
{
    s_headlessDisplay = width > 0 && height > 0 ? PlatformRect{0, 0, width, height} : PlatformRect{};
}

static bool HeadlessDisplay() { return !SDL_WasInit(SDL_INIT_VIDEO) && s_headlessDisplay.w > 0; }

int PlatformDisplay_Count()
{
    if (HeadlessDisplay()) return 1;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    int n = SDL_GetNumVideoDisplays();
    return n > 0 ? n : 0;
}

bool PlatformDisplay_GetBounds(int index, PlatformRect* rect)
{
    if (HeadlessDisplay()) {
        if (index != 0) return false;
        *rect = s_headlessDisplay;
        return true;
    }
    SDL_Rect r;
    if (index < 0 || index >= PlatformDisplay_Count() || SDL_GetDisplayBounds(index, &r) != 0) return false;
    *rect = {r.x, r.y, r.w, r.h};
    return true;
}

int PlatformWindow_GetDisplay(PlatformWindow* window)
{
    return window ? SDL_GetWindowDisplayIndex(window->sdl) : -1;
}

double PlatformDisplay_GetRefreshRate(int index)
{
    SDL_DisplayMode mode;
    if (index < 0 || index >= PlatformDisplay_Count() || SDL_GetCurrentDisplayMode(index, &mode) != 0) return 0;
    return mode.refresh_rate;
}

void PlatformCursor_Set(PlatformCursor kind)
{
    static const SDL_SystemCursor table[] = {
        SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
        SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_WAIT, SDL_SYSTEM_CURSOR_HAND, SDL_SYSTEM_CURSOR_NO,
        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_SIZEALL,
    };
    if (!SDL_WasInit(SDL_INIT_VIDEO) || kind < 0 || kind > PlatformCursor_SizeAll) return;
    SDL_ShowCursor(kind == PlatformCursor_None ? SDL_DISABLE : SDL_ENABLE);
    if (kind == PlatformCursor_None) return;
    if (!s_cursors[kind]) s_cursors[kind] = SDL_CreateSystemCursor(table[kind]);
    if (s_cursors[kind]) SDL_SetCursor(s_cursors[kind]);
}

void PlatformWindow_WarpMouse(PlatformWindow* window, int x, int y)
{
    if (window) SDL_WarpMouseInWindow(window->sdl, x, y);
}

void PlatformMouse_GetGlobal(int* x, int* y)
{
    *x = *y = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetGlobalMouseState(x, y);
}

void PlatformMouse_Capture(bool on)
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}
