// _PLAYER: the player's scripts: control and status, the sub-state groups,
// the NPC copy, the map cell and colour, the specials, the pogo bounce, the
// attack attempt and the use of the in-hand items, pickups, taking hits with
// the push-back of a blow, death and the return to the last safe position,
// healing, experience and level-up, and the total stats with the stamina
// they give back.
#include "camera_regions.h"
#include "player.h"

#include <cmath>
#include <string>

namespace _PLAYER {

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

namespace {

// --- item use -------------------------------------------------------------------------------------

// Item kind codes as the records give them.
enum Kind : int { kOther = 0, kSword = 1, kDagger = 2, kAxe = 3, kHammer = 4, kThrown = 5, kBow = 6, kFood = 7,
                  kPotion = 8, kShield = 9 };
constexpr int64_t kDucking = 4, kRecoil = 12, kDoorWalk = 7, kBowShot = 21;
constexpr double kRefusalSound = 63, kHurtSound = 20;

// The swing series of the melee families, found by name and combo step;
// past a family's last step it swings its first sprite again and the combo
// starts over. Swords and daggers hit twice as hard on one step.
struct Family {
    int kinds[2];
    const char* prefix;
    double stepForward;
    int doubledAt; // -1: never
    int32_t fallback;
    bool recoil;   // the swing puts a standing player into the recoil state
};
const Family kFamilies[] = {
    {{kSword, kSword}, "s_vfx_attack_dealer_sword_0", 1, 2, spr::s_vfx_attack_dealer_sword_00, true},
    {{kDagger, kDagger}, "s_vfx_attack_dealer_dagger_0", 0, 4, spr::s_vfx_attack_dealer_dagger_00, false},
    {{kAxe, kHammer}, "s_vfx_attack_dealer_pickaxe_0", 3, -1, spr::s_vfx_attack_dealer_pickaxe_00, true},
};
static_assert(spr::s_vfx_attack_dealer_pickaxe_00 == 19 && spr::s_vfx_attack_dealer_sword_00 == 21 &&
                  spr::s_vfx_attack_dealer_dagger_00 == 65,
              "the families fall back to sprites 19, 21 and 65");
static_assert(spr::s_vfx_attack_dealer_arrow == 223 && spr::s_vfx_attack_dealer_hand == 225,
              "the bow shoots sprite 223, an item of no weapon kind swings 225");

const Family* Family_Of(int kind)
{
    for (const Family& f : kFamilies)
        if (kind == f.kinds[0] || kind == f.kinds[1])
            return &f;
    return nullptr;
}

bool Held(Self s, int action) { return script::key_get_hold(s, s, action).Bool(); }
bool In_State(Self s, int64_t state) { return Equal(s[v_state].Get(), Value(state)); }

// What one use reads of the slot's item and the player's record.
struct Use {
    Value slot, id, sound, element, special, status;
    int kind = kOther;
    double facing = 0, combo = 0;
};

Value Slot_Stat(Self self, const Value& slot, const Value& stat) { return script::HUD_item_get_stat(self, self, slot, stat); }
Value Path(std::initializer_list<Value> names) { return game::Arr(names); }

// The in-hand slot takes a new record (the array is written back whole).
void Slot_Set(const Value& slot, const Value& item)
{
    Value items = global[v_HUD_items].Get();
    items[slot.Int()] = item;
    global[v_HUD_items] = items;
}

void Slot_Empty(Self self, const Value& slot)
{
    Slot_Set(slot, script::Item(self, self, 0));
    script::HUD_update_items(self, self);
}

// The after-image of a thrown or shot attack, in its element's colour.
void Element_Trail(Self self, const Value& attack, const Value& id)
{
    const Value c = script::item_get_type_colour(self, self, id);
    script::trail_add(self, self, attack, game::Arr({c, c}), game::Arr({1, 0}), 0.66, 1, Value());
}

void Use_Weapon(Self self, Other other, const Use& u)
{
    const int32_t object =
        u.kind == kThrown ? script::item_get_projectile_object(self, other, u.id).Int() : int32_t(obj::o_vfx_attack_dealer);
    auto make = [&](double x, double y) { return Self(f_instance_create_depth(self, x, y, -15, object).Target()); };
    const double x = self[v_x].Real(), y = self[v_y].Real(), xscale = self[v_image_xscale].Real();
    Self attack;
    if (In_State(self, kDucking)) {
        attack = make(x, y + 4);
        if (Held(self, 1) || Held(self, 2)) {
            attack[v_yspd] = 0.25;
            attack[v_image_angle] = -35 * u.facing;
        }
    } else {
        const bool up = Held(self, 3), down = Held(self, 4);
        attack = make(x + (up ? 4 * xscale : 0), y + (up ? -4 : -2));
        attack[v_yspd] = up ? -0.25 : 0.0;
        attack[v_image_angle] = up ? 22.5 * u.facing : 0.0;
        // Down held: a second swing straight down carries the item; the
        // first keeps the attack object's own defaults.
        if (down) {
            attack = make(x, y + 12);
            attack[v_yspd] = 0.5;
            attack[v_image_angle] = -u.facing * 90;
        }
    }
    attack[v_image_xscale] = xscale;
    attack[v_WPN_ID] = u.id;
    attack[v_SPECIAL] = u.special;
    attack[v_TYPE] = u.element;
    attack[v_KIND] = Value(int64_t(u.kind));

    const Value factor = Equal(u.status, 6) ? 0.5 : 1;
    const Value str = game::Player_Stat(self, v_TOTAL, v_STR);
    if (Equal(u.slot, global[v_HUD_item_selected].Get())) {
        attack[v_ATK] = str / Value(2) * factor;
    } else {
        const Value hand = Slot_Stat(self, global[v_HUD_item_selected].Get(), "STR");
        attack[v_ATK] = (Slot_Stat(self, u.slot, "STR") + f_round(self, (str - hand) / Value(2))) * factor;
    }

    if (u.kind == kThrown) {
        Element_Trail(self, attack, u.id);
        if (!game::Debug_Setting(v_CHEATS, v_inf_items).Bool()) {
            Value owned = script::item_get_from_inhand(self, other, u.id);
            if (!Equal(owned, -4)) {
                const Value n = owned.Get(v_lvl);
                owned.Set(v_lvl, f_clamp(self, n - Value(1), 0, 99));
                if (LessEq(n, 0))
                    Slot_Empty(self, u.slot);
            }
        }
    } else if (u.kind == kBow) {
        attack[v_xspd] = 6 * xscale;
        attack[v_yspd] = Held(self, 3) ? -1.0 : 0.0;
        Element_Trail(self, attack, u.id);
    }

    double step = 0;
    const Family* family = Family_Of(u.kind);
    if (family != nullptr) {
        step = family->stepForward;
        const Value sprite = f_asset_get_index(self, Value(family->prefix) + f_string(self, u.combo));
        if (!Equal(sprite, -1)) {
            attack[v_sprite_index] = sprite;
            if (family->doubledAt >= 0 && Equal(u.combo, family->doubledAt))
                attack[v_ATK] = f_floor(self, attack[v_ATK].Get() * Value(2));
        } else {
            attack[v_sprite_index] = family->fallback;
            for (Self p : With(obj::parent_Player))
                p[v_combo_count] = 0;
        }
    } else if (u.kind == kOther) {
        attack[v_sprite_index] = spr::s_vfx_attack_dealer_hand;
    } else if (u.kind == kBow) {
        attack[v_sprite_index] = spr::s_vfx_attack_dealer_arrow;
    }

    // The first swing of a combo never moves the player; a block in the way refuses the step.
    for (Self p : With(obj::parent_Player)) {
        const double nx = p[v_x].Real() + (Equal(u.combo, 0) ? 0 : 1) * step * p[v_image_xscale].Real();
        if (!f_place_meeting(p, nx, p[v_y].Get(), obj::o_Block).Bool())
            p[v_x] = nx;
    }

    const Value sub = script::player_get_sub_state(self, other);
    const bool busy = (sub.IsString() && (sub.Text() == "in-air" || sub.Text() == "on-hit")) ||
                      In_State(self, kRecoil) || In_State(self, kDucking) || In_State(self, kDoorWalk);
    if (!busy) {
        if (family != nullptr && family->recoil)
            self[v_state] = Value(kRecoil);
        else if (u.kind == kBow)
            self[v_state] = Value(kBowShot);
    }
}

// A potion heals, may cure the status and grant timed boosts (one icon a
// stat, stacked above the head); food is dropped ahead to be picked up.
// Either is used up one at a time, the item's lvl being its count.
void Use_Consumable(Self self, Other other, const Use& u)
{
    if (u.kind == kPotion) {
        script::player_get_heal(self, other, script::item_get_stat(self, other, u.id, Path({"HEAL", "HP"})),
                                obj::parent_Player);
        if (!Equal(u.status, 0) && Equal(Slot_Stat(self, u.slot, Path({"HEAL", "STATE"})), u.status))
            script::player_set_status(self, other, 0, true, 0);
        static const char* const kStats[] = {"STR", "DEF", "CON", "LCK"};
        int count = 0;
        for (int i = 0; i < 4; ++i) {
            const Value b = Slot_Stat(self, u.slot, Path({"BOOST_STAT", kStats[i]}));
            if (Equal(b, 0))
                continue;
            Value flags = global[v_flags_temporal].Get();
            flags[10 + i] = b;
            flags[14 + i] = Slot_Stat(self, u.slot, Path({"BOOST_TIME", kStats[i]}));
            global[v_flags_temporal] = flags;
            const Value icon = f_instance_create_depth(self, self[v_x].Get(), self[v_bbox_top].Real() - 4 - 8 * count, -25,
                                                       obj::o_vfx_buff_stat);
            Self(icon.Target())[v_image_index] = i;
            count += 1;
        }
        if (count > 0)
            script::player_update_stats(self, other);
    } else {
        const double xscale = self[v_image_xscale].Real();
        const Self food(f_instance_create_depth(self, self[v_x].Real() + 8, self[v_y].Get(), -20, obj::o_item_drop_food).Target());
        food[v_ITEM_ID] = u.id;
        food[v_xspd] = xscale * 1.25;
        food[v_yspd] = -0.75;
        food[v_image_xscale] = xscale;
    }
    Value owned = script::item_get_from_inhand(self, other, u.id);
    if (Equal(owned, -4))
        return;
    const Value n = owned.Get(v_lvl);
    if (Greater(n, 1)) {
        owned.Set(v_lvl, f_clamp(self, n - Value(1), 0, 255));
    } else {
        owned.Set(v_lvl, 0);
        Slot_Empty(self, u.slot);
    }
}

// One shield per player: a second use sends the one out back to raising.
void Use_Shield(Self self, Other, const Use& u)
{
    if (f_instance_exists(self, obj::o_item_player_shield).Bool()) {
        for (Self shield : With(obj::o_item_player_shield))
            if (Equal(shield[v_player_id].Get(), self[v_id].Get()) && !Equal(shield[v_state].Get(), 22))
                shield[v_state] = Value(int64_t(27));
        return;
    }
    const double xscale = self[v_image_xscale].Real();
    const Self shield(
        f_instance_create_depth(self, self[v_x].Real() + 3 * xscale, self[v_y].Real() - 2, -15, obj::o_item_player_shield)
            .Target());
    shield[v_player_id] = self[v_id].Get();
    shield[v_shield_id] = u.id - Value(227);
    shield[v_shield_type] = u.element;
    shield[v_shield_special] = u.special;
    shield[v_image_xscale] = xscale;
}

// --- hits ---------------------------------------------------------------------------------------------

// Switches the radial blur of a hit off (21 steps after it, through story event 0).
KIT_FUNCTION(Radial_Off, "__player_get_hit_radial_off")
{
    script::shaders_radial_deactivate(self, other);
    return Value();
}

} // namespace

// (player, use_item): the slot under the selector (use_item) or in hand is
// used when the player may attack, has the stamina its price asks and the
// slot holds an item; each combo step takes an eighth of the item's stamina
// stat off the price (free from step 8 on, negative past it).
GAME_SCRIPT(player_try_do_attack)
{
    const Self p(args[0].Target());
    const bool useItem = args[1].Bool();
    p[v_combo_count] = f_clamp(self, p[v_combo_count].Get(), 0, 10);
    const Value slot = global[useItem ? v_HUD_slot_selected : v_HUD_item_selected].Get();
    const Value sta = Slot_Stat(self, slot, "STA");
    const Value combo = p[v_combo_count].Get();
    const Value cost = f_floor(self, sta - (sta / Value(2)) * (combo / Value(4)));
    if (!p[v_can_atk].Bool())
        return Value();
    Value base = game::Player_Group(self, v_BASE);
    const Value id = global[v_HUD_items].Get().At(slot.Int()).Get(v_ID);
    if (!GreaterEq(base.Get(v_STA), cost) || !Greater(id, 0)) {
        script::sfx_play(self, other, kRefusalSound, 1, 0.66);
        return Value();
    }
    const bool consumable = game::ObjectVar_Get(obj::o_GUI_HUD, v__slot_item_consumable).At(slot.Int()).Bool();
    const Value recoil = script::item_get_recoil_time(self, other, id, combo);
    self[v_image_index] = 0;
    script::player_do_atk(self, other, slot, self[v_image_xscale].Get(), combo);
    p[v_alarm][9] = f_max(self, recoil, 1);
    p[v_can_atk] = false;
    p[v_combo_t] = global[v_room_speed].Get();
    if (!Equal(p[v_state].Get(), Value(kDucking)) && !Held(self, 3))
        p[v_combo_count] = p[v_combo_count].Get() + Value(1);
    if (!consumable)
        base.Set(v_STA, base.Get(v_STA) - cost * Value(Price_Factor(v_inf_sta)));
    if (useItem) {
        script::HUD_update_values(self, other);
        game::ObjectVar_Set(obj::o_GUI_HUD, v_item_selector_len, 8);
    }
    return Value();
}

// (slot, facing, combo): uses the slot's item by its kind: weapons swing,
// throw or shoot an attack object, consumables are eaten or dropped, a
// shield is raised; key items, cloaks and amulets do nothing.
GAME_SCRIPT(player_do_atk)
{
    Use u;
    u.slot = args[0];
    u.facing = Or(args[1], 0).Real();
    u.combo = Or(args[2], 0).Real();
    u.id = global[v_HUD_items].Get().At(u.slot.Int()).Get(v_ID);
    u.sound = Slot_Stat(self, u.slot, "SFX");
    u.element = Slot_Stat(self, u.slot, "TYPE");
    const Value kind = Slot_Stat(self, u.slot, "KIND");
    u.special = Slot_Stat(self, u.slot, "SPECIAL");
    u.status = game::Player_Stat(self, v_OTHER, v_STATUS);
    u.kind = -1;
    for (int k = kOther; k <= kShield; ++k)
        if (Equal(kind, k))
            u.kind = k;
    if (u.kind < 0)
        return Value();
    if (u.kind <= kBow)
        Use_Weapon(self, other, u);
    else if (u.kind <= kPotion)
        Use_Consumable(self, other, u);
    else
        Use_Shield(self, other, u);
    script::HUD_update_values(self, other);
    script::sfx_play(self, other, u.sound, 0.95, Value(1) - script::rand(self, other, -0.15, 0.15));
    return Value();
}

// (item ID, amount = 1, to inventory = false): an owned item merges (counted
// items add to their count up to 255, the rest gain 15 experience a copy);
// a new one takes the first empty in-hand slot, else the inventory.
GAME_SCRIPT(player_add_item)
{
    const Value id = args[0], amount = Or(args[1], 1);
    const bool toInventory = Or(args[2], false).Bool();
    const bool counted = script::item_get_kind_group(self, other, 14, id).Bool() ||
                         script::item_get_kind_group(self, other, 15, id).Bool();
    auto merge = [&](Value owned) {
        if (!counted)
            script::item_add_xp(self, other, id, Value(15) * amount);
        else if (!Equal(owned, -4))
            owned.Set(v_lvl, f_clamp(self, owned.Get(v_lvl) + amount, 0, 255));
    };
    if (!toInventory) {
        for (int32_t i = 0; i < 4; ++i) {
            const bool owned = !Equal(script::item_get_from_inhand(self, other, id), -4) ||
                               (i < 3 && !Equal(script::item_get_from_equipment(self, other, id), -4));
            if (owned) {
                merge(counted ? script::item_get(self, other, id) : Value(-4));
                script::HUD_update_items(self, other);
                return true;
            }
            if (LessEq(global[v_HUD_items].Get().At(i).Get(v_ID), 0)) {
                Slot_Set(i, script::Item(self, other, id, f_min(self, amount, 255)));
                return true;
            }
        }
    }
    for (int32_t i = 0; i < 242; ++i) {
        const Value slot = global[v_INVENTORY_SLOTS].Get().At(i);
        if (Equal(slot.Get(v_ID), id)) {
            merge(slot);
            return true;
        }
        if (LessEq(slot.Get(v_ID), 0)) {
            Value inventory = global[v_INVENTORY_SLOTS].Get();
            inventory[i] = script::Item(self, other, id, amount, 0);
            global[v_INVENTORY_SLOTS] = inventory;
            return true;
        }
    }
    return false;
}

// (atk, player, source = -4, ignore_def = false): the one road of every blow
// to the player: the critical roll, the damage rule, the push-back, the side
// of the blow, the hurt sound, a screen reaction scaled by the share of the
// maximum health lost, and death when the blow took the last health.
GAME_SCRIPT(player_get_hit)
{
    const Value atk = args[0], player = args[1], source = Or(args[2], -4);
    const Value ignoreDef = Or(args[3], false);
    const Self p(player.Target());
    const Value crit = script::attack_set_crit(self, other);
    const Value before = game::Player_Stat(self, v_BASE, v_HP);
    const Value damage = script::attack_set_damage(self, other, atk, source, player, crit, true, ignoreDef).At(0);
    Value side = true;
    if (!Equal(source, -4)) {
        const Value sx = ReadThrough(source, v_x, self, other), px = p[v_x].Get();
        const bool behind = Equal(p[v_image_xscale].Get(), 1) ? Less(sx, px) : Greater(sx, px);
        side = behind ? -1 : 1;
    }
    script::player_set_pushback(self, other, player);
    p[v_front_hit] = side;
    script::sfx_play(self, other, kHurtSound);
    const Value ratio = damage / game::Player_Stat(self, v_TOTAL, v_HP);
    if (Greater(ratio, 0)) {
        script::shaders_chroma_set_distance(self, other, Value(8) * ratio);
        script::camera_set_shake(self, other, Value(100) * ratio);
        if (global[v_Settings][v_VISUAL][v_SHADERS][v_enable].Bool()) {
            for (Self overlay : With(obj::o_PostProcess_Overlay)) {
                overlay[v_RB_active] = true;
                overlay[v_RB_time] = 15;
                overlay[v_RB_strong] = game::Arr({0.1, 0});
                overlay[v_RB_zoom] = game::Arr({0.75, 1});
                overlay[v_RB_lerp_ratio] = 0.055;
            }
            const Value first = game::Player_Find(self);
            if (!Equal(first, -4)) {
                const Self at(first.Target());
                const Value centre = game::Arr({at[v_x].Get() - script::camera_get_x(self, other),
                                                at[v_y].Get() - script::camera_get_y(self, other)});
                for (Self overlay : With(obj::o_PostProcess_Overlay))
                    overlay[v_RB_pos_final] = centre;
            }
        }
        script::event_set_alarm(self, other, 0, 20, game::Arr({Method_Of(Radial_Off, self)}));
    }
    if (Greater(damage, 0) && GreaterEq(damage, before))
        script::player_die(self, other);
    return Value();
}

// While the tutorial boss is in the room the player cannot die: it keeps 1
// health and the boss's sequence (story event 37) starts instead.
GAME_SCRIPT(player_get_can_die)
{
    if (!f_instance_exists(self, obj::o_enm_boss_Tutorial).Bool())
        return true;
    game::Player_Group(self, v_BASE).Set(v_HP, 1);
    script::event_start(self, other, 37, Value());
    return false;
}

// (player = the first player): destroyed with its Destroy event when it may die.
GAME_SCRIPT(player_die)
{
    const Value player = args[0].IsUndefined() ? game::Player_Find(self) : args[0];
    if (script::player_get_can_die(self, other).Bool())
        script::del(self, other, player);
    return Value();
}

// (player, camera = 0): back to the last safe position through a dark
// flash in the same room; on dry ground control is normal again; the
// region `camera` (when not already active) takes the camera, its song and
// darkness. No region is switched off.
GAME_SCRIPT(player_set_back_last_postion)
{
    const Value player = args[0], camera = Or(args[1], 0);
    if (!f_instance_exists(self, player).Bool())
        return Value();
    const Self p(player.Target());
    const Value lx = p[v_last_x].Get(), ly = p[v_last_y].Get();
    const Value flash = script::room_goto_ext(self, other, "FLASH", -1, lx, ly, Equal(p[v_image_xscale].Get(), -1),
                                              false, camera);
    if (const Self t{flash.Target()})
        t[v_COLOR] = 1967879;
    if (Equal(f_collision_point(self, lx, ly + Value(2), obj::o_Block_Water, true, true), -4))
        p[v_main_state] = Value(int64_t(0));
    for (Self region : With(obj::o_rm_camera_view))
        if (!region[v_active].Bool() && game::CameraRegion_Is(region, camera))
            game::CameraRegion_On(region, self, camera);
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

} // namespace _PLAYER
