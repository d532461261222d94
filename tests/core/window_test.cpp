// The game window: fitting to the screen, the window procedure's handling of
// each event (with the input calls recorded), the touch table, the error
// dialog and message box through the box hook, the splash and the least frame
// on the headless device; and, under Xvfb, the real window, its pump, the
// clipboard and a whole run.
#include "core/child_process.h"
#include "core/command_line.h"
#include "core/game_data.h"
#include "app/main_loop.h"
#include "core/message_pump.h"
#include "core/options.h"
#include "core/paths.h"
#include "app/app.h"
#include "core/process.h"
#include "core/startup_services.h"
#include "core/window.h"
#include "core/xvfb_run.h"
#include "gamedata/writer.h"
#include "gfx/batch.h"
#include "gfx/device_matrices.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/image_codec.h"
#include "gfx/window_geometry.h"
#include "input/gamepad.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "value/error.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h> // the test's own look at the X server
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

SDL_Window* PlatformWindow_SDL(PlatformWindow* window);

namespace {

namespace fs = std::filesystem;

// --- recording what the window procedure hands on ----------------------------

std::vector<std::string> g_calls;
bool g_wheelTaken = true;

void Log(const char* format, ...)
{
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_calls.emplace_back(text);
}

WindowInputCalls RecordingCalls()
{
    return {
        [](int key, int, bool repeat) { Log("down %d%s", key, repeat ? " repeat" : ""); },
        [](int key, int) { Log("up %d", key); },
        [](uint32_t code) { Log("char %X", code); },
        [](int button, int x, int y) { Log("button down %d %d %d", button, x, y); },
        [](int button, int x, int y) { Log("button up %d %d %d", button, x, y); },
        [](int modifiers, int, int, bool* handled) { Log("wheel up %d", modifiers), *handled = g_wheelTaken; },
        [](int modifiers, int, int, bool* handled) { Log("wheel down %d", modifiers), *handled = g_wheelTaken; },
        [] { Log("clear keyboard"); },
        [](int device) { Log("clear mouse %d", device); },
        [](int device, int x, int y, bool down) { Log("pointer %d %d %d %s", device, x, y, down ? "down" : "up"); },
        [] { Log("poll pads"); },
        [] { Log("enum devices"); },
        [] { Log("pause"); },
        nullptr,
        [] {},
        [] {},
    };
}

PlatformEvent Event(PlatformEventType type, int x = 0, int y = 0)
{
    PlatformEvent e{type};
    e.x = x;
    e.y = y;
    return e;
}

PlatformEvent KeyEvent(bool down, int key, bool extended = false, int modifiers = 0, bool repeat = false)
{
    PlatformEvent e{down ? PlatformEvent_KeyDown : PlatformEvent_KeyUp};
    e.key = key;
    e.extended = extended;
    e.modifiers = modifiers;
    e.repeat = repeat;
    return e;
}

PlatformEvent PointerEvent(PlatformEventType type, uint32_t id, int x, int y)
{
    PlatformEvent e = Event(type, x, y);
    e.pointer = id;
    return e;
}

// The window procedure on its own: no window, the input calls recorded.
class WindowProc : public testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_wheelTaken = true;
        g_Window = WindowState{};
        g_Window.firstSize = false;
        g_Display = GRDisplay{};
        g_WindowGeometry = WindowGeometry{};
        g_Process.gameRunning = true;
        g_Process.quitReceived = false;
        g_CommandLine = CommandLineSettings{};
        Options_Reset();
        std::fill(std::begin(TouchPointerTable), std::end(TouchPointerTable), TouchPointer{});
        g_WindowInput = RecordingCalls();
    }
    void TearDown() override { g_WindowInput = App_WindowInputCalls(); }

    std::vector<std::string> Proc(const PlatformEvent& e)
    {
        g_calls.clear();
        Window_Proc(e);
        return g_calls;
    }
};

using Calls = std::vector<std::string>;

// --- fitting ---------------------------------------------------------------------

TEST(WindowFit, SizingRulesOnA1920x1080Screen)
{
    struct Case {
        int width, height;
        bool keepAspect, borderless;
        int fitWidth, fitHeight;
    };
    // Caption 23 and two frames of 4: 31 pixels of frame height.
    const Case cases[] = {
        {3000, 2000, true, false, 1573, 1049}, // 1920 x 1280, then the height
        {3000, 2000, false, false, 1920, 1049},
        {640, 360, true, false, 640, 360},
        {800, 1200, true, false, 699, 1049},   // only too tall: the width follows, truncated
        {3000, 2000, true, true, 1920, 1280},  // borderless: no vertical room rule
        {1920, 1049, true, false, 1920, 1049}, // exactly fits
    };
    for (const Case& c : cases) {
        int w = c.width, h = c.height;
        Window_FitToScreen(&w, &h, 1920, 1080, 31, c.keepAspect, c.borderless);
        EXPECT_EQ(w, c.fitWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.fitHeight) << c.width << "x" << c.height;
    }
}

