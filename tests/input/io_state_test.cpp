#include "input_support.h"

#include "value/error.h"

#include <string>

using input::InputTest;

namespace {

constexpr int kA = 65, kB = 66;

} // namespace

TEST_F(InputTest, KeyDownAndUpBetweenStepsShowsPressAndReleaseInOneStep)
{
    Tap(kA);
    Step();
    EXPECT_EQ(Key(kA), (KeyState{false, true, true}));
    EXPECT_EQ(Real("keyboard_key"), 0);
    EXPECT_EQ(Real("keyboard_lastkey"), kA);
    Step();
    EXPECT_EQ(Key(kA), (KeyState{false, false, false}));
}

TEST_F(InputTest, ButtonDownAndUpBetweenStepsShowsOnlyTheRelease)
{
    IO_MouseButtonDownHandler(2, 5, 5);
    IO_MouseButtonUpHandler(2, 5, 5);
    Step();
    EXPECT_EQ(Button(2), (KeyState{false, false, true}));
    EXPECT_EQ(Real("mouse_button"), 0);
    EXPECT_EQ(Real("mouse_lastbutton"), 2);
}

TEST_F(InputTest, HeldKeyPressesOnceWhateverItsRepeats)
{
    IO_KeyDownHandler(kA, 0, false);
    Step();
    EXPECT_EQ(Key(kA), (KeyState{true, true, false}));
    IO_KeyDownHandler(kA, 0, true);
    IO_KeyDownHandler(kA, 0, true);
    Step();
    EXPECT_EQ(Key(kA), (KeyState{true, false, false}));
    IO_KeyUpHandler(kA, 0);
    Step();
    EXPECT_EQ(Key(kA), (KeyState{false, false, true}));
}

TEST_F(InputTest, CurrentKeyFallsBackToTheKeyStillHeld)
{
    IO_KeyDownHandler(kA, 0, false);
    Step();
    EXPECT_EQ(Real("keyboard_key"), kA);
    IO_KeyDownHandler(kB, 0, false);
    Step();
    EXPECT_EQ(Real("keyboard_key"), kB);
    IO_KeyUpHandler(kB, 0);
    Step();
    EXPECT_EQ(Real("keyboard_key"), kA);
    IO_KeyUpHandler(kA, 0);
    Step();
    EXPECT_EQ(Real("keyboard_key"), 0);

    // B held long enough to repeat: its repeat makes B the previous key too.
    IO_KeyDownHandler(kA, 0, false);
    IO_KeyDownHandler(kB, 0, false);
    IO_KeyDownHandler(kB, 0, true);
    IO_KeyUpHandler(kB, 0);
    Step();
    EXPECT_EQ(Real("keyboard_key"), 0);
    EXPECT_TRUE(IO_KeyDown(kA));
}

TEST_F(InputTest, KeyMapReportsTheMappedKeyEverywhere)
{
    IO_KeySetMap(kA, kB);
    PlatformKeyboard_SetDown(kA, true);
    IO_KeyDownHandler(kA, 0, false);
    Step();
    EXPECT_EQ(Key(kB), (KeyState{true, true, false}));
    EXPECT_EQ(Key(kA), (KeyState{false, false, false}));
    EXPECT_EQ(Real("keyboard_key"), kB);
    EXPECT_EQ(Real("keyboard_lastkey"), kB);
    EXPECT_EQ(IO_KeyGetMap(kA), kB);
    EXPECT_EQ(IO_KeyGetMap(300), 300); // codes outside the map come back unchanged
    IO_KeySetMap(300, 1);              // and cannot be mapped
    EXPECT_EQ(IO_KeyGetMap(300), 300);
    // A code beyond the keys makes the key do nothing.
    IO_KeySetMap(kA, 256);
    IO_KeyDownHandler(kA, 0, false);
    Step();
    EXPECT_EQ(Real("keyboard_lastkey"), kB);
    // The map survives every clear.
    IO_KeySetMap(kA, kB);
    IO_Clear();
    EXPECT_EQ(IO_KeyGetMap(kA), kB);
}

