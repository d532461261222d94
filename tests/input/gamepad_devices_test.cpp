#include "core/builtin_call_support.h"
#include "core/load_support.h"
#include "value/value_support.h"

#include "core/async_queue.h"
#include "core/command_line.h"
#include "core/game_data.h"
#include "data/ds_map.h"
#include "gfx/display.h"
#include "input/gamepad.h"
#include "input/gamepad_builtins.h"
#include "input/gamepad_devices.h"
#include "input/io.h"
#include "core/main_loop.h"
#include "core/update_phases.h"
#include "core/event_phases.h"
#include "value/error.h"
#include "room/room_switch.h"
#include "data/saved_game.h"
#include "gfx/window_geometry.h"
#include "value/text.h"
#include "value/convert.h"
#include "data/async_request.h"

#include <cstring>
#include <deque>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A controller the fake device layer reports.
struct FakePad {
    int32_t id;
    bool standard;
    const char* name;
    bool attached = true;
    int32_t opened = 0;
    PlatformPadStandard state{};
    PlatformPadCounts counts{4, 2, 1};
    uint8_t buttons[4] = {};
    int16_t axes[2] = {};
    uint8_t hat = 0;
    uint16_t rumble[2] = {};
};

std::deque<FakePad>& Pads()
{
    static std::deque<FakePad> pads;
    return pads;
}
bool g_Started = true;

FakePad* Of(PlatformPad* p) { return reinterpret_cast<FakePad*>(p); }
// The attached pads in order, as the platform's indices count them.
FakePad* Attached(int index)
{
    for (FakePad& p : Pads())
        if (p.attached && index-- == 0)
            return &p;
    return nullptr;
}

GamepadDeviceCalls FakeCalls()
{
    GamepadDeviceCalls c{};
    c.start = [] { return g_Started; };
    c.stop = [] {};
    c.update = [] {};
    c.count = [] {
        int n = 0;
        for (const FakePad& p : Pads())
            n += p.attached;
        return n;
    };
    c.info = [](int index, PlatformPadInfo* out) {
        const FakePad* p = Attached(index);
        if (p == nullptr)
            return false;
        *out = PlatformPadInfo{};
        out->id = p->id;
        out->standard = p->standard;
        out->guid[0] = 3;
        out->guid[4] = uint8_t(p->id);
        std::strncpy(out->name, p->name, sizeof out->name - 1);
        out->subtype = p->standard ? 1 : 0;
        return true;
    };
    c.open = [](int index) {
        FakePad* p = Attached(index);
        if (p != nullptr)
            ++p->opened;
        return reinterpret_cast<PlatformPad*>(p);
    };
    c.close = [](PlatformPad* p) { --Of(p)->opened; };
    c.readStandard = [](PlatformPad* p, PlatformPadStandard* out) {
        if (!Of(p)->attached)
            return false;
        *out = Of(p)->state;
        return true;
    };
    c.counts = [](PlatformPad* p) { return Of(p)->counts; };
    c.readRaw = [](PlatformPad* p, uint8_t* b, int, int16_t* a, int, uint8_t* h, int) {
        const FakePad* f = Of(p);
        if (!f->attached)
            return false;
        std::memcpy(b, f->buttons, sizeof f->buttons);
        std::memcpy(a, f->axes, sizeof f->axes);
        h[0] = f->hat;
        return true;
    };
    c.rumble = [](PlatformPad* p, uint16_t low, uint16_t high) {
        Of(p)->rumble[0] = low;
        Of(p)->rumble[1] = high;
    };
    return c;
}