// --- the window procedure ----------------------------------------------------------

TEST_F(WindowProc, SizeMessagesFollowTheRules)
{
    g_Window.firstSize = true;
    Window_Proc(Event(PlatformEvent_Resized, 700, 500)); // the creation's: ignored
    EXPECT_EQ(g_Display.displayResetRequest, 0);
    Window_Proc(Event(PlatformEvent_Resized, 800, 600));
    EXPECT_EQ(g_Display.pendingWidth, 800);
    EXPECT_EQ(g_Display.pendingHeight, 600);
    EXPECT_EQ(g_Display.displayResetRequest, 10);
    EXPECT_TRUE(g_WindowGeometry.resizeRequested);
    Window_Proc(Event(PlatformEvent_Resized, 900, 700)); // one is counting down already
    EXPECT_EQ(g_Display.pendingWidth, 800);

    g_Display.displayResetRequest = 0;
    Window_Proc(Event(PlatformEvent_Minimized));
    EXPECT_EQ(g_Display.displayResetRequest, 0);
    Window_Proc(Event(PlatformEvent_Resized, 0, 500)); // no area: the current size is asked for
    EXPECT_EQ(g_Display.pendingWidth, -1);
    EXPECT_EQ(g_Display.pendingHeight, -1);

    // Ignored in full screen and while the display resizes its swap chain.
    for (bool* flag : {&g_Display.fullscreenRequested, &g_Display.resizing}) {
        g_Display.displayResetRequest = 0;
        *flag = true;
        Window_Proc(Event(PlatformEvent_Resized, 1000, 800));
        EXPECT_EQ(g_Display.displayResetRequest, 0);
        *flag = false;
    }
}

TEST_F(WindowProc, CloseAndAltF4PostTheQuit)
{
    for (const PlatformEvent& e : {Event(PlatformEvent_Close), KeyEvent(true, 115, false, PlatformMod_Alt)}) {
        g_Process.gameRunning = true;
        g_Process.quitReceived = false;
        testing::internal::CaptureStdout();
        const Calls calls = Proc(e);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("###game_end###254\n"), std::string::npos) << out;
        EXPECT_FALSE(g_Process.gameRunning);
        EXPECT_TRUE(g_Process.quitReceived);
        EXPECT_EQ(calls, Calls{}); // Alt+F4 reaches no key handler
    }
    // F4 alone is a key like the others.
    EXPECT_EQ(Proc(KeyEvent(true, 115)), (Calls{"down 115"}));
}

TEST_F(WindowProc, FocusClearsInputAndTracksTheActiveFlag)
{
    EXPECT_EQ(Proc(Event(PlatformEvent_FocusLost)), (Calls{"pause", "clear keyboard", "clear mouse 0"}));
    EXPECT_FALSE(g_Display.windowActive);
    EXPECT_EQ(Proc(Event(PlatformEvent_FocusGained)), (Calls{"clear keyboard", "clear mouse 0"}));
    EXPECT_TRUE(g_Display.windowActive);
}

TEST_F(WindowProc, KeysReachTheHandlersAsVirtualKeys)
{
    struct Case {
        PlatformEvent event;
        Calls calls;
    };
    const Case cases[] = {
        {KeyEvent(true, 17), {"down 17", "down 162"}},
        {KeyEvent(true, 17, true), {"down 17", "down 163"}},
        {KeyEvent(false, 17, true), {"up 17", "up 163"}},
        {KeyEvent(true, 18, false, PlatformMod_Alt), {"down 18", "down 164"}},
        {KeyEvent(false, 18, true), {"up 18", "up 165"}},
        {KeyEvent(true, 16), {"down 16"}}, // Shift: the key only
        {KeyEvent(true, 65, false, 0, true), {"down 65 repeat"}},
        {KeyEvent(false, 65), {"up 65"}},
        // Keys that type a control character, as translating the key does.
        {KeyEvent(true, 13), {"down 13", "char D"}},
        {KeyEvent(true, 8, false, 0, true), {"down 8 repeat", "char 8"}},
        {KeyEvent(true, 67, false, PlatformMod_Ctrl), {"down 67", "char 3"}},
        {KeyEvent(true, 27, false, PlatformMod_Alt), {"down 27"}}, // with Alt: none
    };
    for (const Case& c : cases)
        EXPECT_EQ(Proc(c.event), c.calls) << c.event.key << (c.event.type == PlatformEvent_KeyDown ? " down" : " up");
}

