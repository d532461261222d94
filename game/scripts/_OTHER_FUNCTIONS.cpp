// _OTHER_FUNCTIONS: the small helpers the whole game calls (random numbers,
// ranges, list filling, a pause), the common strings by key and language,
// and the drawing routines of the HUD and menus.
#include "state.h"

#include <chrono>
#include <cmath>
#include <thread>

using namespace kit;

namespace {

const char* const kMissingKey = "KEY_VALUE_UNEXISTENT_PLEASE_CONTACT_DEVS";

// Both bounds in order, whichever comes first.
template <class Draw>
Value Between(const Value& a, const Value& b, Draw draw)
{
    return Greater(b, a) ? draw(a, b) : draw(b, a);
}

} // namespace

GAME_SCRIPT(rand)
{
    const Value b = Or(args[1], 0);
    return Between(args[0], b, [&](const Value& lo, const Value& hi) { return f_random_range(self, lo, hi); });
}

GAME_SCRIPT(irand)
{
    const Value a = f_round(self, args[0]), b = f_round(self, Or(args[1], 0));
    return Between(a, b, [&](const Value& lo, const Value& hi) { return f_irandom_range(self, lo, hi); });
}

GAME_SCRIPT(common_get)
{
    const Value key = args[0];
    const Value prefix = Or(args[1], script::language_get_prefix(self, other));
    const Value language = f_ds_map_find_value(self, game::ObjectVar_Get(obj::o_Controller_main, v_common_strings), prefix);
    if (!f_ds_map_exists(self, language, key).Bool())
        return kMissingKey;
    const Value text = f_ds_map_find_value(self, language, key);
    if (f_string_pos(self, "UI_STATS_", key).Int() > 0)
        return text;
    return script::textbox_get_message_with_stats_icons(self, other, text);
}

GAME_SCRIPT(common_get_array)
{
    const Value keys = args[0];
    const Value prefix = Or(args[1], script::language_get_prefix(self, other));
    const int32_t n = f_array_length(self, keys).Int();
    Value out = f_array_create(self, n);
    for (int32_t i = 0; i < n; ++i)
        out[i] = script::common_get(self, other, keys.At(i), prefix);
    return out;
}

GAME_SCRIPT(ds_list_fill)
{
    const Value list = f_ds_list_create(self);
    for (Value i = 0; Less(i, args[0]); i = i + Value(1))
        f_ds_list_set(self, list, i, args[1]);
    return list;
}

// The frame waits (an enemy's hit-stop) without spinning: the thread sleeps.
GAME_SCRIPT(sleep)
{
    const double ms = args[0].Real();
    if (std::isfinite(ms) && ms > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
    return Value();
}

// The first pair whose rate is at least 1, else the last pair.
GAME_SCRIPT(choose_rate)
{
    Value chosen;
    for (int32_t i = 0; i < args.Count(); ++i) {
        chosen = args[i].At(0);
        if (LessEq(1, args[i].At(1)))
            break;
    }
    return chosen;
}

// A text and a number cannot be compared: not between.
GAME_SCRIPT(is_between)
{
    const Value value = args[0], low = args[1], high = args[2];
    if (value.IsString() != low.IsString() || !GreaterEq(value, low))
        return false;
    return value.IsString() == high.IsString() && LessEq(value, high);
}

GAME_SCRIPT(in_room_view)
{
    const Value x = f_variable_instance_get(self, args[0], "x");
    const Value y = f_variable_instance_get(self, args[0], "y");
    return GreaterEq(x, 0) && LessEq(x, global[v_room_width].Get()) && GreaterEq(y, 0) &&
           LessEq(y, global[v_room_height].Get());
}

GAME_GLOBAL_SCRIPT(_OTHER_FUNCTIONS) {}
