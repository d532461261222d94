// _INIT_AND_DEFAULT: the new-file run state, the settings tree, the control
// maps with the input controller, the experience grid, the starting
// language, the common texts and the settings set-up with its file.
#include "state.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace _INIT_AND_DEFAULT {

using namespace kit;
using game::Array_Filled;
using game::Arr;
using game::Log;
using game::Struct_Of;

namespace {

// The settings tree's groups and members.

// The song and noise asset every room falls back to.
constexpr int32_t kDefaultSong = 6;

// --- the settings tree ------------------------------------------------------------------------------

Value Settings_New(const Value& language, const Value& keymapping, const Value& hudSize)
{
    const Value game = Struct_Of({{&v_language, language}, {&v_text_speed, 1.0}, {&v_music_vol, 0.75},
                                  {&v_sfx_vol, 0.55}});
    const Value device = Struct_Of({{&v_gamepad, false}, {&v_vibration, true}, {&v_keymapping, keymapping}});
    const Value environment = Struct_Of({{&v_water_reflex, true}, {&v_fancy_water, true}, {&v_fancy_grass, true}});
    const Value shaders = Struct_Of(
        {{&v_enable, true}, {&v_bloom, true}, {&v_chroma, true}, {&v_recolor, true}, {&v_fov, true}});
    const Value visual = Struct_Of({{&v_fullscreen, true}, {&v_screen_size, 3}, {&v_hud_size, hudSize},
                                    {&v_vsync, true}, {&v_particles, 1}, {&v_brightness, 0.5},
                                    {&v_saturation, 0.5}, {&v_ENVIRONMENT, environment}, {&v_SHADERS, shaders}});
    const Value gameplay = Struct_Of({{&v_buffer_jump, 1}, {&v_coyote_time, 1}, {&v_attack_buffer, 1},
                                      {&v_best_choices, false}, {&v_iframes, 1}});
    const Value show = Struct_Of({{&v_gui, true}, {&v_hitbox, false}, {&v_triggers, false}, {&v_enemy_fov, false},
                                  {&v_enemy_hp, false}, {&v_fake_walls, false}, {&v_fps, false}, {&v_input, false},
                                  {&v_dev_console, false}, {&v_col_enemies, false}});
    const Value cheats = Struct_Of({{&v_inf_hp, false}, {&v_inf_sta, false}, {&v_inf_items, false},
                                    {&v_inf_souls, false}, {&v_untouchable, false}});
    const Value debug = Struct_Of({{&v_GAMEPLAY, gameplay}, {&v_SHOW, show}, {&v_CHEATS, cheats}});
    return Struct_Of({{&v_GAME, game}, {&v_DEVICE, device}, {&v_VISUAL, visual}, {&v_DEBUG, debug}});
}

// --- the control maps --------------------------------------------------------------------------------

// Every map holds the actions in this order.
const Var* const kActions[] = {&v_left,   &v_right,  &v_up,       &v_down,     &v_jump,
                               &v_attack, &v_special, &v_action,  &v_start,    &v_select,
                               &v_switch_l, &v_switch_r, &v_use_item, &v_confirm, &v_cancel};

struct ControlMap {
    const Var* name;
    int32_t codes[15];
};
// Keyboard maps hold virtual-key codes, gamepad maps the runner's pad codes.
const ControlMap kControlMaps[] = {
    {&v_keyboard_qwerty_arrows, {37, 39, 38, 40, 90, 88, 67, 38, 13, 77, 65, 68, 83, 90, 88}},
    {&v_keyboard_qwerty_wasd, {65, 68, 87, 83, 32, 74, 160, 87, 13, 77, 81, 69, 17, 32, 74}},
    {&v_keyboard_qwertz_arrows, {37, 39, 38, 40, 89, 88, 83, 38, 13, 77, 65, 68, 67, 89, 88}},
    {&v_keyboard_qwertz_wasd, {65, 68, 87, 83, 32, 74, 160, 87, 13, 77, 81, 69, 17, 32, 74}},
    {&v_keyboard_azerty_arrows, {37, 39, 38, 40, 87, 88, 83, 38, 13, 77, 81, 68, 67, 87, 88}},
    {&v_keyboard_azerty_zqsd, {81, 68, 90, 83, 32, 74, 160, 90, 13, 77, 65, 69, 17, 32, 74}},
    {&v_keyboard_custom, {37, 39, 38, 40, 90, 88, 83, 38, 13, 77, 65, 68, 67, 90, 88}},
    {&v_gamepad_default,
     {32783, 32784, 32781, 32782, 32769, 32771, 32772, 32770, 32778, 32777, 32775, 32776, 32773, 32769, 32770}},
    {&v_gamepad_alt_1,
     {32783, 32784, 32781, 32782, 32770, 32772, 32769, 32781, 32778, 32777, 32773, 32774, 32771, 32769, 32770}},
    {&v_gamepad_alt_2,
     {32785, 32785, 32786, 32786, 32769, 32770, 32772, 32771, 32778, 32777, 32775, 32776, 32773, 32769, 32770}},
    {&v_gamepad_alt_3,
     {32785, 32785, 32786, 32786, 32770, 32772, 32769, 32786, 32778, 32777, 32773, 32774, 32771, 32769, 32770}},
    {&v_gamepad_custom,
     {32783, 32784, 32781, 32782, 32769, 32770, 32772, 32771, 32778, 32777, 32775, 32776, 32773, 32769, 32770}},
};

Value Controls_New(Self self)
{
    Value controls = Value::NewStruct();
    for (const ControlMap& m : kControlMaps) {
        Value map = Value::NewStruct();
        for (int i = 0; i < 15; ++i)
            map.Set(*kActions[i], m.codes[i]);
        f_variable_struct_set(self, controls, Name(*m.name), map);
    }
    return controls;
}

// --- the experience grid -----------------------------------------------------------------------------

Value Grid_Get(Self self, const Value& grid, int32_t x, int32_t y) { return f_ds_grid_get(self, grid, x, y); }

} // namespace