TEST_F(WindowProc, AltEnterTogglesFullScreenOnlyWhenTheOptionsAllow)
{
    const PlatformEvent altEnter = KeyEvent(true, 13, false, PlatformMod_Alt);
    g_Options.flags &= ~(uint64_t(1) << OptionBit_AltEnterSwitches);
    EXPECT_EQ(Proc(altEnter), (Calls{"down 13"}));
    EXPECT_FALSE(Window_GetFullscreen());

    g_Options.flags |= uint64_t(1) << OptionBit_AltEnterSwitches;
    Window_Proc(altEnter);
    EXPECT_TRUE(Window_GetFullscreen());
    EXPECT_EQ(g_Display.displayResetRequest, 10);
    Window_Proc(KeyEvent(true, 13, false, PlatformMod_Alt, true)); // held: no second toggle
    EXPECT_TRUE(Window_GetFullscreen());
    Window_Proc(altEnter);
    EXPECT_FALSE(Window_GetFullscreen());
}

TEST_F(WindowProc, TypedTextArrivesAsUtf16Units)
{
    PlatformEvent e = Event(PlatformEvent_Text);
    std::snprintf(e.text, sizeof e.text, "%s", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFFz");
    EXPECT_EQ(Proc(e), (Calls{"char 61", "char E9", "char 20AC", "char D83D", "char DE00", "char FFFD", "char 7A"}));
}

TEST_F(WindowProc, MouseButtonsCaptureOnceAndPassUnsignedPositions)
{
    PlatformEvent left = Event(PlatformEvent_ButtonDown, -1, 5), right = Event(PlatformEvent_ButtonDown, 10, 20);
    left.button = 1;
    right.button = 2;
    g_calls.clear();
    Window_Proc(left);
    Window_Proc(right);
    EXPECT_EQ(g_Window.captureCount, 2);
    left.type = right.type = PlatformEvent_ButtonUp;
    Window_Proc(left);
    EXPECT_EQ(g_Window.captureCount, 1);
    Window_Proc(right);
    EXPECT_EQ(g_Window.captureCount, 0);
    Window_Proc(right); // a stray release leaves it at 0
    EXPECT_EQ(g_Window.captureCount, 0);
    EXPECT_EQ(g_calls[0], "button down 1 65535 5");
    EXPECT_EQ(g_calls[1], "button down 2 10 20");
    EXPECT_EQ(g_calls[2], "button up 1 65535 5");

    // A move keeps the signed 16-bit halves.
    Window_Proc(Event(PlatformEvent_MouseMove, -3, 70000));
    EXPECT_EQ(g_Window.mouseX, -3);
    EXPECT_EQ(g_Window.mouseY, int16_t(70000));
}

TEST_F(WindowProc, WheelGoesUpOrDownAndTellsWhetherItWasTaken)
{
    PlatformEvent wheel = Event(PlatformEvent_Wheel, 4, 4);
    wheel.wheel = 1;
    wheel.modifiers = PlatformMod_Shift | PlatformMod_Left;
    g_calls.clear();
    EXPECT_EQ(Window_Proc(wheel), 0);
    wheel.wheel = -2;
    g_wheelTaken = false;
    EXPECT_EQ(Window_Proc(wheel), 1);
    EXPECT_EQ(g_calls, (Calls{"wheel up 9", "wheel down 9"}));
}

TEST_F(WindowProc, TouchPointersTakeFreeEntriesAndMirrorTheFirstTen)
{
    EXPECT_EQ(Proc(PointerEvent(PlatformEvent_PointerDown, 7, 10, 11)), (Calls{"pointer 0 10 11 down"}));
    EXPECT_EQ(Proc(PointerEvent(PlatformEvent_PointerDown, 9, 20, 21)), (Calls{"pointer 1 20 21 down"}));
    EXPECT_EQ(TouchPointerTable[1].state, kTouchPressed);
    EXPECT_EQ(TouchPointerTable[1].id, 9);
    EXPECT_EQ(Proc(PointerEvent(PlatformEvent_PointerMove, 9, 22, 23)), (Calls{"pointer 1 22 23 down"}));
    EXPECT_EQ(TouchPointerTable[1].state, kTouchMoved);

    TouchPointer before[kTouchPointers];
    std::copy(std::begin(TouchPointerTable), std::end(TouchPointerTable), before);
    EXPECT_EQ(Proc(PointerEvent(PlatformEvent_PointerUp, 42, 1, 1)), Calls{}); // in no entry: nothing
    EXPECT_TRUE(std::equal(std::begin(before), std::end(before), TouchPointerTable, [](auto& a, auto& b) {
        return a.state == b.state && a.x == b.x && a.y == b.y && a.id == b.id;
    }));

    EXPECT_EQ(Proc(PointerEvent(PlatformEvent_PointerUp, 7, 12, 13)), (Calls{"pointer 0 12 13 up"}));
    EXPECT_EQ(TouchPointerTable[0].state, 0);
    EXPECT_EQ(TouchPointerTable[0].id, 0);
    // A finger with id 0 is not a free entry: moving it before it is down changes nothing.
    EXPECT_EQ(Proc(PointerEvent(PlatformEvent_PointerMove, 0, 1, 1)), Calls{});
    Window_Proc(PointerEvent(PlatformEvent_PointerDown, 11, 5, 5)); // the first free entry again
    EXPECT_EQ(TouchPointerTable[0].id, 11);

    TouchPointer_SavePrevious();
    EXPECT_EQ(TouchPointerPrevious[1].id, 9);

    // Entries from 10 on are not mirrored; a full table takes no more.
    for (int i = 2; i < kTouchPointers; ++i)
        Window_Proc(PointerEvent(PlatformEvent_PointerDown, uint32_t(100 + i), i, i));
    EXPECT_EQ(TouchPointerTable[kTouchPointers - 1].id, 100 + kTouchPointers - 1);
    EXPECT_EQ(Proc(PointerEvent(PlatformEvent_PointerMove, 120, 3, 3)), Calls{});
    EXPECT_EQ(Proc(PointerEvent(PlatformEvent_PointerDown, 999, 3, 3)), Calls{});
}

TEST_F(WindowProc, DeviceChangesPollThePads)
{
    EXPECT_EQ(Proc(Event(PlatformEvent_DeviceChange)), (Calls{"poll pads", "enum devices"}));
    g_CommandLine.noDirectInput = true;
    EXPECT_EQ(Proc(Event(PlatformEvent_DeviceChange)), (Calls{"poll pads"}));
}

// --- message box and error dialog, answered by the box hook -------------------------

struct BoxSeen {
    std::string title, text;
    std::vector<std::string> buttons;
};

struct BoxScript {
    std::vector<int> answers;
    std::vector<BoxSeen> seen;
};

int AnswerBox(const PlatformMessageBox& box, void* user)
{
    auto* script = static_cast<BoxScript*>(user);
    BoxSeen seen{box.title, box.text, {}};
    for (int i = 0; i < box.buttonCount; ++i)
        seen.buttons.emplace_back(box.buttons[i].text);
    script->seen.push_back(seen);
    const size_t n = script->seen.size() - 1;
    return n < script->answers.size() ? script->answers[n] : -2;
}

class Boxes : public testing::Test {
protected:
    void SetUp() override { PlatformMessageBox_SetHook(AnswerBox, &script); }
    void TearDown() override { PlatformMessageBox_SetHook(nullptr, nullptr); }
    BoxScript script;
};

TEST_F(Boxes, ErrorDialogButtons)
{
    using Buttons = std::vector<std::string>;
    ErrorForm = {"first line\r\nsecond line", true, true};
    script.answers = {1063, 1064, 1063, 4};
    EXPECT_EQ(ErrorDialog_Show(), 0); // Ignore
    ASSERT_EQ(script.seen.size(), 4u);
    EXPECT_EQ(script.seen[0].title, "Code Error");
    EXPECT_EQ(script.seen[0].text, "first line\nsecond line");
    EXPECT_EQ(script.seen[0].buttons, (Buttons{"Abort", "Ignore", "Copy", "Clear"}));
    EXPECT_EQ(script.seen[1].text, "first line\nsecond line"); // Copy keeps the dialog open
    EXPECT_EQ(script.seen[2].text, " ");                        // Clear emptied it
    EXPECT_FALSE(ErrorForm.hasText);

    // Without Ignore; closing the box leaves the dialog up; Abort gives 1.
    script = BoxScript{{-1, 3}, {}};
    ErrorForm = {"text", true, false};
    EXPECT_EQ(ErrorDialog_Show(), 1);
    ASSERT_EQ(script.seen.size(), 2u);
    EXPECT_EQ(script.seen[0].buttons, (Buttons{"Abort", "Copy", "Clear"}));

    // No box can be shown: Abort, as with no window.
    script = BoxScript{};
    EXPECT_EQ(ErrorDialog_Show(), 1);

    // A long text shows its first forty lines.
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    ErrorForm = {text, true, false};
    script = BoxScript{{3}, {}};
    ErrorDialog_Show();
    EXPECT_EQ(script.seen[0].text.rfind("line 39\n...", std::string::npos), script.seen[0].text.size() - 11);
}

TEST_F(Boxes, HeadlessNeverShowsABox)
{
    g_CommandLine = CommandLineSettings{};
    g_CommandLine.headless = true;
    g_GameData.header = GameHeader{};
    g_GameData.displayName = "Shown Name";
    Window_Create(640, 360);
    EXPECT_EQ(Window_GetHandle(), nullptr);
    EXPECT_EQ(g_ErrorHooks.showDialog, nullptr); // the reporter asks nobody
    EXPECT_EQ(Display_GetMaxWidth(), 640);
    EXPECT_STREQ(Window_GetCaption(), "Shown Name");

    testing::internal::CaptureStdout();
    EXPECT_EQ(ShowMessageBox("Unable to find game!!: x"), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to find game!!: x\n"), std::string::npos);
    EXPECT_TRUE(script.seen.empty());

    // With a window allowed the box shows, titled with the caption.
    g_CommandLine.headless = false;
    script.answers = {1};
    EXPECT_EQ(ShowMessageBox("hello"), 1);
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].title, "Shown Name");
    EXPECT_EQ(script.seen[0].buttons, std::vector<std::string>{"OK"});
    g_CommandLine = CommandLineSettings{};
}

