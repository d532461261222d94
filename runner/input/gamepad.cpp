#include "input/gamepad.h"

#include "core/async_queue.h"
#include "data/ds_map.h"
#include "input/gamepad_devices.h"
#include "input/gamepad_mapping.h"
#include "value/console.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

GamepadTable g_Gamepads;

namespace {

constexpr int32_t kSystemEvent = 75;
constexpr int32_t kFirstConstant = 32768;

// The constants 32769..32788 on standard-layout slots, then on raw ones.
constexpr int32_t kStandardEntries[20] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3,
                                          0,  0x8001, 2, 0x8003};
constexpr int32_t kButtonConstants = 16;

template <class T>
T* NewArray(int32_t n)
{
    return n > 0 ? new T[size_t(n)]() : nullptr;
}

template <class T>
void Reallocate(T*& a, T*& b, int32_t n)
{
    delete[] a;
    delete[] b;
    a = NewArray<T>(n);
    b = NewArray<T>(n);
}

template <class T>
void Shift(T* previous, T* current, const T* fresh, int32_t n)
{
    if (fresh == nullptr || n <= 0)
        return;
    std::memcpy(previous, current, sizeof(T) * size_t(n));
    std::memcpy(current, fresh, sizeof(T) * size_t(n));
}

bool IsStandardSlot(int32_t slot) { return slot >= 0 && slot < kGamepadStandardSlots; }

} // namespace

Gamepad::Gamepad(int32_t buttons, int32_t axes)
    : buttonCount(std::max(buttons, 0)), axisCount(std::max(axes, 0)), previousButtons(NewArray<float>(buttonCount)),
      currentButtons(NewArray<float>(buttonCount)), currentAxes(NewArray<float>(axisCount)),
      previousAxes(NewArray<float>(axisCount))
{
}

Gamepad::~Gamepad()
{
    delete[] previousButtons;
    delete[] currentButtons;
    delete[] currentAxes;
    delete[] previousAxes;
    delete[] currentHats;
    delete[] previousHats;
    delete[] guid;
    RemoveMapping();
    for (int32_t i = 0; i < optionCount; ++i) {
        delete[] options[i].name;
        RValue_FreeIfRef(&options[i].value);
    }
    delete[] options;
}

bool Gamepad::EntryValue(int32_t entry, bool previous, float* out) const
{
    if (entry < 0)
        return false;
    if ((entry & kGamepadEntryAxis) == 0) {
        if (entry >= buttonCount)
            return false;
        *out = (previous ? previousButtons : currentButtons)[entry];
        return true;
    }
    const int32_t axis = entry & ~(kGamepadEntryAxis | kGamepadEntryNegative | kGamepadEntryHalfMask);
    if (axis >= axisCount)
        return false;
    const float v = (previous ? previousAxes : currentAxes)[axis], d = axisDeadzone;
    if (entry & kGamepadEntryNegative)
        *out = v < -d ? std::fabs(v) : 0.0f;
    else
        *out = v > d ? v : 0.0f;
    return true;
}

bool Gamepad::IsButtonDown(int32_t entry) const
{
    float now;
    return EntryValue(entry, false, &now) && now >= buttonThreshold;
}

bool Gamepad::IsButtonPressed(int32_t entry) const
{
    float now, before;
    return EntryValue(entry, false, &now) && EntryValue(entry, true, &before) && now >= buttonThreshold &&
           before < buttonThreshold;
}

bool Gamepad::IsButtonReleased(int32_t entry) const
{
    float now, before;
    return EntryValue(entry, false, &now) && EntryValue(entry, true, &before) && now < buttonThreshold &&
           before >= buttonThreshold;
}

float Gamepad::GetButtonValue(int32_t entry) const
{
    float now = 0.0f;
    return EntryValue(entry, false, &now) ? now : 0.0f;
}

uint32_t Gamepad::GetHatValue(int32_t n) const
{
    return n >= 0 && n < hatCount ? currentHats[n] : 0;
}

void Gamepad::ZeroValues()
{
    const auto zero = [](auto* a, int32_t n) {
        if (n > 0)
            std::memset(a, 0, sizeof *a * size_t(n));
    };
    zero(previousButtons, buttonCount);
    zero(currentButtons, buttonCount);
    zero(currentAxes, axisCount);
    zero(previousAxes, axisCount);
    zero(currentHats, hatCount);
    zero(previousHats, hatCount);
}

void Gamepad::PostConnectionEvent(bool nowConnected)
{
    const bool changed = connected != nowConnected;
    connected = nowConnected;
    if (changed) {
        const int map = DS_Map_CreateWithPairs(2, "event_type", 0.0,
                                               nowConnected ? "gamepad discovered" : "gamepad lost", "pad_index",
                                               double(Gamepad_SlotOf(this)), nullptr);
        Async_Post(map, kSystemEvent);
    }
    if (nowConnected)
        return;
    ZeroValues();
    for (int32_t i = 0; i < optionCount; ++i) {
        RValue_FreeIfRef(&options[i].value);
        RValue_Set(&options[i].value, KIND_UNDEFINED, 0);
        options[i].changed = false;
    }
}

void Gamepad::SetDescription(const char* text)
{
    if (text == nullptr || std::strncmp(text, description, sizeof description) == 0)
        return;
    std::strncpy(description, text, sizeof description - 1);
    description[sizeof description - 1] = '\0';
}

void Gamepad::SetVibration(float left, float right)
{
    leftMotor = std::clamp(left, 0.0f, 1.0f);
    rightMotor = std::clamp(right, 0.0f, 1.0f);
}