// Every run-state global to its new-file value, in the order the run state lists them.
GAME_SCRIPT(default_set_file)
{
    Log(self, {"Cleaning up every in-game flags releated to setup a default file."});
    global[v_Player_id] = Value(int64_t(0));
    global[v_ROOM_MUSIC] = kDefaultSong;
    global[v_ROOM_NOISE] = kDefaultSong;
    global[v_ROOM_DARK] = 0.33;
    global[v_ROOM_DARK_ITERS] = 0;
    global[v_ROOM_BLOOM] = 0.33;
    global[v_ROOM_BLUR] = 0.13;
    global[v_ROOM_DARKEN] = 0;
    global[v_ROOM_SATURATION] = 0.5;
    global[v_ROOM_THRESHOLD] = 0;
    global[v_ROOM_RANGE] = 0;
    global[v_ROOM_ZONE] = 0;
    global[v_ROOM_AREA] = 1;
    global[v_SAVE] = Arr({0, 0, "r_init"});
    global[v_TIME_PLAYED] = 0;
    global[v_GAME_DONE] = 0;
    global[v_ACT] = Value(int64_t(1));
    global[v_PLAYER_CLOAK] = Arr({Arr({133, 139, 249}), Arr({78, 94, 206}), Arr({39, 39, 89})});
    global[v_PLAYER_COLOR] = Arr({7, 7, 50});
    global[v_TIMESPD] = 1;
    global[v_LAST_CHOICE] = -1;
    Value events = Value::NewArray();
    for (int32_t act = 11; act >= 0; --act)
        events[act] = Array_Filled(256, -1);
    global[v_flags_events] = events;
    global[v_flags_choices] = Array_Filled(128, -1);
    global[v_Artifact] = Array_Filled(24, -1);
    // Each empty slot gets a record of its own: nothing can change one slot through another.
    auto emptySlots = [&](int32_t count) {
        Value slots = Value::NewArray();
        for (int32_t i = count - 1; i >= 0; --i)
            slots[i] = script::Item(self, other, 0);
        return slots;
    };
    global[v_HUD_items] = emptySlots(4);
    global[v_HUD_equip] = emptySlots(3);
    global[v_INVENTORY_SLOTS] = emptySlots(242);
    global[v_Skill] = Array_Filled(12, -1);
    global[v_HUD_item_selected] = 0;
    global[v_HUD_slot_selected] = 1;
    // Written into the existing map: cells a larger loaded map made stay.
    // Rows run over the sprite's height, cells over its width.
    Value map = global[v_Map].Get();
    if (!map.IsArray())
        map = Value::NewArray();
    for (int32_t i = 0; i < f_sprite_get_height(self, spr::s_world_map).Real() / 4; ++i) {
        Value row = game::Element_Or(map, i);
        if (!row.IsArray())
            row = Value::NewArray();
        for (int32_t j = 0; j < f_sprite_get_width(self, spr::s_world_map).Real() / 4; ++j)
            row[j] = -1;
        map[i] = row;
    }
    global[v_Map] = map;
    global[v_Map_position] = Arr({0, 0});
    global[v_Map_discover] = 0;
    auto intoExisting = [](const Var& v) {
        const Value existing = global[v].Get();
        return existing.IsArray() ? existing : Value::NewArray();
    };
    Value zones = intoExisting(v_flags_room_zone);
    for (int32_t i = 0; i < 32; ++i) {
        zones[i] = false;
        zones[32 + i] = 1;
    }
    global[v_flags_room_zone] = zones;
    global[v_flags_persistent] = Array_Filled(64, -1);
    global[v_flags_quests] = Array_Filled(100, -1);
    Value times = intoExisting(v_TA_time), positions = intoExisting(v_TA_position);
    for (int32_t i = 0; i < 16; ++i) {
        times[i] = -1;
        positions[i] = -1;
    }
    global[v_TA_time] = times;
    global[v_TA_position] = positions;
    return Value();
}