// --- the splash and the least frame on the headless device --------------------------

class HeadlessDevice : public testing::Test {
protected:
    void SetUp() override
    {
        g_Display = GRDisplay{};
        Display_SetDriver(GRDriver_Headless);
        Display_SetMaxSize(64, 48);
        Graphics_InitDisplay(nullptr, 64, 48, 0);
        if (GR_Device == nullptr)
            GTEST_SKIP() << "no headless OpenGL device";
    }
    void TearDown() override
    {
        Graphics_Shutdown();
        Display_SetDriver(GRDriver_Default);
        g_Display = GRDisplay{};
    }

    uint32_t Pixel(int x, int y)
    {
        uint32_t c = 0;
        EXPECT_TRUE(Graphics_GetPixel(x, y, &c));
        return c;
    }
};

TEST(Splash, LetterboxKeepsTheImageAspect)
{
    struct Case {
        float ww, wh, iw, ih, rect[4];
    };
    const Case cases[] = {
        {1280, 720, 640, 640, {0.21875f, 0, 0.78125f, 1}},        // wider window: bars left and right
        {720, 1280, 640, 480, {0, 0.2890625f, 1, 0.7109375f}},    // taller window: bars above and below
        {800, 600, 400, 300, {0, 0, 1, 1}},                       // same aspect: fills
    };
    for (const Case& c : cases) {
        float r[4];
        Splash_Letterbox(c.ww, c.wh, c.iw, c.ih, r);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(r[i], c.rect[i]) << c.ww << "x" << c.wh << " side " << i;
    }
}

