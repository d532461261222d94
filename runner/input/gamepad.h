// Gamepads: one record per slot of the slot table, which scripts address
// by slot index. Slots 0 to 3 hold standard-layout pads, slots 4 and up raw
// controllers (input/gamepad_devices.h fills them). Values are read through
// entry codes, with a button threshold and an axis dead zone per pad; the
// scripts' gamepad constants translate into entry codes by the slot's layout.
// Connection changes are posted as System events. Main thread only.
#pragma once

#include "value/rvalue.h"

#include <cstdint>
#include <string>

class GamepadMapping;

// Entry-code bits.
constexpr int32_t kGamepadEntryAxis = 0x1000;     // a button query reads an axis half; an axis query a button
constexpr int32_t kGamepadEntryNegative = 0x2000; // the negative half of that axis
constexpr int32_t kGamepadEntryHalfMask = 0x4000;
constexpr int32_t kGamepadEntryInvert = 0x8000;   // an axis read inverted
// Hat bits.
enum : uint32_t { GAMEPAD_HAT_UP = 1, GAMEPAD_HAT_RIGHT = 2, GAMEPAD_HAT_DOWN = 4, GAMEPAD_HAT_LEFT = 8 };
constexpr int kGamepadStandardSlots = 4;
constexpr int kGamepadDescriptionSize = 512;

struct GamepadOption {
    char* name;
    RValue value;
    bool changed;
};

class Gamepad {
public:
    Gamepad(int32_t buttons, int32_t axes);
    ~Gamepad();
    Gamepad(const Gamepad&) = delete;
    Gamepad& operator=(const Gamepad&) = delete;

    bool IsButtonDown(int32_t entry) const;
    bool IsButtonPressed(int32_t entry) const;
    bool IsButtonReleased(int32_t entry) const;
    float GetButtonValue(int32_t entry) const;
    int32_t ButtonCount() const { return connected ? buttonCount : 0; }
    int32_t AxisCount() const { return connected ? axisCount : 0; }
    int32_t HatCount() const { return connected ? hatCount : 0; }
    uint32_t GetHatValue(int32_t n) const;

    // Stores the flag; a change posts "gamepad discovered" or "gamepad lost".
    // A disconnected pad reads zero everywhere and its options undefined.
    void PostConnectionEvent(bool nowConnected);
    void SetDescription(const char* text);
    void SetVibration(float left, float right);
    GamepadOption* FindOption(const char* name);
    bool SetOption(const char* name, const RValue* value);

    // The previous values take the current ones, then the current ones the
    // new ones (a missing array keeps its values).
    void UpdateValues(const float* buttons, const float* axes);
    void UpdateValuesWithHats(const float* buttons, const float* axes, const uint32_t* hats);
    void Resize(int32_t buttons, int32_t axes);
    void ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats);

    // The mapping of a raw device (input/gamepad_mapping.h). A mapping the
    // database does not own is the pad's and goes with it.
    // The database's mapping for a product GUID (logged when none), which also becomes the pad's GUID text.
    void FindMapping(const uint8_t guid[16]);
    // A mapping of the pad's own from a mapping string; none when it does not parse.
    void SetMappingFromString(const char* text);
    void RemoveMapping();
    // The mapping's text form; false when the pad has none.
    bool GetMappingString(std::string* out) const;

    bool connected = false;
    int32_t buttonCount, axisCount, hatCount = 0;
    int32_t optionCount = 0;
    GamepadOption* options = nullptr;
    float* previousButtons;
    float* currentButtons;
    float* currentAxes;
    float* previousAxes;
    uint32_t* currentHats = nullptr;
    uint32_t* previousHats = nullptr;
    GamepadMapping* mapping = nullptr;
    char* guid = nullptr; // 32 hex digits, or none
    float buttonThreshold = 0.5f;
    float axisDeadzone = 0.0f;
    float leftMotor = 0.0f, rightMotor = 0.0f;
    char description[kGamepadDescriptionSize] = {};

private:
    // The entry's value now or at the previous poll; false when it addresses nothing.
    bool EntryValue(int32_t entry, bool previous, float* out) const;
    void ZeroValues();
};

// The slot table.
struct GamepadTable {
    int32_t count = 0;
    Gamepad** slots = nullptr;
};
extern GamepadTable g_Gamepads;
// Logs the request; a different count reallocates the table (new slots empty).
void Gamepad_SetCount(int32_t n);
// The pad in a slot; null outside the table or for an empty slot.
Gamepad* Gamepad_Get(int32_t slot);
int32_t Gamepad_SlotOf(const Gamepad* pad); // -1 when in no slot

float GamepadTable_GetAxisValue(const Gamepad* pad, int32_t entry);

// The scripts' constants (32769..32788) as entry codes of the slot's layout.
int32_t Gamepad_MapButtonConstant(int32_t slot, int32_t value);
int32_t Gamepad_MapAxisConstant(int32_t slot, int32_t value);
int32_t Gamepad_MapDirectInputButtonConstant(int32_t value);
int32_t Gamepad_MapDirectInputAxisConstant(int32_t value);

// "gamepad discovered" for every connected pad in slot order (game restart).
void Gamepad_PostDiscoveredEvents();
// Destroys every record of the table, empties it and ends the raw devices.
void Gamepad_Shutdown();
