#include "core/window.h"

#include "core/command_line.h"
#include "core/game_data.h"
#include "core/options.h"
#include "core/process.h"
#include "gfx/display.h"
#include "gfx/window_geometry.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "value/console.h"
#include "value/error.h"

#include <algorithm>
#include <iterator>

WindowState g_Window;
TouchPointer TouchPointerTable[kTouchPointers];
TouchPointer TouchPointerPrevious[kTouchPointers];

WindowInputCalls g_WindowInput;

namespace {

// Virtual keys the procedure treats apart.
constexpr int VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_CONTROL = 17, VK_MENU = 18, VK_ESCAPE = 27,
              VK_F4 = 115;

// Ctrl and Alt are reported twice: as the key, then as its left or right
// form by the extended mark. Shift is reported as the key only.
constexpr struct {
    int key, left, right;
} kSidedKeys[] = {{VK_CONTROL, 162, 163}, {VK_MENU, 164, 165}};

// Key presses that also type a control character (without Alt).
constexpr int kControlKeys[] = {VK_BACK, VK_TAB, VK_RETURN, VK_ESCAPE};

bool InFullScreen()
{
    return g_Display.fullscreenRequested || g_Display.fullscreenInEffect;
}

void Close()
{
    ErrorConsole.Output("###game_end###254\n");
    Window_PostQuit();
}

void Size(bool restoredOrMaximized, int width, int height)
{
    WindowState& w = g_Window;
    if (w.firstSize) {
        w.firstSize = false;
        return;
    }
    // There is no interactive sizing loop to wait for: X11 reports each step
    // of a drag as a size change, and the countdown collects them.
    if (!restoredOrMaximized || InFullScreen() || g_Display.resizing || g_Display.displayResetRequest != 0)
        return;
    const bool empty = width == 0 || height == 0;
    g_Display.pendingWidth = empty ? -1 : width;
    g_Display.pendingHeight = empty ? -1 : height;
    g_Display.displayResetRequest = 10;
    g_WindowGeometry.resizeRequested = true;
}

void Activate(bool active)
{
    if (!active) {
        // Focus went to another program: the next frame sees a pause event.
        g_WindowInput.pauseRequest();
        if (InFullScreen())
            PlatformWindow_Minimize(g_Window.window);
    } else if (InFullScreen()) {
        PlatformWindow_Restore(g_Window.window);
    }
}

void ActivateApp(bool active)
{
    g_WindowInput.clearKeyboard();
    g_WindowInput.clearMouseDevice(0);
    g_Display.windowActive = active;
}

void NonClientActivate()
{
    if (g_Display.windowActive)
        return;
    g_Display.windowActive = true;
    PlatformWindow_Focus(g_Window.window);
    if (InFullScreen() && !g_Display.fullscreenInEffect) {
        DebugLogConsole.Output("Trying to reset display as we're not in fullscreen\n");
        g_Display.displayResetRequest = 10;
    }
}

// The focus messages in the order the window system sends them.
void Focus(bool gained)
{
    if (gained) {
        ActivateApp(true);
        NonClientActivate();
        Activate(true);
    } else {
        Activate(false);
        ActivateApp(false);
    }
    g_Display.windowActive = gained;
}

uint32_t ControlCharacter(const PlatformEvent& e)
{
    if (e.modifiers & PlatformMod_Alt)
        return 0;
    if ((e.modifiers & PlatformMod_Ctrl) && e.key >= 'A' && e.key <= 'Z')
        return uint32_t(e.key - 'A' + 1);
    for (int key : kControlKeys)
        if (key == e.key)
            return uint32_t(key);
    return 0;
}

void Key(const PlatformEvent& e, bool down)
{
    const bool system = (e.modifiers & PlatformMod_Alt) != 0;
    if (down && system && e.key == VK_F4) {
        Close(); // Alt+F4 closes the window
        return;
    }
    const auto send = [&](int key) {
        if (down)
            Window_KeyDown(key, e.modifiers, e.repeat);
        else
            Window_KeyUp(key, e.modifiers);
    };
    send(e.key);
    for (const auto& sided : kSidedKeys)
        if (sided.key == e.key)
            send(e.extended ? sided.right : sided.left);
    if (!down)
        return;
    if (system && e.key == VK_RETURN) {
        // Alt+Enter; held down it does not toggle again with every repeat.
        if (!e.repeat && g_Options.Has(OptionBit_AltEnterSwitches))
            Window_SetFullscreen(!Window_GetFullscreen());
    } else if (const uint32_t c = ControlCharacter(e)) {
        g_WindowInput.character(c);
    }
}

// Typed text reaches the input as UTF-16 code units, one call each.
void Text(const char* text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        uint32_t c = *p++;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more != 0)
            c &= 0x3Fu >> more;
        else if (c >= 0x80)
            c = 0xFFFD; // a stray continuation byte
        for (; more > 0 && (*p & 0xC0) == 0x80; --more)
            c = (c << 6) | (*p++ & 0x3Fu);
        if (more != 0 || c > 0x10FFFF)
            c = 0xFFFD;
        if (c >= 0x10000) {
            g_WindowInput.character(0xD800 + ((c - 0x10000) >> 10));
            c = 0xDC00 + ((c - 0x10000) & 0x3FF);
        }
        g_WindowInput.character(c);
    }
}

