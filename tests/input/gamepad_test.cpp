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
#include "value/text.h"
#include "value/convert.h"
#include "data/async_request.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// --- posted connection events ---------------------------------------------------------------------

struct Posted {
    int32_t subtype;
    std::string eventType;
    double padIndex;
    bool operator==(const Posted&) const = default;
};

std::string MapText(CDS_Map* map, const char* key)
{
    RValue k;
    RValue_CreateString(&k, key);
    const DS_MapEntry* e = map->Find(&k);
    RValue_FreeIfRef(&k);
    return e != nullptr && RValue_Kind(&e->value) == KIND_STRING ? RValue_StringText(&e->value) : "";
}

double MapReal(CDS_Map* map, const char* key)
{
    RValue k;
    RValue_CreateString(&k, key);
    const DS_MapEntry* e = map->Find(&k);
    RValue_FreeIfRef(&k);
    return e != nullptr ? RValue_GetReal(&e->value) : NAN;
}

// The posted events in order, taken off the request list.
std::vector<Posted> TakePosted()
{
    std::vector<Posted> out;
    std::vector<HTTP_REQ_CONTEXT*> records;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->next)
        records.push_back(r);
    for (HTTP_REQ_CONTEXT* r : records) {
        int32_t map = -1;
        const int32_t subtype = r->completion(r, r->userData, &map);
        CDS_Map* m = DS_Map_Get(map);
        out.push_back({subtype, m ? MapText(m, "event_type") : "", m ? MapReal(m, "pad_index") : NAN});
        r->cleanup(r);
        HttpRequest_Remove(r);
    }
    return out;
}

Posted Discovered(int32_t slot) { return {75, "gamepad discovered", double(slot)}; }
Posted Lost(int32_t slot) { return {75, "gamepad lost", double(slot)}; }

// --- a pad in a slot ------------------------------------------------------------------------------

class GamepadTest : public ::testing::Test {
protected:
    GamepadTest()
    {
        AsyncRequest_Init();
        Gamepad_SetCount(kGamepadStandardSlots + 1);
        for (int32_t i = 0; i < g_Gamepads.count; ++i)
            g_Gamepads.slots[i] = new Gamepad(16, 4);
    }
    ~GamepadTest() override
    {
        Gamepad_Shutdown();
        TakePosted();
    }
    // Values for buttons 0..15 (the rest 0) and axes 0..3.
    static void Poll(Gamepad* pad, std::vector<std::pair<int, float>> buttons, std::vector<float> axes = {})
    {
        float b[16] = {}, a[4] = {};
        for (auto [i, v] : buttons)
            b[i] = v;
        for (size_t i = 0; i < axes.size(); ++i)
            a[i] = axes[i];
        pad->UpdateValues(b, a);
    }

    ConsoleCapture quiet_;
};

} // namespace

TEST_F(GamepadTest, ThresholdDecidesDownPressedAndReleased)
{
    Gamepad* pad = Gamepad_Get(0);
    Poll(pad, {{10, 0.4f}});
    EXPECT_FALSE(pad->IsButtonDown(10));
    Poll(pad, {{10, 0.6f}});
    EXPECT_TRUE(pad->IsButtonDown(10));
    EXPECT_TRUE(pad->IsButtonPressed(10));
    Poll(pad, {{10, 0.6f}});
    EXPECT_TRUE(pad->IsButtonDown(10));
    EXPECT_FALSE(pad->IsButtonPressed(10));
    Poll(pad, {{10, 0.1f}});
    EXPECT_TRUE(pad->IsButtonReleased(10));
    EXPECT_FLOAT_EQ(pad->GetButtonValue(10), 0.1f);
    for (int32_t entry : {-1, 16, 0x1000 | 4})
        EXPECT_EQ(pad->GetButtonValue(entry), 0.0f) << entry;
}

TEST_F(GamepadTest, DeadZoneScalesTheAxis)
{
    Gamepad* pad = Gamepad_Get(0);
    const struct {
        float deadzone, value, want;
    } cases[] = {
        {0.25f, 0.2f, 0.0f}, {0.25f, 0.25f, 0.0f}, {0.25f, 0.625f, 0.5f}, {0.25f, -1.0f, -1.0f},
        {1.0f, 1.0f, 1.0f},  {1.0f, -1.0f, -1.0f}, {1.0f, 0.99f, 0.0f},   {0.0f, -0.3f, -0.3f},
    };
    for (const auto& c : cases) {
        pad->axisDeadzone = c.deadzone;
        Poll(pad, {}, {c.value});
        EXPECT_FLOAT_EQ(GamepadTable_GetAxisValue(pad, 0), c.want) << c.deadzone << " " << c.value;
        EXPECT_FLOAT_EQ(GamepadTable_GetAxisValue(pad, 0 | kGamepadEntryInvert), -c.want + 0.0f);
    }
    Poll(pad, {{3, 0.7f}});
    EXPECT_FLOAT_EQ(GamepadTable_GetAxisValue(pad, kGamepadEntryAxis | 3), 0.7f); // a button read as an axis
    EXPECT_EQ(GamepadTable_GetAxisValue(pad, 4), 0.0f);
    EXPECT_EQ(GamepadTable_GetAxisValue(pad, -1), 0.0f);
}