TEST_F(HeadlessDevice, SplashDrawsTheImageLetterboxed)
{
    const std::string dir = testing::TempDir() + "splash_" + std::to_string(getpid()) + "/";
    fs::create_directories(dir);
    g_CommandLine.gameFile = dir + "game.win";
    Paths_ResetRun();
    EXPECT_FALSE(Splash_Available());
    const uint32_t red[8] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF,
                             0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}; // 4 x 2: wider than 64 x 48
    ASSERT_TRUE(write_png_file((dir + "splash.png").c_str(), reinterpret_cast<const uint8_t*>(red), 4, 2));
    EXPECT_TRUE(Splash_Available());

    ASSERT_TRUE(Start_Frame());
    GR_Clear(0xFF000000u, 1.0f, 1);
    Splash_Draw(0); // the first call does not sleep
    GR_Batch_Flush();
    EXPECT_EQ(Pixel(32, 2), 0xFF000000u); // bar: 48 - 64 / 2 = 16 rows, 8 above
    EXPECT_EQ(Pixel(32, 24), 0xFF0000FFu);
    EXPECT_EQ(Pixel(32, 45), 0xFF000000u);
    End_Frame(false);
    Splash_Draw(-1);

    g_CommandLine.gameFile.reset();
    Paths_ResetRun();
    fs::remove_all(dir);
}

TEST_F(HeadlessDevice, TheLeastFrameClearsToTheWindowColourAndAppliesAPendingSize)
{
    g_FrameHooks.drawRoom = nullptr; // the frame without room drawing (other tests install it)
    Window_SetColour(0x8F6B2E);
    g_GameData.header = GameHeader{};
    g_Process.gameRunning = true;
    g_Display.displayResetRequest = 3;
    MainLoop_Tick();
    EXPECT_EQ(Pixel(10, 10), 0xFF8F6B2Eu);
    EXPECT_EQ(g_Display.displayResetRequest, 2);
    Window_SetColour(0x00FF00);
    MainLoop_Tick();
    MainLoop_Tick();
    EXPECT_EQ(g_Display.displayResetRequest, 0); // at 1 the display was reset
    EXPECT_EQ(Pixel(63, 47), 0xFF00FF00u);
    g_Process.gameRunning = false;
}