std::vector<std::string> TakeEvents()
{
    std::vector<std::string> out;
    std::vector<HTTP_REQ_CONTEXT*> records;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->next)
        records.push_back(r);
    for (HTTP_REQ_CONTEXT* r : records) {
        int32_t map = -1;
        r->completion(r, r->userData, &map);
        CDS_Map* m = DS_Map_Get(map);
        RValue type, index;
        RValue_CreateString(&type, "event_type");
        RValue_CreateString(&index, "pad_index");
        const DS_MapEntry* t = m != nullptr ? m->Find(&type) : nullptr;
        const DS_MapEntry* i = m != nullptr ? m->Find(&index) : nullptr;
        out.push_back(std::string(t != nullptr ? RValue_StringText(&t->value) : "?") + " " +
                      std::to_string(i != nullptr ? int(RValue_GetReal(&i->value)) : -99));
        RValue_FreeIfRef(&type);
        RValue_FreeIfRef(&index);
        r->cleanup(r);
        HttpRequest_Remove(r);
    }
    return out;
}

class GamepadDevicesTest : public ::testing::Test {
protected:
    GamepadDevicesTest()
    {
        AsyncRequest_Init();
        Pads().clear();
        g_Started = true;
        g_GamepadDeviceCalls = FakeCalls();
        g_GameData.header.featureMask = ~uint64_t(0);
        g_Display.windowActive = true;
        int probe;
        if (!FunctionId_FindByName("gamepad_button_check", &probe))
            RegisterGamepadFunctions();
        LoadXInput();
    }
    ~GamepadDevicesTest() override
    {
        Gamepad_Shutdown();
        for (const FakePad& p : Pads())
            EXPECT_EQ(p.opened, 0) << p.name; // every device closed
        TakeEvents();
        Pads().clear();
        g_GamepadDeviceCalls = GamepadDevice_PlatformCalls();
        g_CommandLine.noDirectInput = false;
        g_GameData.header = GameHeader{};
    }
    static void Start()
    {
        Gamepad_CreateSlots();
        DirectInput_Init();
    }
    static double Call(const char* name, std::vector<double> args)
    {
        RValue r = CallBuiltin(name, nullptr, Nums(args));
        return RValue_GetReal(&r);
    }
    static std::string CallText(const char* name, std::vector<double> args)
    {
        RValue r = CallBuiltin(name, nullptr, Nums(args));
        std::string s = RValue_Kind(&r) == KIND_STRING ? RValue_StringText(&r) : "<not a string>";
        RValue_FreeIfRef(&r);
        return s;
    }

    ConsoleCapture log_;
};

using Events = std::vector<std::string>;

} // namespace

TEST_F(GamepadDevicesTest, StandardPadsFillTheFirstSlotsAndRawOnesThePool)
{
    Pads() = {{1, true, "pad one"}, {2, false, "stick"}, {3, true, "pad two"}};
    Start();
    EXPECT_EQ(g_Gamepads.count, 12);
    EXPECT_EQ(TakeEvents(), (Events{"gamepad discovered 0", "gamepad discovered 1"}));
    EXPECT_STREQ(Gamepad_Get(0)->description, "XInput STANDARD GAMEPAD");
    EXPECT_EQ(CallText("gamepad_get_guid", {0}), "none");
    EXPECT_EQ(CallText("gamepad_get_mapping", {0}), "no mapping");
    EXPECT_EQ(CallText("gamepad_get_guid", {12}), "device index out of range");
    // The raw device connects at its first poll, in slot 4, under its own name.
    EXPECT_FALSE(Gamepad_Get(4)->connected);
    Pads()[1].buttons[2] = 1;
    Pads()[1].axes[1] = -32768;
    Pads()[1].hat = GAMEPAD_HAT_DOWN | GAMEPAD_HAT_LEFT;
    Gamepad_Update();
    EXPECT_EQ(TakeEvents(), (Events{"gamepad discovered 4"}));
    EXPECT_EQ(CallText("gamepad_get_description", {4}), "stick");
    EXPECT_EQ(CallText("gamepad_get_guid", {4}), "0300000002000000" "0000000000000000");
    EXPECT_EQ(Call("gamepad_button_count", {4}), 4);
    EXPECT_EQ(Call("gamepad_hat_count", {4}), 1);
    EXPECT_EQ(Call("gamepad_hat_value", {4, 0}), 12);
    EXPECT_EQ(Call("gamepad_button_check", {4, 32771}), 1); // the third face button is raw button 2
    EXPECT_EQ(Call("gamepad_axis_value", {4, 32786}), -1);  // raw axis 1, not inverted
}

