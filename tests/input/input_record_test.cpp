// The "-record" and "-playback" file: the record's layout, and a writer-made
// game whose scripted input is recorded through the program's start-up and
// played back into the same per-step state, with the live devices ignored.
#include "core/game_run_support.h"
#include "input/game_run_files.h"

#include "core/instance.h"
#include "core/window.h"
#include "input/input_record.h"
#include "input/io.h"
#include "core/event_dispatch.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/running_room.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

TEST(InputRecord, FieldsLieAtTheirOffsetsAndComeBackWhole)
{
    IOStepState step{};
    step.lastChar = 0x1F600;
    step.text[0] = 'h';
    step.text[1] = 'i';
    step.lastKey = 65;
    step.currentKey = -2;
    step.keyHeld[255] = 1;
    step.keyReleased[0] = 1;
    step.keyPressed[1] = 1;
    step.mouseLastButton[9] = 3;
    step.mouseButton[0] = 2;
    step.mouseHeld[49] = step.mouseReleased[0] = step.mousePressed[5] = 1;
    step.wheelUp[9] = step.wheelDown[0] = 1;
    step.cursorX = -7;
    step.cursorY = 1080;
    step.recordedMouseX = 33;
    step.recordedMouseY = -44;
    step.mouseX[0] = 999; // not part of the record
    uint8_t record[kInputRecordSize];
    InputRecord_Encode(step, record);

    auto i32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, record + at, 4);
        return v;
    };
    const struct {
        size_t offset;
        int32_t value;
    } kInts[] = {{0, 0x1F600}, {4, 'h'},   {8, 'i'},   {4104, 65},  {4108, -2},   {4880 + 36, 3},
                 {4920, 2},    {5130, -7}, {5134, 1080}, {5138, 33}, {5142, -44}};
    for (const auto& c : kInts)
        EXPECT_EQ(i32(c.offset), c.value) << "at " << c.offset;
    const size_t kBytes[] = {4112 + 255, 4368, 4624 + 1, 4960 + 49, 5010, 5060 + 5, 5110 + 9, 5120};
    for (size_t at : kBytes)
        EXPECT_EQ(record[at], 1) << "at " << at;

    IOStepState back{};
    InputRecord_Decode(record, &back);
    step.mouseX[0] = 0;
    step.textLength = 2;
    EXPECT_EQ(std::memcmp(&back, &step, sizeof step), 0);
}

TEST(InputRecord, ATextWithoutItsEndIsCutAtTheLastCodeUnit)
{
    uint8_t record[kInputRecordSize];
    std::memset(record, 'x', sizeof record);
    IOStepState step{};
    InputRecord_Decode(record, &step);
    EXPECT_EQ(step.textLength, kIOTextMax);
    EXPECT_EQ(step.text[kIOTextMax], 0u);
}

// One instance that walks with the arrow keys and jumps on a click; each
// frame prints its position and the step level's input.
gamedata::GameProject WalkerGame()
{
    gamedata::GameProject p = Game_OneDrawer("Recorder", 64, 48);
    p.objects[0].events[EVENT_STEP].push_back(gamedata::ObjectEventEntry{0, 1});
    return p;
}

void Walk(TBObjectBase* self, TBObjectBase*)
{
    CInstance* i = static_cast<CInstance*>(self);
    i->x += float(IO_KeyDown(39) - IO_KeyDown(37));
    if (IO_MouseButtonPressed(1, 0))
        i->y += 3;
}

const std::vector<GameCode> kWalker = {{"draw", [](TBObjectBase*, TBObjectBase*) {}}, {"step", Walk}};

void PrintRecordFrame(int frame)
{
    const CInstance* i = g_RunRoom != nullptr ? g_RunRoom->active.first : nullptr;
    const IOStepState& s = g_IOStep;
    int typed = 0;
    while (s.text[typed] != 0)
        ++typed;
    std::printf("frame %d at %g,%g keys %d%d%d%d click %d mouse %d,%d text %d\n", frame, i ? double(i->x) : -1.0,
                i ? double(i->y) : -1.0, s.keyHeld[37], s.keyHeld[39], s.keyPressed[39], s.keyReleased[37],
                s.mousePressed[0], s.recordedMouseX, s.recordedMouseY, typed);
}

// The window level the next frame latches: a seeded walk of keys, clicks,
// typed text and mouse moves.
void ScriptedRecordInput(int frame)
{
    static std::mt19937 random(29);
    IOWindowState& w = g_IOWindow;
    for (int key : {37, 39}) {
        const bool down = random() % 3 == 0, was = w.keyHeld[key] != 0;
        w.keyHeld[key] = down;
        (down ? w.keyPressed : w.keyReleased)[key] = down != was;
    }
    w.mousePressed[0] = frame % 7 == 0;
    if (frame % 5 == 0 && frame / 5 < kIOTextMax)
        w.text[frame / 5 - 1] = 'a' + uint32_t(frame % 26);
    g_Window.mouseX = int(random() % 64);
    g_Window.mouseY = int(random() % 48);
    PrintRecordFrame(frame);
}

// What the live devices do during the playback: something else entirely.
void OtherRecordInput(int frame)
{
    g_IOWindow.keyHeld[37] = 1;
    g_IOWindow.mousePressed[0] = 1;
    g_Window.mouseX = g_Window.mouseY = 5;
    PrintRecordFrame(frame);
}

std::string Command(const char* option, const std::string& file)
{
    return std::string("runner -game data.win -headless -noaudio ") + option + " " + file;
}

TEST(InputRecord, APlaybackRepeatsTheRecordedRunStepForStep)
{
    const std::string file = RunOwnedFile("walk_", ".rec");
    const std::string record = Command("-record", file), playback = Command("-playback", file);
    const GameFrame recorded = Game_Run(WalkerGame(), kWalker, 120, ScriptedRecordInput, {}, record.c_str());
    ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    EXPECT_EQ(size % kInputRecordSize, 0u);
    EXPECT_GE(size / kInputRecordSize, 120u);

    const GameFrame played = Game_Run(WalkerGame(), kWalker, 120, OtherRecordInput, {}, playback.c_str());
    ASSERT_EQ(played.exitCode, 0) << played.output;
    const std::string lines = PrintedLines(recorded.output);
    EXPECT_NE(lines.find("keys 1"), std::string::npos) << "the walk held no key:\n" << lines;
    EXPECT_EQ(PrintedLines(played.output), lines);
    std::filesystem::remove(file);
}

TEST(InputRecord, APlaybackThatRunsOutKeepsTheLastStepAndACutRecordEndsIt)
{
    const std::string file = RunOwnedFile("cut_", ".rec");
    const std::string record = Command("-record", file), playback = Command("-playback", file);
    ASSERT_EQ(Game_Run(WalkerGame(), kWalker, 3, ScriptedRecordInput, {}, record.c_str()).exitCode, 0);
    std::filesystem::resize_file(file, 2 * kInputRecordSize + 100);

    const GameFrame played = Game_Run(WalkerGame(), kWalker, 6, OtherRecordInput, {}, playback.c_str());
    ASSERT_EQ(played.exitCode, 0) << played.output;
    EXPECT_NE(played.output.find("cut record (100 of 5146 bytes)"), std::string::npos) << played.output;
    // The live devices stay ignored after the end too: no frame has their mouse.
    EXPECT_EQ(PrintedLines(played.output).find("mouse 5,5"), std::string::npos) << played.output;
    std::filesystem::remove(file);
}

} // namespace