TEST_F(InputTest, ShiftSidesComeFromTheDeviceAtTheLatch)
{
    PlatformKeyboard_SetDown(160, true);
    IO_KeyDownHandler(16, 0, false);
    Step();
    EXPECT_EQ(Key(16), (KeyState{true, true, false}));
    EXPECT_EQ(Key(160), (KeyState{true, true, false}));
    EXPECT_EQ(Key(161), (KeyState{false, false, false}));
    Step();
    EXPECT_EQ(Key(160), (KeyState{true, false, false}));
    PlatformKeyboard_SetDown(160, false);
    IO_KeyUpHandler(16, 0);
    Step();
    EXPECT_EQ(Key(160), (KeyState{false, false, true}));
    Step();
    EXPECT_EQ(Key(160), (KeyState{false, false, false}));

    PlatformKeyboard_SetDown(161, true);
    IO_KeyDownHandler(16, 0, false);
    Step();
    EXPECT_EQ(Key(161), (KeyState{true, true, false}));
    EXPECT_FALSE(IO_KeyDown(160));
}

TEST_F(InputTest, TypedControlCodesChangeOnlyTheLastCharacter)
{
    Type(u"ab");
    Step();
    EXPECT_EQ(Text("keyboard_string"), "ab");
    EXPECT_EQ(Text("keyboard_lastchar"), "b");
    for (char16_t code : {u'\r', u'\t'}) {
        KeyboardStringAddChar(code);
        Step();
        EXPECT_EQ(Text("keyboard_string"), "ab");
        EXPECT_EQ(Text("keyboard_lastchar"), std::string(1, char(code)));
    }
    Type(u"\b\b\b");
    Step();
    EXPECT_EQ(Text("keyboard_string"), "");
    EXPECT_EQ(Text("keyboard_lastchar"), "\b");
}

TEST_F(InputTest, FullTextsStartAgainFromTheirLastUnit)
{
    std::u16string typed(1022, u'x');
    typed += u'y';
    Type(typed);
    Step();
    EXPECT_EQ(Text("keyboard_string").size(), 1023u);
    Type(u"z");
    Step();
    EXPECT_EQ(Text("keyboard_string"), "yz");

    // A script's text keeps 1,024 characters; one more typed keeps the last two.
    std::string set(1023, 'a');
    set += 'b';
    set += std::string(2000 - 1024, 'c');
    Write("keyboard_string", set);
    EXPECT_EQ(Text("keyboard_string"), set.substr(0, 1024));
    Type(u"d");
    Step();
    EXPECT_EQ(Text("keyboard_string"), "bd");
}

TEST_F(InputTest, CharactersBeyondTheBasicPlaneTypedAndSet)
{
    // U+1F600 typed arrives as two units, each encoded on its own.
    Type(u"\U0001F600");
    Step();
    EXPECT_EQ(Text("keyboard_string"), "\xED\xA0\xBD\xED\xB8\x80");
    Write("keyboard_string", "\xF0\x9F\x98\x80");
    EXPECT_EQ(g_IOStep.textLength, 1);
    EXPECT_EQ(Text("keyboard_string"), "\xF0\x9F\x98\x80");
    Write("keyboard_string", 5.0); // not a string: the empty text
    EXPECT_EQ(Text("keyboard_string"), "");
}

TEST_F(InputTest, SettersTakeOnlyTheirRanges)
{
    IO_KeyDownHandler(kA, 0, false);
    Step();
    Write("keyboard_key", 300);
    EXPECT_EQ(Real("keyboard_key"), kA);
    Write("keyboard_key", 66.5); // ties to even
    EXPECT_EQ(Real("keyboard_key"), 66);
    Step(); // the latch brings the window's key back
    EXPECT_EQ(Real("keyboard_key"), kA);

    IO_MouseButtonDownHandler(1, 0, 0);
    Step();
    Write("mouse_button", 0);
    EXPECT_EQ(Real("mouse_button"), 1);
    Write("mouse_button", 3);
    Write("mouse_lastbutton", 6);
    EXPECT_EQ(Real("mouse_button"), 3);
    EXPECT_EQ(Real("mouse_lastbutton"), 1);
}