GamepadOption* Gamepad::FindOption(const char* name)
{
    for (int32_t i = 0; name != nullptr && i < optionCount; ++i)
        if (strcasecmp(options[i].name, name) == 0)
            return &options[i];
    return nullptr;
}

bool Gamepad::SetOption(const char* name, const RValue* value)
{
    GamepadOption* o = FindOption(name);
    if (o == nullptr)
        return false;
    RValue_FreeIfRef(&o->value);
    RValue_CopyInit(&o->value, value);
    o->changed = true;
    return true;
}

void Gamepad::UpdateValues(const float* buttons, const float* axes)
{
    Shift(previousButtons, currentButtons, buttons, buttonCount);
    Shift(previousAxes, currentAxes, axes, axisCount);
}

void Gamepad::UpdateValuesWithHats(const float* buttons, const float* axes, const uint32_t* hats)
{
    UpdateValues(buttons, axes);
    Shift(previousHats, currentHats, hats, hatCount);
}

void Gamepad::Resize(int32_t buttons, int32_t axes)
{
    buttons = std::max(buttons, 0);
    axes = std::max(axes, 0);
    if (buttons != buttonCount) {
        Reallocate(previousButtons, currentButtons, buttons);
        buttonCount = buttons;
    }
    if (axes != axisCount) {
        Reallocate(currentAxes, previousAxes, axes);
        axisCount = axes;
    }
}

void Gamepad::ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats)
{
    Resize(buttons, axes);
    hats = std::max(hats, 0);
    if (hats != hatCount) {
        Reallocate(currentHats, previousHats, hats);
        hatCount = hats;
    }
}

// --- the slot table ---------------------------------------------------------------------------------

void Gamepad_SetCount(int32_t n)
{
    DebugLogConsole.Output("Attempting to set gamepadcount to %d\n", n);
    GamepadTable& t = g_Gamepads;
    n = std::max(n, 0);
    if (n == t.count)
        return;
    auto** slots = n > 0 ? new Gamepad*[size_t(n)]() : nullptr;
    std::copy(t.slots, t.slots + std::min(n, t.count), slots);
    delete[] t.slots;
    t.slots = slots;
    t.count = n;
}

Gamepad* Gamepad_Get(int32_t slot)
{
    return slot >= 0 && slot < g_Gamepads.count ? g_Gamepads.slots[slot] : nullptr;
}

int32_t Gamepad_SlotOf(const Gamepad* pad)
{
    for (int32_t i = 0; pad != nullptr && i < g_Gamepads.count; ++i)
        if (g_Gamepads.slots[i] == pad)
            return i;
    return -1;
}

float GamepadTable_GetAxisValue(const Gamepad* pad, int32_t entry)
{
    if (pad == nullptr || entry < 0)
        return 0.0f;
    if (entry & kGamepadEntryAxis) {
        const int32_t button = entry & ~kGamepadEntryAxis;
        return button < pad->buttonCount ? pad->currentButtons[button] : 0.0f;
    }
    const float s = (entry & kGamepadEntryInvert) ? -1.0f : 1.0f;
    const int32_t axis = entry & ~kGamepadEntryInvert;
    if (axis >= pad->axisCount)
        return 0.0f;
    const float v = pad->currentAxes[axis], d = pad->axisDeadzone;
    if (!(d > 0.0f))
        return v * s;
    if (std::fabs(v) < d)
        return 0.0f;
    const float sign = v >= 0.0f ? 1.0f : -1.0f;
    if (d >= 1.0f)
        return sign * s;
    return (std::fabs(v) - d) / (1.0f - d) * sign * s;
}

int32_t Gamepad_MapDirectInputButtonConstant(int32_t value)
{
    return value > kFirstConstant && value <= kFirstConstant + kButtonConstants ? value - kFirstConstant - 1 : value;
}

int32_t Gamepad_MapDirectInputAxisConstant(int32_t value)
{
    return value > kFirstConstant + kButtonConstants && value <= kFirstConstant + 20
               ? value - kFirstConstant - kButtonConstants - 1
               : value;
}

int32_t Gamepad_MapButtonConstant(int32_t slot, int32_t value)
{
    if (!IsStandardSlot(slot))
        return Gamepad_MapDirectInputButtonConstant(value);
    if (value < kFirstConstant)
        return value;
    return value > kFirstConstant && value <= kFirstConstant + kButtonConstants
               ? kStandardEntries[value - kFirstConstant - 1]
               : 0;
}

int32_t Gamepad_MapAxisConstant(int32_t slot, int32_t value)
{
    if (!IsStandardSlot(slot))
        return Gamepad_MapDirectInputAxisConstant(value);
    if (value < kFirstConstant)
        return value;
    return value > kFirstConstant + kButtonConstants && value <= kFirstConstant + 20
               ? kStandardEntries[value - kFirstConstant - 1]
               : 0;
}

void Gamepad_PostDiscoveredEvents()
{
    for (int32_t i = 0; i < g_Gamepads.count; ++i)
        if (const Gamepad* pad = g_Gamepads.slots[i]; pad != nullptr && pad->connected) {
            const int map = DS_Map_CreateWithPairs(2, "event_type", 0.0, "gamepad discovered", "pad_index",
                                                   double(i), nullptr);
            Async_Post(map, kSystemEvent);
        }
}

void Gamepad_Shutdown()
{
    GamepadDevices_Shutdown();
    GamepadTable& t = g_Gamepads;
    for (int32_t i = 0; i < t.count; ++i)
        delete t.slots[i];
    delete[] t.slots;
    t = GamepadTable{};
    // The pads pointed into the database; the next run's built-ins load it again.
    GamepadMapping_FreeDatabase();
}