TEST_F(GamepadDevicesTest, StandardPadValuesAndVibration)
{
    Pads() = {{1, true, "pad"}};
    Start();
    FakePad& pad = Pads()[0];
    pad.state.buttons = 1 << 12; // A
    pad.state.leftTrigger = 255;
    pad.state.thumbs[1] = 32767; // the left stick fully up
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_check", {0, 32769}), 1);
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, 32769}), 1);
    EXPECT_EQ(Call("gamepad_button_check", {12, 32769}), 0);
    EXPECT_DOUBLE_EQ(Call("gamepad_button_value", {0, 32775}), 255.0 / 256.0);
    EXPECT_NEAR(Call("gamepad_axis_value", {0, 32786}), -1.0, 1e-4);
    Call("gamepad_set_vibration", {0, 0.5, 2});
    Gamepad_Update();
    EXPECT_EQ(pad.rumble[0], 32767);
    EXPECT_EQ(pad.rumble[1], 65535);
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, 32769}), 0);
    // Polls stop while another window is active.
    g_Display.windowActive = false;
    pad.state.buttons = 0;
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_check", {0, 32769}), 1);
}

TEST_F(GamepadDevicesTest, DeviceChangesConnectAndLosePads)
{
    Pads() = {{1, true, "first"}, {10, false, "raw a"}, {11, false, "raw b"}};
    Start();
    Gamepad_Update();
    TakeEvents();
    // Two raw devices: the list pushes at its head, so b took the first pool record.
    EXPECT_EQ(CallText("gamepad_get_description", {4}), "raw b");
    EXPECT_EQ(CallText("gamepad_get_description", {5}), "raw a");

    Pads().push_back({2, true, "second"});
    Pads()[2].attached = false; // raw b pulled
    XInput_PollPads();
    DirectInput_EnumDevices();
    EXPECT_EQ(TakeEvents(), (Events{"gamepad discovered 1", "gamepad lost 4"}));
    EXPECT_EQ(CallText("gamepad_get_description", {4}), "");
    EXPECT_EQ(Call("gamepad_is_connected", {4}), 0);

    // A new raw device takes the record last returned: slot 4 again.
    Pads().push_back({12, false, "raw c"});
    DirectInput_EnumDevices();
    Gamepad_Update();
    EXPECT_EQ(TakeEvents(), (Events{"gamepad discovered 4"}));
    EXPECT_EQ(CallText("gamepad_get_description", {4}), "raw c");

    // A standard pad pulled while the game is in the background is seen at the device change.
    g_Display.windowActive = false;
    Pads()[0].attached = false;
    Gamepad_Update();
    EXPECT_TRUE(TakeEvents().empty());
    XInput_PollPads();
    EXPECT_EQ(TakeEvents(), (Events{"gamepad lost 0"}));
    EXPECT_EQ(Call("gamepad_is_connected", {0}), 0);
}

TEST_F(GamepadDevicesTest, WithoutRawDevicesFourSlots)
{
    g_CommandLine.noDirectInput = true;
    Pads() = {{1, true, "pad"}, {2, false, "stick"}};
    Start();
    EXPECT_EQ(Call("gamepad_get_device_count", {}), 4);
    EXPECT_EQ(Call("gamepad_is_connected", {0}), 1);
}

TEST_F(GamepadDevicesTest, StandardPadsNeedTheGamesOption)
{
    g_GameData.header.featureMask = ~uint64_t(4);
    Pads() = {{1, true, "pad"}};
    Start();
    EXPECT_EQ(Call("gamepad_is_connected", {0}), 0);
    EXPECT_TRUE(TakeEvents().empty());
}