void Button(const PlatformEvent& e, bool down)
{
    // (Wallpaper mode keeps a normal window: there is no desktop side on Linux.)
    WindowState& w = g_Window;
    // The position as the two unsigned 16-bit halves the input expects.
    const int x = uint16_t(e.x), y = uint16_t(e.y);
    if (down) {
        if (++w.captureCount == 1)
            PlatformMouse_Capture(true);
        g_WindowInput.buttonDown(e.button, x, y);
    } else {
        if (--w.captureCount <= 0) {
            w.captureCount = 0;
            PlatformMouse_Capture(false);
        }
        g_WindowInput.buttonUp(e.button, x, y);
    }
}

int Wheel(const PlatformEvent& e)
{
    bool handled = false;
    (e.wheel > 0 ? g_WindowInput.wheelUp : g_WindowInput.wheelDown)(e.modifiers, e.x, e.y, &handled);
    return handled ? 0 : 1;
}

// The entry that holds a pointer; a free entry holds none.
TouchPointer* FindPointer(uint32_t id)
{
    for (TouchPointer& t : TouchPointerTable)
        if (t.state < 0 && uint32_t(t.id) == id)
            return &t;
    return nullptr;
}

void Pointer(const PlatformEvent& e)
{
    TouchPointer* t = nullptr;
    if (e.type == PlatformEvent_PointerDown) {
        for (TouchPointer& free : TouchPointerTable)
            if (free.state >= 0) {
                t = &free;
                break;
            }
    } else {
        t = FindPointer(e.pointer);
    }
    if (t == nullptr)
        return;
    const bool up = e.type == PlatformEvent_PointerUp;
    *t = {up ? 0 : e.type == PlatformEvent_PointerDown ? kTouchPressed : kTouchMoved, e.x, e.y,
          up ? 0 : int32_t(e.pointer)};
    const int device = int(t - TouchPointerTable);
    if (device < 10)
        g_WindowInput.pointer(device, e.x, e.y, !up);
}

void ShowCursorOverClient()
{
    if (g_Options.Has(OptionBit_ShowCursor))
        Window_SetCursor(Window_GetCursor());
    else
        PlatformCursor_Set(PlatformCursor_None);
}

int DialogHook(const char* text, bool canIgnore)
{
    ErrorForm.text = text != nullptr ? text : "";
    ErrorForm.hasText = text != nullptr;
    ErrorForm.canIgnore = canIgnore;
    return ErrorDialog_Show();
}

unsigned PlatformFlags(uint32_t style)
{
    if (style == WindowStyle_FullScreen)
        return PlatformWindow_Fullscreen;
    // The sizing border; a pop-up has no caption or border.
    return ((style & 0x00040000u) ? PlatformWindow_Resizable : 0u) |
           ((style & 0x80000000u) ? PlatformWindow_Borderless : 0u);
}

} // namespace

