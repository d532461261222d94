// _KEYS: the action-key layer. Actions by number, their bindings in the
// control map in use, read as pressed, held or released edges of the
// keyboard or the pad, and the states the input controller keeps.
#include "keys.h"

#include <cmath>

namespace _KEYS {

using namespace kit;

namespace {

// Action numbers 1 to 17 name these members; 11 to 13 are all use_item.
const Var* const kActions[] = {nullptr,    &v_left,     &v_right,    &v_up,       &v_down,     &v_attack,
                               &v_jump,    &v_special,  &v_action,   &v_switch_l, &v_switch_r, &v_use_item,
                               &v_use_item, &v_use_item, &v_start,   &v_select,   &v_confirm,  &v_cancel};
const char* const kStateNames[] = {"NONE", "PRESS", "HOLD", "RELEASE", "MASH"};

constexpr double kAxisHorizontal = 32785, kAxisVertical = 32786;
constexpr int32_t kFirstPadCode = 32769, kLastButtonCode = 32784, kLastPadCode = 32788;

Value Controller(const Var& v) { return game::ObjectVar_Get(obj::o_Controller_inputs, v); }

// The member an action number names; null for none. A whole number in the
// table's range is its own index (numeric equality with the epsilon can match
// no other entry); any other value is compared with each number in turn.
const Var* Action(const Value& action)
{
    if (const uint32_t kind = action.Kind(); kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64) {
        const double d = action.Real();
        if (d >= 1 && d < double(std::size(kActions)) && d == std::floor(d))
            return kActions[int32_t(d)];
    }
    for (int32_t i = 1; i < int32_t(std::size(kActions)); ++i)
        if (Equal(action, i))
            return kActions[i];
    return nullptr;
}

// The direction an action asks of a stick axis: left and up are its negative
// side, every other action (right, down, action...) its positive side.
double AxisSide(const Var* action) { return action == &v_left || action == &v_up ? -1 : 1; }

// An action's binding in the map in use, read once for any number of edges.
struct Binding {
    const Var* action;
    Value value;
    bool pad;
};

Binding Resolve(Self self, const Value& action)
{
    const int32_t selector = Controller(v_CURRENT_KEYMAP_IS_GAMEPAD).Bool() ? 1 : 0;
    const Value map = Controller(v_CURRENT_KEYMAP).At(selector);
    const Var* member = Action(action);
    Value binding = game::Action_Read(self, map, member);
    return {member, binding, GreaterEq(Controller(v_CURRENT_KEYMAP_INDEX).At(selector), 7)};
}

// Stick bindings are told apart by their side of the axis and read as
// buttons: pressed in the step the stick passes 0.5 on that side, held
// while it stays past it, released in the step it comes back. The
// controller keeps the previous step's sides in GAMEPAD_AXIS_STATE.
// Mode 1 is pressed, 2 held, 3 released.
Value Edge(Self self, const Binding& b, int32_t m)
{
    const Builtin* const keyboard[] = {&f_keyboard_check_pressed, &f_keyboard_check, &f_keyboard_check_released};
    const Builtin* const buttons[] = {&f_gamepad_button_check_pressed, &f_gamepad_button_check,
                                      &f_gamepad_button_check_released};
    if (!b.pad)
        return (*keyboard[m - 1])(self, b.value);
    if (Equal(b.value, kAxisHorizontal) || Equal(b.value, kAxisVertical)) {
        const double side = AxisSide(b.action);
        const bool now = f_gamepad_axis_value(self, 0, b.value).Real() * side > 0.5;
        const Value before = game::Action_Read(self, Controller(v_GAMEPAD_AXIS_STATE), b.action);
        const bool was = before.Bool();
        return m == 1 ? now && !was : m == 2 ? now : !now && was;
    }
    return (*buttons[m - 1])(self, 0, b.value);
}

} // namespace

GAME_SCRIPT(key_press)
{
    const Value mode = Or(args[1], 1);
    const Binding b = Resolve(self, args[0]);
    for (int32_t m = 1; m <= 3; ++m)
        if (Equal(mode, m))
            return Edge(self, b, m);
    return Value();
}

GAME_SCRIPT(key_get_state)
{
    const Var* action = Action(args[0]);
    if (action == nullptr)
        return false;
    return Equal(f_variable_struct_get(self, Controller(v_CURRENT_KEYSTATE), Name(*action)), args[1]);
}

GAME_SCRIPT(key_get_pressed) { return script::key_get_state(self, other, args[0], 1); }
GAME_SCRIPT(key_get_hold) { return script::key_get_state(self, other, args[0], 2); }
GAME_SCRIPT(key_get_released) { return script::key_get_state(self, other, args[0], 3); }

GAME_SCRIPT(key_get_state_name)
{
    for (int32_t i = 0; i < int32_t(std::size(kStateNames)); ++i)
        if (Equal(args[0], i))
            return kStateNames[i];
    return "";
}

GAME_SCRIPT(keymap_key_to_string)
{
    const Var* action = Action(args[0]);
    return action != nullptr ? Name(*action) : Value("");
}

// Buttons and triggers down, or a stick past half its travel.
GAME_SCRIPT(gamepad_check_any)
{
    const Value slot = Or(args[0], 0);
    for (int32_t code = kFirstPadCode; code <= kLastPadCode; ++code) {
        const bool used = code <= kLastButtonCode ? f_gamepad_button_check(self, slot, code).Bool()
                                                  : std::fabs(f_gamepad_axis_value(self, slot, code).Real()) > 0.5;
        if (used)
            return true;
    }
    return false;
}

GAME_GLOBAL_SCRIPT(_KEYS) {}

} // namespace _KEYS

namespace game {

const kit::Var* Action_Member(const kit::Value& action) { return _KEYS::Action(action); }

int32_t Action_StepState(kit::Self self, const kit::Value& action)
{
    const _KEYS::Binding b = _KEYS::Resolve(self, action);
    for (const int32_t m : {1, 3, 2})
        if (_KEYS::Edge(self, b, m).Real() > 0.5)
            return m;
    return 0;
}

kit::Value Action_Read(kit::Self self, const kit::Value& record, const kit::Var* member)
{
    if (member == nullptr || !record.IsStruct())
        return f_variable_struct_get(self, record, member != nullptr ? Name(*member) : kit::Value(""));
    kit::Value v = record.Get(*member);
    return v.IsUndefined() ? kit::Value() : v;
}

void Action_Write(kit::Self self, const kit::Value& record, const kit::Var* member, const kit::Value& value)
{
    if (member == nullptr || !record.IsStruct()) {
        f_variable_struct_set(self, record, member != nullptr ? Name(*member) : kit::Value(""), value);
        return;
    }
    kit::Value target = record;
    target.Set(*member, value);
}

} // namespace game
