// _GAME: the key-map file, the player records, the settings path reader, the
// new-game set-up and the save files of every kind with their loader.
#include "state.h"

#include <functional>
#include <string>
#include <vector>

namespace _GAME {

using namespace kit;
using game::Arr;
using game::Log;

namespace {

const Var* const kStats[] = {&v_HP, &v_STA, &v_STR, &v_DEF, &v_CON, &v_LCK, &v_SPD};

Value Member(Self self, const Value& object, const Value& name) { return f_variable_struct_get(self, object, name); }
void SetMember(Self self, const Value& object, const Value& name, const Value& value)
{
    f_variable_struct_set(self, object, name, value);
}

// A key of a loaded file: JSON's null counts as absent, so the setting or
// value keeps what it has.
Value FileMember(Self self, const Value& data, const Value& key)
{
    const Value v = Member(self, data, key);
    return v.IsNull() ? Value() : v;
}

Value PlayersList() { return game::ObjectVar_Get(obj::o_Controller_main, v_players_list); }

Value PlayerGroup(Self self, const Value& player, const Var& group)
{
    return f_ds_list_find_value(self, PlayersList(), player).Get(group);
}

// --- save kinds --------------------------------------------------------------------------------------

enum Kind : int64_t { kGame, kWorld, kInventory, kPlayers, kSettings, kPFlags, kQuicksave, kAutosave };
const char* const kKindNames[] = {"Game", "World", "Inventory", "Players", "Settings", "PFlags", "Quicksave",
                                  "Autosave"};

int32_t KindOf(const Value& kind)
{
    for (int32_t k = 0; k < 8; ++k)
        if (Equal(kind, k))
            return k;
    return -1;
}

// The settings file's keys and where each lives in the tree.
struct SettingKey {
    const Var* key;
    std::vector<const Var*> path;
};
const SettingKey kSettingKeys[] = {
    {&v_Fullscreen, {&v_VISUAL, &v_fullscreen}},
    {&v_Screen_Size, {&v_VISUAL, &v_screen_size}},
    {&v_HUD_Size, {&v_VISUAL, &v_hud_size}},
    {&v_Vsync, {&v_VISUAL, &v_vsync}},
    {&v_Particles, {&v_VISUAL, &v_particles}},
    {&v_Water_Reflex, {&v_VISUAL, &v_ENVIRONMENT, &v_water_reflex}},
    {&v_Fancy_Grass, {&v_VISUAL, &v_ENVIRONMENT, &v_fancy_grass}},
    {&v_Fancy_Water, {&v_VISUAL, &v_ENVIRONMENT, &v_fancy_water}},
    {&v_Brightness, {&v_VISUAL, &v_brightness}},
    {&v_Saturation, {&v_VISUAL, &v_saturation}},
    {&v_Volume_Music, {&v_GAME, &v_music_vol}},
    {&v_Volume_SFX, {&v_GAME, &v_sfx_vol}},
    {&v_Language, {&v_GAME, &v_language}},
    {&v_Text_Speed, {&v_GAME, &v_text_speed}},
    {&v_GP_enable, {&v_DEVICE, &v_gamepad}},
    {&v_GP_vibration, {&v_DEVICE, &v_vibration}},
    {&v_Keymap, {&v_DEVICE, &v_keymapping}},
    {&v_Shaders, {&v_VISUAL, &v_SHADERS, &v_enable}},
    {&v_Bloom, {&v_VISUAL, &v_SHADERS, &v_bloom}},
    {&v_Chroma, {&v_VISUAL, &v_SHADERS, &v_chroma}},
    {&v_Recolor, {&v_VISUAL, &v_SHADERS, &v_recolor}},
    {&v_FOV, {&v_VISUAL, &v_SHADERS, &v_fov}},
    {&v_Jump, {&v_DEBUG, &v_GAMEPLAY, &v_buffer_jump}},
    {&v_Coyote, {&v_DEBUG, &v_GAMEPLAY, &v_coyote_time}},
    {&v_Attack, {&v_DEBUG, &v_GAMEPLAY, &v_attack_buffer}},
    {&v_Choices, {&v_DEBUG, &v_GAMEPLAY, &v_best_choices}},
    {&v_iFrames, {&v_DEBUG, &v_GAMEPLAY, &v_iframes}},
    {&v_Hitbox, {&v_DEBUG, &v_SHOW, &v_hitbox}},
    {&v_Triggers, {&v_DEBUG, &v_SHOW, &v_triggers}},
    {&v_Enemy_FOV, {&v_DEBUG, &v_SHOW, &v_enemy_fov}},
    {&v_Enemy_HP, {&v_DEBUG, &v_SHOW, &v_enemy_hp}},
    {&v_GUI, {&v_DEBUG, &v_SHOW, &v_gui}},
    {&v_Fake_Walls, {&v_DEBUG, &v_SHOW, &v_fake_walls}},
    {&v_FPS, {&v_DEBUG, &v_SHOW, &v_fps}},
    {&v_Console, {&v_DEBUG, &v_SHOW, &v_dev_console}},
    {&v_Enemy_Color, {&v_DEBUG, &v_SHOW, &v_col_enemies}},
    {&v_INF_HP, {&v_DEBUG, &v_CHEATS, &v_inf_hp}},
    {&v_INF_STA, {&v_DEBUG, &v_CHEATS, &v_inf_sta}},
    {&v_INF_ITEMS, {&v_DEBUG, &v_CHEATS, &v_inf_items}},
    {&v_INF_SOULS, {&v_DEBUG, &v_CHEATS, &v_inf_souls}},
    {&v_Untouchable, {&v_DEBUG, &v_CHEATS, &v_untouchable}},
};

// The group of the tree that holds a setting's member.
Value SettingGroup(Self self, const SettingKey& s)
{
    Value group = global[v_Settings].Get();
    for (size_t i = 0; i + 1 < s.path.size(); ++i)
        group = Member(self, group, Name(*s.path[i]));
    return group;
}

// The world map's grid: rows over the sprite's height, cells over its width,
// one cell per 4 x 4 pixels. The saved array is row after row with a stride
// of the row length, so every cell has a place of its own whatever the
// sprite's proportions.
struct MapGrid {
    int32_t rows, columns;
};
MapGrid MapSize(Self self)
{
    const double h = f_sprite_get_height(self, spr::s_world_map).Real() / 4;
    const double w = f_sprite_get_width(self, spr::s_world_map).Real() / 4;
    auto whole = [](double n) { return n > 0 ? int32_t(n) + (n > int32_t(n) ? 1 : 0) : 0; };
    return {whole(h), whole(w)};
}

// --- what each kind holds --------------------------------------------------------------------------

// What a key's value must be for its file to be taken.
enum class Shape { Any, Number, Text, Array, Rows, Items, Struct };

struct Entry {
    std::string key;
    Shape shape;
    int32_t length; // the least array length the game's fixed scans need
    std::function<Value(Self)> save;
    std::function<void(Self, const Value&)> load;
};

Entry Plain(const Var& key, const Var& global_, Shape shape = Shape::Any, int32_t length = 0)
{
    return {key.Name(), shape, length, [&global_](Self) { return global[global_].Get(); },
            [&global_](Self, const Value& v) { global[global_] = v; }};
}

// Item records come back as new records of the three members.
Value ItemsFrom(Self self, const Value& saved)
{
    Value out = Value::NewArray();
    for (int32_t i = saved.Length() - 1; i >= 0; --i) {
        const Value r = saved.At(i);
        out[i] = script::Item(self, self, r.Get(v_ID), r.Get(v_lvl), r.Get(v_xp));
    }
    return out;
}

Entry Items(const Var& key, const Var& global_, int32_t length)
{
    return {key.Name(), Shape::Items, length, [&global_](Self) { return global[global_].Get(); },
            [&global_](Self self, const Value& v) { global[global_] = ItemsFrom(self, v); }};
}

Entry Element(const std::string& key, const Var& array, int32_t i)
{
    return {key, Shape::Any, 0, [&array, i](Self) { return game::Element_Or(global[array].Get(), i); },
            [&array, i](Self, const Value& v) {
                Value a = global[array].Get();
                a[i] = v;
                global[array] = a;
            }};
}

Entry OtherMember(const Var& key, const Var& member)
{
    return {key.Name(), Shape::Any, 0, [&member](Self self) { return PlayerGroup(self, global[v_Player_id].Get(), v_OTHER).Get(member); },
            [&member](Self self, const Value& v) {
                PlayerGroup(self, global[v_Player_id].Get(), v_OTHER).Set(member, v);
            }};
}

Entry SaveElement(const Var& key, int32_t i)
{
    return {key.Name(), Shape::Any, 0, [i](Self) { return game::Element_Or(global[v_SAVE].Get(), i); },
            [i](Self, const Value& v) {
                // A new array, as the save point is replaced whole.
                const Value old = global[v_SAVE].Get();
                Value save = Arr({game::Element_Or(old, 0), game::Element_Or(old, 1), game::Element_Or(old, 2)});
                save[i] = v;
                global[v_SAVE] = save;
            }};
}

std::vector<Entry> GameEntries()
{
    return {OtherMember(v_slot_name, v_NAME),
            OtherMember(v_slot_lvl, v_LVL),
            Plain(v_slot_time, v_TIME_PLAYED, Shape::Number),
            Plain(v_slot_zone, v_ROOM_ZONE, Shape::Number),
            Plain(v_slot_area, v_ROOM_AREA, Shape::Number),
            Plain(v_slot_diff, v_DIFFICULTY),
            Plain(v_slot_done, v_GAME_DONE),
            {v_slot_color.Name(), Shape::Array, 3,
             [](Self self) { return script::player_get_color_array(self, self); },
             [](Self, const Value& v) { global[v_PLAYER_COLOR] = v; }},
            SaveElement(v_save_x, 0),
            SaveElement(v_save_y, 1),
            SaveElement(v_save_room, 2)};
}

std::vector<Entry> WorldEntries()
{
    std::vector<Entry> out = {Plain(v_flags, v_flags_events, Shape::Rows, 12),
                              Plain(v_flags_zone, v_flags_room_zone, Shape::Array, 64),
                              Plain(v_flags_quest, v_flags_quests, Shape::Array, 100)};
    for (int32_t i = 0; i < 16; ++i)
        out.push_back(Element("TA_time_" + std::to_string(i), v_TA_time, i));
    for (int32_t i = 0; i < 16; ++i)
        out.push_back(Element("TA_position_" + std::to_string(i), v_TA_position, i));
    out.push_back(Plain(v_skills, v_Skill, Shape::Array, 12));
    out.push_back({v_map_discovered.Name(), Shape::Array, 0,
                   [](Self self) {
                       const MapGrid g = MapSize(self);
                       const Value map = global[v_Map].Get();
                       Value flat = Value::NewArray();
                       for (int32_t r = 0; r < g.rows; ++r)
                           for (int32_t c = 0; c < g.columns; ++c)
                               flat[r * g.columns + c] = game::Element_Or(game::Element_Or(map, r), c);
                       return flat;
                   },
                   [](Self self, const Value& flat) {
                       const MapGrid g = MapSize(self);
                       Value map = global[v_Map].Get();
                       if (!map.IsArray())
                           map = Value::NewArray();
                       for (int32_t r = 0; r < g.rows; ++r) {
                           Value row = game::Element_Or(map, r);
                           if (!row.IsArray())
                               row = Value::NewArray();
                           for (int32_t c = 0; c < g.columns; ++c) {
                               const int32_t at = r * g.columns + c;
                               row[c] = at < flat.Length() ? flat.At(at) : Value(-1);
                           }
                           map[r] = row;
                       }
                       global[v_Map] = map;
                   }});
    return out;
}

std::vector<Entry> InventoryEntries()
{
    return {Plain(v_artifacts, v_Artifact, Shape::Array, 24),
            Plain(v_HUD_item_selected, v_HUD_item_selected, Shape::Number),
            Plain(v_HUD_slot_selected, v_HUD_slot_selected, Shape::Number),
            Items(v_HUD_items, v_HUD_items, 4),
            Items(v_HUD_equip, v_HUD_equip, 3),
            Items(v_inventory, v_INVENTORY_SLOTS, 242)};
}

std::vector<Entry> SettingsEntries()
{
    std::vector<Entry> out;
    for (const SettingKey& s : kSettingKeys)
        out.push_back({s.key->Name(), Shape::Any, 0,
                       [&s](Self self) { return Member(self, SettingGroup(self, s), Name(*s.path.back())); },
                       [&s](Self self, const Value& v) { SetMember(self, SettingGroup(self, s), Name(*s.path.back()), v); }});
    return out;
}

std::vector<Entry> PFlagsEntries() { return {Plain(v_flags, v_flags_persistent, Shape::Array, 64)}; }

// The Players kind: one object per record, its groups flattened.
struct GroupPrefix {
    const Var* group;
    const char* prefix;
};
const GroupPrefix kPlayerGroups[] = {{&v_BASE, "BASE_"}, {&v_TOTAL, "TOTAL_"}, {&v_OTHER, ""}};

std::vector<Entry> PlayersEntries(Self self)
{
    std::vector<Entry> out;
    const int32_t count = f_ds_list_size(self, PlayersList()).Int();
    for (int32_t n = 0; n < count; ++n)
        out.push_back({"player_" + std::to_string(n), Shape::Struct, 0,
                       [n](Self self) {
                           Value record = Value::NewStruct();
                           const Value player = f_ds_list_find_value(self, PlayersList(), n);
                           for (const GroupPrefix& g : kPlayerGroups) {
                               const Value group = player.Get(*g.group);
                               const Value names = script::struct_keys(self, self, group);
                               for (int32_t i = 0; i < names.Length(); ++i)
                                   SetMember(self, record, std::string(g.prefix) + names.At(i).Text(),
                                             Member(self, group, names.At(i)));
                           }
                           return record;
                       },
                       [n](Self self, const Value& saved) {
                           // Member names from record 0: all records share one layout.
                           const Value first = f_ds_list_find_value(self, PlayersList(), 0);
                           const Value player = f_ds_list_find_value(self, PlayersList(), n);
                           for (const GroupPrefix& g : kPlayerGroups) {
                               const Value names = script::struct_keys(self, self, first.Get(*g.group));
                               const Value group = player.Get(*g.group);
                               for (int32_t i = 0; i < names.Length(); ++i) {
                                   const Value v = FileMember(self, saved, std::string(g.prefix) + names.At(i).Text());
                                   if (!v.IsUndefined())
                                       SetMember(self, group, names.At(i), v);
                               }
                           }
                       }});
    return out;
}

// The saved players for loading: one entry per record the list holds and the file names.
std::vector<Entry> PlayersToLoad(Self self, const Value& file)
{
    std::vector<Entry> out = PlayersEntries(self);
    const int32_t saved = script::get_size(self, self, file).Int();
    if (int32_t(out.size()) > saved)
        out.resize(size_t(saved));
    return out;
}

std::vector<Entry> EntriesOf(Self self, int32_t kind)
{
    switch (kind) {
    case kGame: return GameEntries();
    case kWorld: return WorldEntries();
    case kInventory: return InventoryEntries();
    case kPlayers: return PlayersEntries(self);
    case kSettings: return SettingsEntries();
    case kPFlags: return PFlagsEntries();
    default: return {};
    }
}

bool ShapeFits(Self self, const Value& v, Shape shape, int32_t length)
{
    switch (shape) {
    case Shape::Any: return true;
    case Shape::Number: return RValue_IsNumericKind(v.Kind());
    case Shape::Text: return v.IsString();
    case Shape::Struct: return v.IsStruct();
    case Shape::Array: return v.IsArray() && v.Length() >= length;
    case Shape::Rows:
        if (!v.IsArray() || v.Length() < length)
            return false;
        for (int32_t i = 0; i < v.Length(); ++i)
            if (!v.At(i).IsArray())
                return false;
        return true;
    case Shape::Items:
        if (!v.IsArray() || v.Length() != length)
            return false;
        for (int32_t i = 0; i < v.Length(); ++i)
            if (!v.At(i).IsStruct() || !RValue_IsNumericKind(v.At(i).Get(v_ID).Kind()))
                return false;
        return true;
    }
    return false;
}

// --- paths -------------------------------------------------------------------------------------------

std::string SlotFolder(const Value& slot, const Value& prefix)
{
    return global[v_working_directory].Text() + "/Slot_" + Value(slot).Text() + "/" + prefix.Text();
}

std::string FolderOf(int32_t kind, const Value& slot, const Value& prefix)
{
    return kind == kSettings || kind == kPFlags ? global[v_working_directory].Text() : SlotFolder(slot, prefix);
}

// Slot kinds need a slot: without one (-1 after a settings reset) no
// "Slot_-1" folder is ever made or read.
bool SlotUsable(Self self, int32_t kind, const Value& slot)
{
    if (kind == kSettings || kind == kPFlags)
        return true;
    if (RValue_IsNumericKind(slot.Kind()) && GreaterEq(slot, 0))
        return true;
    game::Log_Line(code::ovl_Script_log_error, self,
                   {"Save slot", slot, "is not a slot: the", kKindNames[kind], "file is left alone."});
    return false;
}

// A file read whole and parsed, or a message and nothing.
struct Loaded {
    int32_t kind;
    std::string folder;
    Value data;
};

bool ReadKind(Self self, int32_t kind, const Value& slot, const Value& prefix, std::vector<Loaded>* out)
{
    if (!SlotUsable(self, kind, slot))
        return false;
    const std::string folder = FolderOf(kind, slot, prefix);
    const std::string path = folder + kKindNames[kind] + ".uwu";
    Value data;
    if (!game::Json_ReadFile(self, path, &data))
        return false;
    if (!data.IsStruct()) {
        game::Log_Line(code::ovl_Script_log_error, self, {"Save file", path, "holds no JSON object: not loaded."});
        return false;
    }
    std::vector<Entry> entries = kind == kPlayers ? PlayersToLoad(self, data) : EntriesOf(self, kind);
    for (const Entry& e : entries) {
        const Value v = FileMember(self, data, e.key);
        if (!v.IsUndefined() && !ShapeFits(self, v, e.shape, e.length)) {
            game::Log_Line(code::ovl_Script_log_error, self,
                           {"Save file", path, "is damaged at", e.key, ": not loaded."});
            return false;
        }
    }
    if (kind == kPlayers && int32_t(entries.size()) < script::get_size(self, self, data).Int()) {
        game::Log_Line(code::ovl_Script_log_error, self, {"Save file", path, "holds more players than the game has: not loaded."});
        return false;
    }
    out->push_back({kind, folder, data});
    return true;
}

// Keys the file lacks keep their current values.
void Apply(Self self, const Loaded& l)
{
    Log(self, {"Loading file", kKindNames[l.kind], "at", l.folder});
    std::vector<Entry> entries = l.kind == kPlayers ? PlayersToLoad(self, l.data) : EntriesOf(self, l.kind);
    for (const Entry& e : entries) {
        const Value v = FileMember(self, l.data, e.key);
        if (!v.IsUndefined())
            e.load(self, v);
    }
    Log(self, {"File " + std::string(kKindNames[l.kind]) + " loaded!"});
}

const char* const kActionNames[] = {"left",   "right",  "up",       "down",     "jump",    "attack",  "special", "action",
                                    "start",  "select", "switch_l", "switch_r", "use_item", "confirm", "cancel"};

// The input controller follows maps read from the key-map file: each map in
// use is replaced by the file's map of the same name when that map binds
// every action to a code; otherwise the controller keeps the one it has.
void Controller_FollowMaps(Self self)
{
    if (!f_instance_exists(self, obj::o_Controller_inputs).Bool())
        return;
    const Value controls = global[v_Controls].Get();
    game::ObjectVar_Set(obj::o_Controller_inputs, v_KEYMAPS, controls);
    const Value names = game::ObjectVar_Get(obj::o_Controller_inputs, v_KEYMAPS_NAMES);
    const Value index = game::ObjectVar_Get(obj::o_Controller_inputs, v_CURRENT_KEYMAP_INDEX);
    Value current = game::ObjectVar_Get(obj::o_Controller_inputs, v_CURRENT_KEYMAP);
    for (int32_t i = 0; i < 2; ++i) {
        const Value map = Member(self, controls, names.At(index.At(i).Int()));
        bool whole = map.IsStruct();
        for (const char* action : kActionNames)
            whole = whole && RValue_IsNumericKind(Member(self, map, action).Kind());
        if (whole)
            current[i] = map;
    }
    game::ObjectVar_Set(obj::o_Controller_inputs, v_CURRENT_KEYMAP, current);
}

} // namespace

// --- the key-map file --------------------------------------------------------------------------------

GAME_SCRIPT(game_save_controls)
{
    script::json2file(self, other, global[v_working_directory].Get() + Value("Keymaps.json"),
         global[v_Controls].Get());
    return Value();
}

// The file replaces the maps whole; one that is not a JSON object is
// refused and the maps stay. The input controller follows the loaded maps.
GAME_SCRIPT(game_load_controls)
{
    Log(self, {"Keymaps.json file found!"});
    Value controls;
    if (!game::Json_ReadFile(self, global[v_working_directory].Text() + "Keymaps.json", &controls))
        return Value();
    if (!controls.IsStruct()) {
        game::Log_Line(code::ovl_Script_log_error, self, {"Keymaps.json holds no JSON object: the maps stay."});
        return Value();
    }
    global[v_Controls] = controls;
    Controller_FollowMaps(self);
    return Value();
}

// --- player records -----------------------------------------------------------------------------------

GAME_SCRIPT(game_get_player_base_stat) { return Member(self, PlayerGroup(self, args[0], v_BASE), args[1]); }
GAME_SCRIPT(game_get_player_total_stat) { return Member(self, PlayerGroup(self, args[0], v_TOTAL), args[1]); }
GAME_SCRIPT(game_get_player_other_stat) { return Member(self, PlayerGroup(self, args[0], v_OTHER), args[1]); }

GAME_SCRIPT(game_get_settings)
{
    Value v = Member(self, global[v_Settings].Get(), args[0]);
    for (int32_t i = 1; i < args.Count(); ++i)
        v = Member(self, v, args[i]);
    return v;
}

GAME_SCRIPT(game_set_player)
{
    const Value stats = args[2];
    const Value totals = args.Count() > 3 ? args[3] : stats;
    auto group = [&](const Value& from) {
        Value g = Value::NewStruct();
        for (const Var* stat : kStats)
            SetMember(self, g, Name(*stat), Member(self, from, Name(*stat)));
        return g;
    };
    const Value other_ = game::Struct_Of({{&v_NAME, args[1]}, {&v_LVL, 1}, {&v_XP, 0}, {&v_XP_NEXT, 50},
                                          {&v_STATUS, 0}, {&v_STATUS_TIME, 0}, {&v_O2, 100}, {&v_SCORE, 0},
                                          {&v_SCORE_NEXT, 0}, {&v_KILLS, 0}});
    const Value record = game::Struct_Of({{&v_BASE, group(stats)}, {&v_TOTAL, group(totals)}, {&v_OTHER, other_}});
    const Value list = PlayersList();
    if (Greater(f_ds_list_size(self, list), args[0]))
        f_ds_list_set(self, list, args[0], record);
    else
        f_ds_list_add(self, list, record);
    return Value();
}

// --- new game -----------------------------------------------------------------------------------------

namespace {

Value Stats(Self self, std::initializer_list<double> values)
{
    Value out = Value::NewStruct();
    int i = 0;
    for (const double v : values)
        SetMember(self, out, Name(*kStats[i++]), v);
    return out;
}

Value NewItem(Self self, Value id, Value lvl = Value()) { return script::Item(self, self, id, lvl); }

void SetSlot(const Var& slots, int32_t i, const Value& item)
{
    Value a = global[slots].Get();
    a[i] = item;
    global[slots] = a;
}

} // namespace

GAME_SCRIPT(game_set_newgame)
{
    const Value mode = args[0];
    Log(self, {"Setting up GAME_MODE to " + f_string(self, mode).Text() + "."});
    if (Equal(mode, -1)) {
        script::game_set_player(self, other, 0, "ERROR", Stats(self, {1, 1, 0, 0, 0, 0, 0}));
        global[v_ROOM_ZONE] = 0;
        global[v_ROOM_AREA] = 1;
    } else if (Equal(mode, 1)) {
        script::game_set_player(self, other, 1, "Zizeviv", Stats(self, {550, 200, 20, 10, 33, 10, 115}));
        global[v_ROOM_ZONE] = 0;
        global[v_ROOM_AREA] = 0;
        global[v_ACT] = Value(int64_t(0));
        SetSlot(v_HUD_items, 0, NewItem(self, 1, 3));
        SetSlot(v_HUD_items, 1, NewItem(self, 76, 5));
        global[v_HUD_item_selected] = 0;
    } else if (Equal(mode, 100)) {
        global[v_SAVE_FILE] = 99;
        script::game_set_newgame(self, other, 0);
        global[v_ROOM_ZONE] = 0;
        global[v_ROOM_AREA] = 0;
        global[v_ACT] = Value(int64_t(1));
        SetSlot(v_HUD_items, 0, NewItem(self, 10));
        SetSlot(v_HUD_equip, 0, NewItem(self, 137));
        SetSlot(v_HUD_equip, 1, NewItem(self, 159));
        script::player_add_item(self, other, 81, 3, false);
        script::player_add_item(self, other, 101, 5, true);
        global[v_HUD_item_selected] = 0;
    } else {
        script::game_set_player(self, other, 0, "Varaz", Stats(self, {75, 50, 10, 5, 12, 15, 100}));
        global[v_Player_id] = 0;
        global[v_ROOM_ZONE] = 0;
        global[v_ROOM_AREA] = 1;
        global[v_PLAYER_COLOR] = Arr({7, 7, 50});
        SetSlot(v_HUD_equip, 0, NewItem(self, 137));
        SetSlot(v_HUD_equip, 1, NewItem(self, 159));
    }
    if (f_instance_exists(self, obj::o_GUI_HUD).Bool()) {
        script::HUD_update_items(self, other);
        script::HUD_update_equip(self, other);
        script::player_update_stats(self, other);
    }
    return Value();
}

// --- save files ---------------------------------------------------------------------------------------

GAME_SCRIPT(game_get_save_filename)
{
    const int32_t kind = KindOf(args[0]);
    return kind < 0 ? "" : kKindNames[kind];
}

// One file per kind, each written whole to a temporary file and renamed
// over the old one by the runner's file writer.
GAME_SCRIPT(game_save_file)
{
    const Value slot = Or(args[1], global[v_SAVE_FILE].Get()), prefix = Or(args[2], "");
    const int32_t kind = KindOf(args[0]);
    const std::string name = kind < 0 ? "" : kKindNames[kind];
    Log(self, {"Saving file", name, "at", SlotFolder(slot, prefix)});
    if (kind == kQuicksave || kind == kAutosave) {
        const std::vector<int64_t> parts =
            kind == kQuicksave ? std::vector<int64_t>{0, 1, 2, 3} : std::vector<int64_t>{0, 1, 2, 3, 5};
        for (const int64_t part : parts)
            script::game_save_file(self, other, Value(part), Value(),
                 kind == kQuicksave ? Value("QUICKSAVE/") : Value());
        return Value();
    }
    if (kind < 0 || !SlotUsable(self, kind, slot))
        return Value();
    Value file = Value::NewStruct();
    for (const Entry& e : EntriesOf(self, kind))
        SetMember(self, file, e.key, e.save(self));
    script::json2file(self, other, FolderOf(kind, slot, prefix) + name + ".uwu", file);
    Log(self, {"File " + name + " saved!"});
    return Value();
}

// Every file a kind needs is read and checked before anything changes: a
// missing or damaged file is refused with a message and the game stays as
// it was. True when the kind was loaded.
GAME_SCRIPT(game_load_file)
{
    const Value slot = Or(args[1], global[v_SAVE_FILE].Get()), prefix = Or(args[2], "");
    const int32_t kind = KindOf(args[0]);
    std::vector<Loaded> files;
    bool read = kind >= 0;
    const Value current = global[v_SAVE_FILE].Get();
    if (kind == kQuicksave) {
        // The current slot's regular Game file, then the quicksave's four files.
        read = ReadKind(self, kGame, current, "", &files);
        for (int32_t part = kGame; read && part <= kPlayers; ++part)
            read = ReadKind(self, part, current, "QUICKSAVE/", &files);
    } else if (kind == kAutosave) {
        // The autosave wrote the slot's regular files and the persistent flags.
        for (const int32_t part : {kGame, kWorld, kInventory, kPlayers, kPFlags})
            read = read && ReadKind(self, part, slot, prefix, &files);
    } else if (read) {
        read = ReadKind(self, kind, slot, prefix, &files);
    }
    if (!read)
        return false;
    Value keptSave;
    for (size_t i = 0; i < files.size(); ++i) {
        Apply(self, files[i]);
        if (kind == kQuicksave && i == 0)
            keptSave = global[v_SAVE].Get();
    }
    if (kind == kQuicksave) {
        // Everything comes from the quicksave but the save point, which
        // stays the regular save's; a quicksave is read once.
        global[v_SAVE] = keptSave;
        f_directory_destroy(self, SlotFolder(current, "") + "QUICKSAVE/");
    }
    return true;
}

GAME_GLOBAL_SCRIPT(_GAME) {}

} // namespace _GAME