// A display that refuses the connection: SDL would start its screenless
// driver and the window would open nowhere, fitted to that driver's made-up
// screen. Video does not start, and says why.
TEST(WindowVideo, ADisplayThatRefusesConnectionsStartsNoVideo)
{
    const ChildRun run = RunInChild([] {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", ":64999", 1); // no server listens there
        const char* error = "";
        if (PlatformVideo_Init(&error)) {
            std::printf("video started on %s\n", SDL_GetCurrentVideoDriver());
            return 1;
        }
        std::printf("%s\n", error);
        return 0;
    });
    EXPECT_EQ(run.ExitCode(), 0) << run.output;
    EXPECT_NE(run.output.find("the display refuses connections\n"), std::string::npos) << run.output;
}

// --- under Xvfb -----------------------------------------------------------------------

bool XvfbChild()
{
    return Xvfb_IsChild("RUNNER_WINDOW_XVFB_CHILD");
}

// Runs the WindowUnderXvfb tests in a child under xvfb-run with a
// 1920 x 1080 screen.
TEST(WindowXvfb, RunsTheWindowTestsUnderXvfb)
{
    if (XvfbChild())
        GTEST_SKIP() << "the child itself";
    Xvfb_RunTests("RUNNER_WINDOW_XVFB_CHILD", "WindowUnderXvfb.*", "1920x1080x24");
}

class WindowUnderXvfb : public testing::Test {
protected:
    void SetUp() override
    {
        if (!XvfbChild())
            GTEST_SKIP() << "runs under xvfb-run from WindowXvfb";
        g_CommandLine = CommandLineSettings{};
        g_Display = GRDisplay{};
        g_WindowGeometry = WindowGeometry{};
        Options_Reset();
        g_GameData.header = GameHeader{};
        g_GameData.displayName = "Xvfb Window";
        g_Process = ProcessState{};
    }
    void TearDown() override
    {
        Gamepad_Shutdown(); // the window started the pads; the input's shut-down ends them first
        Window_Destroy();   // the event queue goes with the window
        g_WindowInput = App_WindowInputCalls();
    }

    void Create(int width, int height, uint32_t flags = 0)
    {
        g_GameData.header.flags = flags;
        g_GameData.header.windowWidth = uint32_t(width);
        g_GameData.header.windowHeight = uint32_t(height);
        Window_Create(width, height);
        ASSERT_NE(Window_GetHandle(), nullptr);
    }

    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static SDL_Event WindowEvent(Uint8 kind, int data1 = 0, int data2 = 0)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = kind;
        e.window.windowID = SDL_GetWindowID(PlatformWindow_SDL(Window_GetHandle()));
        e.window.data1 = data1;
        e.window.data2 = data2;
        return e;
    }
};

