#include "input_support.h"

#include "core/frame_support.h"

#include "core/game_data.h"
#include "input/io_events.h"
#include "room/running_room.h"

#include <string>
#include <vector>

using namespace frame;

namespace {

// o_a gains input events, all running A_STEP; the calls tell them apart by
// their published type and number.
constexpr struct {
    int32_t type;
    std::initializer_list<int32_t> subtypes;
} kInputEvents[] = {
    {EVENT_KEYBOARD, {0, 1, 65, 66}},
    {EVENT_KEYPRESS, {0, 1, 65, 66}},
    {EVENT_KEYRELEASE, {0, 1, 65, 66}},
    {EVENT_MOUSE, {0, 1, 3, 4, 5, 7, 10, 11, 12, 13, 50, 51, 53, 54, 56, 60, 61}},
};

gamedata::GameProject InputGame()
{
    gamedata::GameProject p = Game();
    for (const auto& e : kInputEvents)
        for (int32_t subtype : e.subtypes)
            AddEvent(&p.objects[O_A], e.type, subtype, A_STEP);
    return p;
}

class InputEvents : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        Reset();
        IO_Init();
        g_IOWindow.firstLatch = false;
        Start(InputGame());
        a_ = Instance_FindById(100001);
        ASSERT_NE(a_, nullptr);
        g_InstanceHooks.spriteShape = [](int32_t sprite, SpriteShape* out) {
            *out = SpriteShape{1, 20, 20, 0, 0, 0, 0, 19, 19, false, false, false};
            return sprite == 0;
        };
        a_->SetSprite(0); // covers 10..30 both ways
        Calls().clear();
    }
    void TearDown() override
    {
        IO_Shutdown();
        Reset();
        g_InstanceHooks.spriteShape = nullptr;
        g_GameData.header.major = 0;
        FrameTest::TearDown();
    }

    static void Reset()
    {
        g_IOWindow = IOWindowState{};
        g_IOStep = IOStepState{};
        g_Window.mouseX = g_Window.mouseY = 0;
    }
    static void Step()
    {
        TouchPointer_SavePrevious();
        IO_Update();
    }
    static void MouseAt(int x, int y)
    {
        g_Window.mouseX = x;
        g_Window.mouseY = y;
    }

    // The input events run since the last call: K keyboard, P press, R release, M mouse, then the number.
    static std::vector<std::string> Events()
    {
        std::vector<std::string> out;
        for (const CodeCall& c : Calls()) {
            const char* kind = c.eventType == EVENT_KEYBOARD     ? "K"
                               : c.eventType == EVENT_KEYPRESS   ? "P"
                               : c.eventType == EVENT_KEYRELEASE ? "R"
                               : c.eventType == EVENT_MOUSE      ? "M"
                                                                 : nullptr;
            if (kind != nullptr)
                out.push_back(kind + std::to_string(c.eventNumber));
        }
        Calls().clear();
        return out;
    }
    using Names = std::vector<std::string>;

    CInstance* a_ = nullptr;
};

} // namespace

TEST_F(InputEvents, KeyboardPassRunsKeysThenNoneOrAny)
{
    const struct {
        const char* what;
        void (*input)();
        Names events;
    } cases[] = {
        {"nothing", [] {}, {"K0", "P0", "R0"}},
        {"a press", [] { IO_KeyDownHandler(65, 0, false); }, {"K65", "P65", "K1", "P1", "R0"}},
        {"held", [] {}, {"K65", "K1", "P0", "R0"}},
        {"two releases",
         [] {
             IO_KeyDownHandler(66, 0, false);
             IO_KeyUpHandler(66, 0);
             IO_KeyUpHandler(65, 0);
         },
         {"R65", "K66", "P66", "R66", "K1", "P1", "R1"}},
        {"a key below 8", [] { IO_KeyDownHandler(5, 0, false); }, {"K0", "P0", "R0"}},
    };
    for (const auto& c : cases) {
        c.input();
        Step();
        IO_DispatchKeyEvents();
        EXPECT_EQ(Events(), c.events) << c.what;
    }
}

