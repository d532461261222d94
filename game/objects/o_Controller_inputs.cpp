// o_Controller_inputs: the one owner of the input state. Every Begin Step it
// follows the player's device, picks the pad's key glyphs and rewrites the
// action states every other object reads in the same frame.
#include "keys.h"

namespace o_Controller_inputs {

using namespace kit;

namespace {

// The fifteen action members, by their handles.
const Var* const kMembers[] = {&v_left,  &v_right,  &v_up,       &v_down,     &v_jump,     &v_attack,  &v_special, &v_action,
                               &v_start, &v_select, &v_switch_l, &v_switch_r, &v_use_item, &v_confirm, &v_cancel};
constexpr int32_t kActionCount = 17;
constexpr double kAxisHorizontal = 32785, kAxisVertical = 32786;
constexpr int32_t kAnyKey = 1;

// The KeyState record: the fifteen actions, every one -1 until the first update.
Value KeyState(Self self)
{
    Value state = Value::NewStruct();
    for (const Var* member : kMembers)
        game::Action_Write(self, state, member, -1);
    return state;
}

} // namespace

GAME_EVENT(o_Controller_inputs, Create_0)
{
    self[v_depth] = -1100;
    const Value controls = global[v_Controls].Get(), names = global[v_Keymaps].Get();
    self[v_KEYMAPS] = controls;
    self[v_KEYMAPS_NAMES] = names;
    const Value sprites = game::Arr({spr::s_keys_keyboard, spr::s_keys_gamepad_a, spr::s_keys_gamepad_b});
    self[v_KEYMAPS_SPRITES_LIST] = sprites;
    self[v_CURRENT_KEYMAP_IS_GAMEPAD] = true;
    self[v_CURRENT_KEYMAP_SPRITE] = game::Arr({sprites.At(0), sprites.At(1)});
    const Value index = game::Arr({Value(int64_t(0)), Value(int64_t(7))});
    self[v_CURRENT_KEYMAP_INDEX] = index;
    self[v_CURRENT_KEYMAP] = game::Arr({f_variable_struct_get(self, controls, game::Element_Or(names, 0)),
                                        f_variable_struct_get(self, controls, game::Element_Or(names, 7))});
    self[v_CURRENT_KEYSTATE] = KeyState(self);
    self[v_GAMEPAD] = Value::NewArray();
    self[v_GAMEPAD_CURRENT] = 0;
    self[v_GAMEPAD_DEADZONE] = 0.5;
    self[v_GAMEPAD_TRIGGER_THRESHOLD] = 0.1;
    self[v_GAMEPAD_VIBRATION] = true;
    self[v_GAMEPAD_VIBRATION_FACTOR] = 1;
    self[v_GAMEPAD_IS_ENABLED] = false;
    self[v_GAMEPAD_AXIS_L_MOVED] = false;
    self[v_GAMEPAD_AXIS_STATE] = Value::NewStruct();
    self[v_alarm][0] = 3;
    self[v___DO_STEP_EVENT] = false;
}

// The gamepad census, then the step gate opens.
GAME_EVENT(o_Controller_inputs, Alarm_0)
{
    self[v_GAMEPAD_IS_ENABLED] = script::device_check_gamepad_count(self, other);
    self[v_GAMEPAD_CURRENT] = script::device_gamepad_get_first_connected(self, other);
    self[v___DO_STEP_EVENT] = true;
}

GAME_EVENT(o_Controller_inputs, Step_1)
{
    // The overlay follows its flag at every frame.
    self[v_visible] = true;
    if (!self[v___DO_STEP_EVENT].Bool())
        return;
    const Value current = self[v_GAMEPAD_CURRENT].Get();
    if (self[v_GAMEPAD_IS_ENABLED].Bool() && self[v_CURRENT_KEYMAP_IS_GAMEPAD].Bool()) {
        const Value pad = game::Element_Or(self[v_GAMEPAD].Get(), current.Int());
        const Value sprites = self[v_KEYMAPS_SPRITES_LIST].Get();
        Value glyphs = self[v_CURRENT_KEYMAP_SPRITE].Get();
        glyphs[1] = sprites.At(pad.IsStruct() && pad.Get(v_type).Text() == "XBOX" ? 1 : 2);
        self[v_CURRENT_KEYMAP_SPRITE] = glyphs;
    }
    if (script::gamepad_check_any(self, other, current).Bool()) {
        self[v_GAMEPAD_IS_ENABLED] = true;
        self[v_CURRENT_KEYMAP_IS_GAMEPAD] = true;
    }
    // After the pad's test: a key press wins a step in which both happen.
    if (f_keyboard_check_pressed(self, kAnyKey).Bool())
        self[v_CURRENT_KEYMAP_IS_GAMEPAD] = false;
    const Value state = self[v_CURRENT_KEYSTATE].Get();
    for (int32_t action = 1; action <= kActionCount; ++action) {
        const int32_t value = game::Action_StepState(self, action);
        // The member keymap_key_to_string names, found in the table that script reads.
        game::Action_Write(self, state, game::Action_Member(action), value);
    }
    // Each stick-bound action's side of its axis, for the next step's edges.
    const Value pad = self[v_CURRENT_KEYMAP].Get().At(1);
    Value sides = Value::NewStruct();
    for (const Var* member : kMembers) {
        const Value binding = game::Action_Read(self, pad, member);
        if (Equal(binding, kAxisHorizontal) || Equal(binding, kAxisVertical)) {
            const double side = member == &v_left || member == &v_up ? -1 : 1;
            game::Action_Write(self, sides, member, f_gamepad_axis_value(self, 0, binding).Real() * side > 0.5);
        }
    }
    self[v_GAMEPAD_AXIS_STATE] = sides;
    self[v_GAMEPAD_AXIS_L_MOVED] = !Equal(f_gamepad_axis_value(self, 0, kAxisHorizontal), 0) &&
                                   f_gamepad_axis_value(self, 0, kAxisVertical).Real() > 0.5;
}

// A pad discovered selects the gamepad map, a pad lost the keyboard map.
GAME_EVENT(o_Controller_inputs, Other_75)
{
    if (!self[v___DO_STEP_EVENT].Bool())
        return;
    const Value map = global[v_async_load].Get();
    const std::string type = f_ds_map_find_value(self, map, "event_type").Text();
    if (type != "gamepad discovered" && type != "gamepad lost")
        return;
    const Value slot = f_ds_map_find_value(self, map, "pad_index");
    const Value connected = script::device_gamepad_check_connected(self, other, slot);
    Value pads = self[v_GAMEPAD].Get();
    Value record = game::Element_Or(pads, slot.Int());
    record.Set(v_connected, connected);
    self[v_GAMEPAD_CURRENT] = script::device_gamepad_get_first_connected(self, other);
    self[v_CURRENT_KEYMAP_IS_GAMEPAD] = connected;
}

// The debug list of the action states.
GAME_EVENT(o_Controller_inputs, Draw_64)
{
    const bool show = global[v_Settings][v_DEBUG][v_SHOW][v_input].Bool();
    self[v_visible] = show;
    if (!show)
        return;
    script::GUI_init(self, other, script::GUI_get_size_fullscreen(self, other));
    f_draw_set_colour(self, 0xFFFFFF);
    script::draw_set_align(self, other, 0, 0);
    f_draw_set_font(self, 0);
    f_draw_set_alpha(self, 1);
    const Value state = self[v_CURRENT_KEYSTATE].Get();
    for (int32_t i = 1; i <= kActionCount; ++i) {
        const Value name = script::keymap_key_to_string(self, other, i);
        f_draw_text(self, 8, 12 + 12 * i,
                    name.Text() + ": " + f_string(self, f_variable_struct_get(self, state, name)).Text());
    }
    script::GUI_init(self, other, 1);
}

} // namespace o_Controller_inputs
