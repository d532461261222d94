// The harness's own inputs and outputs in a running game: typed text, the
// mouse, a watch over every frame, the pad's triggers and right stick, a
// second pad coming and going, and the frame drawn from test rooms with
// tile, background and view builders, read back as pixels and as a PNG file.
#include "game_cases.h"

#include "core/child_process.h"
#include "game_index.h"
#include "gfx/image_codec.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace harness_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

BuiltinVar v_keyboard_string{"keyboard_string"}, v_mouse_x{"mouse_x"}, v_mouse_y{"mouse_y"};

constexpr int32_t kRightTrigger = 32776, kRightStickX = 32787, kRightStickY = 32788;

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> out;
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find(' ', at), text.size());
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::string Read(const BuiltinVar& v)
{
    return Show(Ref(nullptr, v.Id()).Get());
}

TEST(Harness, TypedTextAndMouse)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    // The window's size, so that a window pixel is the same room pixel.
    h.AddRoom("r_test_mouse", 384, 216);
    // Longer than one window event holds, with characters of two and three bytes.
    // Frame 1's input meets the first latch, which starts from what the
    // start-up left: text is typed from frame 2 on.
    h.Type(2, "name: Zoë 日本 and more text past the event's size");
    h.Probe(2, "typed", [] { return Read(v_keyboard_string); });
    h.MouseMove(3, 40, 25);
    h.Probe(3, "moved", [] { return Read(v_mouse_x) + " " + Read(v_mouse_y); });
    auto buttons = [] {
        return Show(Arr({f_mouse_check_button(nullptr, harness::MOUSE_LEFT),
                         f_mouse_check_button_pressed(nullptr, harness::MOUSE_LEFT),
                         f_mouse_check_button(nullptr, harness::MOUSE_RIGHT), f_mouse_wheel_up(nullptr),
                         f_mouse_wheel_down(nullptr)}));
    };
    h.MouseDown(4, harness::MOUSE_LEFT);
    h.Probe(4, "left down", buttons);
    h.Probe(5, "left held", buttons);
    h.MouseUp(6, harness::MOUSE_LEFT);
    h.MouseDown(6, harness::MOUSE_RIGHT);
    h.Wheel(6, 1);
    h.Probe(6, "right and wheel up", buttons);
    h.Wheel(7, -2);
    h.Probe(7, "wheel down", buttons);
    const harness::RunResult r = h.Run(7);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.Text("typed"), "\"name: Zoë 日本 and more text past the event's size\"");
    EXPECT_EQ(r.Text("moved"), "40 25");
    EXPECT_EQ(r.Text("left down"), "[1, 1, 0, 0, 0]");
    EXPECT_EQ(r.Text("left held"), "[1, 0, 0, 0, 0]");
    EXPECT_EQ(r.Text("right and wheel up"), "[0, 0, 1, 1, 0]");
    EXPECT_EQ(r.Text("wheel down"), "[0, 0, 1, 0, 1]");
}

// The watch runs after every frame, before the frame's probes; input it adds
// for a later frame is applied, input for the frame just run never is.
TEST(Harness, AWatchOverEveryFrameAddsInputForLaterFrames)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.AddRoom("r_test_watch", 640, 360);
    std::string seen; // the child's
    h.EachFrame([&h, &seen](int frame) {
        seen += std::to_string(frame);
        if (frame == 3)
            h.MouseDown(4, harness::MOUSE_LEFT);
        if (frame == 5)
            h.MouseUp(5, harness::MOUSE_LEFT); // too late: the button stays down
    });
    h.Probe(2, "seen", [&seen] { return seen; });
    const auto left = [] { return Show(f_mouse_check_button(nullptr, harness::MOUSE_LEFT)); };
    h.Probe(3, "before", left);
    h.Probe(4, "pressed", left);
    h.Probe(6, "still", left);
    const harness::RunResult r = h.Run(6);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.Text("seen"), "12");
    EXPECT_EQ(r.Text("before"), "0");
    EXPECT_EQ(r.Text("pressed"), "1");
    EXPECT_EQ(r.Text("still"), "1");
}

// A run that waits for an event ends on the frame it comes: the frame's own
// probes and the last frame's answer, no probe past it; a run whose event
// never comes plays its whole count.
TEST(Harness, ARunEndsOnTheFrameItsEventComes)
{
    struct Case {
        int events, played;
    };
    for (const Case c : {Case{3, 7}, Case{99, 12}}) {
        harness::GameHarness h;
        ASSERT_TRUE(h.Ready()) << h.Error();
        h.AddRoom("r_test_until", 640, 360);
        // The event: the left button seen down for the c.events-th frame.
        h.MouseDown(5, harness::MOUSE_LEFT);
        int down = 0, seen = 0; // the child's
        h.EachFrame([&seen](int f) { seen = f; });
        h.Until([&down, c](int) {
            down += f_mouse_check_button(nullptr, harness::MOUSE_LEFT).Bool();
            return down == c.events;
        });
        const auto frame = [&seen] { return "|" + std::to_string(seen); };
        h.Probe(c.played, "on its frame", frame);
        h.Probe(c.played + 1, "past it", frame);
        h.Probe(harness::GameHarness::kLastFrame, "last", frame);
        const harness::RunResult r = h.Run(12);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.played, c.played);
        EXPECT_EQ(r.Text("on its frame"), r.Text("last"));
        EXPECT_NE(r.Text("last").find("|" + std::to_string(c.played)), std::string::npos) << r.Text("last");
        EXPECT_EQ(r.probes.count("past it"), 0u);
    }
}

