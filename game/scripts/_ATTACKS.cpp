// _ATTACKS: the damage rule every hit goes through. The critical roll
// takes the player's luck (also for blows against the player); the damage
// is the attack value against half the target's defence, rounded, never
// below 0; the floating number shows it; a hit on the player lowers its
// health and starts the HUD's white trail, any other hit may bounce the
// player off a downward swing.
#include "player.h"

namespace _ATTACKS {

using namespace kit;

namespace {

// Element names by number: the particle index is 10 plus it.
const char* const kElements[] = {"NORMAL", "HOLY", "DARK", "FIRE", "ICE", "AQUA", "EARTH", "MECHA"};

} // namespace

GAME_SCRIPT(attack_set_crit)
{
    const Value r1 = script::rand(self, other, 1);
    const Value luck = game::Player_Stat(self, v_TOTAL, v_LCK);
    const Value r2 = script::rand(self, other, 0.1) + Value(0.9) * (luck / Value(1000));
    const bool crit = LessEq(r1, r2);
    game::Log(self, {"Crit calculations:", r1, "<=", r2, "=", crit});
    return crit;
}

// (atk, source, target, crit, to_player, ignore_def) -> [damage, number]
GAME_SCRIPT(attack_set_damage)
{
    const Value source = args[1], target = args[2], crit = args[3];
    const bool toPlayer = args[4].Bool();
    const bool ignoreDef = Or(args[5], false).Bool();
    Value d = args[0];
    if (!Equal(source, -4) && crit.Bool())
        d = f_floor(self, d * Value(1.5));
    if (!ignoreDef) {
        const Value def = toPlayer ? game::Player_Stat(self, v_TOTAL, v_DEF)
                                   : Self(target.Target())[v_DATA].Get().Get(v_DEF);
        d = f_max(self, f_round(self, d - def / Value(2)), 0);
    }
    const Self at(target.Target());
    const Value number = f_instance_create_depth(self, at[v_x].Get(), at[v_y].Get(), -995, obj::o_vfx_attack_numbers);
    const Self shown(number.Target());
    shown[v_DMG] = d;
    shown[v_CRIT] = crit;
    shown[v_TO_PLAYER] = toPlayer;
    shown[v_screen_alpha] = toPlayer && Greater(d, 0) ? 0.5 : 0.0;
    if (toPlayer) {
        Value base = game::Player_Group(self, v_BASE);
        base.Set(v_HP, base.Get(v_HP) - d);
        for (Self hud : With(obj::o_GUI_HUD))
            hud[v_HP_white_t] = global[v_room_speed].Get() * Value(0.75);
    } else {
        script::player_do_pogo(self, other, source);
    }
    return game::Arr({d, number});
}

GAME_SCRIPT(attack_get_type_particle)
{
    const Value type = args[0];
    for (int32_t i = 1; i < 8; ++i)
        if (type.IsString() && type.Text() == kElements[i])
            return 10 + i;
    return 10;
}

GAME_GLOBAL_SCRIPT(_ATTACKS) {}

} // namespace _ATTACKS
