#include "input/gamepad_builtins.h"

#include "code/builtin_functions.h"
#include "input/gamepad.h"
#include "input/gamepad_devices.h"
#include "input/gamepad_mapping.h"
#include "value/builtin_shorthand.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/text.h"

namespace {

using Args = RValue*;

using builtin_shorthand::Real;
void Bool(RValue& r, bool v) { RValue_FromReal(&r, v ? 1.0 : 0.0); }

// The pad of the first argument; null for an index outside the table.
Gamepad* Pad(Args args, int32_t* slot = nullptr)
{
    const int32_t i = RValue_GetInt32Arg(args, 0);
    if (slot != nullptr)
        *slot = i;
    return Gamepad_Get(i);
}

void F_IsSupported(RValue& r, CInstance*, CInstance*, int, Args) { Bool(r, XInput_IsLoaded()); }
void F_DeviceCount(RValue& r, CInstance*, CInstance*, int, Args) { Real(r, g_Gamepads.count); }

void F_IsConnected(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const Gamepad* p = Pad(a);
    Bool(r, p != nullptr && p->connected);
}

void F_Description(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const Gamepad* p = Pad(a);
    RValue_CreateString(&r, p != nullptr ? p->description : "");
}

void F_GetThreshold(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const Gamepad* p = Pad(a);
    Real(r, p != nullptr ? p->buttonThreshold : 0.0f);
}

void F_GetDeadzone(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const Gamepad* p = Pad(a);
    Real(r, p != nullptr ? p->axisDeadzone : 0.0f);
}

// A setting of 0..1; outside it is an error and changes nothing.
void SetUnit(RValue& r, Args a, float Gamepad::*field, const char* error)
{
    Gamepad* p = Pad(a);
    if (p == nullptr)
        return;
    const float v = RValue_GetFloatArg(a, 1);
    if (!(v >= 0.0f && v <= 1.0f)) {
        Error_Report("%s", error);
        return;
    }
    p->*field = v;
    Real(r, 0);
}

void F_SetThreshold(RValue& r, CInstance*, CInstance*, int, Args a)
{
    SetUnit(r, a, &Gamepad::buttonThreshold, "Button threshold is outside the accepted range");
}

void F_SetDeadzone(RValue& r, CInstance*, CInstance*, int, Args a)
{
    SetUnit(r, a, &Gamepad::axisDeadzone, "Axis dead zone is outside the accepted range");
}

template <int32_t (Gamepad::*Count)() const>
void F_Count(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const Gamepad* p = Pad(a);
    Real(r, p != nullptr ? (p->*Count)() : 0);
}

// The button built-ins: the constant in the slot's layout, after the one-time warning.
template <class Read>
void ButtonQuery(RValue& r, Args a, Read read)
{
    XInput_WarnMissing();
    int32_t slot;
    const Gamepad* p = Pad(a, &slot);
    Real(r, p != nullptr ? read(p, Gamepad_MapButtonConstant(slot, RValue_GetInt32Arg(a, 1))) : 0.0);
}

void F_ButtonCheck(RValue& r, CInstance*, CInstance*, int, Args a)
{
    ButtonQuery(r, a, [](const Gamepad* p, int32_t e) { return p->IsButtonDown(e) ? 1.0 : 0.0; });
}
void F_ButtonPressed(RValue& r, CInstance*, CInstance*, int, Args a)
{
    ButtonQuery(r, a, [](const Gamepad* p, int32_t e) { return p->IsButtonPressed(e) ? 1.0 : 0.0; });
}
void F_ButtonReleased(RValue& r, CInstance*, CInstance*, int, Args a)
{
    ButtonQuery(r, a, [](const Gamepad* p, int32_t e) { return p->IsButtonReleased(e) ? 1.0 : 0.0; });
}
void F_ButtonValue(RValue& r, CInstance*, CInstance*, int, Args a)
{
    ButtonQuery(r, a, [](const Gamepad* p, int32_t e) { return double(p->GetButtonValue(e)); });
}

void F_AxisValue(RValue& r, CInstance*, CInstance*, int, Args a)
{
    XInput_WarnMissing();
    int32_t slot;
    const Gamepad* p = Pad(a, &slot);
    Real(r, p != nullptr ? GamepadTable_GetAxisValue(p, Gamepad_MapAxisConstant(slot, RValue_GetInt32Arg(a, 1))) : 0.0);
}

void F_HatValue(RValue& r, CInstance*, CInstance*, int, Args a)
{
    XInput_WarnMissing();
    const Gamepad* p = Pad(a);
    Real(r, p != nullptr ? p->GetHatValue(RValue_GetInt32Arg(a, 1)) : 0);
}

void F_SetVibration(RValue& r, CInstance*, CInstance*, int, Args a)
{
    XInput_WarnMissing();
    Gamepad* p = Pad(a);
    if (p == nullptr)
        return;
    p->SetVibration(RValue_GetFloatArg(a, 1), RValue_GetFloatArg(a, 2));
    Real(r, 0);
}

void F_SetColour(RValue& r, CInstance*, CInstance*, int, Args a)
{
    XInput_WarnMissing();
    if (Pad(a) == nullptr)
        return;
    RValue_GetInt32Arg(a, 1); // read, and nothing on this platform
    Real(r, 0);
}

void F_GetGuid(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const Gamepad* p = Pad(a);
    RValue_CreateString(&r, p == nullptr ? "device index out of range" : p->guid != nullptr ? p->guid : "none");
}

void F_GetMapping(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const Gamepad* p = Pad(a);
    std::string text;
    RValue_CreateString(&r, p == nullptr                 ? "device index out of range"
                            : p->GetMappingString(&text) ? text.c_str()
                                                         : "no mapping");
}

void F_RemoveMapping(RValue&, CInstance*, CInstance*, int, Args a)
{
    if (Gamepad* p = Pad(a))
        p->RemoveMapping();
}

void F_TestMapping(RValue&, CInstance*, CInstance*, int, Args a)
{
    if (Gamepad* p = Pad(a))
        p->SetMappingFromString(RValue_GetStringArg(a, 1));
}

void F_AddMappingString(RValue&, CInstance*, CInstance*, int, Args a)
{
    GamepadMapping_AddString(RValue_GetStringArg(a, 0));
}

void F_AddMappingFile(RValue& r, CInstance*, CInstance*, int, Args a)
{
    Real(r, GamepadMapping_AddDatabaseFile(RValue_GetStringArg(a, 0)));
}

void F_GetMappings(RValue& r, CInstance*, CInstance*, int, Args)
{
    RValue_CreateString(&r, GamepadMapping_DatabaseText().c_str());
}

const char* OptionName(Args a)
{
    return RValue_Kind(&a[1]) == KIND_STRING ? RValue_StringText(&a[1]) : nullptr;
}

void F_SetOption(RValue& r, CInstance*, CInstance*, int, Args a)
{
    XInput_WarnMissing();
    int32_t slot;
    Gamepad* p = Pad(a, &slot);
    const char* name = OptionName(a);
    if (p != nullptr && p->SetOption(name, &a[2])) {
        RValue_FromBool(&r, true);
        return;
    }
    if (p != nullptr)
        DebugLogConsole.Output("Failed to set option '%s' for gamepad %d.\n", name != nullptr ? name : "", slot);
    RValue_FromBool(&r, false);
}

void F_GetOption(RValue& r, CInstance*, CInstance*, int, Args a)
{
    XInput_WarnMissing();
    int32_t slot;
    Gamepad* p = Pad(a, &slot);
    const char* name = OptionName(a);
    RValue_Set(&r, KIND_UNDEFINED, 0);
    if (p == nullptr)
        return;
    if (const GamepadOption* o = p->FindOption(name))
        RValue_CopyInit(&r, &o->value);
    else
        DebugLogConsole.Output("Could not get option '%s' for gamepad %d.\n", name != nullptr ? name : "", slot);
}

constexpr BuiltinFunctionDef kGamepadBuiltins[] = {
    {"gamepad_is_supported", F_IsSupported, 0},
    {"gamepad_get_device_count", F_DeviceCount, 0},
    {"gamepad_is_connected", F_IsConnected, 1},
    {"gamepad_get_description", F_Description, 1},
    {"gamepad_get_button_threshold", F_GetThreshold, 1},
    {"gamepad_set_button_threshold", F_SetThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GetDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_SetDeadzone, 2},
    {"gamepad_button_count", F_Count<&Gamepad::ButtonCount>, 1},
    {"gamepad_button_check", F_ButtonCheck, 2},
    {"gamepad_button_check_pressed", F_ButtonPressed, 2},
    {"gamepad_button_check_released", F_ButtonReleased, 2},
    {"gamepad_button_value", F_ButtonValue, 2},
    {"gamepad_axis_count", F_Count<&Gamepad::AxisCount>, 1},
    {"gamepad_axis_value", F_AxisValue, 2},
    {"gamepad_hat_count", F_Count<&Gamepad::HatCount>, 1},
    {"gamepad_hat_value", F_HatValue, 2},
    {"gamepad_set_vibration", F_SetVibration, 3},
    {"gamepad_set_color", F_SetColour, 2},
    {"gamepad_set_colour", F_SetColour, 2},
    {"gamepad_get_guid", F_GetGuid, 1},
    {"gamepad_get_mapping", F_GetMapping, 1},
    {"gamepad_remove_mapping", F_RemoveMapping, 1},
    {"gamepad_test_mapping", F_TestMapping, 2},
    {"gamepad_add_hardware_mapping_from_string", F_AddMappingString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_AddMappingFile, 1},
    {"gamepad_get_hardware_mappings", F_GetMappings, 0},
    {"gamepad_set_option", F_SetOption, 3},
    {"gamepad_get_option", F_GetOption, 2},
};

} // namespace

void RegisterGamepadFunctions()
{
    BuiltinFunction_RegisterAll(kGamepadBuiltins);
    // The mapping database is read when a pad or a script first needs it, or
    // at the latest when the input starts (IO_Init); so is the device library:
    // neither is part of the game's load.
    GamepadMapping_LoadDatabasesWhenNeeded();
    DirectInput_FindMappings();
}
