// _PLAYER: the player's scripts: control and status, the sub-state groups,
// the NPC copy, the map cell and colour, the specials, the pogo bounce and
// the push-back of a blow. The attack attempt, item use and taking hits
// stay on the table's placeholder until the attacks are written.
#include "player.h"

#include <cmath>

using namespace kit;

namespace {

constexpr int64_t kStateRun = 6, kStateBackdash = 13, kStateDash = 15, kStateRising = 9;
constexpr int64_t kStateKnockGround = 17, kStateKnockAir = 19;

// A cheat of the settings' debug group: the price it waives costs 0.
double Price_Factor(const Var& cheat) { return game::Debug_Setting(v_CHEATS, cheat).Bool() ? 0 : 1; }

// The dust puff at the player's feet, mirrored as asked.
void Dust(Self self, Self p, double xscale)
{
    const Value puff = script::vfx_create(self, self, p[v_x].Get(), p[v_bbox_bottom].Get(), obj::o_vfx_smoke_land);
    if (const Self made{puff.Target()})
        made[v_image_xscale] = xscale;
}

// The HUD's skill cooldown and its gauge.
void Skill_Cooldown(double seconds)
{
    game::ObjectVar_Set(obj::o_GUI_HUD, v_skill_time, global[v_room_speed].Get() * Value(seconds));
    game::ObjectVar_Set(obj::o_GUI_HUD, v_skill_len, 16);
}

// Standing on ground: a block or a platform just under the feet.
bool On_Ground(Self p)
{
    const Value y = p[v_bbox_bottom].Get() + Value(1);
    for (const int32_t floor : {obj::o_Block, obj::o_Platform})
        if (!Equal(f_collision_line(p, p[v_bbox_left].Get(), y, p[v_bbox_right].Get(), y, floor, true, false), -4))
            return true;
    return false;
}

} // namespace


// A new array of the player's colour, each component times the factor.
GAME_SCRIPT(player_get_color_array)
{
    const Value factor = Or(args[0], 1);
    const Value color = global[v_PLAYER_COLOR].Get();
    return game::Arr({color.At(0) * factor, color.At(1) * factor, color.At(2) * factor});
}

// The player's colour times the factor as a colour word: each component
// truncated, nothing clamped (a product above 255 carries into the next byte).
GAME_SCRIPT(player_get_color_dec)
{
    const Value factor = Or(args[0], 1);
    const Value color = global[v_PLAYER_COLOR].Get();
    double word = 0;
    for (int32_t i = 2; i >= 0; --i)
        word = word * 256 + std::trunc(color.At(i).Real() * factor.Real());
    return word;
}

// The room's own cell, moved by the instance's screen (384 x 216) within the
// room and kept on the map; without an instance the room's cell as it is.
GAME_SCRIPT(player_get_postion_in_map)
{
    const Value instance = Or(args[0], -4);
    const Value room = global[v_Map_position].Get();
    Value pos = game::Arr({room.At(0), room.At(1)});
    if (Equal(instance, -4))
        return pos;
    const Self who(instance.Target());
    const Value columns = f_sprite_get_width(self, spr::s_world_map) / Value(4);
    const Value rows = f_sprite_get_height(self, spr::s_world_map) / Value(4);
    pos[0] = f_clamp(self, f_floor(self, pos.At(0) + who[v_x].Get() / Value(384)), 0, columns - Value(1));
    pos[1] = f_clamp(self, f_floor(self, pos.At(1) + who[v_y].Get() / Value(216)), 0, rows - Value(1));
    return pos;
}