void Window_FitToScreen(int* width, int* height, int screenWidth, int screenHeight, int frameHeight, bool keepAspect,
                        bool borderless)
{
    if (*width > screenWidth) {
        if (keepAspect)
            *height = int(int64_t(*height) * screenWidth / *width);
        *width = screenWidth;
    }
    const int room = borderless ? screenHeight : screenHeight - frameHeight;
    if (!borderless && *height > room) {
        if (keepAspect)
            *width = int(int64_t(*width) * room / *height);
        *height = room;
    }
}

void Window_HeaderSize(int* width, int* height)
{
    const GameHeader& h = g_GameData.header;
    const bool sized = h.windowWidth != 0 && h.windowHeight != 0;
    *width = sized ? int(h.windowWidth) : 800;
    *height = sized ? int(h.windowHeight) : 480;
}

void Window_Create(int width, int height)
{
    WindowState& w = g_Window;
    w = WindowState{};
    if (g_WindowInput.createPadSlots != nullptr)
        g_WindowInput.createPadSlots();
    const uint32_t flags = g_GameData.header.flags;
    Window_SetCaption(!g_GameData.displayName.empty() ? g_GameData.displayName.c_str() : g_GameData.gameName.c_str());
    Display_SetMaxSize(width, height); // headless: the back buffer the window would have
    if (g_CommandLine.headless)
        return;
    // (Wallpaper mode would parent the window to the desktop; on Linux the
    // window stays a normal window and only the link runs.)
    const char* error = "";
    PlatformRect screen{0, 0, width, height};
    if (PlatformVideo_Init(&error)) {
        PlatformDisplay_GetBounds(0, &screen);
        // X11 tells a window's frame only once the window is mapped: a new
        // window has none to fit around yet.
        Window_FitToScreen(&width, &height, screen.w, screen.h, 0, (flags & GameFlag_KeepAspect) != 0,
                           (flags & GameFlag_NoBorder) != 0);
        w.windowedStyle = (flags & GameFlag_Resizable) ? WindowStyle_Resizable : WindowStyle_Fixed;
        w.currentStyle = (flags & GameFlag_NoBorder) ? WindowStyle_Borderless : w.windowedStyle;
        const bool fullScreen = (flags & GameFlag_FullScreen) != 0;
        w.width = w.windowedWidth = width;
        w.height = w.windowedHeight = height;
        StartupConsole->Output("AdjustWindowRectEx\n");
        StartupConsole->Output("RegisterClassEx\n");
        StartupConsole->Output("CreateWindowEx\n");
        w.window = PlatformWindow_Create("", width, height,
                                         PlatformFlags(fullScreen ? WindowStyle_FullScreen : w.currentStyle) |
                                             PlatformWindow_Hidden,
                                         &error);
        PlatformVideo_Quit();
        g_WindowGeometry.fullscreen = fullScreen;
    }
    if (w.window == nullptr) {
        ErrorConsole.Output("Failed to create mainwindow\n");
        DebugLogConsole.Output("(%s)\n", error);
        return;
    }
    PlatformWindow_SetPosition(w.window, screen.x + (screen.w - width) / 2, screen.y + (screen.h - height) / 2);
    g_Display.window = w.window;
    Display_SetMaxSize(width, height);
    g_WindowGeometry.bordered = w.currentStyle != WindowStyle_Borderless;
    PlatformWindow_SetTitle(w.window, Window_GetCaption());
    // The size message that creating a window sends, which the first-size rule ignores.
    PlatformEvent created{PlatformEvent_Resized};
    created.x = width;
    created.y = height;
    Window_Proc(created);
    Window_SetCursor((flags & GameFlag_ShowCursor) && g_Options.Has(OptionBit_ShowCursor) ? 0 : -1);
    if (!g_CommandLine.noDirectInput && g_WindowInput.initPadDevices != nullptr)
        g_WindowInput.initPadDevices();
    g_ErrorHooks.showDialog = DialogHook;
}

PlatformWindow* Window_GetHandle()
{
    return g_Window.window;
}

