#include "input/gamepad_devices.h"

#include "core/command_line.h"
#include "core/game_data.h"
#include "gfx/display.h"
#include "input/gamepad.h"
#include "input/gamepad_mapping.h"
#include "value/console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

GamepadDeviceCalls GamepadDevice_PlatformCalls()
{
    return {PlatformPads_Start, PlatformPads_Stop, PlatformPads_Update, PlatformPads_Count,     PlatformPads_Info,
            PlatformPad_Open,   PlatformPad_Close,   PlatformPad_ReadStandard, PlatformPad_Counts,
            PlatformPad_ReadRaw, PlatformPad_Rumble};
}

GamepadDeviceCalls g_GamepadDeviceCalls = GamepadDevice_PlatformCalls();

namespace {

constexpr int32_t kStandardButtons = 16, kStandardAxes = 4;
constexpr uint64_t kOptionStandardPads = 4;
constexpr uint32_t kInputLost = 0x8007001E; // the code a lost device is logged with

// A raw device with the pool record it got (none when the pool was empty).
struct RawPad {
    RawPad* next = nullptr;
    int32_t id = 0;
    uint8_t guid[16] = {};
    char name[128] = {};
    PlatformPad* device = nullptr;
    Gamepad* pad = nullptr;
    bool seen = false; // enumerated again by the last device change
};

struct DeviceState {
    bool standardLoaded = false;
    bool warned = false;
    bool rawStarted = false;
    PlatformPad* standard[kGamepadStandardSlots] = {};
    int32_t standardIds[kGamepadStandardSlots] = {};
    Gamepad* pool[kGamepadPoolSize] = {};     // creation order
    Gamepad* free[kGamepadPoolSize] = {};     // a stack; the top is free[freeCount - 1]
    int32_t freeCount = 0;
    RawPad* raw = nullptr;
};
DeviceState g_Devices;

const GamepadDeviceCalls& D() { return g_GamepadDeviceCalls; }

void ReleaseRaw(RawPad* r)
{
    if (r->device != nullptr)
        D().close(r->device);
    delete r;
}

// The attached raw devices, newest first (as the list is pushed at its head).
RawPad* EnumerateRaw()
{
    RawPad* list = nullptr;
    const int n = D().count();
    for (int i = 0; i < n; ++i) {
        PlatformPadInfo info;
        if (!D().info(i, &info) || info.standard) // standard devices are the standard slots'
            continue;
        auto* r = new RawPad;
        r->id = info.id;
        std::memcpy(r->guid, info.guid, sizeof r->guid);
        std::memcpy(r->name, info.name, sizeof r->name);
        r->name[sizeof r->name - 1] = '\0';
        r->device = D().open(i);
        if (r->device == nullptr) {
            delete r;
            continue;
        }
        r->next = list;
        list = r;
    }
    return list;
}

// The pool's top record for a device, with its description and GUID.
void Attach(RawPad* r)
{
    DeviceState& s = g_Devices;
    if (s.freeCount == 0)
        return;
    r->pad = s.free[--s.freeCount];
    r->pad->SetDescription(r->name);
    r->pad->FindMapping(r->guid);
}

void Detach(RawPad* r)
{
    if (r->pad == nullptr)
        return;
    r->pad->PostConnectionEvent(false);
    r->pad->description[0] = '\0';
    g_Devices.free[g_Devices.freeCount++] = r->pad;
    r->pad = nullptr;
}

void ClaimStandard(int32_t slot, Gamepad* pad)
{
    DeviceState& s = g_Devices;
    const int n = D().count();
    for (int i = 0; i < n; ++i) {
        PlatformPadInfo info;
        if (!D().info(i, &info) || !info.standard)
            continue;
        bool taken = false;
        for (int32_t k = 0; k < kGamepadStandardSlots; ++k)
            taken = taken || (s.standard[k] != nullptr && s.standardIds[k] == info.id);
        if (taken)
            continue;
        PlatformPad* device = D().open(i);
        if (device == nullptr)
            continue;
        s.standard[slot] = device;
        s.standardIds[slot] = info.id;
        pad->PostConnectionEvent(true);
        pad->SetDescription(XInput_Description(info.subtype));
        return;
    }
}

void LoseStandard(int32_t slot, Gamepad* pad)
{
    DeviceState& s = g_Devices;
    if (s.standard[slot] != nullptr)
        D().close(s.standard[slot]);
    s.standard[slot] = nullptr;
    if (pad->connected)
        pad->description[0] = '\0';
    pad->PostConnectionEvent(false);
}

void PollStandard(int32_t slot, Gamepad* pad)
{
    PlatformPadStandard state;
    if (g_Devices.standard[slot] == nullptr || !D().readStandard(g_Devices.standard[slot], &state)) {
        pad->description[0] = '\0';
        LoseStandard(slot, pad);
        return;
    }
    float buttons[kStandardButtons];
    for (int b = 0; b < kStandardButtons; ++b)
        buttons[b] = (state.buttons >> b) & 1 ? 1.0f : 0.0f;
    buttons[10] = float(state.leftTrigger) / 256.0f;
    buttons[11] = float(state.rightTrigger) / 256.0f;
    float axes[kStandardAxes];
    for (int a = 0; a < kStandardAxes; ++a)
        axes[a] = float(state.thumbs[a]) / 32768.0f;
    pad->UpdateValues(buttons, axes);
    // Sent every step: a vibration lasts until the script sets it back.
    D().rumble(g_Devices.standard[slot], uint16_t(pad->leftMotor * 65535.0f), uint16_t(pad->rightMotor * 65535.0f));
}

void PollRaw(RawPad* r)
{
    uint8_t rawButtons[kGamepadRawButtons] = {};
    int16_t rawAxes[kGamepadRawAxes] = {};
    uint8_t rawHats[kGamepadRawHats] = {};
    if (!D().readRaw(r->device, rawButtons, kGamepadRawButtons, rawAxes, kGamepadRawAxes, rawHats, kGamepadRawHats)) {
        if (r->pad != nullptr) {
            r->pad->PostConnectionEvent(false);
            DebugLogConsole.Output("Lost device -> %s - %08x\n", r->name, kInputLost);
        }
        return;
    }
    if (r->pad == nullptr)
        return;
    PlatformPadCounts n = D().counts(r->device);
    n.buttons = std::clamp(n.buttons, 0, kGamepadRawButtons);
    n.axes = std::clamp(n.axes, 0, kGamepadRawAxes);
    n.hats = std::clamp(n.hats, 0, kGamepadRawHats);
    float buttons[kGamepadRawButtons], axes[kGamepadRawAxes];
    uint32_t hats[kGamepadRawHats];
    for (int i = 0; i < n.buttons; ++i)
        buttons[i] = rawButtons[i] != 0 ? 1.0f : 0.0f;
    for (int i = 0; i < n.axes; ++i)
        axes[i] = std::max(float(rawAxes[i]) / 32767.0f, -1.0f);
    for (int i = 0; i < n.hats; ++i)
        hats[i] = rawHats[i] & 0xF;
    if (r->pad->mapping != nullptr) {
        DirectInputPad_ApplyMapping(r->pad, axes, n.axes, buttons, n.buttons, hats, n.hats);
    } else {
        r->pad->ResizeWithHats(n.buttons, n.axes, n.hats);
        r->pad->UpdateValuesWithHats(buttons, axes, hats);
    }
    r->pad->PostConnectionEvent(true);
}

constexpr struct {
    int32_t subtype;
    const char* text;
} kDescriptions[] = {
    {1, "XInput STANDARD GAMEPAD"}, {2, "XInput WHEEL"},    {3, "XInput ARCADE STICK"},
    {4, "XInput FLIGHT STICK"},     {5, "XInput DANCE PAD"}, {6, "XInput GUITAR"},
    {7, "XInput GUITAR"},           {11, "XInput GUITAR"},   {8, "XInput DRUM KIT"},
    {19, "XInput ARCADE PAD"},
};

} // namespace