// false takes the control away; true gives it back, swimming when the strip
// 4 to 8 pixels below the top of the player's box lies in water.
GAME_SCRIPT(player_set_can_move)
{
    const Value can = args[0];
    const Value found = game::Player_Find(self);
    if (Equal(found, -4))
        return can;
    const Self p(found.Target());
    if (can.Bool()) {
        const Value water = f_collision_rectangle(p, p[v_bbox_left].Get(), p[v_bbox_top].Get() + Value(4),
                                                  p[v_bbox_right].Get(), p[v_bbox_top].Get() + Value(8),
                                                  obj::o_Block_Water, true, true);
        p[v_main_state] = Value(int64_t(Equal(water, -4) ? 0 : 1));
    } else {
        p[v_main_state] = Value(int64_t(2));
        p[v_is_running] = false;
    }
    return can;
}

// (status, override, time) on the record's OTHER group; a new status shows
// its indicator, which replaces the one before.
GAME_SCRIPT(player_set_status)
{
    const Value status = args[0], time = args[2];
    Value group = game::Player_Group(self, v_OTHER);
    if (args[1].Bool()) {
        if (Equal(group.Get(v_STATUS), status)) {
            group.Set(v_STATUS_TIME, group.Get(v_STATUS_TIME) + time);
            return Value();
        }
    } else if (!Equal(group.Get(v_STATUS), 0)) {
        return Value();
    }
    f_instance_destroy(self, obj::o_Player_status);
    group.Set(v_STATUS, status);
    group.Set(v_STATUS_TIME, time);
    if (!Equal(status, 0))
        f_instance_create_depth(self, 128, 100, -1000, obj::o_Player_status);
    return Value();
}

// "on-hit", "in-air", "backdash", or the state number itself.
GAME_SCRIPT(player_get_sub_state)
{
    Value st;
    if (args.Count() == 1) {
        st = ReadThrough(args[0], v_state, self, other);
    } else {
        const Value found = game::Player_Find(self);
        if (Equal(found, -4))
            return Value();
        st = Self(found.Target())[v_state].Get();
    }
    static const struct { int64_t states[3]; const char* group; } kGroups[] = {
        {{12, 19, 20}, "on-hit"}, {{9, 10, 10}, "in-air"}, {{13, 14, 15}, "backdash"}};
    for (const auto& g : kGroups)
        for (const int64_t s : g.states)
            if (Equal(st, Value(s)))
                return g.group;
    return st;
}

// The player is replaced by an NPC copy that walks on its own; while a copy
// exists it is the answer and nothing else happens.
GAME_SCRIPT(player_set_npc)
{
    const Value state = Or(args[0], 3), xTo = Or(args[1], -4), yTo = Or(args[2], -4);
    const bool keepSpeed = Or(args[3], false).Bool();
    if (f_instance_exists(self, obj::o_NPC_Varaz).Bool())
        return f_instance_find(self, obj::o_NPC_Varaz, 0);
    const Value found = game::Player_Find(self);
    if (Equal(found, -4))
        return Value();
    const Self p(found.Target());
    const Value npc = f_instance_create_depth(self, p[v_x].Get(), p[v_y].Get(), p[v_depth].Get(), obj::o_NPC_Varaz);
    const Self copy(npc.Target());
    copy[v_r] = p[v_light_rad].Get();
    copy[v_is_player] = true;
    copy[v_image_xscale] = p[v_image_xscale].Get();
    copy[v_mask_index] = p[v_mask_index].Get();
    copy[v_xTo] = xTo;
    copy[v_yTo] = yTo;
    copy[v_state] = state;
    if (keepSpeed) {
        copy[v_xspd] = p[v_xspd].Get();
        copy[v_yspd] = p[v_yspd].Get();
    }
    script::del(self, other, found);
    return npc;
}

