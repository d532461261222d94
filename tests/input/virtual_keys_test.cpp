#include "input_support.h"

#include "data/buffer.h"
#include "gfx/batch.h"
#include "gfx/device_matrices.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/render_state.h"
#include "room/room_table.h"

#include <vector>

using input::InputTest;

namespace {

constexpr int kWidth = 64, kHeight = 48;

// Virtual keys over a headless display of 64 x 48 (the GUI mapping needs the window's size).
class VirtualKeys : public InputTest {
protected:
    void SetUp() override
    {
        g_Display = GRDisplay{};
        Display_SetDriver(GRDriver_Headless);
        Display_SetMaxSize(kWidth, kHeight);
        Graphics_InitDisplay(nullptr, kWidth, kHeight, 0);
        g_RenderStateManager.depth = 0;
        ASSERT_NE(GR_Device, nullptr) << "no headless OpenGL 3.3 device";
        g_RoomDrawState = RoomDrawState{};
    }
    void TearDown() override
    {
        g_RoomDrawState = RoomDrawState{};
        Graphics_Shutdown();
        Display_SetDriver(GRDriver_Default);
        g_Display = GRDisplay{};
    }

    // A pointer slot down at a window point (touches beyond slot 0).
    static void Touch(int slot, int x, int y, bool down = true)
    {
        TouchPointerTable[slot] = {down ? kTouchPressed : 0, x, y, slot};
    }
};

} // namespace

TEST_F(VirtualKeys, ATouchPressesThenHoldsThenReleases)
{
    const int32_t handle = VirtualKey_Add(10, 10, 20, 20, 65);
    EXPECT_EQ(handle, 1);
    const std::vector<KeyState> expected = {{false, true, false}, {true, false, false}, {true, false, false}};
    for (const KeyState& want : expected) {
        Touch(3, 15, 15);
        Step();
        EXPECT_EQ(Key(65), want);
    }
    Touch(3, 0, 0, false);
    Step();
    EXPECT_EQ(Key(65), (KeyState{false, false, true}));
    Step();
    EXPECT_EQ(Key(65), (KeyState{false, false, false}));
}

TEST_F(VirtualKeys, TheLeftButtonIsPointerZero)
{
    VirtualKey_Add(0, 0, 8, 8, 90);
    IO_MouseButtonDownHandler(1, 4, 4);
    Step();
    EXPECT_EQ(Key(90), (KeyState{false, true, false}));
    Step(); // the button stays down: slot 0 stays down in each step's copy
    EXPECT_EQ(Key(90), (KeyState{true, false, false}));
    IO_MouseButtonUpHandler(1, 4, 4);
    Step();
    EXPECT_EQ(Key(90), (KeyState{false, false, true}));
}

TEST_F(VirtualKeys, TwoFingersInOneKeyAreOneTouch)
{
    VirtualKey_Add(0, 0, 20, 20, 70);
    Touch(1, 2, 2);
    Touch(2, 5, 5);
    Step();
    EXPECT_EQ(Key(70), (KeyState{false, true, false}));
    Touch(2, 0, 0, false);
    Step();
    EXPECT_EQ(Key(70), (KeyState{true, false, false}));
}

TEST_F(VirtualKeys, KeysAddToTheRealKeyboardAndButtons)
{
    VirtualKey_Add(0, 0, 20, 20, 65);
    const int32_t mouse = VirtualKey_Add(30, 0, 20, 20, 0);
    g_VirtualKeys.records[mouse - 1].mouseButton = 2;
    IO_KeyDownHandler(65, 0, false);
    Step();
    Touch(1, 5, 5);
    Touch(2, 35, 5);
    Step();
    // The real key is held; the touch adds its press.
    EXPECT_EQ(Key(65), (KeyState{true, true, false}));
    EXPECT_EQ(Button(2), (KeyState{false, true, false}));
    // A key code 0 record whose button is outside 1..5 acts on nothing.
    g_VirtualKeys.records[mouse - 1].mouseButton = 9;
    Step();
    EXPECT_EQ(Button(2), (KeyState{false, false, false}));
}

TEST_F(VirtualKeys, HiddenKeysActTheThirtyThirdNever)
{
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(VirtualKey_Add(0, 0, 10, 10, 100 + i), i + 1);
    VirtualKey_Show(1);
    VirtualKey_Hide(1);
    Touch(1, 5, 5);
    Step();
    EXPECT_TRUE(IO_KeyPressed(100)); // hidden, still acts
    EXPECT_TRUE(IO_KeyPressed(131)); // the 32nd
    EXPECT_FALSE(IO_KeyPressed(132)); // the 33rd has no touch bit
}