// --- the standard side ---------------------------------------------------------------------------------

void LoadXInput()
{
    g_Devices.standardLoaded = D().start();
}

bool XInput_IsLoaded() { return g_Devices.standardLoaded; }

void XInput_WarnMissing()
{
    if (g_Devices.standardLoaded || g_Devices.warned)
        return;
    g_Devices.warned = true;
    DebugLogConsole.Output("!!!!! %s not found. Gamepad support disabled\n", "xinput1_3.dll");
}

bool XInput_InUse()
{
    return g_Devices.standardLoaded && (g_GameData.header.featureMask & kOptionStandardPads) != 0;
}

const char* XInput_Description(int32_t subtype)
{
    for (const auto& d : kDescriptions)
        if (d.subtype == subtype)
            return d.text;
    return "XInput device";
}

void XInput_ClassifyPads(int32_t n)
{
    // The window, and with it this, comes before the built-ins that start the standard side.
    if (!XInput_IsLoaded())
        LoadXInput();
    Gamepad_SetCount(n + kGamepadStandardSlots);
    for (int32_t slot = 0; slot < kGamepadStandardSlots; ++slot) {
        delete g_Gamepads.slots[slot];
        g_Gamepads.slots[slot] = new Gamepad(kStandardButtons, kStandardAxes);
    }
    // Raw devices take pool records in list order; the slots hold the pool in creation order.
    DeviceState& s = g_Devices;
    int32_t given = 0;
    for (RawPad* r = s.raw; r != nullptr && given < n; r = r->next, ++given)
        Attach(r);
    for (int32_t i = 0; i < n && i < kGamepadPoolSize; ++i)
        g_Gamepads.slots[kGamepadStandardSlots + i] = s.pool[i];
    XInput_PollPads();
}