// The program on the game `p` in a child: once the window has drawn for a
// while, `beforeClose` runs on a thread of the child and the window is closed.
ChildRun RunTheProgram(const gamedata::GameProject& p, const std::string& name, void (*beforeClose)())
{
    const std::string dir = testing::TempDir() + name + "_" + std::to_string(getpid()) + "/";
    fs::create_directories(dir);
    WriteBytes(dir + "game.win", gamedata::GameData_Build(p));
    const ChildRun run = RunInChild([&] {
        setenv("XDG_DATA_HOME", (dir + "data").c_str(), 1);
        g_CommandLine = CommandLineSettings{};
        std::thread closer([beforeClose] {
            while (!SDL_WasInit(SDL_INIT_VIDEO))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            // A loaded machine can take longer than that to show the first
            // frames; wait for them (at most half a minute more).
            for (int i = 0; i < 3000 && __atomic_load_n(&g_RunClocks.frameNumber, __ATOMIC_RELAXED) < 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            beforeClose();
            SDL_Event close{};
            close.type = SDL_WINDOWEVENT;
            close.window.event = SDL_WINDOWEVENT_CLOSE;
            SDL_PushEvent(&close);
        });
        std::string game = dir + "game.win";
        char arg0[] = "runner", arg1[] = "-game";
        char* argv[] = {arg0, arg1, game.data(), nullptr};
        const int rc = Runner_Main(3, argv);
        closer.join();
        return rc;
    });
    fs::remove_all(dir);
    return run;
}

// First of these: the child forks before this process has used OpenGL.
TEST_F(WindowUnderXvfb, AWholeRunDrawsFramesUntilTheWindowIsClosed)
{
    gamedata::GameProject p;
    p.header.gameName = "WindowRun";
    p.header.windowWidth = 320;
    p.header.windowHeight = 200;
    p.header.roomOrder = {0};
    p.options = gamedata::OptionsRecord{};
    p.options->windowColour = 0x2040C0;
    const ChildRun run = RunTheProgram(p, "window_run", [] {});
    EXPECT_EQ(run.ExitCode(), 0) << run.output;
    EXPECT_NE(run.output.find("###game_end###254\n"), std::string::npos) << run.output;
    const size_t at = run.output.find("Frames drawn: ");
    ASSERT_NE(at, std::string::npos) << run.output;
    const unsigned long long frames = std::strtoull(run.output.c_str() + at + 14, nullptr, 10);
    EXPECT_GT(frames, 0u) << run.output;
}

// A full-screen game on a screen without a window manager: nobody carries
// the request out and the window keeps its header size, though SDL reports
// the screen's. The runner draws its frame at the size the window has.
TEST_F(WindowUnderXvfb, AFullScreenRequestNobodyCarriesOutDrawsAtTheWindowsOwnSize)
{
    gamedata::GameProject p;
    p.header.gameName = "WindowFull";
    p.header.flags = GameFlag_FullScreen;
    p.header.windowWidth = 640;
    p.header.windowHeight = 360;
    p.header.roomOrder = {0};
    p.options = gamedata::OptionsRecord{};
    const ChildRun run = RunTheProgram(p, "window_full", [] {
        std::printf("swap chain %dx%d\n", __atomic_load_n(&g_Display.swapWidth, __ATOMIC_RELAXED),
                    __atomic_load_n(&g_Display.swapHeight, __ATOMIC_RELAXED));
        std::fflush(stdout);
    });
    EXPECT_EQ(run.ExitCode(), 0) << run.output;
    EXPECT_NE(run.output.find("swap chain 640x360\n"), std::string::npos) << run.output;
}

// The same request on the platform window alone: the size the window keeps
// is read from the X server once, reads answer it without a round trip to
// the server, and a resize the window system reports replaces it.
TEST_F(WindowUnderXvfb, TheSizeAFullScreenRequestLeavesIsReadOnceUntilTheWindowIsResized)
{
    const char* error = "";
    PlatformWindow* window = PlatformWindow_Create("Size", 640, 360, 0, &error);
    ASSERT_NE(window, nullptr) << error;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(PlatformWindow_SDL(window), &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    ::Display* display = info.info.x11.display;
    PlatformWindow_SetFullscreen(window, true);
    int w = 0, h = 0;
    SDL_GetWindowSize(PlatformWindow_SDL(window), &w, &h);
    EXPECT_EQ(w, 1920) << "SDL takes the request as carried out";
    const unsigned long next = NextRequest(display);
    for (int i = 0; i < 10; ++i)
        PlatformWindow_GetClientSize(window, &w, &h);
    EXPECT_EQ(NextRequest(display), next);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);

    XResizeWindow(display, info.info.x11.window, 800, 500);
    XSync(display, False);
    for (int i = 0; i < 300 && w != 800; ++i) {
        SDL_PumpEvents();
        PlatformWindow_GetClientSize(window, &w, &h);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 500);
    PlatformWindow_Destroy(window);
}

TEST_F(WindowUnderXvfb, OpensAtTheHeaderSizeFittedToTheScreen)
{
    struct Case {
        int width, height;
        uint32_t flags;
        int clientWidth, clientHeight;
        Uint32 sdlFlags; // expected among the window's flags
    };
    const Case cases[] = {
        {640, 360, 0, 640, 360, 0},
        {3000, 2000, GameFlag_KeepAspect, 1620, 1080, 0},
        {3000, 2000, 0, 1920, 1080, 0},
        {320, 240, GameFlag_Resizable, 320, 240, SDL_WINDOW_RESIZABLE},
        {320, 240, GameFlag_NoBorder, 320, 240, SDL_WINDOW_BORDERLESS},
    };
    // Held across the windows: one start of the video system serves them all.
    const char* error = "";
    ASSERT_TRUE(PlatformVideo_Init(&error)) << error;
    for (const Case& c : cases) {
        Create(c.width, c.height, c.flags);
        int w = 0, h = 0;
        PlatformWindow_GetClientSize(Window_GetHandle(), &w, &h);
        EXPECT_EQ(w, c.clientWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.clientHeight) << c.width << "x" << c.height;
        const Uint32 flags = SDL_GetWindowFlags(PlatformWindow_SDL(Window_GetHandle()));
        EXPECT_EQ(flags & c.sdlFlags, c.sdlFlags);
        EXPECT_EQ(flags & (SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS) & ~c.sdlFlags, 0u);
        EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN); // the first present shows it
        EXPECT_STREQ(SDL_GetWindowTitle(PlatformWindow_SDL(Window_GetHandle())), "Xvfb Window");
        EXPECT_EQ(Display_GetMaxWidth(), c.clientWidth);
        EXPECT_NE(g_ErrorHooks.showDialog, nullptr);
        Window_Destroy();
        EXPECT_EQ(Window_GetHandle(), nullptr);
        EXPECT_EQ(g_ErrorHooks.showDialog, nullptr);
    }
    PlatformVideo_Quit();
}