TEST_F(GamepadTest, AxisHalvesAsButtonsRespectTheDeadZone)
{
    Gamepad* pad = Gamepad_Get(0);
    pad->axisDeadzone = 0.3f;
    pad->buttonThreshold = 0.1f;
    const int32_t positive = kGamepadEntryAxis | 1, negative = kGamepadEntryAxis | kGamepadEntryNegative | 1;
    for (float v : {0.2f, -0.2f}) {
        Poll(pad, {}, {0, v});
        EXPECT_FALSE(pad->IsButtonDown(positive)) << v;
        EXPECT_FALSE(pad->IsButtonDown(negative)) << v;
    }
    Poll(pad, {}, {0, -0.5f});
    EXPECT_TRUE(pad->IsButtonDown(negative));
    EXPECT_TRUE(pad->IsButtonPressed(negative));
    EXPECT_FLOAT_EQ(pad->GetButtonValue(negative), 0.5f);
    EXPECT_FALSE(pad->IsButtonDown(positive));
}

TEST_F(GamepadTest, ConstantsFollowTheSlotsLayout)
{
    const struct {
        int32_t value, standardButton, standardAxis, rawButton, rawAxis;
    } cases[] = {
        {32769, 12, 0, 0, 32769},        {32773, 8, 0, 4, 32773},   {32778, 4, 0, 9, 32778},
        {32784, 3, 0, 15, 32784},        {32785, 0, 0, 32785, 0},   {32786, 0, 0x8001, 32786, 1},
        {32788, 0, 0x8003, 32788, 3},    {32789, 0, 0, 32789, 32789}, {7, 7, 7, 7, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Gamepad_MapButtonConstant(0, c.value), c.standardButton) << c.value;
        EXPECT_EQ(Gamepad_MapAxisConstant(3, c.value), c.standardAxis) << c.value;
        EXPECT_EQ(Gamepad_MapButtonConstant(4, c.value), c.rawButton) << c.value;
        EXPECT_EQ(Gamepad_MapAxisConstant(4, c.value), c.rawAxis) << c.value;
    }
    // On a raw slot an axis query with a button constant reads axis 1 inverted.
    Gamepad* pad = Gamepad_Get(4);
    Poll(pad, {}, {0, 0.5f});
    EXPECT_FLOAT_EQ(GamepadTable_GetAxisValue(pad, Gamepad_MapAxisConstant(4, 32769)), -0.5f);
    EXPECT_FALSE(pad->IsButtonDown(Gamepad_MapButtonConstant(4, 32785)));
}

TEST_F(GamepadTest, ConnectionChangesPostOnceAndDisconnectedPadsReadNothing)
{
    Gamepad* pad = Gamepad_Get(1);
    pad->PostConnectionEvent(true);
    pad->PostConnectionEvent(true);
    Poll(pad, {{12, 1.0f}}, {0.5f});
    EXPECT_EQ(pad->ButtonCount(), 16);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{Discovered(1)}));
    pad->PostConnectionEvent(false);
    pad->PostConnectionEvent(false);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{Lost(1)}));
    EXPECT_FALSE(pad->IsButtonDown(12));
    EXPECT_EQ(GamepadTable_GetAxisValue(pad, 0), 0.0f);
    EXPECT_EQ((std::vector<int32_t>{pad->ButtonCount(), pad->AxisCount(), pad->HatCount()}),
              (std::vector<int32_t>{0, 0, 0}));

    Gamepad loose(2, 2); // in no slot
    loose.PostConnectionEvent(true);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{75, "gamepad discovered", -1}}));
}

TEST_F(GamepadTest, RestartAnnouncesConnectedPadsInSlotOrder)
{
    Gamepad_Get(3)->connected = true;
    Gamepad_Get(0)->connected = true;
    Gamepad_PostDiscoveredEvents();
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{Discovered(0), Discovered(3)}));
}

TEST_F(GamepadTest, ResizeAndHatsKeepBothArraysOfAKind)
{
    Gamepad* pad = Gamepad_Get(4);
    pad->ResizeWithHats(3, 1, 2);
    const float buttons[3] = {1, 0, 1}, axes[1] = {0.5f};
    const uint32_t hats[2] = {GAMEPAD_HAT_UP | GAMEPAD_HAT_RIGHT, 0};
    pad->UpdateValuesWithHats(buttons, axes, hats);
    pad->connected = true;
    EXPECT_EQ(pad->HatCount(), 2);
    EXPECT_EQ(pad->GetHatValue(0), 3u);
    EXPECT_EQ(pad->GetHatValue(2), 0u);
    EXPECT_TRUE(pad->IsButtonPressed(2));
    EXPECT_FALSE(pad->IsButtonDown(3));
    pad->SetVibration(2.0f, -1.0f);
    EXPECT_EQ(pad->leftMotor, 1.0f);
    EXPECT_EQ(pad->rightMotor, 0.0f);
    std::string long_(600, 'd');
    pad->SetDescription(long_.c_str());
    EXPECT_EQ(std::string(pad->description).size(), size_t(kGamepadDescriptionSize - 1));
    pad->SetDescription(nullptr);
    EXPECT_EQ(std::string(pad->description).size(), size_t(kGamepadDescriptionSize - 1));
    RValue v;
    RValue_FromReal(&v, 1);
    EXPECT_FALSE(pad->SetOption("any", &v)); // this platform's pads have no options
}

TEST(GamepadDevices, PovAndGuidTexts)
{
    const struct {
        uint32_t value, mask;
    } povs[] = {{0xFFFF, 0}, {0xFFFFFFFF, 0}, {0, 1}, {4500, 3}, {9000, 2}, {13500, 6}, {18000, 4},
                {27000, 8}, {31500, 9}, {35999, 1}};
    for (const auto& p : povs)
        EXPECT_EQ(DirectInput_PovMask(p.value), p.mask) << p.value;
    const uint8_t guid[16] = {3, 0, 0, 0, 0x4c, 0x05, 0, 0, 0xc4, 0x05, 0, 0, 0, 0, 0, 0};
    char text[33];
    Gamepad_GuidText(guid, text);
    EXPECT_STREQ(text, "030000004c050000c405000000000000");
}
