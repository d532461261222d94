// __OBSOLETE: retired combat functions the damage rule no longer uses; they
// stay callable by name. The element chart scales damage by the elements of
// attacker and defender; the combined multiplier adds the items' bonuses.
#include "player.h"

namespace __OBSOLETE {

using namespace kit;

namespace {

// 8 rows (attacker) of 8 columns (defender): "+" x 1.5, "-" x 0.5, "0" x 0.
const char kChart[] = "1--0111-+-+11111+--111111110+0+-111-111+1110---+11111-1++1-1+011";

// The element's number: the particle index less 10 (0 for no element).
int32_t Element_Number(Self self, const Value& name)
{
    return script::attack_get_type_particle(self, self, name).Int() - 10;
}

// An item stat by element over the three equipment slots and the selected in-hand slot.
Value Items_Sum(Self self, const Var& stat, const Value& element)
{
    Value sum = 0;
    const Value path = game::Arr({stat.Name(), element});
    for (const int32_t slot : {0, 1, 2})
        sum = sum + script::HUD_item_get_stat(self, self, slot, path, true);
    return sum + script::HUD_item_get_stat(self, self, global[v_HUD_item_selected].Get(), path, false);
}

} // namespace

// (defender element, attacker element) -> 1.5, 0.5, 0 or 1
GAME_SCRIPT(attack_get_dmg_type_multiplier)
{
    const int32_t defender = Element_Number(self, args[0]), attacker = Element_Number(self, args[1]);
    switch (kChart[attacker * 8 + defender]) {
    case '+': return 1.5;
    case '-': return 0.5;
    case '0': return 0;
    default: return 1;
    }
}

GAME_SCRIPT(attack_get_dmg_multiplier)
{
    const Value attacker = args[0], target = args[1];
    if (!f_instance_exists(self, attacker).Bool())
        return 1;
    const Self from(attacker.Target()), to(target.Target());
    if (!Equal(from[v_object_index].Get(), obj::o_vfx_attack_dealer)) {
        const Value element = from[v_DATA].Get().Get(v_TYPE);
        const Value resistance = Items_Sum(self, v_RES, element);
        const Value chart = script::attack_get_dmg_type_multiplier(self, other, to[v_TYPE].Get(), element);
        return f_max(self, chart - f_clamp(self, resistance, -100, 100) / Value(100), 0);
    }
    const Value element = to[v_DATA].Get().Get(v_TYPE);
    const Value bonus = Items_Sum(self, v_ATK, element);
    const Value resistance = f_variable_struct_get(self, to[v_DATA].Get().Get(v_RES), from[v_TYPE].Get());
    const Value chart = script::attack_get_dmg_type_multiplier(self, other, element, from[v_TYPE].Get());
    return chart + f_clamp(self, bonus - resistance, -100, 100) / Value(100);
}

// Its multiplier is always 1, so the default colour: yellow.
GAME_SCRIPT(enemy_set_hit_colour) { return 65535; }

GAME_GLOBAL_SCRIPT(__OBSOLETE) {}

} // namespace __OBSOLETE