TEST_F(InputTest, SettingTheLastKeyClearsTheCurrentKeyUntilTheNextPress)
{
    IO_KeyDownHandler(kA, 0, false);
    Step();
    Write("keyboard_lastkey", 70);
    EXPECT_EQ(Real("keyboard_lastkey"), 70);
    EXPECT_EQ(Real("keyboard_key"), kA);
    Step();
    EXPECT_EQ(Real("keyboard_key"), 0);
    EXPECT_EQ(Real("keyboard_lastkey"), 70);
    IO_KeyDownHandler(kB, 0, false);
    Step();
    EXPECT_EQ(Real("keyboard_key"), kB);
}

TEST_F(InputTest, LastCharacterSetFromATextTakesItsFirstCharacter)
{
    Write("keyboard_lastchar", "Qx");
    EXPECT_EQ(Text("keyboard_lastchar"), "Q");
    Step();
    EXPECT_EQ(Text("keyboard_lastchar"), "Q"); // the window level took it too
    Write("keyboard_lastchar", "\xC3\xA9t");
    EXPECT_EQ(Text("keyboard_lastchar"), "\xC3\xA9");
    Write("keyboard_lastchar", 65.0); // not a string: ignored
    EXPECT_EQ(Text("keyboard_lastchar"), "\xC3\xA9");
}

TEST_F(InputTest, FirstLatchKeepsWhatScriptsSetBeforeIt)
{
    g_IOWindow.firstLatch = true;
    Write("keyboard_key", kA);
    Write("keyboard_string", "hi");
    IO_SetMouseButton(2, 0);
    Step();
    EXPECT_EQ(Real("keyboard_key"), kA);
    EXPECT_EQ(Text("keyboard_string"), "hi");
    EXPECT_EQ(Real("mouse_button"), 2);
    EXPECT_FALSE(g_IOWindow.firstLatch);
    Write("keyboard_key", kB);
    Step();
    EXPECT_EQ(Real("keyboard_key"), kA); // only the first latch copies down
}

TEST_F(InputTest, LosingActivationDropsHeldStateWithoutReleases)
{
    IO_KeyDownHandler(kA, 0, false);
    IO_MouseButtonDownHandler(1, 3, 4);
    Step();
    IO_ClearKeyboard();
    IO_ClearMouseDevice(0);
    Step();
    EXPECT_EQ(Key(kA), (KeyState{false, false, false}));
    EXPECT_EQ(Button(1), (KeyState{false, false, false}));
    EXPECT_EQ(Real("keyboard_key"), 0);
}

TEST_F(InputTest, WheelCountsOncePerStep)
{
    bool handled = false;
    IO_MouseWheelUpHandler(0, 0, 0, &handled);
    EXPECT_TRUE(handled);
    IO_MouseWheelUpHandler(0, 0, 0, &handled);
    Step();
    EXPECT_TRUE(IO_MouseWheelUp(0));
    EXPECT_FALSE(IO_MouseWheelDown(0));
    Step();
    EXPECT_FALSE(IO_MouseWheelUp(0));
}

TEST_F(InputTest, MousePositionAndPointerZeroFollowTheWindow)
{
    g_Window.mouseX = 40;
    g_Window.mouseY = 30;
    IO_MouseButtonDownHandler(1, 40, 30);
    EXPECT_EQ(TouchPointerTable[0].state, kTouchPressed);
    Step();
    EXPECT_EQ(g_IOStep.mouseX[0], 40);
    EXPECT_EQ(g_IOStep.recordedMouseY, 30);
    EXPECT_EQ(TouchPointerTable[0].x, 40);
    IO_MouseButtonUpHandler(1, 41, 31);
    EXPECT_EQ(TouchPointerTable[0].state, 0);
}

TEST_F(InputTest, PointerDevicesLatchTheirFlags)
{
    IO_SetPointerDevice(3, 12, 34, true);
    EXPECT_EQ(g_IOStep.mouseX[3], 12);
    Step();
    EXPECT_EQ(Button(1, 3), (KeyState{true, true, false}));
    EXPECT_EQ(Button(1, 0), (KeyState{false, false, false}));
    Step();
    EXPECT_EQ(Button(1, 3), (KeyState{true, false, false}));
    IO_SetPointerDevice(3, 12, 34, false);
    Step();
    EXPECT_EQ(Button(1, 3), (KeyState{false, false, true}));
    // Devices 1 to 9 survive the general clear.
    IO_SetPointerDevice(3, 1, 1, true);
    Step();
    IO_Clear();
    EXPECT_TRUE(IO_MouseButtonDown(1, 3));
    IO_ClearMouseDevice(3);
    EXPECT_FALSE(IO_MouseButtonDown(1, 3));
}