GAME_SCRIPT(init_set_macros)
{
    Log(self, {"Setting up macros..."});
    f_ovl_release_mode(self, true);
    return Value();
}

// Builds the control maps and makes sure the one input controller exists.
GAME_SCRIPT(default_set_controls)
{
    Log(self, {"Mapping default control keys..."});
    global[v_Controls] = Controls_New(self);
    Value names = Value::NewArray();
    for (int32_t i = 0; i < int32_t(std::size(kControlMaps)); ++i)
        names[i] = Name(*kControlMaps[i].name);
    global[v_Keymaps] = names;
    return script::instance_create_unique(self, other, 0, 0, obj::o_Controller_inputs);
}

// Row r: column 0 the experience from level r to r + 1, column 1 the running total.
GAME_SCRIPT(init_set_player_xp)
{
    const Value levels = Or(args[0], 99);
    const Value grid = f_ds_grid_create(self, 2, levels);
    f_ds_grid_clear(self, grid, 0);
    f_ds_grid_set(self, grid, 0, 1, 50);
    f_ds_grid_set(self, grid, 1, 1, 50);
    for (int32_t r = 2; Less(r, levels); ++r) {
        const Value need = f_round(self, 20.0 * r * r + 20.0 * r - 50);
        f_ds_grid_set(self, grid, 0, r, need);
        f_ds_grid_set(self, grid, 1, r, Grid_Get(self, grid, 1, r - 1) + need);
    }
    return grid;
}