// A run's bookkeeping stays what the test scheduled however long the run:
// the long runs' memory samples would otherwise count a record per frame.
TEST(Harness, ARunAddsNoRecordForTheFramesItPasses)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.AddRoom("r_test_quiet", 320, 180);
    h.Press(10, 'Z', 2); // down at frame 10, up at frame 12
    h.Probe(1, "at first", [&h] { return std::to_string(h.ScheduledFrames()); });
    h.Probe(300, "at the end", [&h] { return std::to_string(h.ScheduledFrames()); });
    const harness::RunResult r = h.Run(300);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Frames 10 and 12 of input, frames 1 and 300 of probes (the child's maps, read in the child).
    EXPECT_EQ(r.Text("at first"), "4");
    EXPECT_EQ(r.Text("at the end"), "4");
}

// A block the game's child leaves behind fails its run: the child's leak
// check reads the program's data and the heap it shares with the test
// process, and finds a block no longer referenced from any of them.
TEST(Harness, ALeakInTheGamesChildFailsItsRun)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the leak check comes with the address checker";
#else
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.AddRoom("r_test_leak", 320, 180);
    // Kept only in a form that points nowhere, so nothing references the block.
    static volatile uintptr_t hidden = 0;
    h.Probe(1, "leak", [] {
        hidden = reinterpret_cast<uintptr_t>(std::malloc(4096)) ^ ~uintptr_t(0);
        return std::string("made");
    });
    const harness::RunResult r = h.Run(2);
    EXPECT_EQ(r.Text("leak"), "made");
    EXPECT_EQ(r.exitCode, kChildLeaked);
#endif
}

TEST(Harness, TriggersRightStickAndASecondPad)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.AddRoom("r_test_pads", 320, 180);
    // What the game asks of each slot: connected, any input, the right trigger and stick.
    auto pads = [] {
        Value out = Value::NewArray();
        for (int32_t slot = 0; slot < 2; ++slot)
            out[slot] = Arr({f_gamepad_is_connected(nullptr, slot), L(ovl_Script_gamepad_check_any, {slot}),
                               f_gamepad_button_value(nullptr, slot, kRightTrigger),
                               f_gamepad_axis_value(nullptr, slot, kRightStickX),
                               f_gamepad_axis_value(nullptr, slot, kRightStickY)});
        return Show(out);
    };
    harness::PadState trigger;
    trigger.rightTrigger = 192;
    h.Pad(1, trigger);
    h.Probe(1, "trigger", pads);
    harness::PadState stick;
    stick.rightX = -16384, stick.rightY = 32767;
    h.Pad(2, stick);
    h.Probe(2, "right stick", pads);
    h.Pad(3, harness::PadState{});
    h.PadConnect(3, 1);
    h.Probe(3, "second pad", pads);
    harness::PadState a;
    a.buttons = harness::PAD_A;
    h.Pad(4, a, 1);
    h.Probe(4, "second pad's A", pads);
    h.PadDisconnect(5, 1);
    h.Probe(5, "second pad gone", [&] {
        return pads() + " " + Show(L(ovl_Script_device_gamepad_check_connected, {1}));
    });
    const harness::RunResult r = h.Run(5);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : r.errors)
        if (line.find("There's no gamepad") == std::string::npos)
            ADD_FAILURE() << line;
    // (The vertical axis reads a stick pushed up as negative.)
    EXPECT_EQ(r.Text("trigger"), "[[1, true, 0.75, 0, -0], [0, false, 0, 0, -0]]");
    EXPECT_EQ(r.Text("right stick"), "[[1, true, 0, -0.5, -0.999969482421875], [0, false, 0, 0, -0]]");
    EXPECT_EQ(r.Text("second pad"), "[[1, false, 0, 0, -0], [1, false, 0, 0, -0]]");
    EXPECT_EQ(r.Text("second pad's A"), "[[1, false, 0, 0, -0], [1, true, 0, 0, -0]]");
    EXPECT_EQ(r.Text("second pad gone"), "[[1, false, 0, 0, -0], [0, false, 0, 0, -0]] false");
}

