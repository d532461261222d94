// _DEVICES: one record per gamepad slot in the input controller, the pads'
// dead zone, threshold, description and family, the first connected pad,
// and vibration under the controller's and the options' settings.
#include "state.h"

namespace _DEVICES {

using namespace kit;

namespace {

constexpr int32_t kPadAlarmEvent = 7; // the story event that does nothing but time the alarm

Value Controller(const Var& v) { return game::ObjectVar_Get(obj::o_Controller_inputs, v); }

Value GamepadSlot(const Value& index)
{
    return game::Struct_Of({{&v_index, index}, {&v_connected, false}, {&v_description, ""}, {&v_type, ""}});
}

// The slot's record; a slot the census did not count (a pad added later)
// gets one, so no read goes past the list.
Value SlotRecord(int32_t slot)
{
    Value pads = Controller(v_GAMEPAD);
    if (!pads.IsArray())
        pads = Value::NewArray();
    for (int32_t i = pads.Length(); i <= slot; ++i)
        pads[i] = GamepadSlot(i);
    game::ObjectVar_Set(obj::o_Controller_inputs, v_GAMEPAD, pads);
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
        game::ObjectVar_Set(obj::o_Controller_inputs, v_GAMEPAD, Value::NewArray());
        for (int32_t slot = 0; slot < count; ++slot) {
            SlotRecord(slot);
            connected += script::device_gamepad_check_connected(self, other, slot).Bool() ? 1 : 0;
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
    f_gamepad_set_axis_deadzone(self, slot, Controller(v_GAMEPAD_DEADZONE));
    f_gamepad_set_button_threshold(self, slot, Controller(v_GAMEPAD_TRIGGER_THRESHOLD));
    Value record = SlotRecord(slot.Int());
    record.Set(v_connected, present);
    const Value description = f_gamepad_get_description(self, slot);
    record.Set(v_description, description);
    game::Log(self, {"Gamepad <" + description.Text() + "> is connected on slot " + f_string(self, slot).Text() + " !"});
    record.Set(v_type, script::string_contains(self, other, description, "XInput").Bool() ? "XBOX" : "PS");
    return true;
}

GAME_SCRIPT(device_gamepad_get_first_connected)
{
    const Value pads = Controller(v_GAMEPAD);
    for (int32_t slot = 0; Less(slot, f_gamepad_get_device_count(self)); ++slot)
        if (game::Element_Or(pads, slot).Get(v_connected).Bool())
            return slot;
    return 0;
}

// The options' vibration switch gates it as the controller's does.
GAME_SCRIPT(device_gamepad_vibrate)
{
    const Value option = global[v_Settings][v_DEVICE][v_vibration].Get();
    if (!Controller(v_GAMEPAD_IS_ENABLED).Bool() || !Controller(v_GAMEPAD_VIBRATION).Bool() ||
        (!option.IsUndefined() && !option.Bool()))
        return Value();
    const Value device = args[0], left = args[2];
    const Value right = args.Count() > 3 ? args[3] : left;
    const Value factor = Controller(v_GAMEPAD_VIBRATION_FACTOR);
    f_gamepad_set_vibration(self, device, left * factor, right * factor);
    if (Greater(args[1], 0)) {
        const Value alarm = script::event_set_alarm(self, other, kPadAlarmEvent, args[1], Value());
        if (TBObjectBase* instance = alarm.Target())
            Ref(instance, v_gp_device.Id()).Set(device);
    }
    return Value();
}

GAME_GLOBAL_SCRIPT(_DEVICES) {}

} // namespace _DEVICES