GAME_SCRIPT(init_get_lang)
{
    Log(self, {"Setting up starting language..."});
    double language = 0;
    const Value os = global[v_os_type].Get();
    if (Equal(os, 0) || Equal(os, 9) || Equal(os, 18)) {
        static const struct { const char* code; double language; } kLanguages[] = {{"es", 1}, {"fr", 2}, {"ja", 3}};
        const std::string code = f_os_get_language(self).Text();
        for (const auto& l : kLanguages)
            if (code == l.code)
                language = l.language;
    }
    Log(self, {"Operative System:", os});
    Log(self, {"OS version:", global[v_os_version].Get() / Value(65536)});
    Log(self, {"Setting up starting language to", script::language_get_prefix(self, other, language)});
    return language;
}

// The common texts the import left: a map, or undefined when the file is
// missing or does not decode (the lookups then find no map).
GAME_SCRIPT(init_get_common_strings)
{
    const Value path = global[v_working_directory].Get() + Value("DATA/data_common_text");
    if (!f_file_exists(self, path).Bool())
        return Value();
    const Value file = f_file_text_open_read(self, path);
    const Value text = script::file_text_read_whole(self, other, file);
    const Value map = f_json_decode(self, text);
    f_file_text_close(self, file);
    return Equal(map, -1) ? Value() : map;
}

GAME_SCRIPT(default_set_settings)
{
    Log(self, {"Setting up default configurations..."});
    global[v_Settings] = Settings_New(script::init_get_lang(self, other), Value(int64_t(0)),
                                      Value(int64_t(1)));
    Value shaders = global[v_Settings][v_VISUAL][v_SHADERS].Get();
    Log(self, {"Verifying if shaders are supported..."});
    const bool supported = f_shaders_are_supported(self).Bool();
    // A shader the game data lacks counts as one that did not compile.
    auto compiled = [&](const std::vector<int32_t>& list) {
        bool all = supported;
        for (size_t i = 0; all && i < list.size(); ++i) {
            std::string message;
            all = game::Script_Try([&] { all = f_shader_is_compiled(self, list[i]).Bool(); }, &message) && all;
        }
        return all;
    };
    if (supported) {
        Log(self, {"Shaders are supported!"});
        Log(self, {"Verifying individual cases..."});
    }
    shaders.Set(v_enable, supported);
    struct Check {
        const Var* member;
        std::vector<int32_t> shaders;
        const char* line;
    };
    // The shader asset indices of each effect's passes.
    const Check checks[] = {{&v_bloom, {3, 0, 23}, "Bloom shaders are supported!"},
                            {&v_recolor, {5, 10, 7}, "Colour shaders are supported!!"},
                            {&v_chroma, {4}, "Chroma shader is supported!"}};
    for (const Check& c : checks) {
        const bool ok = compiled(c.shaders);
        shaders.Set(*c.member, ok);
        if (ok)
            Log(self, {c.line});
    }
    f_display_reset(self, 0, true);
    f_window_set_colour(self, 1967879);
    if (f_file_exists(self, global[v_working_directory].Get() + Value("Settings.uwu")).Bool()) {
        script::game_load_file(self, other, Value(int64_t(4)));
        f_window_set_fullscreen(self, script::game_get_settings(self, other, Name(v_VISUAL), Name(v_fullscreen)));
        f_display_reset(self, 0, script::game_get_settings(self, other, Name(v_VISUAL), Name(v_vsync)));
        Log(self, {"Settings.uwu file found!"});
    }
    // The start-up values, each once: a reset from the pause menu keeps the
    // file being played and its slot (a slot of -1 there made "Slot_-1"
    // saves); the start-up object has set the slot already when it runs.
    auto once = [](const Var& v, const Value& value) {
        if (global[v].Get().IsUndefined())
            global[v] = value;
    };
    once(v_Player_id, Value(int64_t(0)));
    once(v_SAVE_FILE, -1);
    once(v_DIFFICULTY, 1);
    once(v_ROOM_MUSIC_LAST, kDefaultSong);
    script::game_save_file(self, other, Value(int64_t(4)));
    return Value();
}

GAME_GLOBAL_SCRIPT(_INIT_AND_DEFAULT) {}

} // namespace _INIT_AND_DEFAULT
