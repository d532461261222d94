// Game controllers, as a small layer over SDL2's joystick and game-controller
// input. A device is "standard" when SDL knows its layout (a game
// controller): it is read in the standard pad's terms. Any other device is
// read raw: its buttons, axes and hats as the device numbers them.
#pragma once

#include <cstdint>

struct PlatformPad;

struct PlatformPadInfo {
    int32_t id;       // stays the device's while it is attached
    bool standard;
    uint8_t guid[16]; // the product GUID: bus, vendor, product and version words
    char name[128];
    // 1 gamepad, 2 wheel, 3 arcade stick, 4 flight stick, 5 dance pad,
    // 6 guitar, 8 drum kit, 19 arcade pad, 0 unknown.
    int32_t subtype;
};

// The standard pad: buttons bit 0 d-pad up, 1 down, 2 left, 3 right, 4
// start, 5 back, 6 left stick, 7 right stick, 8 left and 9 right shoulder,
// 12 A, 13 B, 14 X, 15 Y; triggers 0..255; sticks -32768..32767 with up
// positive (left x, left y, right x, right y).
struct PlatformPadStandard {
    uint16_t buttons;
    uint8_t leftTrigger, rightTrigger;
    int16_t thumbs[4];
};

// Raw devices: hats as masks 1 up, 2 right, 4 down, 8 left.
struct PlatformPadCounts {
    int32_t buttons, axes, hats;
};

// False when SDL's controller input cannot start.
bool PlatformPads_Start();
void PlatformPads_Stop();
// Brings the devices' state up to date (also when no event pump runs).
void PlatformPads_Update();
int PlatformPads_Count();
bool PlatformPads_Info(int index, PlatformPadInfo* out);
// Opens the device at an index of the attached ones; null when it cannot.
PlatformPad* PlatformPad_Open(int index);
void PlatformPad_Close(PlatformPad* pad);
bool PlatformPad_Attached(PlatformPad* pad);
bool PlatformPad_ReadStandard(PlatformPad* pad, PlatformPadStandard* out);
PlatformPadCounts PlatformPad_Counts(PlatformPad* pad);
// Fills each array up to its count and capacity; false when the device is gone.
bool PlatformPad_ReadRaw(PlatformPad* pad, uint8_t* buttons, int buttonCapacity, int16_t* axes, int axisCapacity,
                         uint8_t* hats, int hatCapacity);
// Motor strengths 0..65535 until the next call.
void PlatformPad_Rumble(PlatformPad* pad, uint16_t low, uint16_t high);
