// _INIT_AND_DEFAULT: the new-file run state, the settings tree, the control
// maps with the input controller, the experience grid, the starting
// language, the common texts and the settings set-up with its file.
#include "state.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace kit;
using game::Array_Filled;
using game::Arr;
using game::Log;
using game::Struct_Of;

namespace {

Builtin f_ovl_release_mode{"ovl_release_mode"}, f_sprite_get_width{"sprite_get_width"},
    f_sprite_get_height{"sprite_get_height"}, f_ds_grid_create{"ds_grid_create"}, f_ds_grid_clear{"ds_grid_clear"},
    f_ds_grid_set{"ds_grid_set"}, f_ds_grid_get{"ds_grid_get"}, f_round{"round"}, f_os_get_language{"os_get_language"},
    f_file_text_open_read{"file_text_open_read"}, f_file_text_close{"file_text_close"},
    f_json_decode{"json_decode"}, f_shaders_are_supported{"shaders_are_supported"},
    f_shader_is_compiled{"shader_is_compiled"}, f_display_reset{"display_reset"},
    f_window_set_colour{"window_set_colour"}, f_window_set_fullscreen{"window_set_fullscreen"},
    f_file_exists{"file_exists"}, f_is_array{"is_array"};
BuiltinVar v_os_type{"os_type"}, v_os_version{"os_version"}, v_working_directory{"working_directory"};

Var v_Player_id{"Player_id"}, v_ROOM_MUSIC{"ROOM_MUSIC"}, v_ROOM_NOISE{"ROOM_NOISE"}, v_ROOM_DARK{"ROOM_DARK"},
    v_ROOM_DARK_ITERS{"ROOM_DARK_ITERS"}, v_ROOM_BLOOM{"ROOM_BLOOM"}, v_ROOM_BLUR{"ROOM_BLUR"},
    v_ROOM_DARKEN{"ROOM_DARKEN"}, v_ROOM_SATURATION{"ROOM_SATURATION"}, v_ROOM_THRESHOLD{"ROOM_THRESHOLD"},
    v_ROOM_RANGE{"ROOM_RANGE"}, v_ROOM_ZONE{"ROOM_ZONE"}, v_ROOM_AREA{"ROOM_AREA"}, v_SAVE{"SAVE"},
    v_TIME_PLAYED{"TIME_PLAYED"}, v_GAME_DONE{"GAME_DONE"}, v_ACT{"ACT"}, v_PLAYER_CLOAK{"PLAYER_CLOAK"},
    v_PLAYER_COLOR{"PLAYER_COLOR"}, v_TIMESPD{"TIMESPD"}, v_LAST_CHOICE{"LAST_CHOICE"},
    v_flags_events{"flags_events"}, v_flags_choices{"flags_choices"}, v_Artifact{"Artifact"},
    v_HUD_items{"HUD_items"}, v_HUD_equip{"HUD_equip"}, v_INVENTORY_SLOTS{"INVENTORY_SLOTS"}, v_Skill{"Skill"},
    v_HUD_item_selected{"HUD_item_selected"}, v_HUD_slot_selected{"HUD_slot_selected"}, v_Map{"Map"},
    v_Map_position{"Map_position"}, v_Map_discover{"Map_discover"}, v_flags_room_zone{"flags_room_zone"},
    v_flags_persistent{"flags_persistent"}, v_flags_quests{"flags_quests"}, v_TA_time{"TA_time"},
    v_TA_position{"TA_position"}, v_Settings{"Settings"}, v_Controls{"Controls"}, v_Keymaps{"Keymaps"},
    v_SAVE_FILE{"SAVE_FILE"}, v_DIFFICULTY{"DIFFICULTY"}, v_ROOM_MUSIC_LAST{"ROOM_MUSIC_LAST"};

// The settings tree's groups and members.
Var m_GAME{"GAME"}, m_DEVICE{"DEVICE"}, m_VISUAL{"VISUAL"}, m_DEBUG{"DEBUG"}, m_ENVIRONMENT{"ENVIRONMENT"},
    m_SHADERS{"SHADERS"}, m_GAMEPLAY{"GAMEPLAY"}, m_SHOW{"SHOW"}, m_CHEATS{"CHEATS"}, m_language{"language"},
    m_text_speed{"text_speed"}, m_music_vol{"music_vol"}, m_sfx_vol{"sfx_vol"}, m_gamepad{"gamepad"},
    m_vibration{"vibration"}, m_keymapping{"keymapping"}, m_fullscreen{"fullscreen"}, m_screen_size{"screen_size"},
    m_hud_size{"hud_size"}, m_vsync{"vsync"}, m_particles{"particles"}, m_brightness{"brightness"},
    m_saturation{"saturation"}, m_water_reflex{"water_reflex"}, m_fancy_water{"fancy_water"},
    m_fancy_grass{"fancy_grass"}, m_enable{"enable"}, m_bloom{"bloom"}, m_chroma{"chroma"}, m_recolor{"recolor"},
    m_fov{"fov"}, m_buffer_jump{"buffer_jump"}, m_coyote_time{"coyote_time"}, m_attack_buffer{"attack_buffer"},
    m_best_choices{"best_choices"}, m_iframes{"iframes"}, m_gui{"gui"}, m_hitbox{"hitbox"}, m_triggers{"triggers"},
    m_enemy_fov{"enemy_fov"}, m_enemy_hp{"enemy_hp"}, m_fake_walls{"fake_walls"}, m_fps{"fps"}, m_input{"input"},
    m_dev_console{"dev_console"}, m_col_enemies{"col_enemies"}, m_inf_hp{"inf_hp"}, m_inf_sta{"inf_sta"},
    m_inf_items{"inf_items"}, m_inf_souls{"inf_souls"}, m_untouchable{"untouchable"};

// The song and noise asset every room falls back to.
constexpr int32_t kDefaultSong = 6;

// --- the settings tree ------------------------------------------------------------------------------

Value Settings_New(const Value& language, const Value& keymapping, const Value& hudSize)
{
    const Value game = Struct_Of({{&m_language, language}, {&m_text_speed, 1.0}, {&m_music_vol, 0.75},
                                  {&m_sfx_vol, 0.55}});
    const Value device = Struct_Of({{&m_gamepad, false}, {&m_vibration, true}, {&m_keymapping, keymapping}});
    const Value environment = Struct_Of({{&m_water_reflex, true}, {&m_fancy_water, true}, {&m_fancy_grass, true}});
    const Value shaders = Struct_Of(
        {{&m_enable, true}, {&m_bloom, true}, {&m_chroma, true}, {&m_recolor, true}, {&m_fov, true}});
    const Value visual = Struct_Of({{&m_fullscreen, true}, {&m_screen_size, 3}, {&m_hud_size, hudSize},
                                    {&m_vsync, true}, {&m_particles, 1}, {&m_brightness, 0.5},
                                    {&m_saturation, 0.5}, {&m_ENVIRONMENT, environment}, {&m_SHADERS, shaders}});
    const Value gameplay = Struct_Of({{&m_buffer_jump, 1}, {&m_coyote_time, 1}, {&m_attack_buffer, 1},
                                      {&m_best_choices, false}, {&m_iframes, 1}});
    const Value show = Struct_Of({{&m_gui, true}, {&m_hitbox, false}, {&m_triggers, false}, {&m_enemy_fov, false},
                                  {&m_enemy_hp, false}, {&m_fake_walls, false}, {&m_fps, false}, {&m_input, false},
                                  {&m_dev_console, false}, {&m_col_enemies, false}});
    const Value cheats = Struct_Of({{&m_inf_hp, false}, {&m_inf_sta, false}, {&m_inf_items, false},
                                    {&m_inf_souls, false}, {&m_untouchable, false}});
    const Value debug = Struct_Of({{&m_GAMEPLAY, gameplay}, {&m_SHOW, show}, {&m_CHEATS, cheats}});
    return Struct_Of({{&m_GAME, game}, {&m_DEVICE, device}, {&m_VISUAL, visual}, {&m_DEBUG, debug}});
}

// --- the control maps --------------------------------------------------------------------------------

// Every map holds the actions in this order.
Var a_left{"left"}, a_right{"right"}, a_up{"up"}, a_down{"down"}, a_jump{"jump"}, a_attack{"attack"},
    a_special{"special"}, a_action{"action"}, a_start{"start"}, a_select{"select"}, a_switch_l{"switch_l"},
    a_switch_r{"switch_r"}, a_use_item{"use_item"}, a_confirm{"confirm"}, a_cancel{"cancel"};
const Var* const kActions[] = {&a_left,   &a_right,  &a_up,       &a_down,     &a_jump,
                               &a_attack, &a_special, &a_action,  &a_start,    &a_select,
                               &a_switch_l, &a_switch_r, &a_use_item, &a_confirm, &a_cancel};

struct ControlMap {
    const char* name;
    int32_t codes[15];
};
// Keyboard maps hold virtual-key codes, gamepad maps the runner's pad codes.
const ControlMap kControlMaps[] = {
    {"keyboard_qwerty_arrows", {37, 39, 38, 40, 90, 88, 67, 38, 13, 77, 65, 68, 83, 90, 88}},
    {"keyboard_qwerty_wasd", {65, 68, 87, 83, 32, 74, 160, 87, 13, 77, 81, 69, 17, 32, 74}},
    {"keyboard_qwertz_arrows", {37, 39, 38, 40, 89, 88, 83, 38, 13, 77, 65, 68, 67, 89, 88}},
    {"keyboard_qwertz_wasd", {65, 68, 87, 83, 32, 74, 160, 87, 13, 77, 81, 69, 17, 32, 74}},
    {"keyboard_azerty_arrows", {37, 39, 38, 40, 87, 88, 83, 38, 13, 77, 81, 68, 67, 87, 88}},
    {"keyboard_azerty_zqsd", {81, 68, 90, 83, 32, 74, 160, 90, 13, 77, 65, 69, 17, 32, 74}},
    {"keyboard_custom", {37, 39, 38, 40, 90, 88, 83, 38, 13, 77, 65, 68, 67, 90, 88}},
    {"gamepad_default",
     {32783, 32784, 32781, 32782, 32769, 32771, 32772, 32770, 32778, 32777, 32775, 32776, 32773, 32769, 32770}},
    {"gamepad_alt_1",
     {32783, 32784, 32781, 32782, 32770, 32772, 32769, 32781, 32778, 32777, 32773, 32774, 32771, 32769, 32770}},
    {"gamepad_alt_2",
     {32785, 32785, 32786, 32786, 32769, 32770, 32772, 32771, 32778, 32777, 32775, 32776, 32773, 32769, 32770}},
    {"gamepad_alt_3",
     {32785, 32785, 32786, 32786, 32770, 32772, 32769, 32786, 32778, 32777, 32773, 32774, 32771, 32769, 32770}},
    {"gamepad_custom",
     {32783, 32784, 32781, 32782, 32769, 32770, 32772, 32771, 32778, 32777, 32775, 32776, 32773, 32769, 32770}},
};

Builtin f_variable_struct_set{"variable_struct_set"};

Value Controls_New(Self self)
{
    Value controls = Value::NewStruct();
    for (const ControlMap& m : kControlMaps) {
        Value map = Value::NewStruct();
        for (int i = 0; i < 15; ++i)
            map.Set(*kActions[i], m.codes[i]);
        f_variable_struct_set(self, controls, m.name, map);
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
        events.Set(act, Array_Filled(256, -1));
    global[v_flags_events] = events;
    global[v_flags_choices] = Array_Filled(128, -1);
    global[v_Artifact] = Array_Filled(24, -1);
    // Each empty slot gets a record of its own: nothing can change one slot through another.
    auto emptySlots = [&](int32_t count) {
        Value slots = Value::NewArray();
        for (int32_t i = count - 1; i >= 0; --i)
            slots.Set(i, Call(code::ovl_Script_Item, self, other, 0));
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
            row.Set(j, -1);
        map.Set(i, row);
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
        zones.Set(i, false);
        zones.Set(32 + i, 1);
    }
    global[v_flags_room_zone] = zones;
    global[v_flags_persistent] = Array_Filled(64, -1);
    global[v_flags_quests] = Array_Filled(100, -1);
    Value times = intoExisting(v_TA_time), positions = intoExisting(v_TA_position);
    for (int32_t i = 0; i < 16; ++i) {
        times.Set(i, -1);
        positions.Set(i, -1);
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
        names.Set(i, kControlMaps[i].name);
    global[v_Keymaps] = names;
    return Call(code::ovl_Script_instance_create_unique, self, other, 0, 0, obj::o_Controller_inputs);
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
    Log(self, {"Setting up starting language to", Call(code::ovl_Script_language_get_prefix, self, other, language)});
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
    const Value text = Call(code::ovl_Script_file_text_read_whole, self, other, file);
    const Value map = f_json_decode(self, text);
    f_file_text_close(self, file);
    return Equal(map, -1) ? Value() : map;
}

GAME_SCRIPT(default_set_settings)
{
    Log(self, {"Setting up default configurations..."});
    global[v_Settings] = Settings_New(Call(code::ovl_Script_init_get_lang, self, other), Value(int64_t(0)),
                                      Value(int64_t(1)));
    Value shaders = global[v_Settings][m_VISUAL][m_SHADERS].Get();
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
    shaders.Set(m_enable, supported);
    struct Check {
        const Var* member;
        std::vector<int32_t> shaders;
        const char* line;
    };
    // The shader asset indices of each effect's passes.
    const Check checks[] = {{&m_bloom, {3, 0, 23}, "Bloom shaders are supported!"},
                            {&m_recolor, {5, 10, 7}, "Colour shaders are supported!!"},
                            {&m_chroma, {4}, "Chroma shader is supported!"}};
    for (const Check& c : checks) {
        const bool ok = compiled(c.shaders);
        shaders.Set(*c.member, ok);
        if (ok)
            Log(self, {c.line});
    }
    f_display_reset(self, 0, true);
    f_window_set_colour(self, 1967879);
    if (f_file_exists(self, global[v_working_directory].Get() + Value("Settings.uwu")).Bool()) {
        Call(code::ovl_Script_game_load_file, self, other, Value(int64_t(4)));
        f_window_set_fullscreen(self, Call(code::ovl_Script_game_get_settings, self, other, "VISUAL", "fullscreen"));
        f_display_reset(self, 0, Call(code::ovl_Script_game_get_settings, self, other, "VISUAL", "vsync"));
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
    Call(code::ovl_Script_game_save_file, self, other, Value(int64_t(4)));
    return Value();
}

GAME_GLOBAL_SCRIPT(_INIT_AND_DEFAULT)
{
    Globals_Bind({{"default_set_file", ovl_Script_default_set_file},
                  {"init_set_macros", ovl_Script_init_set_macros},
                  {"default_set_controls", ovl_Script_default_set_controls},
                  {"init_set_player_xp", ovl_Script_init_set_player_xp},
                  {"init_get_lang", ovl_Script_init_get_lang},
                  {"init_get_common_strings", ovl_Script_init_get_common_strings},
                  {"default_set_settings", ovl_Script_default_set_settings}});
    return Value();
}