// (player, skill): 0 a dash (backward with no direction held, forward with
// one) bought with souls; 1 a run bought with stamina; 2 only its price.
GAME_SCRIPT(player_do_special)
{
    const Self p(args[0].Target());
    const Value skill = args[1];
    Value base = game::Player_Group(self, v_BASE);
    const Value sta = base.Get(v_STA);
    if (Equal(skill, 0)) {
        if (Less(sta, 5) || script::player_get_sub_state(self, other, p).Text() == "backdash" ||
            Equal(p[v_state].Get(), 4) || !On_Ground(p))
            return Value();
        const bool back = !p[v_lkey].Bool() && !p[v_rkey].Bool();
        const double facing = p[v_image_xscale].Real();
        p[v_iframes] = global[v_room_speed].Get() * Value(0.5);
        p[v_state] = Value(int64_t(back ? kStateBackdash : kStateDash));
        p[v_image_index] = 0;
        p[v_xspd] = p[v_xspd_max].Get() * Value(back ? 2.5 : 2.0);
        Dust(self, p, facing);
        if (back) {
            script::sfx_play(self, other, 47, 0.55);
        } else {
            Dust(self, p, -facing);
            script::sfx_play(self, other, 47, 0.5, 1.33);
        }
        Value others = game::Player_Group(self, v_OTHER);
        others.Set(v_SCORE_NEXT, others.Get(v_SCORE_NEXT) - Value(5 * Price_Factor(v_inf_souls)));
        Skill_Cooldown(0.33);
    } else if (Equal(skill, 1)) {
        const Value price = Value(20) / global[v_room_speed].Get();
        if (Less(sta, price) || !Equal(p[v_state].Get(), 5) || !On_Ground(p))
            return Value();
        if (!p[v_lkey].Bool() && !p[v_rkey].Bool())
            return Value();
        p[v_state] = Value(kStateRun);
        p[v_is_running] = true;
        p[v_image_index] = 0;
        p[v_xspd] = p[v_xspd_max].Get();
        game::Player_Trail_Interval(p, 2);
        Dust(self, p, -p[v_image_xscale].Real());
        base.Set(v_STA, base.Get(v_STA) - price * Value(Price_Factor(v_inf_sta)));
        Skill_Cooldown(0.75);
    } else if (Equal(skill, 2)) {
        const Value price = game::Player_Stat(self, v_TOTAL, v_STA) * Value(0.25);
        if (Less(sta, price))
            return Value();
        base.Set(v_STA, base.Get(v_STA) - price * Value(Price_Factor(v_inf_sta)));
        Skill_Cooldown(1.33);
    }
    return Value();
}

// A downward swing (angle 90 or -90) throws the player up at its top speed.
GAME_SCRIPT(player_do_pogo)
{
    const Value found = game::Player_Find(self);
    if (Equal(found, -4))
        return false;
    const Value angle = ReadThrough(args[0], v_image_angle, self, other);
    if (!Equal(f_abs(self, angle), 90))
        return false;
    const Self p(found.Target());
    p[v_yspd] = Value(0) - p[v_yspd_max].Get();
    p[v_state] = Value(kStateRising);
    p[v_is_pogo_jump] = true;
    return true;
}

// (inst, force = 1, source = -4): knocks the player away from the source
// (backwards, against its facing, when there is none or it stands level),
// sliding along the ground (17) or thrown through the air (19); items that
// make the player faster throw it further.
GAME_SCRIPT(player_set_pushback)
{
    const Self p(args[0].Target());
    const Value force = Or(args[1], 1), source = Or(args[2], -4);
    const Value f = force * (game::Player_Stat(self, v_TOTAL, v_SPD) / game::Player_Stat(self, v_BASE, v_SPD));
    Value away = Value(0) - p[v_image_xscale].Get();
    if (!Equal(source, -4)) {
        const Value side = f_sign(self, p[v_x].Get() - ReadThrough(source, v_x, self, other));
        if (!Equal(side, 0))
            away = side;
    }
    const Value feet = p[v_bbox_bottom].Get() + Value(1);
    const bool grounded =
        !Equal(f_collision_line(p, p[v_bbox_left].Get(), feet, p[v_bbox_right].Get(), feet, obj::parent_Floor, true, true), -4);
    p[v_state] = Value(grounded ? kStateKnockGround : kStateKnockAir);
    p[v_xspd] = Value(2) * away * f;
    p[v_yspd] = Value(-3) * f;
    return Value();
}

GAME_GLOBAL_SCRIPT(_PLAYER) {}
