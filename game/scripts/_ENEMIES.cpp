// _ENEMIES: what every enemy has in common. Its Create begins with
// enemy_init and its record id: the shared defaults, its record as DATA, its
// contact boxes from its bounding box, its soul colour by element and its
// emitters. Records are read from "DATA/ENEMIES/<id>.owo" once a run and kept
// in the main controller's enemy_list. Also here: the enemy's distance to
// the player (with or without line of sight) and the roll of its drop.
#include "player.h"

#include <limits>
#include <string>

namespace _ENEMIES {

using namespace kit;

namespace {

constexpr double kNoone = -4;

// The soul colour by element (exact names); anything else is a pale grey.
struct Soul {
    const char* type;
    int red, green, blue;
};
const Soul kSouls[] = {{"HOLY", 231, 223, 48}, {"DARK", 111, 3, 168},   {"FIRE", 235, 102, 12},
                       {"ICE", 0, 255, 255},   {"AQUA", 95, 205, 228},  {"EARTH", 255, 160, 64},
                       {"MECHA", 155, 173, 183}};
constexpr Soul kDefaultSoul{"", 202, 202, 209};

double Soul_Colour(const Value& type)
{
    Soul soul = kDefaultSoul;
    for (const Soul& s : kSouls)
        if (type.IsString() && type.Text() == s.type)
            soul = s;
    return soul.red + 256.0 * soul.green + 65536.0 * soul.blue;
}

// The record structure DATA: eleven members in this order.
Value Enemy_Record(std::initializer_list<Value> values)
{
    static const Var* const kMembers[] = {&v_NAME, &v_HP_MAX, &v_HP, &v_ATK, &v_DEF, &v_SCR,
                                          &v_XP,   &v_TYPE,   &v_LVL, &v_SPECIAL, &v_DROPS};
    Value out = Value::NewStruct();
    const Value* v = values.begin();
    for (const Var* member : kMembers)
        out.Set(*member, *v++);
    return out;
}

Value Enemy_List() { return game::ObjectVar_Get(obj::o_Controller_main, v_enemy_list); }

} // namespace

GAME_SCRIPT(enemy_init)
{
    const Value id = args[0];
    self[v_image_speed] = 0;
    self[v_depth] = -5;
    self[v_ENEMY_ID] = id;
    self[v_state] = Value(int64_t(3));
    self[v_hit_colour] = 16777215;
    static const struct { const Var* v; bool value; } kFlags[] = {
        {&v_is_floor_enemy, true},   {&v_is_boss, false},           {&v_can_die, true},
        {&v_can_splash, true},       {&v_can_die_by_water, false},  {&v_can_die_by_spikes, false},
        {&v_can_hit_player, true},   {&v_insta_die, true},          {&v_IGNORE_DEF, false}};
    for (const auto& f : kFlags)
        self[*f.v] = f.value;
    self[v_DIE_SOUND] = 44;
    self[v_LIGHT_XOFF] = 0;
    self[v_LIGHT_YOFF] = 0;
    self[v_aud_emit] = script::audio_emit_create(self, other, self[v_x].Get(), self[v_y].Get(), 192, 384);
    self[v_DATA] = script::enemy_get_data(self, other, id);
    const Value l = self[v_bbox_left].Get(), t = self[v_bbox_top].Get(), r = self[v_bbox_right].Get(),
                b = self[v_bbox_bottom].Get();
    self[v_hurtbox] = script::hitbox_set(self, other, l, t, r, b, 65280);
    self[v_hitbox] = script::hitbox_set(self, other, l + Value(2), t + Value(2), r - Value(2), b - Value(2), 255);
    self[v_soul_col] = Soul_Colour(self[v_DATA].Get().Get(v_TYPE));
    const Value speed = global[v_room_speed].Get();
    self[v_atk_check_time] = 5;
    self[v_col_check_time] = speed / Value(30);
    self[v_var_check_time] = speed / Value(4);
    self[v_view_ratio] = 32;
    self[v_atk_ratio] = 16;
    self[v_enm_p_system] = script::particles_get_system(self, other, 2);
    self[v_enm_particle] = script::particles_get_particle(self, other, 20);
    self[v_enm_emitter] = f_part_emitter_create(self, self[v_enm_p_system].Get());
    f_part_emitter_region(self, self[v_enm_p_system].Get(), self[v_enm_emitter].Get(), l, r, t, b, 1, 1);
    return Value();
}

// A fresh DATA for the id: numbers copied, the name in the current language;
// members the record lacks are undefined.
GAME_SCRIPT(enemy_get_data)
{
    const Value data = script::enemy_find_data(self, other, args[0]);
    auto member = [&](const Value& of, const char* name) {
        return of.IsStruct() ? f_variable_struct_get(self, of, name) : Value();
    };
    const Value names = member(data, "NAME");
    const Value name = member(names, script::language_get_prefix(self, other, Value()).Text().c_str());
    const Value hp = member(data, "HP");
    return Enemy_Record({name, hp, hp, member(data, "STR"), member(data, "DEF"), member(data, "SCR"),
                         member(data, "XP"), member(data, "TYPE"), member(data, "LVL"), member(data, "SPECIAL"),
                         member(data, "DROPS")});
}

// The cached record of the id, read on first request; -4 when none could be
// read (nothing is cached then, so the next request tries again). The slots
// below a new id are filled one by one with undefined, never with the 0 a
// list leaves in the slots a write skips.
GAME_SCRIPT(enemy_find_data)
{
    const Value id = args[0];
    const Value list = Enemy_List();
    const Value cached = f_ds_list_find_value(self, list, id);
    if (!cached.IsUndefined())
        return cached;
    Value record;
    if (!game::Record_Read(self, "ENEMIES/", id, &record))
        return kNoone;
    for (int32_t i = 0; i < id.Int(); ++i)
        if (f_ds_list_find_value(self, list, i).IsUndefined())
            f_ds_list_set(self, list, i, Value());
    f_ds_list_set(self, list, id, record);
    return record;
}

// (through_walls = false): the distance from the enemy's box to the
// player's position; infinity without a player, or when a floor crosses the
// line from the enemy's top to the player (unless through walls).
GAME_SCRIPT(enemy_get_player_distance)
{
    const bool throughWalls = Or(args[0], false).Bool();
    const Value infinity = std::numeric_limits<double>::infinity();
    if (!f_instance_exists(self, obj::parent_Player).Bool())
        return infinity;
    const Value px = game::ObjectVar_Get(obj::parent_Player, v_x), py = game::ObjectVar_Get(obj::parent_Player, v_y);
    if (!throughWalls &&
        !Equal(f_collision_line(self, self[v_x].Get(), self[v_bbox_top].Get(), px, py, obj::parent_Floor, true, true), -4))
        return infinity;
    return f_distance_to_point(self, px, py);
}

// (drops): the first entry whose chance (its RATE plus a quarter point a
// point of the player's luck) reaches 100 or its own roll drops; one roll
// before the walk and a new one after every entry that fails.
GAME_SCRIPT(enemy_drop_item)
{
    const Value drops = args[0];
    Value roll = f_random(self, 100);
    Value item = kNoone;
    for (int32_t i = 0; Less(i, script::get_size(self, other, drops)); ++i) {
        const Value entry = f_array_get(self, drops, i);
        const Value chance = entry.Get(v_RATE) + game::Player_Stat(self, v_TOTAL, v_LCK) * Value(0.25);
        if (GreaterEq(chance, 100) || GreaterEq(chance, roll)) {
            item = entry.Get(v_ITEM);
            break;
        }
        roll = f_random(self, 100);
    }
    if (!Equal(item, kNoone)) {
        game::Log(self, {Value("ITEM DROPPED ID: ") + f_string(self, item) + Value(".")});
        return item;
    }
    game::Log(self, {"NO ITEM DROPPED."});
    return kNoone;
}

// A health bar for ordinary enemies: the game has no such bar yet.
GAME_SCRIPT(enemy_show_hp)
{
    game::Not_Written("The ordinary enemies' health bar (enemy_show_hp)");
    return kNoone;
}

GAME_GLOBAL_SCRIPT(_ENEMIES) {}

} // namespace _ENEMIES