TEST_F(InputTest, QueriesAndClearsOutsideTheRanges)
{
    IO_KeyDownHandler(kA, 0, false);
    IO_MouseButtonDownHandler(1, 0, 0);
    Step();
    for (int key : {-1, 256})
        EXPECT_EQ(Key(key), (KeyState{false, false, false})) << key;
    for (auto [button, device] : {std::pair{0, 0}, {6, 0}, {1, -1}, {1, 10}})
        EXPECT_EQ(Button(button, device), (KeyState{false, false, false})) << button << "," << device;
    EXPECT_FALSE(IO_MouseWheelUp(10));
    IO_ClearKey(256);
    IO_MouseClear(1, 10);
    EXPECT_TRUE(IO_KeyDown(kA));
    EXPECT_TRUE(IO_MouseButtonDown(1, 0));
    IO_ClearKey(kA);
    IO_MouseClear(1, 0);
    Step(); // the window level was cleared too
    EXPECT_FALSE(IO_KeyDown(kA));
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
}

TEST_F(InputTest, ClearEmptiesTheTextAndDeviceZero)
{
    Type(u"abc");
    IO_KeyDownHandler(kA, 0, false);
    IO_MouseButtonDownHandler(2, 0, 0);
    Step();
    IO_Clear();
    EXPECT_EQ(Text("keyboard_string"), "");
    EXPECT_EQ(Real("keyboard_lastkey"), 0);
    EXPECT_EQ(Real("mouse_lastbutton"), 0);
    Step();
    EXPECT_EQ(Text("keyboard_string"), "");
    EXPECT_FALSE(IO_KeyDown(kA));
    EXPECT_FALSE(IO_MouseButtonDown(2, 0));
}

TEST_F(InputTest, ButtonChecksForNoneAnyAndOne)
{
    struct Case {
        int button;
        double noneHeld, twoHeld;
    };
    const Case cases[] = {{0, 1, 0}, {-1, 0, 1}, {2, 0, 1}, {1, 0, 0}, {6, 0, 0}, {-2, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Mouse_CheckButton(c.button, 0), c.noneHeld) << c.button;
    IO_MouseButtonDownHandler(2, 0, 0);
    Step();
    for (const Case& c : cases) {
        EXPECT_EQ(Mouse_CheckButton(c.button, 0), c.twoHeld) << c.button;
        EXPECT_EQ(Mouse_CheckButtonPressed(c.button, 0), c.twoHeld) << c.button;
        EXPECT_EQ(Mouse_CheckButtonReleased(c.button, 0), c.button == 0 ? 1 : 0) << c.button;
    }
}

TEST_F(InputTest, DirectCheckReadsTheDeviceNotTheStep)
{
    int count = 0;
    const BuiltinFunctionDef* table = IO_BuiltinTable(&count);
    TRoutine direct = nullptr;
    for (int i = 0; i < count; ++i)
        if (std::string(table[i].name) == "keyboard_check_direct")
            direct = table[i].routine;
    ASSERT_NE(direct, nullptr);
    const auto check = [direct](int key) {
        RValue arg, result;
        RValue_FromReal(&arg, key);
        RValue_InitUnset(&result);
        direct(result, nullptr, nullptr, 1, &arg);
        return RValue_GetReal(&result);
    };
    EXPECT_EQ(check(1), 0);
    PlatformKeyboard_SetDown(200, true);
    EXPECT_EQ(check(1), 1); // nothing in the step tables
    EXPECT_EQ(check(200), 1);
    EXPECT_EQ(check(kA), 0);
    PlatformKeyboard_SetDown(200, false);
    PlatformKeyboard_SetDown(7, true); // below the any-key scan
    EXPECT_EQ(check(1), 0);
}

TEST_F(InputTest, ErrorsAndRoomsClearInputThroughTheirHooks)
{
    EXPECT_EQ(g_ErrorHooks.clearInput, IO_Clear);
    EXPECT_EQ(g_FrameHooks.inputUpdate, IO_Update);
    EXPECT_EQ(g_UpdatePhaseHooks.keyboardEvents, IO_DispatchKeyEvents);
}