// A room of one colour with a row of tiles, first seen whole, then through a
// view that shows its right half at twice the size.
// The renderer of the child's GL context, as its driver names itself.
std::string Renderer()
{
    using GetString = const unsigned char* (*)(unsigned);
    const auto get = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
    const unsigned char* name = get != nullptr ? get(0x1F01 /* GL_RENDERER */) : nullptr;
    return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

TEST(Harness, AProgramStartedWithTheNoOpDriverDiscardsItsPixels)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.AddRoom("r_test_driver", 320, 180).Background("Background", 100, -1, 0xC06020);
    h.Probe(1, "renderer", Renderer);
    h.Probe(1, "pixels", [] {
        return harness::Pixel(8, 8) + " " + std::to_string(harness::PixelsUnlike(0, 0, 320, 180, "2060c0"));
    });
    const harness::RunResult r = h.Run(1);
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    const bool discards = harness::DiscardsPixels();
    EXPECT_EQ(r.Text("renderer").find("NOOP") != std::string::npos, discards) << r.Text("renderer");
    EXPECT_EQ(r.Text("pixels"), discards ? "none -1" : "2060c0 0");
    if (discards)
        return;
    // This test once more in a program started as the shards of the tests
    // that discard their pixels start theirs.
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string log = testing::TempDir() + "noop_" + std::to_string(getpid()) + ".log";
    const std::string cmd = "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS GALLIUM_NOOP=true '" + std::string(exe) +
                            "' --gtest_filter=Harness.AProgramStartedWithTheNoOpDriverDiscardsItsPixels > '" + log +
                            "' 2>&1";
    const int rc = std::system(cmd.c_str());
    const std::string out = ReadText(log);
    std::remove(log.c_str());
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

TEST(Harness, FrameDrawnFromTilesBackgroundAndView)
{
    constexpr uint32_t kBlue = 0xC06020; // 0xBBGGRR
    auto run = [&](bool view) {
        harness::GameHarness h;
        EXPECT_TRUE(h.Ready()) << h.Error();
        harness::TestRoom& room = h.AddRoom("r_test_frame", 320, 180);
        room.Background("Background", 100, -1, kBlue);
        // Tiles 1 and 2 at cells (0, 0) and (10, 0): room x 0 and 160.
        room.Tiles("Tiles", 50, ts::ts_7, {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}});
        if (view)
            room.View(0, 160, 0, 160, 90, 320, 180);
        h.Probe(1, "pixels", [] {
            return harness::Pixel(0, 0) + " " + harness::Pixel(8, 8) + " " + harness::Pixel(160, 0) + " " +
                   harness::Pixel(319, 179) + " " + harness::Pixel(320, 0);
        });
        h.Probe(1, "shot", [] { return harness::Screenshot(std::string("frame")); });
        return h.Run(1);
    };
    const harness::RunResult whole = run(false);
    EXPECT_TRUE(whole.errors.empty()) << whole.errors.front();
    const std::vector<std::string> p = Split(whole.Text("pixels"));
    ASSERT_EQ(p.size(), 5u) << whole.Text("pixels");
    // The tiles' outlines in their own colours, the background between them, nothing past the frame.
    EXPECT_EQ(p[1], "2060c0");
    EXPECT_EQ(p[3], "2060c0");
    EXPECT_NE(p[0], p[1]);
    EXPECT_NE(p[2], p[1]);
    EXPECT_NE(p[0], p[2]);
    EXPECT_EQ(p[4], "none");
    // The PNG holds the same frame.
    int w = 0, h = 0;
    const std::string path = whole.Text("shot");
    const std::vector<uint8_t> bytes = ReadBytes(path);
    const uint8_t* px = bytes.empty() ? nullptr : ReadPNG_ToRGBA(bytes.data(), bytes.size(), &w, &h, false);
    ASSERT_NE(px, nullptr) << path;
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 180);
    char at[3][8];
    for (int i = 0; i < 3; ++i) {
        const uint8_t* q = px + (size_t(i == 2 ? 0 : 8 * i) * size_t(w) + size_t(i == 2 ? 160 : 8 * i)) * 4;
        std::snprintf(at[i], sizeof at[i], "%02x%02x%02x", q[0], q[1], q[2]);
    }
    ReadPNG_Free();
    EXPECT_EQ(at[0], p[0]);
    EXPECT_EQ(at[1], p[1]);
    EXPECT_EQ(at[2], p[2]);
    EXPECT_EQ(path, harness::OutputFolder() + "/frame.png");

    // Through the view tile 2 comes to the window's corner.
    const harness::RunResult viewed = run(true);
    EXPECT_TRUE(viewed.errors.empty()) << viewed.errors.front();
    const std::vector<std::string> v = Split(viewed.Text("pixels"));
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0], p[2]);
    EXPECT_EQ(v[3], "2060c0");
}

} // namespace

} // namespace harness_test