void XInput_PollPads()
{
    if (!XInput_InUse())
        return;
    for (int32_t slot = 0; slot < kGamepadStandardSlots; ++slot) {
        Gamepad* pad = Gamepad_Get(slot);
        if (pad == nullptr)
            continue;
        PlatformPadStandard state;
        PlatformPad* device = g_Devices.standard[slot];
        if (device != nullptr && D().readStandard(device, &state))
            continue; // still there
        if (device != nullptr || pad->connected)
            LoseStandard(slot, pad);
        ClaimStandard(slot, pad);
    }
}

// --- the raw side ----------------------------------------------------------------------------------------

void Gamepad_CreateSlots()
{
    DeviceState& s = g_Devices;
    for (int i = 0; i < kGamepadPoolSize; ++i) {
        if (Gamepad_SlotOf(s.pool[i]) < 0)
            delete s.pool[i];
        s.pool[i] = new Gamepad(kGamepadRawButtons, kGamepadRawAxes);
        s.free[kGamepadPoolSize - 1 - i] = s.pool[i]; // handed out in creation order
    }
    s.freeCount = kGamepadPoolSize;
}

void DirectInput_Init()
{
    if (g_CommandLine.noDirectInput) {
        XInput_ClassifyPads(0);
        return;
    }
    // Without the platform's controller input there are no raw devices; the slots still exist.
    DeviceState& s = g_Devices;
    s.rawStarted = D().start();
    if (s.rawStarted)
        s.raw = EnumerateRaw();
    XInput_ClassifyPads(kGamepadPoolSize);
}

void DirectInput_EnumDevices()
{
    DeviceState& s = g_Devices;
    if (!s.rawStarted)
        return;
    RawPad* fresh = EnumerateRaw();
    for (RawPad* r = s.raw; r != nullptr; r = r->next)
        r->seen = false;
    // Known devices enumerated again stay as they are; new ones join with a pool record.
    RawPad* added = nullptr;
    while (fresh != nullptr) {
        RawPad* r = fresh;
        fresh = fresh->next;
        RawPad* known = s.raw;
        while (known != nullptr && known->id != r->id)
            known = known->next;
        if (known != nullptr) {
            known->seen = true;
            ReleaseRaw(r);
            continue;
        }
        Attach(r);
        r->seen = true;
        r->next = added;
        added = r;
    }
    // Known devices not enumerated again are gone: their records go back to the pool.
    RawPad** link = &s.raw;
    while (*link != nullptr) {
        RawPad* r = *link;
        if (r->seen) {
            link = &r->next;
            continue;
        }
        *link = r->next;
        Detach(r);
        ReleaseRaw(r);
    }
    *link = added;
}

