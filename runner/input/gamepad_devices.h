// The gamepad back ends over the platform's controller layer. Standard-
// layout devices fill slots 0 to 3, the standard slots; every other
// attached controller takes a record from a pool of eight, which sits in
// slots 4 to 11 in the pool's creation order, so a device's slot is the one
// of the record it got. Devices come and go with the window's device-change
// message; their values are polled once a step inside the input update.
#pragma once

#include "platform/gamepad.h"

#include <cstdint>

class Gamepad;

constexpr int kGamepadPoolSize = 8;
constexpr int kGamepadRawButtons = 128, kGamepadRawAxes = 40, kGamepadRawHats = 4;

// The platform's controller calls; tests put a device of their own here.
struct GamepadDeviceCalls {
    bool (*start)();
    void (*stop)();
    void (*update)();
    int (*count)();
    bool (*info)(int index, PlatformPadInfo* out);
    PlatformPad* (*open)(int index);
    void (*close)(PlatformPad* pad);
    bool (*readStandard)(PlatformPad* pad, PlatformPadStandard* out);
    PlatformPadCounts (*counts)(PlatformPad* pad);
    bool (*readRaw)(PlatformPad* pad, uint8_t* buttons, int nb, int16_t* axes, int na, uint8_t* hats, int nh);
    void (*rumble)(PlatformPad* pad, uint16_t low, uint16_t high);
};
extern GamepadDeviceCalls g_GamepadDeviceCalls;
GamepadDeviceCalls GamepadDevice_PlatformCalls();

// Starts the standard devices' side (once, with the gamepad built-ins).
void LoadXInput();
bool XInput_IsLoaded();
// The one-time warning of a missing standard side.
void XInput_WarnMissing();
// The standard side is in use: started, and asked for by the game's options (bit 2).
bool XInput_InUse();
// n + 4 slots: four standard records, n raw ones, then detection.
void XInput_ClassifyPads(int32_t n);
// Claims newly attached standard devices and lets go of removed ones.
void XInput_PollPads();
// The description of a standard device by its subtype.
const char* XInput_Description(int32_t subtype);

// The raw devices: start-up with the window (twelve slots), hot-plugging,
// the poll and the end.
void DirectInput_Init();
void DirectInput_EnumDevices();
void PollDirectInputDevices();
// Every attached raw device looks its mapping up again (the database loads
// with the built-ins, which may come after the window attached them).
void DirectInput_FindMappings();
void DirectInput_Shutdown();
// The hat mask of a POV reading in hundredths of a degree (0xFFFF in the low word: centred).
uint32_t DirectInput_PovMask(uint32_t value);
// The GUID text of 16 bytes: 32 lower-case hex digits.
void Gamepad_GuidText(const uint8_t guid[16], char out[33]);

// The legacy joystick events' devices: joystick n (0 or 1) is the n-th
// connected pad; its stick as 0..65535 (y downwards) and buttons 1 to 8.
bool Joystick_Detect(int32_t n);
bool Joystick_Read(int32_t n, uint32_t* x, uint32_t* y, uint32_t* buttons);

// The eight pool records (the window's creation).
void Gamepad_CreateSlots();
// The per-step poll inside the input update.
void Gamepad_Update();
// Ends the devices of both sides and the platform's controller input, and
// forgets the pool (the slot table's records are the table's).
void GamepadDevices_Shutdown();