int Window_Proc(const PlatformEvent& e)
{
    switch (e.type) {
    case PlatformEvent_Close: Close(); break;
    case PlatformEvent_Resized: Size(true, e.x, e.y); break;
    case PlatformEvent_Minimized: Size(false, 0, 0); break;
    case PlatformEvent_FocusGained: Focus(true); break;
    case PlatformEvent_FocusLost: Focus(false); break;
    case PlatformEvent_MouseEnter: ShowCursorOverClient(); break;
    case PlatformEvent_KeyDown: Key(e, true); break;
    case PlatformEvent_KeyUp: Key(e, false); break;
    case PlatformEvent_Text: Text(e.text); break;
    case PlatformEvent_ButtonDown: Button(e, true); break;
    case PlatformEvent_ButtonUp: Button(e, false); break;
    case PlatformEvent_Wheel: return Wheel(e);
    case PlatformEvent_MouseMove:
        g_Window.mouseX = int16_t(e.x);
        g_Window.mouseY = int16_t(e.y);
        break;
    case PlatformEvent_PointerDown:
    case PlatformEvent_PointerMove:
    case PlatformEvent_PointerUp: Pointer(e); break;
    case PlatformEvent_DeviceChange:
        g_WindowInput.pollPads();
        if (!g_CommandLine.noDirectInput)
            g_WindowInput.enumDevices();
        break;
    case PlatformEvent_Quit: break; // the pump's
    }
    return 0;
}

void Window_KeyDown(int key, int modifiers, bool repeat)
{
    g_WindowInput.keyDown(key, modifiers, repeat);
}

void Window_KeyUp(int key, int modifiers)
{
    g_WindowInput.keyUp(key, modifiers);
}

void Window_Destroy()
{
    WindowState& w = g_Window;
    if (w.window == nullptr)
        return;
    g_ErrorHooks.showDialog = nullptr;
    Window_PostQuit(); // as destroying the window does
    if (w.captureCount > 0)
        PlatformMouse_Capture(false);
    PlatformWindow_Destroy(w.window);
    w.window = nullptr;
    g_Display.window = nullptr; // the display sees the window closed
}

void Window_PostQuit()
{
    if (g_Window.window != nullptr && PlatformEvents_PostQuit())
        return;
    g_Process.gameRunning = false;
    g_Process.quitReceived = true;
}

void Window_SetFocus()
{
    PlatformWindow_Focus(g_Window.window);
}

void Window_ApplySizeLimits()
{
    WindowState& w = g_Window;
    const WindowGeometry& g = g_WindowGeometry;
    const int limits[4] = {g.minWidth > 0 ? g.minWidth : 0, g.minHeight > 0 ? g.minHeight : 0,
                           g.maxWidth > 0 ? g.maxWidth : 0, g.maxHeight > 0 ? g.maxHeight : 0};
    if (w.window == nullptr || Window_GetClientWidth() <= 0 ||
        std::equal(limits, limits + 4, w.appliedLimits))
        return;
    std::copy(limits, limits + 4, w.appliedLimits);
    PlatformWindow_SetSizeLimits(w.window, limits[0], limits[1], limits[2], limits[3]);
}

void TouchPointer_SavePrevious()
{
    std::copy(std::begin(TouchPointerTable), std::end(TouchPointerTable), TouchPointerPrevious);
}

double Display_GetRefreshRate()
{
    const int display = PlatformWindow_GetDisplay(g_Window.window);
    return PlatformDisplay_GetRefreshRate(display >= 0 ? display : 0);
}

int ShowMessageBox(const char* text)
{
    if (!g_CommandLine.headless) {
        const PlatformMessageBoxButton ok{1, "OK"};
        const PlatformMessageBox box{Window_GetCaption(), text != nullptr ? text : "", &ok, 1, false};
        if (PlatformMessageBox_Show(box) != -2)
            return 1;
    }
    ErrorConsole.Output("%s\n", text != nullptr ? text : "");
    return 1;
}

namespace {
double Dpi(bool horizontal)
{
    constexpr double kDefaultDpi = 96;
    float x, y;
    if (!PlatformDisplay_GetDPI(std::max(0, PlatformWindow_GetDisplay(Window_GetHandle())), &x, &y))
        return kDefaultDpi;
    return horizontal ? x : y;
}
} // namespace

double Display_GetDPIX() { return Dpi(true); }
double Display_GetDPIY() { return Dpi(false); }