// The game's load registers the gamepad built-ins without starting the
// device library (its start takes milliseconds); the input's start starts it.
TEST_F(GamepadDevicesTest, TheDeviceLibraryStartsWithTheInputNotWithTheLoad)
{
    Gamepad_Shutdown();
    ASSERT_FALSE(XInput_IsLoaded());
    static int starts;
    starts = 0;
    g_GamepadDeviceCalls.start = [] { return ++starts > 0; };
    RegisterGamepadFunctions(); // as each load's registration does
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(XInput_IsLoaded());
    // IO_Init sets the input's hooks: the other tests here run without them.
    const auto saved = std::make_tuple(g_FrameHooks, g_UpdatePhaseHooks, g_EventPhaseHooks, g_ErrorHooks,
                                       g_RoomSwitchHooks, g_SavedGameHooks, g_WindowNeighbours);
    IO_Init();
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(XInput_IsLoaded());
    std::tie(g_FrameHooks, g_UpdatePhaseHooks, g_EventPhaseHooks, g_ErrorHooks, g_RoomSwitchHooks, g_SavedGameHooks,
             g_WindowNeighbours) = saved;
}

TEST_F(GamepadDevicesTest, MissingStandardSideWarnsOnce)
{
    g_Started = false;
    LoadXInput();
    Start();
    EXPECT_EQ(Call("gamepad_is_supported", {}), 0);
    Call("gamepad_button_check", {0, 32769});
    Call("gamepad_button_check", {0, 32769});
    size_t count = 0;
    for (size_t at = log_.text.find("!!!!! xinput1_3.dll not found. Gamepad support disabled"); at != std::string::npos;
         at = log_.text.find("!!!!! xinput1_3.dll", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}

TEST_F(GamepadDevicesTest, SettingsKeepTheirRanges)
{
    Pads() = {{1, true, "pad"}};
    Start();
    ReporterState reporter;
    EXPECT_EQ(RaisedMessage([] { Call("gamepad_set_axis_deadzone", {0, 1.5}); }),
              "Axis dead zone is outside the accepted range");
    EXPECT_EQ(Call("gamepad_get_axis_deadzone", {0}), 0);
    Call("gamepad_set_axis_deadzone", {0, 1});
    EXPECT_EQ(Call("gamepad_get_axis_deadzone", {0}), 1);
    EXPECT_EQ(RaisedMessage([] { Call("gamepad_set_button_threshold", {0, -0.1}); }),
              "Button threshold is outside the accepted range");
    Call("gamepad_set_button_threshold", {0, 0.25});
    EXPECT_EQ(Call("gamepad_get_button_threshold", {0}), 0.25);
    EXPECT_EQ(Call("gamepad_get_button_threshold", {40}), 0);
    Call("gamepad_set_vibration", {0, 2, -1});
    EXPECT_EQ(Gamepad_Get(0)->leftMotor, 1.0f);
    EXPECT_EQ(Gamepad_Get(0)->rightMotor, 0.0f);
    RValue r = CallBuiltin("gamepad_set_option", nullptr, {Num(0), Num(1), Num(2)});
    EXPECT_EQ(RValue_Kind(&r), uint32_t(KIND_BOOL));
    EXPECT_EQ(r.real, 0.0);
}

TEST_F(GamepadDevicesTest, JoysticksAreTheConnectedPadsInSlotOrder)
{
    Pads() = {{1, true, "pad"}, {2, false, "stick"}};
    Start();
    FakePad& pad = Pads()[0];
    pad.state.buttons = (1 << 12) | (1 << 14); // A and X: joystick buttons 1 and 3
    pad.state.thumbs[1] = 32767;               // up
    Pads()[1].buttons[1] = 1;
    Pads()[1].axes[0] = 32767;
    Gamepad_Update();
    uint32_t x, y, buttons;
    ASSERT_TRUE(Joystick_Read(0, &x, &y, &buttons));
    EXPECT_EQ(buttons, 5u);
    EXPECT_LT(y, 20000u);
    EXPECT_TRUE(x >= 20000 && x <= 44000);
    ASSERT_TRUE(Joystick_Read(1, &x, &y, &buttons));
    EXPECT_EQ(buttons, 2u);
    EXPECT_GT(x, 44000u);
    EXPECT_FALSE(Joystick_Detect(2));
}

namespace {

RValue Str(const char* text)
{
    RValue v;
    RValue_CreateString(&v, text);
    return v;
}

// Runs a built-in and releases its arguments and result.
void RunBuiltin(const char* name, std::vector<RValue> args)
{
    RValue r = CallBuiltin(name, nullptr, args);
    RValue_FreeIfRef(&r);
    for (RValue& a : args)
        RValue_FreeIfRef(&a);
}

std::string PadText(RValue r)
{
    std::string s = RValue_Kind(&r) == KIND_STRING ? RValue_StringText(&r) : "<not a string>";
    RValue_FreeIfRef(&r);
    return s;
}

} // namespace

TEST_F(GamepadDevicesTest, RawPadsReadThroughTheirMappings)
{
    // The fake layer's GUID of device 10: bytes 0 and 4 set.
    RunBuiltin("gamepad_add_hardware_mapping_from_string", {Str("030000000a0000000000000000000000,Mapped,a:b2,b:b0,leftx:a1,dpup:h0.1,")});
    EXPECT_EQ(PadText(CallBuiltin("gamepad_get_hardware_mappings", nullptr, {})),
              "030000000a0000000000000000000000,Mapped,platform:Windows,a:b2,b:b0,dpup:h0.1,leftx:a1,\n");
    Pads() = {{10, false, "mapped stick"}, {11, false, "plain stick"}};
    Start();
    Pads()[0].buttons[2] = 1;
    Pads()[0].buttons[3] = 1;
    Pads()[0].axes[1] = -32767;
    Pads()[0].hat = 1;
    Gamepad_Update();
    // Device 10 came second in the list, so it took the second pool record: slot 5.
    EXPECT_EQ(PadText(CallBuiltin("gamepad_get_mapping", nullptr, Nums({5}))),
              "030000000a0000000000000000000000,Mapped,platform:Windows,a:b2,b:b0,dpup:h0.1,leftx:a1,");
    EXPECT_EQ(PadText(CallBuiltin("gamepad_get_mapping", nullptr, Nums({4}))), "no mapping");
    EXPECT_TRUE(log_.Has("No gamepad mapping found for GUID 030000000b0000000000000000000000\n"));
    EXPECT_EQ(Call("gamepad_button_count", {5}), 17 + 2); // raw buttons 1 and 3 unused
    EXPECT_EQ(Call("gamepad_axis_count", {5}), 4 + 1);
    EXPECT_EQ(Call("gamepad_hat_count", {5}), 0);
    EXPECT_EQ(Call("gamepad_button_check", {5, 32769}), 1);   // a: raw 2
    EXPECT_EQ(Call("gamepad_button_check", {5, 32770}), 0);   // b: raw 0
    EXPECT_EQ(Call("gamepad_button_check", {5, 32781}), 1);   // d-pad up: the hat
    EXPECT_NEAR(Call("gamepad_axis_value", {5, 32785}), -1.0, 1e-4);
    EXPECT_EQ(Call("gamepad_button_value", {5, 18}), 1);      // raw 3, after back

    // A test mapping applies at once and is not in the database.
    RunBuiltin("gamepad_test_mapping", {Num(5), Str("x,Test,a:b3")});
    Gamepad_Update();
    EXPECT_EQ(PadText(CallBuiltin("gamepad_get_mapping", nullptr, Nums({5}))), "x,Test,platform:Windows,a:b3,");
    EXPECT_EQ(Call("gamepad_button_count", {5}), 17 + 3);
    RunBuiltin("gamepad_test_mapping", {Num(5), Str("unparsable")});
    EXPECT_EQ(PadText(CallBuiltin("gamepad_get_mapping", nullptr, Nums({5}))), "no mapping");
    // Without a mapping the device reads raw again.
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_count", {5}), 4);
    EXPECT_EQ(Call("gamepad_hat_count", {5}), 1);
    EXPECT_EQ(PadText(CallBuiltin("gamepad_get_hardware_mappings", nullptr, {})).find("x,Test"), std::string::npos);
}