TEST_F(InputEvents, PlaybackFlagsForceTheAnyKeyEvents)
{
    Step();
    g_IOStep.anyKeyPressed = 1;
    g_IOStep.anyKeyReleased = 1;
    IO_DispatchKeyEvents();
    EXPECT_EQ(Events(), (Names{"K1", "P1", "R1"}));
}

TEST_F(InputEvents, HeldButtonsRunAfterPressesFromMajorVersionTwo)
{
    for (int32_t major : {1, 2}) {
        g_GameData.header.major = major;
        MouseAt(15, 15);
        IO_MouseButtonDownHandler(1, 15, 15);
        Step();
        HandleMouse();
        const Names held = {"M0", "M50"}, pressed = {"M4", "M12", "M53"};
        Names expected = major < 2 ? held : pressed;
        const Names& second = major < 2 ? pressed : held;
        expected.insert(expected.end(), second.begin(), second.end());
        Names events = Events();
        events.erase(std::remove_if(events.begin(), events.end(), [](auto& e) { return e == "M10" || e == "M11"; }),
                     events.end());
        EXPECT_EQ(events, expected) << major;
        IO_MouseButtonUpHandler(1, 15, 15);
        Step();
        HandleMouse();
        // Nothing held: the no-button event at the pointer comes before the releases either way.
        EXPECT_EQ(Events(), (Names{"M3", "M7", "M13", "M56"})) << major;
    }
}

TEST_F(InputEvents, MousePassAtThePointerAndEverywhere)
{
    g_GameData.header.major = 2;
    MouseAt(100, 100); // away from the instance
    Step();
    HandleMouse();
    EXPECT_EQ(Events(), (Names{"M11"})); // a new instance's first test: it left
    Step();
    HandleMouse();
    EXPECT_EQ(Events(), Names{}); // no button, but not under the mouse
    MouseAt(12, 12);
    Step();
    HandleMouse();
    EXPECT_EQ(Events(), (Names{"M3", "M10"}));
    IO_MouseButtonDownHandler(1, 12, 12);
    IO_MouseButtonDownHandler(2, 12, 12);
    Step();
    HandleMouse();
    EXPECT_EQ(Events(), (Names{"M4", "M12", "M53", "M5", "M12", "M54", "M0", "M50", "M1", "M51"}));
    IO_MouseButtonUpHandler(1, 12, 12);
    IO_MouseButtonUpHandler(2, 12, 12);
    MouseAt(100, 100);
    Step();
    HandleMouse();
    EXPECT_EQ(Events(), (Names{"M13", "M56", "M13", "M11"})); // release 1 at the pointer misses
    bool handled;
    IO_MouseWheelUpHandler(0, 0, 0, &handled);
    IO_MouseWheelDownHandler(0, 0, 0, &handled);
    Step();
    HandleMouse();
    EXPECT_EQ(Events(), (Names{"M60", "M61"}));
}

TEST_F(InputEvents, InstancesMadeByAnEventWaitForTheNextDispatch)
{
    static CInstance* made = nullptr;
    made = nullptr;
    Actions()[A_STEP] = [](CInstance* self) {
        if (made == nullptr && CurrentEvent.type == EVENT_KEYBOARD)
            made = CRoom_CreateInstance(g_RunRoom, 0, 0, O_A);
    };
    Step();
    IO_DispatchKeyEvents();
    ASSERT_NE(made, nullptr);
    int32_t keyboardOnMade = 0, pressOnMade = 0;
    for (const CodeCall& c : Calls()) {
        keyboardOnMade += c.self == made->id && c.eventType == EVENT_KEYBOARD;
        pressOnMade += c.self == made->id && c.eventType == EVENT_KEYPRESS;
    }
    EXPECT_EQ(keyboardOnMade, 0);
    EXPECT_EQ(pressOnMade, 1); // the next dispatch takes it
}

TEST_F(InputEvents, JoystickPassRaisesMouseEventsThroughTheInput)
{
    EXPECT_EQ(g_EventPhaseHooks.mouseEvent, Run_MouseEvent);
    Run_MouseEvent(12);
    EXPECT_EQ(Events(), (Names{"M12"}));
}
