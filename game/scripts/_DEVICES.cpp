// _DEVICES: one record per gamepad slot in the input controller, the pads'
// dead zone, threshold, description and family, the first connected pad,
// and vibration under the controller's and the options' settings.
#include "state.h"

using namespace kit;

namespace {

Builtin f_gamepad_is_supported{"gamepad_is_supported"}, f_gamepad_get_device_count{"gamepad_get_device_count"},
    f_gamepad_is_connected{"gamepad_is_connected"}, f_gamepad_set_axis_deadzone{"gamepad_set_axis_deadzone"},
    f_gamepad_set_button_threshold{"gamepad_set_button_threshold"},
    f_gamepad_get_description{"gamepad_get_description"}, f_gamepad_set_vibration{"gamepad_set_vibration"},
    f_string{"string"};
Var c_GAMEPAD{"GAMEPAD"}, c_GAMEPAD_DEADZONE{"GAMEPAD_DEADZONE"}, c_GAMEPAD_TRIGGER_THRESHOLD{"GAMEPAD_TRIGGER_THRESHOLD"},
    c_GAMEPAD_IS_ENABLED{"GAMEPAD_IS_ENABLED"}, c_GAMEPAD_VIBRATION{"GAMEPAD_VIBRATION"},
    c_GAMEPAD_VIBRATION_FACTOR{"GAMEPAD_VIBRATION_FACTOR"}, v_Settings{"Settings"}, m_DEVICE{"DEVICE"},
    m_vibration{"vibration"}, m_index{"index"}, m_connected{"connected"}, m_description{"description"},
    m_type{"type"}, v_gp_device{"gp_device"};

constexpr int32_t kPadAlarmEvent = 7; // the story event that does nothing but time the alarm

Value Controller(const Var& v) { return game::ObjectVar_Get(obj::o_Controller_inputs, v); }

Value GamepadSlot(const Value& index)
{
    return game::Struct_Of({{&m_index, index}, {&m_connected, false}, {&m_description, ""}, {&m_type, ""}});
}

// The slot's record; a slot the census did not count (a pad added later)
// gets one, so no read goes past the list.
Value SlotRecord(int32_t slot)
{
    Value pads = Controller(c_GAMEPAD);
    if (!pads.IsArray())
        pads = Value::NewArray();
    for (int32_t i = pads.Length(); i <= slot; ++i)
        pads.Set(i, GamepadSlot(i));
    game::ObjectVar_Set(obj::o_Controller_inputs, c_GAMEPAD, pads);
    return pads.At(slot);
}

} // namespace

GAME_SCRIPT(device_check_gamepad_count)
{
    game::Log(self, {"Gamepad", f_gamepad_is_supported(self).Bool() ? "is" : "is not", "supported."});
    game::Log(self, {"Checking connected devices..."});
    const int32_t count = f_gamepad_get_device_count(self).Int();
    game::Log(self, {count, "devices found!"});
    int32_t connected = 0;
    if (count > 0) {
        game::ObjectVar_Set(obj::o_Controller_inputs, c_GAMEPAD, Value::NewArray());
        for (int32_t slot = 0; slot < count; ++slot) {
            SlotRecord(slot);
            connected += Call(code::ovl_Script_device_gamepad_check_connected, self, other, slot).Bool() ? 1 : 0;
        }
    }
    if (connected > 0)
        return true;
    game::Log_Line(code::ovl_Script_log_warning, self, {"There's no gamepad connected."});
    return false;
}

GAME_SCRIPT(device_gamepad_check_connected)
{
    const Value slot = Or(args[0], 0);
    const bool present = f_gamepad_is_connected(self, slot).Bool();
    if (!present)
        return false;
    f_gamepad_set_axis_deadzone(self, slot, Controller(c_GAMEPAD_DEADZONE));
    f_gamepad_set_button_threshold(self, slot, Controller(c_GAMEPAD_TRIGGER_THRESHOLD));
    Value record = SlotRecord(slot.Int());
    record.Set(m_connected, present);
    const Value description = f_gamepad_get_description(self, slot);
    record.Set(m_description, description);
    game::Log(self, {"Gamepad <" + description.Text() + "> is connected on slot " + f_string(self, slot).Text() + " !"});
    record.Set(m_type, Call(code::ovl_Script_string_contains, self, other, description, "XInput").Bool() ? "XBOX" : "PS");
    return true;
}

GAME_SCRIPT(device_gamepad_get_first_connected)
{
    const Value pads = Controller(c_GAMEPAD);
    for (int32_t slot = 0; Less(slot, f_gamepad_get_device_count(self)); ++slot)
        if (game::Element_Or(pads, slot).Get(m_connected).Bool())
            return slot;
    return 0;
}

// The options' vibration switch gates it as the controller's does.
GAME_SCRIPT(device_gamepad_vibrate)
{
    const Value option = global[v_Settings][m_DEVICE][m_vibration].Get();
    if (!Controller(c_GAMEPAD_IS_ENABLED).Bool() || !Controller(c_GAMEPAD_VIBRATION).Bool() ||
        (!option.IsUndefined() && !option.Bool()))
        return Value();
    const Value device = args[0], left = args[2];
    const Value right = args.Count() > 3 ? args[3] : left;
    const Value factor = Controller(c_GAMEPAD_VIBRATION_FACTOR);
    f_gamepad_set_vibration(self, device, left * factor, right * factor);
    if (Greater(args[1], 0)) {
        const Value alarm = Call(code::ovl_Script_event_set_alarm, self, other, kPadAlarmEvent, args[1], Value());
        if (TBObjectBase* instance = alarm.Target())
            Ref(instance, v_gp_device.Id()).Set(device);
    }
    return Value();
}

GAME_GLOBAL_SCRIPT(_DEVICES)
{
    Globals_Bind({{"device_check_gamepad_count", ovl_Script_device_check_gamepad_count},
                  {"device_gamepad_check_connected", ovl_Script_device_gamepad_check_connected},
                  {"device_gamepad_get_first_connected", ovl_Script_device_gamepad_get_first_connected},
                  {"device_gamepad_vibrate", ovl_Script_device_gamepad_vibrate}});
    return Value();
}
