// _PLAYER: the player's scripts: control and status, the sub-state groups,
// the NPC copy, the map cell and colour, the specials, the pogo bounce, the
// push-back of a blow, healing, experience and level-up, and the total stats
// with the stamina they give back. The attack attempt, item use and taking
// hits stay on the table's placeholder until the attacks are written.
#include "player.h"

#include <cmath>

using namespace kit;

namespace {

constexpr int64_t kStateRun = 6, kStateBackdash = 13, kStateDash = 15, kStateRising = 9;
constexpr int64_t kStateKnockGround = 17, kStateKnockAir = 19;
constexpr int64_t kStatusHalfHeal = 4;
constexpr double kLevelCap = 99;
constexpr int32_t kShapeRectangle = 0, kShapeDiamond = 2, kGaussian = 1;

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

// (amount, player): the status may halve a heal (to the even neighbour) and
// a critical double it; the number shows the amount, the health stops at
// its maximum. player may be the object parent_Player: writes go to every
// instance, reads to the first. The number and the sparkle stand at self.
GAME_SCRIPT(player_get_heal)
{
    const Value player = args[1];
    const Value status = game::Player_Stat(self, v_OTHER, v_STATUS);
    const Value crit = script::attack_set_crit(self, other);
    Value amount = f_round(self, args[0] * Value(Equal(status, kStatusHalfHeal) ? 0.5 : 1));
    amount = amount * Value(crit.Bool() ? 2 : 1);
    const double x = self[v_x].Real(), y = self[v_y].Real();
    const Self number(f_instance_create_depth(self, x, y - 2, -15, obj::o_vfx_attack_numbers).Target());
    number[v_TO_PLAYER] = true;
    number[v_DMG] = Value(0) - amount;
    number[v_CRIT] = crit;
    Value base = game::Player_Group(self, v_BASE);
    base.Set(v_HP, f_clamp(self, base.Get(v_HP) + amount, 0, game::Player_Stat(self, v_TOTAL, v_HP)));
    script::sfx_play(self, other, snd::snd_heal, 0.9, Value(1) - script::rand(self, other, -0.15, 0.15));
    for (Self p : With(player))
        p[v_iframes] = global[v_room_speed].Get() * Value(0.33);
    const Value system = ReadThrough(player, v_player_p_system, self, other);
    const Value emitter = ReadThrough(player, v_player_emitter, self, other);
    const Value particles = ReadThrough(player, v_player_particles, self, other);
    // A player without the game's particle systems has no emitter to burst.
    if (!f_is_real(self, system).Bool())
        return Value();
    f_part_emitter_region(self, system, emitter, x, x, y, y, kShapeRectangle, kGaussian);
    f_part_emitter_burst(self, system, emitter, particles.At(1), 1);
    f_part_emitter_region(self, system, emitter, x - 6, x + 6, y - 2, y + 2, kShapeDiamond, kGaussian);
    f_part_emitter_burst(self, system, emitter, particles.At(2), script::particles_set_value(self, other, 16));
    f_part_system_depth(self, system, -5);
    return Value();
}

// (xp = 0): levels up while the running total reaches the next target, up
// to the level cap (where there is no further target to reach).
GAME_SCRIPT(player_add_xp)
{
    const Value total = game::Player_Stat(self, v_OTHER, v_XP) + Or(args[0], 0);
    while (GreaterEq(total, game::Player_Stat(self, v_OTHER, v_XP_NEXT)) &&
           Less(game::Player_Stat(self, v_OTHER, v_LVL), kLevelCap))
        script::player_levelup(self, other);
    game::Player_Group(self, v_OTHER).Set(v_XP, total);
    game::ObjectVar_Set(obj::o_GUI_HUD, v_LVL_white_t, global[v_room_speed].Get() * Value(0.66));
    script::HUD_update_values(self, other);
    return Value();
}

// (count = 1): the fanfare once, then count levels of stat growth (never
// past the cap: the experience table ends at the level before it), the
// totals and the log block.
GAME_SCRIPT(player_levelup)
{
    const Value count = Or(args[0], 1);
    Value others = game::Player_Group(self, v_OTHER);
    if (GreaterEq(others.Get(v_LVL), kLevelCap))
        return Value();
    const Value rs = global[v_room_speed].Get();
    script::camera_set_shake(self, other, 10);
    const Value found = game::Player_Find(self);
    if (!Equal(found, -4)) {
        for (Self p : With(obj::parent_Player)) {
            p[v_is_level_up] = true;
            p[v_lvl_up_shader_t] = rs * Value(2.5);
            p[v_iframes] = rs * Value(1.66);
        }
        if (!f_instance_exists(self, obj::o_vfx_levelup).Bool()) {
            const Self p(found.Target());
            script::sfx_play(self, other, snd::snd_levelup, 0.75);
            f_instance_create_depth(self, p[v_x].Get(), p[v_y].Get(), -25, obj::o_vfx_levelup);
        }
    }
    Value base = game::Player_Group(self, v_BASE), total = game::Player_Group(self, v_TOTAL);
    auto R = [&](const Value& v) { return f_round(self, v); };
    auto Min = [&](const Value& v, double cap) { return f_min(self, v, cap); };
    for (int32_t i = 0; i < count.Int() && Less(others.Get(v_LVL), kLevelCap); ++i) {
        others.Set(v_LVL, others.Get(v_LVL) + Value(1));
        const Value L = others.Get(v_LVL);
        total.Set(v_HP, Min(total.Get(v_HP) + Value(15), 9999));
        base.Set(v_HP, f_min(self, base.Get(v_HP) + Value(15), total.Get(v_HP)));
        base.Set(v_STA, Min(total.Get(v_STA) + Value(5), 9999));
        base.Set(v_STR, Min(R(base.Get(v_STR) + Value(2) * R(L + Value(3)) / Value(10)), 999));
        base.Set(v_DEF, Min(R(base.Get(v_DEF) + Value(1.75) * L / Value(20)), 999));
        base.Set(v_CON, Min(R(base.Get(v_CON) + f_sqrt(self, L / Value(15))), 999));
        base.Set(v_LCK, Min(R(base.Get(v_LCK) + Value(5.675) * L / (f_ceil(self, L / Value(10)) * Value(10))), 999));
        base.Set(v_SPD, Min(R((base.Get(v_SPD) + Value(0.5376344086021505)) * Value(100)) / Value(100), 200));
        // The table's last row is the target for leaving the level before the
        // cap; at the cap the target stays what it was.
        if (Less(L, kLevelCap))
            others.Set(v_XP_NEXT, f_ds_grid_get(self, game::ObjectVar_Get(obj::o_Controller_main, v_player_xp_grid), 1, L));
    }
    if (!Equal(global[v_room].Get(), 0))
        script::player_update_stats(self, other);
    auto Of = [&](const Value& a, const Value& b) { return f_string(self, a).Text() + " / " + f_string(self, b).Text(); };
    game::Log(self, {"*** PLAYER LEVEL UP ***"});
    game::Log(self, {"\tNew stats", "***"});
    game::Log(self, {"\tLVL:", others.Get(v_LVL)});
    game::Log(self, {"\tHP :", Of(base.Get(v_HP), total.Get(v_HP))});
    game::Log(self, {"\tSTA:", Of(base.Get(v_STA), total.Get(v_STA))});
    static const struct { const char* label; const Var* stat; } kStats[] = {
        {"\tSTR:", &v_STR}, {"\tDEF:", &v_DEF}, {"\tCON:", &v_CON}, {"\tLCK:", &v_LCK}, {"\tSPD:", &v_SPD}};
    for (const auto& s : kStats)
        game::Log(self, {s.label, base.Get(*s.stat)});
    game::Log(self, {"\tEXP:", Of(others.Get(v_XP), others.Get(v_XP_NEXT))});
    game::Log(self, {"*** *** ***"});
    return Value();
}

// The five totals: the levelled value plus the stat of the in-hand item in
// use and of the three worn items, floored. A stat an item does not have
// (an empty slot's) adds nothing.
GAME_SCRIPT(player_update_stats)
{
    const Value hand = game::Element_Or(global[v_HUD_items].Get(), global[v_HUD_item_selected].Get().Int());
    const Value equip = global[v_HUD_equip].Get();
    const Value items[] = {hand, game::Element_Or(equip, 0), game::Element_Or(equip, 1), game::Element_Or(equip, 2)};
    const Value base = game::Player_Group(self, v_BASE);
    Value total = game::Player_Group(self, v_TOTAL);
    static const struct { const Var* stat; const char* key; } kTotals[] = {
        {&v_STR, "STR"}, {&v_DEF, "DEF"}, {&v_CON, "CON"}, {&v_LCK, "LCK"}, {&v_SPD, "SPD_COST"}};
    for (const auto& t : kTotals) {
        Value sum = base.Get(*t.stat);
        for (const Value& item : items) {
            const Value id = item.IsStruct() ? item.Get(v_ID) : Value();
            const Value stat = script::item_get_stat(self, other, id, t.key);
            if (RValue_IsNumericKind(stat.Kind()))
                sum = sum + stat;
        }
        total.Set(*t.stat, f_floor(self, sum));
    }
    return Value();
}

// Stamina regained per step: a two-hundredth of the total constitution.
GAME_SCRIPT(player_get_sta_regen) { return game::Player_Stat(self, v_TOTAL, v_CON) / Value(200); }

GAME_GLOBAL_SCRIPT(_PLAYER) {}