TEST_F(VirtualKeys, AddTakesTheFirstFreeRecordUntilTheTableIsFull)
{
    for (int i = 0; i < kVirtualKeyRecords; ++i)
        VirtualKey_Add(0, 0, 1, 1, 65);
    EXPECT_EQ(VirtualKey_Add(0, 0, 1, 1, 65), -1);
    VirtualKey_Delete(5);
    VirtualKey_Delete(0);   // outside the handles: nothing
    VirtualKey_Delete(129);
    EXPECT_EQ(VirtualKey_Add(3, 4, 5, 6, 66), 5);
    const VirtualKey& k = g_VirtualKeys.records[4];
    EXPECT_EQ((std::vector<int32_t>{k.flags, k.x1, k.y1, k.x2, k.y2, k.width, k.height, k.key}),
              (std::vector<int32_t>{VIRTUAL_KEY_IN_USE, 3, 4, 8, 10, 5, 6, 66}));
    VirtualKeys_ClearAll(); // the room's end
    EXPECT_EQ(VirtualKey_Add(0, 0, 1, 1, 65), 1);
}

TEST_F(VirtualKeys, TouchesMapIntoTheGui)
{
    g_RoomDrawState.guiWidth = kWidth / 2;
    g_RoomDrawState.guiHeight = kHeight / 2;
    VirtualKey_Add(10, 10, 4, 4, 65); // window 20..28 both ways
    Touch(1, 12, 12);
    Step();
    EXPECT_FALSE(IO_KeyPressed(65));
    Touch(1, 22, 26);
    Step();
    EXPECT_TRUE(IO_KeyPressed(65));
}

TEST_F(VirtualKeys, SnapshotRoundTripAndRefusals)
{
    VirtualKey_Add(1, 2, 3, 4, 65);
    VirtualKey_Show(VirtualKey_Add(5, 6, 7, 8, 66));
    g_VirtualKeys.records[1].extra[1] = 9;
    const VirtualKeyTable saved = g_VirtualKeys;
    Buffer_Standard buffer(64, BUFFER_GROW, 1);
    IO_WriteStateToBuffer(&buffer);
    const int size = buffer.position;
    EXPECT_EQ(size, 8 + kVirtualKeyRecords * 44);

    const auto read = [&](int length) {
        Buffer_Standard view;
        view.InitOverData(buffer.data, length, BUFFER_FIXED, 1, false);
        return IO_ReadStateFromBuffer(&view);
    };
    VirtualKeys_ClearAll();
    ASSERT_TRUE(read(size));
    EXPECT_EQ(std::memcmp(g_VirtualKeys.records, saved.records, sizeof saved.records), 0);

    VirtualKeys_ClearAll();
    const VirtualKeyTable cleared = g_VirtualKeys;
    EXPECT_FALSE(read(size - 2)); // cut short
    int32_t* words = reinterpret_cast<int32_t*>(buffer.data);
    words[1] = kVirtualKeyRecords + 1; // a count beyond the table
    EXPECT_FALSE(read(size));
    words[1] = kVirtualKeyRecords;
    words[0] = 851; // another tag
    EXPECT_FALSE(read(size));
    EXPECT_EQ(std::memcmp(&g_VirtualKeys, &cleared, sizeof cleared), 0);
}

TEST_F(VirtualKeys, VisibleKeysDrawWhiteInTheWindow)
{
    g_RoomDrawState.guiWidth = kWidth / 2;
    g_RoomDrawState.guiHeight = kHeight / 2;
    VirtualKey_Show(VirtualKey_Add(2, 4, 10, 5, 65)); // window (4, 8) to (24, 18)
    VirtualKey_Add(20, 0, 5, 5, 66);                  // hidden: not drawn
    ASSERT_TRUE(Start_Frame());
    GR_Clear(0xFF000000, 1.0f, 3);
    IO_DrawVirtualKeys();
    GR_Batch_Flush();
    const auto pixel = [](int x, int y) {
        uint32_t c = 0;
        EXPECT_TRUE(Graphics_GetPixel(x, y, &c));
        return c & 0xFFFFFF;
    };
    const struct {
        int x, y;
        uint32_t want;
    } cases[] = {{4, 8, 0xFFFFFF}, {23, 17, 0xFFFFFF}, {3, 8, 0}, {24, 17, 0}, {23, 18, 0}, {42, 2, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(pixel(c.x, c.y), c.want) << c.x << "," << c.y;
    End_Frame(false);
}

TEST_F(VirtualKeys, SavedGamesAndRoomsUseTheTable)
{
    EXPECT_EQ(g_SavedGameHooks.inputWrite, IO_WriteStateToBuffer);
    EXPECT_EQ(g_SavedGameHooks.inputRead, IO_ReadStateFromBuffer);
    EXPECT_EQ(g_RoomSwitchHooks.clearPointerPresses, VirtualKeys_ClearAll);
}