TEST_F(WindowUnderXvfb, ThePumpDeliversQuitFocusResizeAndKeys)
{
    Create(640, 360);
    ProcessMessages(); // what creating the window queued
    g_WindowInput = RecordingCalls();
    g_calls.clear();
    g_Process.gameRunning = true;

    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RCTRL;
    key.key.keysym.scancode = SDL_SCANCODE_RCTRL;
    key.key.keysym.mod = KMOD_RCTRL;
    Push(key);
    key.type = SDL_KEYUP;
    key.key.keysym.sym = SDLK_q;
    key.key.keysym.scancode = SDL_SCANCODE_Q;
    Push(key);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "\xC3\xA9");
    Push(text);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.x = 3;
    button.button.y = 4;
    Push(button);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)); // after the quit: the next pump's

    ProcessMessages();
    EXPECT_EQ(g_calls, (Calls{"pause", "clear keyboard", "clear mouse 0", "clear keyboard", "clear mouse 0",
                              "down 17", "down 163", "up 81", "char E9", "button down 2 3 4"}));
    EXPECT_FALSE(g_Process.gameRunning);
    EXPECT_TRUE(g_Process.quitReceived);
    EXPECT_EQ(g_Display.pendingWidth, 800);
    EXPECT_EQ(g_Display.pendingHeight, 600);
    EXPECT_EQ(g_Display.displayResetRequest, 10);

    g_calls.clear();
    ProcessMessages();
    EXPECT_EQ(g_calls, (Calls{"pause", "clear keyboard", "clear mouse 0"}));

    // Only the main thread pumps.
    if (g_MainThreadSlot < 0)
        g_MainThreadSlot = Tls_Alloc();
    Tls_SetValue(g_MainThreadSlot, 1);
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    g_calls.clear();
    std::thread([] { ProcessMessages(); }).join();
    EXPECT_EQ(g_calls, Calls{});
    ProcessMessages();
    EXPECT_EQ(g_calls, (Calls{"clear keyboard", "clear mouse 0"}));

    // Size limits that scripts set reach the window with the next pump.
    g_WindowGeometry.minWidth = 300;
    g_WindowGeometry.maxHeight = 700;
    ProcessMessages();
    int minW = 0, minH = 0, maxW = 0, maxH = 0;
    SDL_GetWindowMinimumSize(PlatformWindow_SDL(Window_GetHandle()), &minW, &minH);
    SDL_GetWindowMaximumSize(PlatformWindow_SDL(Window_GetHandle()), &maxW, &maxH);
    EXPECT_EQ(minW, 300);
    EXPECT_EQ(maxH, 700);

    // A quit posted with a window ends the loop at the next pump.
    g_Process.gameRunning = true;
    g_Process.quitReceived = false;
    Window_PostQuit();
    EXPECT_TRUE(g_Process.gameRunning);
    ProcessMessages();
    EXPECT_FALSE(g_Process.gameRunning);
    EXPECT_TRUE(g_Process.quitReceived);

    // The interpreter's frequent pump asks the system only now and then, but
    // takes what is queued at every call: a quit posted just after one ask.
    g_Process.gameRunning = true;
    ProcessMessages_Frequent();
    Window_PostQuit();
    ProcessMessages_Frequent();
    EXPECT_FALSE(g_Process.gameRunning);
}

TEST_F(WindowUnderXvfb, ErrorDialogCopyPutsTheTextOnTheClipboard)
{
    Create(320, 240);
    BoxScript script{{1063, 3}, {}};
    PlatformMessageBox_SetHook(AnswerBox, &script);
    ASSERT_NE(g_ErrorHooks.showDialog, nullptr);
    EXPECT_EQ(g_ErrorHooks.showDialog("what failed\r\nwhere", true), 1);
    char* copied = SDL_GetClipboardText();
    EXPECT_STREQ(copied, "what failed\r\nwhere");
    SDL_free(copied);

    // Clear, then Copy: nothing is copied.
    SDL_SetClipboardText("before");
    script = BoxScript{{1064, 1063, 4}, {}};
    EXPECT_EQ(g_ErrorHooks.showDialog("another", true), 0);
    copied = SDL_GetClipboardText();
    EXPECT_STREQ(copied, "before");
    SDL_free(copied);
    PlatformMessageBox_SetHook(nullptr, nullptr);
}

TEST_F(WindowUnderXvfb, TheLeastFrameShowsTheWindowInTheWindowColour)
{
    Create(200, 100);
    ASSERT_TRUE(Runner_InitGraphics());
    ASSERT_NE(GR_Device, nullptr);
    Window_SetColour(0x2040C0);
    g_Process.gameRunning = true;
    MainLoop_Tick();
    EXPECT_TRUE(PlatformWindow_IsShown(Window_GetHandle()));
    uint32_t c = 0;
    EXPECT_TRUE(Graphics_GetPixel(150, 80, &c));
    EXPECT_EQ(c, 0xFF2040C0u);
    Runner_ShutdownGraphics();
}

} // namespace
