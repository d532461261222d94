// _CUTSCENES: the story events' setters of the cutscene prompt (on the one
// cutscene controller, which runs and draws it from the next step on) and
// of the letterbox borders.
#include "state.h"

namespace _CUTSCENES {

using namespace kit;

namespace {


constexpr int32_t kResetEvent = 15;

void Set(const Var& field, const Value& value) { game::ObjectVar_Set(obj::o_Controller_cutscenes, field, value); }

} // namespace

GAME_SCRIPT(cutscene_start)
{
    script::event_user_exec(self, other, obj::o_Controller_cutscenes, kResetEvent);
    Set(v_ON, true);
    return Value();
}

// New bars grow to `size`; bars that exist take the size, go out when it is
// 0 or less and bring the HUD back afterwards when asked. Asked to go out
// while there are none, it makes none.
GAME_SCRIPT(cutscene_set_borders)
{
    const Value size = Or(args[0], 14), showHud = Or(args[1], true);
    if (!f_instance_exists(self, obj::o_cutscene_borders).Bool()) {
        if (LessEq(size, 0))
            return -4;
        const Value bars = f_instance_create_depth(self, 0, 0, -1000, obj::o_cutscene_borders);
        Self(bars.Target())[v_size_max] = size;
        return bars;
    }
    for (Self bars : With(obj::o_cutscene_borders)) {
        bars[v_size_max] = size;
        bars[v_is_out] = LessEq(size, 0);
        bars[v_show_hud_at_end] = showHud;
    }
    return obj::o_cutscene_borders;
}

GAME_SCRIPT(cutscene_set_timer)
{
    const Value steps = args[0] * global[v_room_speed].Get();
    Set(v_TIMER_MAX, steps);
    Set(v_TIMER, steps);
    Set(v_TIMER_ON, true);
    Set(v_TIMER_VISIBLE, Or(args[2], true));
    Set(v_LOSE_EVENT_ID, args[1]);
    return obj::o_Controller_cutscenes;
}

GAME_SCRIPT(cutscene_set_mash)
{
    Set(v_KEY_MASH_VALUE, args[0]);
    Set(v_KEY_MASH_MIN, args[1]);
    Set(v_KEY_MASH_FALL_FACTOR, Or(args[2], 1));
    return obj::o_Controller_cutscenes;
}

GAME_SCRIPT(cutscene_set_key)
{
    Set(v_KEY, args[0]);
    Set(v_KEY_TYPE, args[1]);
    Set(v_NEXT_EVENT_ID, args[2]);
    return obj::o_Controller_cutscenes;
}

GAME_SCRIPT(cutscene_set_key_position)
{
    Set(v_KEY_X, args[0]);
    Set(v_KEY_Y, args[1]);
    return obj::o_Controller_cutscenes;
}

GAME_SCRIPT(cutscene_set_hold)
{
    Set(v_KEY_HOLD_VALUE, args[0]);
    return obj::o_Controller_cutscenes;
}

// The arrays are kept as they are passed (not copied).
GAME_SCRIPT(cutscene_set_selection)
{
    Set(v_CHOICE_ID, args[0]);
    Set(v_CHOICE_TEXT, args[1]);
    Set(v_CHOICE_EVENT, args[2]);
    script::cutscene_set_key_position(self, other, 192, 184);
    return Value();
}

GAME_SCRIPT(cutscene_end)
{
    Set(v_ON, false);
    Set(v_TIMER_ON, false);
    return Value();
}

GAME_GLOBAL_SCRIPT(_CUTSCENES)
{
}

} // namespace _CUTSCENES
