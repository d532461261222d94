// The input capture of the qvd_* built-ins: a writer-made game records a
// part of its scripted input with the random generator's state, saves it,
// and a second run plays it back into the same per-step state and random
// numbers while its own devices do something else.
#include "core/game_run_support.h"
#include "input/game_run_files.h"

#include "core/random.h"
#include "core/window.h"
#include "input/input_capture.h"
#include "input/io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

TEST(InputCapture, AFrameHoldsTheChosenDevicesAndTheKeyboard)
{
    const struct {
        int32_t flags, values;
    } kCases[] = {{5, 21 + 773}, {2, 210}, {3, 210}, {4, 773}, {1, 21}, {0, 0}};
    for (const auto& c : kCases)
        EXPECT_EQ(InputCapture_FrameBytes(c.flags), 4 * c.values) << "flags " << c.flags;
}

// The saved capture, kept beside the test while the next run needs it.
std::string KeptFile() { return RunOwnedFile("capture_", ".qvd"); }

void PrintFrame(int frame)
{
    const IOStepState& s = g_IOStep;
    std::printf("frame %d keys %d%d%d any %d mouse %d,%d click %d%d\n", frame, s.keyHeld[37], s.keyPressed[39],
                s.keyReleased[39], s.anyKeyPressed, s.mouseX[0], s.mouseY[0], s.mousePressed[0], s.mouseHeld[0]);
}

constexpr int kLast = 41; // frames 2 to 41 are captured

// Frame 1 starts the capture (device 0 and the keyboard), frame 41 saves it.
void Recorder(TBObjectBase*, TBObjectBase*)
{
    static int step = 0;
    ++step;
    if (step == 1) {
        Builtin("qvd_record_input_playback", {N(kCaptureDevice0 | kCaptureKeyboard)});
        std::printf("random %u\n", Random_Next());
    }
    if (step == kLast)
        Builtin("qvd_save_input_playback", {S("walk.qvd")});
}

void Player(TBObjectBase*, TBObjectBase*)
{
    static int step = 0;
    if (++step == 1) {
        Random_SetSeed(777); // the capture brings back the generator as it was
        const std::string name = std::filesystem::path(KeptFile()).filename().string();
        Builtin("qvd_input_playback", {S(name.c_str())});
        std::printf("random %u\n", Random_Next());
    }
}

gamedata::GameProject StepperGame()
{
    gamedata::GameProject p = Game_OneDrawer("Capture", 64, 48);
    p.objects[0].events[3].push_back(gamedata::ObjectEventEntry{0, 1}); // Step
    return p;
}

void ScriptedInput(int frame)
{
    static std::mt19937 random(108);
    IOWindowState& w = g_IOWindow;
    const bool down = random() % 2 == 0;
    w.keyHeld[37] = down;
    w.keyPressed[39] = frame % 3 == 0;
    w.keyReleased[39] = frame % 4 == 0;
    w.mousePressed[0] = w.mouseHeld[0] = frame % 5 == 0;
    g_Window.mouseX = int(random() % 64);
    g_Window.mouseY = int(random() % 48);
    if (frame <= kLast)
        PrintFrame(frame);
    if (frame == kLast) {
        std::error_code ec;
        std::filesystem::copy_file("data/Capture/walk.qvd", KeptFile(),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
}

void OtherInput(int frame)
{
    g_IOWindow.keyHeld[37] = 1;
    g_IOWindow.mousePressed[0] = 1;
    g_Window.mouseX = g_Window.mouseY = 5;
    if (frame <= kLast)
        PrintFrame(frame);
}

const GameCode kDraw = {"draw", [](TBObjectBase*, TBObjectBase*) {}};

TEST(InputCapture, APlaybackRepeatsTheCapturedStepsAndRandomNumbersThenEnds)
{
    const GameFrame recorded = Game_Run(StepperGame(), {kDraw, {"step", Recorder}}, kLast, ScriptedInput);
    ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
    ASSERT_TRUE(std::filesystem::exists(KeptFile())) << recorded.output;

    const GameFrame played =
        Game_Run(StepperGame(), {kDraw, {"step", Player}}, kLast + 2, OtherInput, {KeptFile()});
    ASSERT_EQ(played.exitCode, 0) << played.output;
    std::filesystem::remove(KeptFile());
    EXPECT_NE(played.output.find("Found input playback of 40 frames \n"), std::string::npos) << played.output;
    EXPECT_NE(played.output.find("Ending playback as we have reached the end of the buffer"), std::string::npos)
        << played.output;

    // Frame 1 is live in both runs; from frame 2 the capture speaks.
    std::string expected = PrintedLines(recorded.output), got = PrintedLines(played.output);
    auto dropFrame1 = [](std::string& lines) {
        const size_t first = lines.find("frame 1 ");
        lines.erase(first, lines.find("frame 2 ") - first);
    };
    dropFrame1(expected);
    dropFrame1(got);
    EXPECT_NE(expected.find("keys 1"), std::string::npos) << expected;
    EXPECT_EQ(got, expected);
}

} // namespace