void DirectInput_FindMappings()
{
    for (RawPad* r = g_Devices.raw; r != nullptr; r = r->next)
        if (r->pad != nullptr)
            r->pad->FindMapping(r->guid);
}

void PollDirectInputDevices()
{
    for (RawPad* r = g_Devices.raw; r != nullptr; r = r->next)
        PollRaw(r);
}

void DirectInput_Shutdown()
{
    DeviceState& s = g_Devices;
    while (s.raw != nullptr) {
        RawPad* r = s.raw;
        s.raw = r->next;
        ReleaseRaw(r);
    }
    s.rawStarted = false;
}

uint32_t DirectInput_PovMask(uint32_t value)
{
    static constexpr uint32_t kOctants[9] = {1, 3, 2, 6, 4, 12, 8, 9, 0};
    if ((value & 0xFFFF) == 0xFFFF)
        return 0;
    return kOctants[std::min((value + 2250) % 36000 / 4500, 8u)];
}

void Gamepad_GuidText(const uint8_t guid[16], char out[33])
{
    for (int i = 0; i < 16; ++i)
        std::snprintf(out + 2 * i, 3, "%02x", guid[i]);
}

// --- the step and the end -------------------------------------------------------------------------------

void Gamepad_Update()
{
    D().update();
    if (!g_CommandLine.noDirectInput)
        PollDirectInputDevices();
    if (!XInput_InUse() || !g_Display.windowActive)
        return;
    for (int32_t slot = 0; slot < kGamepadStandardSlots; ++slot)
        if (Gamepad* pad = Gamepad_Get(slot); pad != nullptr && pad->connected)
            PollStandard(slot, pad);
}

void GamepadDevices_Shutdown()
{
    DeviceState& s = g_Devices;
    const bool started = s.standardLoaded || s.rawStarted;
    DirectInput_Shutdown();
    for (int32_t slot = 0; slot < kGamepadStandardSlots; ++slot)
        if (s.standard[slot] != nullptr)
            D().close(s.standard[slot]);
    // Pool records in the slot table go with it; the others end here.
    for (Gamepad* pad : s.pool)
        if (Gamepad_SlotOf(pad) < 0)
            delete pad;
    // The controller input holds the platform's event queue open: it ends
    // here, before the window, and the next run's built-ins start it again.
    if (started)
        D().stop();
    s = DeviceState{};
}

// --- the legacy joysticks -------------------------------------------------------------------------------

namespace {

// Joystick n is the n-th connected pad in slot order.
const Gamepad* Joystick(int32_t n)
{
    for (int32_t slot = 0; slot < g_Gamepads.count; ++slot)
        if (const Gamepad* pad = g_Gamepads.slots[slot]; pad != nullptr && pad->connected && n-- == 0)
            return pad;
    return nullptr;
}

// A stick's value as the joystick's position, 0 to 65535 with 32768 centred.
uint32_t Position(float v)
{
    return uint32_t(std::clamp(32768.0f + v * 32768.0f, 0.0f, 65535.0f));
}

// Buttons 1 to 8: on standard pads A, B, X, Y, the shoulders, back and start.
constexpr int32_t kStandardJoystickButtons[8] = {12, 13, 14, 15, 8, 9, 5, 4};

} // namespace

bool Joystick_Detect(int32_t n)
{
    return Joystick(n) != nullptr;
}

bool Joystick_Read(int32_t n, uint32_t* x, uint32_t* y, uint32_t* buttons)
{
    const Gamepad* pad = Joystick(n);
    if (pad == nullptr)
        return false;
    const bool standard = Gamepad_SlotOf(pad) < kGamepadStandardSlots;
    // Joystick y grows downwards; the standard pads' sticks upwards.
    const float vx = pad->axisCount > 0 ? pad->currentAxes[0] : 0.0f;
    const float vy = pad->axisCount > 1 ? pad->currentAxes[1] : 0.0f;
    *x = Position(vx);
    *y = Position(standard ? -vy : vy);
    *buttons = 0;
    for (int32_t b = 0; b < 8; ++b) {
        const int32_t entry = standard ? kStandardJoystickButtons[b] : b;
        if (pad->IsButtonDown(entry))
            *buttons |= 1u << b;
    }
    return true;
}
