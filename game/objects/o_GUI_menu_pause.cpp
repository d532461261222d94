// o_GUI_menu_pause: the pause menu. Its Create freezes the game under a
// snapshot of the last frame (and of the room's darkness), hides the HUD,
// lowers the music and deactivates the world but the main and input
// controllers; its Step runs the seven tabs (summary, equipment, artifacts,
// map, quests, settings, accessibility) and the opening and closing fades;
// its user events compute what the tabs show and paint the still pictures
// (tab foreground, map, quest list, help box) into surfaces that the Draw
// GUI event composes over the snapshot. Destroy gives the music, the player
// and the HUD back; Clean Up frees the surfaces and writes the settings.
#include "gui.h"
#include "player.h"

#include <cmath>
#include <string>

namespace o_GUI_menu_pause {

using namespace kit;

namespace {

// Menu states of the shared numbering.
constexpr double kOpen = 3, kHelp = 17, kOpening = 27, kClosing = 28, kList = 29;
enum Tab { kSummary, kEquip, kArtifacts, kMapTab, kQuests, kSettings, kAccess };

// Actions.
constexpr int32_t kLeft = 1, kRight = 2, kUp = 3, kDown = 4, kSpecial = 7, kSwitchL = 9, kSwitchR = 10,
                  kUseItem = 13, kStart = 14, kSelect = 15, kJump = 16, kCancel = 17, kDirections = 0;

// Colours (red in the low byte).
constexpr int32_t kWhite = 16777215, kSelShadow = 2097280, kDim = 6769487, kGlow = 5275647, kPale = 16761538,
                  kKindName = 46076, kBarFill = 3466240, kBarBack = 798732, kInertShadow = 460574, kBlack = 0,
                  kDoneText = 4899723, kArtTint = 1513429;

constexpr double kOpenAlpha = 0.75, kPanel = 0.66, kPatternAlpha = 30.0 / 255;
constexpr double kGui_W = 384, kGui_H = 216;
constexpr double kQuestRow = 14, kQuestView = 126, kQuestTrack = 112;
constexpr int32_t kSlots = 7, kInventoryShown = 100, kArtifactCount = 24;
constexpr int32_t kNoone = -4;

const char* const kItemStats[] = {"STR", "DEF", "CON", "LCK", "SPD_COST", "STA_COST"};

// The rectangle each help page cuts out of the darkened screen; page 0 for any other value.
constexpr double kHelpRects[][4] = {{24, 42, 128, 54},   {44, 52, 96, 54},    {32, 60, 144, 100}, {24, 108, 128, 116},
                                    {24, 124, 128, 144}, {255, 45, 361, 102}, {255, 111, 361, 193}, {25, 153, 247, 191},
                                    {200, 155, 245, 162}, {27, 168, 245, 187}};
constexpr double kHelpPages = 10;

const char* const kArtNameUnknown = "?????? ??????";

// --- small helpers ---------------------------------------------------------------------------------------

bool Pressed(Self self, int32_t action) { return script::key_get_pressed(self, self, action).Bool(); }
bool Held(Self self, int32_t action) { return script::key_get_hold(self, self, action).Bool(); }
void Sfx(Self self, int32_t sound, double gain = 1, double pitch = 1) { script::sfx_play(self, self, sound, gain, pitch); }
void Accept(Self self) { Sfx(self, snd::snd_confirm, 0.75); }
void Back(Self self, double pitch = 1) { Sfx(self, snd::snd_menu_back, 0.75, pitch); }
void Move(Self self, double gain, double pitch) { Sfx(self, snd::snd_cursor, gain, pitch); }

bool Is(Self self, const Var& v, double n) { return Equal(self[v].Get(), n); }

// MENU_SELECTOR_POSITION[i] and its write.
Value Sel(Self self, int32_t i) { return self[v_MENU_SELECTOR_POSITION].Get().At(i); }
void Sel_Set(Self self, int32_t i, const Value& v)
{
    Value cursor = self[v_MENU_SELECTOR_POSITION].Get();
    cursor[i] = v;
    self[v_MENU_SELECTOR_POSITION] = cursor;
}

// An element of an array variable, and its write.
Value Elem(Self self, const Var& v, int32_t i) { return self[v].Get().At(i); }
void Elem_Set(Self self, const Var& v, int32_t i, const Value& value)
{
    Value array = self[v].Get();
    array[i] = value;
    self[v] = array;
}
// Cell [g][r] of an array of groups, and its write.
Value Cell(Self self, const Var& v, int32_t g, int32_t r) { return self[v].Get().At(g).At(r); }
void Cell_Set(Self self, const Var& v, int32_t g, int32_t r, const Value& value)
{
    Value all = self[v].Get();
    Value group = all.At(g);
    group[r] = value;
    all[g] = group;
    self[v] = all;
}

// -1 for the first action (also when both are pressed), +1 for the second alone.
int32_t Dir(Self self, int32_t minus) { return Pressed(self, minus) ? -1 : 1; }

// The cursor [i] moved by d and clamped; answers whether it changed.
bool Cursor_Step(Self self, int32_t i, double d, double lo, double hi)
{
    const Value old = Sel(self, i);
    Sel_Set(self, i, f_clamp(self, old + Value(d), lo, hi));
    return !Equal(old, Sel(self, i));
}

Value Fade(Self self) { return self[v_bg_alpha].Get() / Value(kOpenAlpha); }
Value Bg(Self self, int32_t i) { return Elem(self, v_bg_colour, i); }
void Bg_Recompute(Self self)
{
    self[v_bg_colour] = game::Arr({script::GUI_get_bg_colour(self, self), script::GUI_get_bg_colour(self, self, 0.5)});
}

Value Keys(Self self, std::initializer_list<const char*> keys) { return game::Common_Texts(self, keys); }

// Keys "<prefix><n>" for n from first to last.
Value Keys_Numbered(Self self, const std::string& prefix, int32_t first, int32_t last, bool twoDigits = false)
{
    Value list = Value::NewArray();
    for (int32_t n = first; n <= last; ++n) {
        std::string key = prefix + std::to_string(n);
        if (twoDigits && n < 10)
            key = prefix + "0" + std::to_string(n);
        list[n - first] = key;
    }
    return script::common_get_array(self, self, list);
}

void Shadow_Text(Self self, double x, double y, const Value& text, const Value& colour, const Value& shadow)
{
    script::draw_text_shadow(self, self, x, y, text, colour, 1, shadow);
}

void Align(Self self, int32_t h, int32_t v)
{
    f_draw_set_halign(self, h);
    f_draw_set_valign(self, v);
}

Value Font(Self self, int32_t kind) { return script::font_get(self, self, kind); }

// The script a row of the option tables calls, as the global functions hold it.
Value Script_Ref(Self self, const char* name) { return f_variable_struct_get(self, g_pGlobalObject, name); }

// The map sprite's size.
double Map_W(Self self) { return f_sprite_get_width(self, spr::s_world_map).Real(); }
double Map_H(Self self) { return f_sprite_get_height(self, spr::s_world_map).Real(); }

// The quest list rebuilt with the current order and filter; the list it replaces goes.
void Quests_Rebuild(Self self)
{
    const Value old = self[v_MENU_QUESTS_ID].Get();
    self[v_MENU_QUESTS_ID] =
        script::quests_get_id_all(self, self, kNoone, self[v_quests_sorted].Get(), self[v_quests_main].Get());
    if (!old.IsUndefined() && f_ds_exists(self, old, 2).Bool())
        f_ds_list_destroy(self, old);
}

void Quests_Count(Self self)
{
    self[v_quests_active] = f_ds_list_size(self, self[v_MENU_QUESTS_ID].Get());
    self[v_quests_surf_h] = f_max(self, kQuestRow, Value(kQuestRow) * self[v_quests_active].Get());
}

// --- the option rows -------------------------------------------------------------------------------------

// The two tabs of option rows: their tables, events and slider range.
struct RowTab {
    const Var& titles;
    const Var& subtitles;
    const Var& values;
    const Var& types;
    const Var& scripts;
    int32_t sliderEvent, actionEvent;
    double top; // the slider's largest value
};
const RowTab kSettingsRows{v_MENU_SETTINGS_TITLES, v_MENU_SETTINGS_SUBTITLES, v_MENU_SETTINGS_VALUES,
                           v_MENU_SETTINGS_VALUES_TYPE, v_MENU_SETTINGS_SCRIPTS, 3, 4, 1};
const RowTab kAccessRows{v_MENU_ACCESSIBILITY_TITLES, v_MENU_ACCESSIBILITY_SUBTITLES, v_MENU_ACCESSIBILITY_VALUES,
                         v_MENU_ACCESSIBILITY_VALUES_TYPE, v_MENU_ACCESSIBILITY_SCRIPTS, 10, 11, 2};

// One row as the tables are built: its value, type and script name (null: none).
struct Row {
    Value value;
    int32_t type;
    const char* script;
};

Value Setting(std::initializer_list<const Var*> path)
{
    Value v = global[v_Settings].Get();
    for (const Var* member : path)
        v = v.Get(*member);
    return v;
}

std::vector<std::vector<Row>> Settings_Rows(Self self)
{
    const bool full = Setting({&v_VISUAL, &v_fullscreen}).Bool();
    const Value pad = script::common_get(self, self, Setting({&v_DEVICE, &v_gamepad}).Bool() ? "UI_LABEL_GAMEPAD"
                                                                                               : "UI_LABEL_KEYBOARD");
    return {
        {{Setting({&v_GAME, &v_music_vol}), 4, "settings_set_music_vol"},
         {Setting({&v_GAME, &v_sfx_vol}), 4, "settings_set_sfx_vol"},
         {script::language_get_prefix(self, self), 3, "settings_toggle_lang"},
         {Setting({&v_GAME, &v_text_speed}), 2, "settings_toggle_textspeed"},
         {"", 0, "settings_set_bg_color"}},
        {{Setting({&v_VISUAL, &v_fullscreen}), 1, "settings_toggle_fullscreen"},
         {Setting({&v_VISUAL, &v_vsync}), 1, "settings_toggle_vsync"},
         {Setting({&v_VISUAL, &v_screen_size}), full ? -1 : 2, full ? nullptr : "settings_toggle_resolution"},
         {Setting({&v_VISUAL, &v_particles}), 4, "settings_set_particles"},
         {Setting({&v_VISUAL, &v_ENVIRONMENT, &v_water_reflex}), 1, "settings_toggle_fancy_env"}},
        {{pad, 3, "settings_toggle_controller"},
         {Setting({&v_DEVICE, &v_vibration}), 1, "settings_toggle_vibration"},
         {"", -1, nullptr}},
        {{Setting({&v_VISUAL, &v_SHADERS, &v_enable}), 1, "settings_toggle_shaders_all"},
         {Setting({&v_VISUAL, &v_SHADERS, &v_bloom}), 1, "settings_toggle_shaders_bloom"},
         {Setting({&v_VISUAL, &v_SHADERS, &v_recolor}), 1, "settings_toggle_shaders_recolor"},
         {Setting({&v_VISUAL, &v_SHADERS, &v_chroma}), 1, "settings_toggle_shaders_chroma"},
         {Setting({&v_VISUAL, &v_SHADERS, &v_fov}), 1, "settings_toggle_shaders_fov"}},
    };
}

std::vector<std::vector<Row>> Access_Rows(Self self)
{
    auto show = [](const Var& name) { return game::Debug_Setting(v_SHOW, name); };
    auto play = [](const Var& name) { return game::Debug_Setting(v_GAMEPLAY, name); };
    auto cheat = [](const Var& name) { return game::Debug_Setting(v_CHEATS, name); };
    const Value hud = script::common_get(self, self, Equal(Setting({&v_VISUAL, &v_hud_size}), 0)
                                                         ? "UI_LABEL_HUD_ORIGINAL"
                                                         : "UI_LABEL_HUD_DYNAMIC");
    return {
        {{Setting({&v_VISUAL, &v_brightness}), 4, "access_set_brightness"},
         {Setting({&v_VISUAL, &v_saturation}), 4, "access_set_saturation"},
         {show(v_col_enemies), 1, "access_toggle_col_enemies"},
         {hud, 3, "access_set_hud_size"},
         {show(v_gui), 1, "access_toggle_gui"}},
        {{play(v_buffer_jump), 2, "access_set_buffer_jump"},
         {play(v_coyote_time), 2, "access_set_coyote_time"},
         {play(v_attack_buffer), 2, "access_set_attack_buffer"},
         {play(v_best_choices), 1, "access_toggle_best_choices"},
         {show(v_fake_walls), 1, "access_toggle_fake_walls"},
         {play(v_iframes), 2, "access_set_iframes"}},
        {{cheat(v_inf_hp), 1, "access_toggle_inf_hp"},
         {cheat(v_inf_sta), 1, "access_toggle_inf_sta"},
         {cheat(v_inf_items), 1, "access_toggle_inf_items"},
         {cheat(v_inf_souls), 1, "access_toggle_inf_souls"},
         {cheat(v_untouchable), 1, "access_toggle_untouchable"}},
        {{show(v_dev_console), 1, "access_toggle_dev_console"},
         {show(v_hitbox), 1, "access_toggle_hitbox"},
         {show(v_triggers), 1, "access_toggle_triggers"},
         {show(v_enemy_fov), 1, "access_toggle_enemy_fov"},
         {show(v_fps), 1, "access_toggle_fps"}},
    };
}

void Tables_Build(Self self, const RowTab& tab, const std::vector<std::vector<Row>>& rows)
{
    Value values = Value::NewArray(), types = Value::NewArray(), scripts = Value::NewArray();
    for (size_t g = 0; g < rows.size(); ++g) {
        Value vg = Value::NewArray(), tg = Value::NewArray(), sg = Value::NewArray();
        for (size_t r = 0; r < rows[g].size(); ++r) {
            const Row& row = rows[g][r];
            vg[int32_t(r)] = row.value;
            tg[int32_t(r)] = row.type;
            sg[int32_t(r)] = row.script != nullptr ? Script_Ref(self, row.script) : Value();
        }
        values[int32_t(g)] = vg;
        types[int32_t(g)] = tg;
        scripts[int32_t(g)] = sg;
    }
    self[tab.values] = values;
    self[tab.types] = types;
    self[tab.scripts] = scripts;
}

// A slider row moves by 0.05 within its range and the script is told the new value.
void Row_Slide(Self self, const RowTab& tab)
{
    const int32_t g = Sel(self, 0).Int(), r = Sel(self, 1).Int();
    const Value script = Cell(self, tab.scripts, g, r);
    if (script.IsUndefined())
        return;
    const double d = Pressed(self, kLeft) ? -0.05 : 0.05;
    Cell_Set(self, tab.values, g, r, Cell(self, tab.values, g, r) + Value(d));
    Cell_Set(self, tab.values, g, r, f_clamp(self, Cell(self, tab.values, g, r), 0, tab.top));
    CallValue(script, self, self, {Cell(self, tab.values, g, r)});
}

// Any other row calls its script and shows what it answers; the colour row opens the editor.
void Row_Activate(Self self, const RowTab& tab)
{
    const int32_t g = Sel(self, 0).Int(), r = Sel(self, 1).Int();
    const Value type = Cell(self, tab.types, g, r), script = Cell(self, tab.scripts, g, r);
    if (script.IsUndefined())
        return;
    if (Equal(type, 1) || Equal(type, 2) || Equal(type, 3)) {
        const Value result = CallValue(script, self, self, {});
        Cell_Set(self, tab.values, g, r, result); // the table as the script left it
        return;
    }
    self[v_MENU_LOCK] = true;
}

// --- the Step's parts ------------------------------------------------------------------------------------

void Opening(Self self)
{
    self[v_bg_alpha] = f_min(self, self[v_bg_alpha].Get() + Value(0.05), kOpenAlpha);
    if (GreaterEq(self[v_bg_alpha].Get(), kOpenAlpha))
        self[v_MENU_STATE] = kOpen;
}

void Closing(Self self, Other other)
{
    self[v_bg_alpha] = f_max(self, self[v_bg_alpha].Get() - Value(0.1), 0);
    if (LessEq(self[v_bg_alpha].Get(), 0.2))
        for (int32_t object : {obj::o_Controller_camera, obj::o_Controller_cutscenes, obj::o_Controller_illumination,
                               obj::o_PostProcess_Overlay, obj::o_PostProcess_Tilemaps})
            f_instance_activate_object(self, object);
    if (LessEq(self[v_bg_alpha].Get(), 0)) {
        f_instance_activate_all(self);
        script::HUD_update_values(self, other);
        script::del(self, other);
    }
}

void Start_Closing(Self self)
{
    self[v_MENU_STATE] = kClosing;
    self[v_MENU_LOCK] = true;
}

// Map tab entered: its target computed and the view put on it at once.
void Map_Jump(Self self)
{
    f_event_user(self, 5);
    const Value to = self[v_MENU_MAP_TO_POSITION].Get();
    self[v_MENU_SELECTOR_POSITION] = game::Arr({to.At(0), to.At(1), 0});
}

void Tab_Switch(Self self)
{
    const bool left = Pressed(self, kSwitchL), right = Pressed(self, kSwitchR);
    if (!left && !right)
        return;
    const int32_t last = f_array_length(self, self[v_MENU_TITLES].Get()).Int() - 1;
    const Value old = self[v_MENU_LABEL].Get();
    const int32_t d = left ? -1 : 1;
    self[v_MENU_LABEL] += d;
    if ((Is(self, v_MENU_LABEL, kArtifacts) && !script::artifact_get_tab_unlocked(self, self).Bool()) ||
        (Is(self, v_MENU_LABEL, kQuests) && !script::quest_get_tab_unlocked(self, self).Bool()))
        self[v_MENU_LABEL] += d;
    self[v_MENU_LABEL] = f_clamp(self, self[v_MENU_LABEL].Get(), 0, last);
    if (!Equal(old, self[v_MENU_LABEL].Get())) {
        self[v_MENU_SELECTOR_POSITION] = game::Arr({0, 0, 0});
        f_event_user(self, 7);
        Move(self, 0.66, right ? 0.75 : 0.85);
    }
    if (Is(self, v_MENU_LABEL, kMapTab))
        Map_Jump(self);
}

void Close_Keys(Self self)
{
    if (Pressed(self, kStart) || Pressed(self, kCancel) || (Pressed(self, kSelect) && Is(self, v_MENU_LABEL, kMapTab)))
        Start_Closing(self);
}

// Equipment: up and down move over the seven slots, jump opens the inventory
// list for the slot, special the help box. Answers whether the step ends.
bool Equip_Browse(Self self)
{
    if (Pressed(self, kUp) || Pressed(self, kDown)) {
        if (Cursor_Step(self, 0, Dir(self, kUp), 0, kSlots - 1))
            Move(self, 0.65, Pressed(self, kDown) ? 1.0 : 1.1);
        f_event_user(self, 1);
    }
    if (Pressed(self, kJump)) {
        self[v_MENU_STATE] = kList;
        Accept(self);
        const int32_t slot = Sel(self, 0).Int(), entry = Sel(self, 1).Int();
        const Value keys = game::Arr({kItemStats[0], kItemStats[1], kItemStats[2], kItemStats[3], kItemStats[4],
                                      kItemStats[5]});
        self[v_MENU_EQUIP_ITEM_STATS] = script::item_get_stats(self, self, Elem(self, v_MENU_ITEM_ID, slot), keys);
        self[v_MENU_EQUIP_OTHER_STATS] =
            script::item_get_stats(self, self, Elem(self, v_MENU_EQUIP_INV_ID, entry), keys);
        Elem_Set(self, v_MENU_EQUIP_ITEM_KIND, 0, Elem(self, v_MENU_EQUIP_ITEM_KIND_NEED, slot));
        Elem_Set(self, v_MENU_EQUIP_ITEM_KIND, 1,
                 script::item_get_kind_group(self, self, Elem(self, v_MENU_EQUIP_ITEM_KIND, 0),
                                             Elem(self, v_MENU_EQUIP_INV_ID, entry)));
        f_event_user(self, 1);
        return true;
    }
    if (Pressed(self, kSpecial)) {
        self[v_MENU_STATE] = kHelp;
        Sfx(self, snd::snd_confirm, 0.75, 0.66);
        f_event_user(self, 8);
        return true;
    }
    return false;
}

// The slot under the slot cursor and the inventory entry under the inventory
// cursor change places: the swap works on the cursors' own slots, so of two
// slots holding the same item id the chosen one is the one exchanged.
void Equip_Swap(Self self, Other other)
{
    const int32_t slot = Sel(self, 0).Int(), entry = Sel(self, 1).Int();
    Value hands = global[v_HUD_items].Get(), equip = global[v_HUD_equip].Get();
    Value inventory = global[v_INVENTORY_SLOTS].Get();
    const Value put = slot < 4 ? hands.At(slot) : equip.At(slot - 4);
    const Value take = inventory.At(entry);
    if (slot < 4) {
        hands[slot] = take;
        global[v_HUD_items] = hands;
    } else {
        equip[slot - 4] = take;
        global[v_HUD_equip] = equip;
    }
    inventory[entry] = put;
    global[v_INVENTORY_SLOTS] = inventory;
    script::player_update_stats(self, other);
    f_event_user(self, 0);
    self[v_MENU_STATE] = kOpen;
    Accept(self);
    f_event_user(self, 1);
}

void Equip_List(Self self, Other other)
{
    if (Pressed(self, kUp) || Pressed(self, kDown) || Pressed(self, kLeft) || Pressed(self, kRight)) {
        const double d = (Pressed(self, kUp) || Pressed(self, kDown)) ? Dir(self, kUp) : 5 * Dir(self, kLeft);
        const bool moved = Cursor_Step(self, 1, d, 0, kInventoryShown - 1);
        const Value i = Sel(self, 1);
        Sel_Set(self, 2, Less(i, 3) ? i : Greater(i, 97) ? Value(6) - f_abs(self, i - Value(100)) : Value(3));
        const Value id = Elem(self, v_MENU_EQUIP_INV_ID, i.Int());
        self[v_MENU_EQUIP_OTHER_STATS] = script::item_get_stats(
            self, self, id,
            game::Arr({kItemStats[0], kItemStats[1], kItemStats[2], kItemStats[3], kItemStats[4], kItemStats[5]}));
        Elem_Set(self, v_MENU_EQUIP_ITEM_KIND, 1,
                 script::item_get_kind_group(self, self, Elem(self, v_MENU_EQUIP_ITEM_KIND, 0), id));
        if (moved)
            Move(self, 0.65, Pressed(self, kDown) ? 1.0 : 1.1);
        f_event_user(self, 1);
    }
    if (Pressed(self, kCancel)) {
        self[v_MENU_STATE] = kOpen;
        Back(self);
        f_event_user(self, 1);
        return;
    }
    if (Pressed(self, kJump)) {
        if (Elem(self, v_MENU_EQUIP_ITEM_KIND, 1).Bool())
            Equip_Swap(self, other);
        else
            Back(self);
    }
}

void Help_Box(Self self)
{
    if (Less(self[v_help_step].Get(), kHelpPages)) {
        self[v_help_alpha] = f_clamp(self, self[v_help_alpha].Get() + Value(0.05), 0, 1);
        if (Pressed(self, kJump)) {
            self[v_help_step] += 1;
            Sfx(self, snd::snd_confirm, 0.75, 0.66);
            f_event_user(self, 8);
        }
        return;
    }
    self[v_help_alpha] = f_clamp(self, self[v_help_alpha].Get() - Value(0.1), 0, 1);
    if (LessEq(self[v_help_alpha].Get(), 0)) {
        self[v_MENU_STATE] = kOpen;
        self[v_help_step] = 0;
    }
}

bool Artifacts_Browse(Self self)
{
    const bool l = Pressed(self, kLeft), r = Pressed(self, kRight), u = Pressed(self, kUp), d = Pressed(self, kDown);
    if (l || r || u || d) {
        const Value old = Sel(self, 0);
        Value n = old;
        if (l || r)
            n = n + Value(l ? -1 : 1);
        else if (u && Greater(n, 5))
            n = n - Value(6);
        else if (d && Less(n, 18))
            n = n + Value(6);
        Sel_Set(self, 0, f_clamp(self, n, 0, kArtifactCount - 1));
        if (!Equal(old, Sel(self, 0)))
            Move(self, 0.65, (u || l) ? 1.0 : 1.1);
        f_event_user(self, 2);
    }
    if (!Pressed(self, kJump))
        return false;
    const int32_t i = Sel(self, 0).Int();
    Value artifacts = global[v_Artifact].Get();
    if (Greater(artifacts.At(i), -1)) {
        artifacts[i] = !artifacts.At(i).Bool();
        global[v_Artifact] = artifacts;
        Accept(self);
    } else {
        Back(self);
    }
    f_event_user(self, 7);
    return true;
}

void Map_Browse(Self self)
{
    const double w = Map_W(self), h = Map_H(self);
    const Value to = self[v_MENU_MAP_TO_POSITION].Get();
    auto clampView = [&] {
        const Value reach = self[v_MENU_MAP_SCALE].Get() - Value(1);
        Sel_Set(self, 0, f_clamp(self, Sel(self, 0), 0, reach * Value(w / 2)));
        Sel_Set(self, 1, f_clamp(self, Sel(self, 1), 0, reach * Value(h / 2)));
    };
    if (self[v_MENU_MAP_CENTER].Bool()) {
        if (script::near(self, self, Sel(self, 0), to.At(0), 0.5).Bool() &&
            script::near(self, self, Sel(self, 1), to.At(1), 0.5).Bool()) {
            self[v_MENU_MAP_CENTER] = false;
        } else {
            Sel_Set(self, 0, f_lerp(self, Sel(self, 0), to.At(0), 0.125));
            Sel_Set(self, 1, f_lerp(self, Sel(self, 1), to.At(1), 0.125));
        }
    } else {
        const Value reach = self[v_MENU_MAP_SCALE].Get() - Value(1);
        if (Held(self, kLeft) || Held(self, kRight))
            Sel_Set(self, 0, f_clamp(self, Sel(self, 0) + Value(Held(self, kLeft) ? -1 : 1), 0, reach * Value(w / 2)));
        if (Held(self, kUp) || Held(self, kDown))
            Sel_Set(self, 1, f_clamp(self, Sel(self, 1) + Value(Held(self, kUp) ? -1 : 1), 0, reach * Value(h / 2)));
        if (Pressed(self, kUseItem))
            Elem_Set(self, v_MENU_MAP_TO_POSITION, 2,
                     Equal(f_round(self, Elem(self, v_MENU_MAP_TO_POSITION, 2)), 1) ? 2 : 1);
        if (Pressed(self, kSpecial)) {
            Elem_Set(self, v_MENU_MAP_TO_POSITION, 2, 2);
            f_event_user(self, 5);
            Sfx(self, snd::snd_confirm, 0.75, 0.66);
        }
    }
    const Value target = Elem(self, v_MENU_MAP_TO_POSITION, 2);
    if (script::near(self, self, self[v_MENU_MAP_SCALE].Get(), target, 0).Bool()) {
        self[v_MENU_MAP_SCALE] = f_round(self, self[v_MENU_MAP_SCALE].Get());
    } else {
        self[v_MENU_MAP_SCALE] = f_lerp(self, self[v_MENU_MAP_SCALE].Get(), target, 0.125);
        clampView();
    }
}

void Quests_Browse(Self self)
{
    if (Pressed(self, kUp) || Pressed(self, kDown)) {
        const Value top = f_max(self, 0, self[v_quests_active].Get() - Value(1));
        if (Cursor_Step(self, 0, Dir(self, kUp), 0, top.Real())) {
            f_event_user(self, 9);
            Move(self, 0.65, Pressed(self, kDown) ? 1.0 : 1.1);
        }
    }
    const bool special = Pressed(self, kSpecial), left = Pressed(self, kLeft), right = Pressed(self, kRight);
    if (special || left || right) {
        if (special) {
            const Value s = self[v_quests_sorted].Get();
            self[v_quests_sorted] = Equal(s, kNoone) ? Value(false) : s.Bool() ? Value(kNoone) : Value(true);
        } else {
            const Value m = self[v_quests_main].Get();
            if (Equal(m, kNoone))
                self[v_quests_main] = right;
            else if (right)
                self[v_quests_main] = m.Bool() ? Value(false) : Value(kNoone);
            else
                self[v_quests_main] = m.Kind() == KIND_BOOL && !m.Bool() ? Value(true) : Value(kNoone);
        }
        Sel_Set(self, 0, 0);
        Quests_Rebuild(self);
        Quests_Count(self);
        f_event_user(self, 9);
        Sfx(self, snd::snd_confirm, 0.75, 0.66);
    }
    Elem_Set(self, v_quests_yoff, 1, Value(kQuestRow) * Sel(self, 0));
    Elem_Set(self, v_quests_yoff, 0,
             f_lerp(self, Elem(self, v_quests_yoff, 0), Elem(self, v_quests_yoff, 1), 0.2));
}

// Settings and accessibility: up and down over the sections, jump opens one
// (or, on the settings tab, quick-saves or resets). Answers whether the step ends.
bool Rows_Browse(Self self, Other other, const RowTab& tab)
{
    const int32_t n = f_array_length(self, self[tab.titles].Get()).Int();
    if (Pressed(self, kUp) || Pressed(self, kDown))
        if (Cursor_Step(self, 0, Dir(self, kUp), 0, n - 1))
            Move(self, 0.65, Pressed(self, kDown) ? 1.0 : 1.1);
    if (!Pressed(self, kJump))
        return false;
    const bool settings = &tab == &kSettingsRows;
    const Value c = Sel(self, 0);
    if (!settings || Less(c, n - 2)) {
        self[v_MENU_STATE] = kList;
    } else if (Equal(c, n - 2)) {
        script::game_save_file(self, other, 6);
        f_game_restart(self);
    } else {
        script::default_set_settings(self, other);
        global[v_PLAYER_COLOR] = game::Arr({7, 7, 50});
        self[v_MENU_SELECTOR_POSITION] = game::Arr({0, 0, 0});
        self[v_MENU_STATE] = kClosing;
    }
    Accept(self);
    return true;
}

void Colour_Editor(Self self)
{
    if (Pressed(self, kUp) || Pressed(self, kDown))
        if (Cursor_Step(self, 2, Dir(self, kUp), 0, 2))
            Move(self, 0.66, Pressed(self, kDown) ? 1.0 : 1.1);
    if (Pressed(self, kLeft) || Pressed(self, kRight)) {
        const bool left = Pressed(self, kLeft);
        const int32_t k = Sel(self, 2).Int();
        Value colour = global[v_PLAYER_COLOR].Get();
        colour[k] = f_clamp(self, colour.At(k) + Value(left ? -1.28 : 1.28), 0, 128);
        global[v_PLAYER_COLOR] = colour;
        Bg_Recompute(self);
        Move(self, 0.65, left ? 0.85 : 0.95);
    }
    if (Pressed(self, kJump)) {
        self[v_MENU_LOCK] = false;
        Sel_Set(self, 2, 0);
        self[v_MENU_SETTINGS_RGB] = script::player_get_color_array(self, self);
        Bg_Recompute(self);
        Accept(self);
    } else if (Pressed(self, kCancel)) {
        self[v_MENU_LOCK] = false;
        Sel_Set(self, 2, 0);
        const Value rgb = self[v_MENU_SETTINGS_RGB].Get();
        global[v_PLAYER_COLOR] = game::Arr({rgb.At(0), rgb.At(1), rgb.At(2)});
        Bg_Recompute(self);
        Back(self);
    }
}

void Rows_List(Self self, const RowTab& tab)
{
    if (&tab == &kSettingsRows && self[v_MENU_LOCK].Bool()) {
        Colour_Editor(self);
        return;
    }
    auto type = [&] { return Cell(self, tab.types, Sel(self, 0).Int(), Sel(self, 1).Int()); };
    if (Pressed(self, kUp) || Pressed(self, kDown)) {
        const int32_t rows = f_array_length(self, Elem(self, tab.subtitles, Sel(self, 0).Int())).Int();
        if (Cursor_Step(self, 1, Dir(self, kUp), 0, rows - 1))
            Move(self, 0.85, Pressed(self, kDown) ? 1.0 : 1.1);
    }
    if ((Pressed(self, kLeft) || Pressed(self, kRight)) && Equal(type(), 4)) {
        f_event_user(self, tab.sliderEvent);
        Move(self, 0.85, Pressed(self, kLeft) ? 0.85 : 0.95);
    }
    if (Pressed(self, kJump)) {
        if (Equal(type(), -1)) {
            Back(self, 0.9);
        } else if (!Equal(type(), 4)) {
            f_event_user(self, tab.actionEvent);
            Accept(self);
        }
    }
    if (Pressed(self, kCancel)) {
        self[v_MENU_STATE] = kOpen;
        Sel_Set(self, 1, 0);
        Back(self);
    }
}

void Browsing(Self self, Other other)
{
    bool ended = false;
    switch (self[v_MENU_LABEL].Int()) {
    case kEquip: ended = Equip_Browse(self); break;
    case kArtifacts: ended = Artifacts_Browse(self); break;
    case kMapTab: Map_Browse(self); break;
    case kQuests: Quests_Browse(self); break;
    case kSettings: ended = Rows_Browse(self, other, kSettingsRows); break;
    case kAccess: ended = Rows_Browse(self, other, kAccessRows); break;
    default: break;
    }
    if (ended)
        return;
    Tab_Switch(self);
    Close_Keys(self);
}

// --- drawing helpers -------------------------------------------------------------------------------------

void Additive_Rect(Self self, double x1, double y1, double x2, double y2, const Value& colour, const Value& alpha)
{
    f_gpu_set_blendmode(self, 1);
    f_draw_set_alpha(self, alpha);
    f_draw_set_colour(self, colour);
    f_draw_rectangle(self, x1, y1, x2, y2, false);
    f_gpu_set_blendmode(self, 0);
}

void Key_Hints(Self self, std::initializer_list<std::pair<int32_t, int32_t>> hints, std::initializer_list<double> xs)
{
    auto x = xs.begin();
    for (const auto& [action, label] : hints)
        script::draw_key_label(self, self, *x++, 200, action, Elem(self, v_MENU_KEYS_VALUES, label));
}

// --- the tabs' drawing -----------------------------------------------------------------------------------

void Draw_Equip(Self self, const Value& fade, const Value& font)
{
    const int32_t selected = Sel(self, 0).Int();
    const double hand = global[v_HUD_item_selected].Get().Real();
    f_draw_set_font(self, font);
    Align(self, 0, 0);
    for (int32_t i = 0; i < kSlots; ++i) {
        const double d = (i < 4 && i != hand) ? 8 : 0, y = 16.0 * i;
        const Value name = Elem(self, v_MENU_ITEM_NAMES, i);
        if (i == selected) {
            const double w = f_string_width(self, name).Real();
            f_gpu_set_blendmode(self, 1);
            f_draw_set_alpha(self, 0.5);
            f_draw_rectangle_colour(self, 32 + d, 44 + y, 47 + d, 50 + y, kBlack, kGlow, kGlow, kBlack, false);
            f_draw_set_colour(self, kGlow);
            f_draw_rectangle(self, 48 + d, 44 + y, 48 + d + w, 50 + y, false);
            f_draw_triangle(self, 48 + d + w, 43 + y, 48 + d + w, 50 + y, 55 + d + w, 50 + y, false);
            f_gpu_set_blendmode(self, 0);
            f_draw_set_alpha(self, fade);
            Shadow_Text(self, 42 + d, 42 + y, name, kWhite, kSelShadow);
        } else {
            Shadow_Text(self, 42 + d, 42 + y, name, kDim, Bg(self, 0));
        }
        script::draw_item_sprite(self, self, Elem(self, v_MENU_ITEM_ID, i), 24 + d, 40 + y, 1, d > 0 ? 168.0 / 255 : 1.0);
        f_draw_set_alpha(self, fade);
        if (i < 4 && Elem(self, v_MENU_EQUIP_ITEM_KIND_BAR, i).Bool())
            script::draw_item_bar(self, self, Elem(self, v_MENU_ITEM_ID, i), 42 + d, 52 + y, kBarFill, kBarBack, 12);
    }

    // Stats, and while choosing an item the arrows that compare it.
    f_draw_set_colour(self, kWhite);
    for (int32_t j = 0; j < 6; ++j) {
        f_draw_sprite(self, spr::s_stat_icons, j == 5 ? 6 : j, 259, 48 + 10 * j);
        script::draw_text_fixed(self, self, 264, 43 + 10 * j, Elem(self, v_MENU_STATS_NAME, j));
    }
    f_draw_set_halign(self, 2);
    const bool compare = Is(self, v_MENU_STATE, kList) && (selected == hand || selected > 3);
    for (int32_t j = 0; j < 6; ++j) {
        script::draw_text_fixed(self, self, 361, 43 + 10 * j, f_string(self, Elem(self, v_MENU_STATS_VAL, j)));
        if (!compare)
            continue;
        int32_t frame = 1;
        const Value mine = Elem(self, v_MENU_EQUIP_ITEM_STATS, j), theirs = Elem(self, v_MENU_EQUIP_OTHER_STATS, j);
        if (Less(mine, theirs))
            frame = 0;
        else if (Greater(mine, theirs))
            frame = 2;
        if (selected > 3 && j == 5)
            frame = 1;
        f_draw_sprite(self, spr::s_menu_marker, frame, 363, 47 + 10 * j);
    }

    // The inventory window: six entries around the cursor.
    Additive_Rect(self, 257, 113, 359, 191, Bg(self, 0), kPanel);
    const Value entry = Sel(self, 1);
    const bool listing = Is(self, v_MENU_STATE, kList);
    if (listing) {
        const double r = Sel(self, 2).Real();
        Additive_Rect(self, 257, 119 + 12 * r, 359, 126 + 12 * r, kSelShadow, kPanel);
        f_draw_set_alpha(self, fade);
        if (Greater(entry, 3))
            f_draw_sprite(self, spr::s_menu_marker, 3, 306, 108);
        if (Less(entry, 97))
            f_draw_sprite(self, spr::s_menu_marker, 4, 306, 193);
    }
    f_draw_set_alpha(self, fade);
    f_draw_set_font(self, font);
    Align(self, 1, 0);
    const int32_t e = entry.Int();
    const int32_t s = e < 3 ? 0 : e > 97 ? 94 : e - 3;
    const bool fits = Elem(self, v_MENU_EQUIP_ITEM_KIND, 1).Bool();
    for (int32_t k = 0; k < 6; ++k) {
        const bool on = listing && s + k == e;
        Shadow_Text(self, 308, 117 + 12 * k, Elem(self, v_MENU_EQUIP_INV_NAMES, s + k), on && fits ? kWhite : kDim,
                    on && fits ? Value(kSelShadow) : Bg(self, 0));
    }
    f_draw_set_colour(self, kDim);
    f_draw_line_width(self, 357, 114, 357, 189, 1);
    const double m = 75 * entry.Real() / 100;
    f_draw_set_colour(self, kPale);
    f_draw_line_width(self, 356, 114 + m, 358, 114 + m, 1);

    // The description box.
    Additive_Rect(self, 25, 153, 247, 191, Bg(self, 0), kPanel);
    f_draw_set_alpha(self, fade);
    f_draw_set_font(self, font);
    Align(self, 2, 0);
    Shadow_Text(self, 242, 154, self[v_MENU_EQUIP_KIND_NAME].Get(), kKindName, Bg(self, 0));
    script::draw_set_align(self, self, 0, 1);
    f_draw_set_colour(self, kPale);
    script::textbox_draw_colored_text(self, self, 29, 168, self[v_MENU_EQUIP_DESC_TEXT].Get(),
                                      self[v_MENU_EQUIP_DESC_LINES].Get(), false, Value(), false, 9);
    Align(self, 0, 0);
    Shadow_Text(self, 29, 154, self[v_MENU_EQUIP_DESC_NAME].Get(), kWhite, Bg(self, 0));
}

void Draw_Artifacts(Self self, const Value& fade, const Value& font)
{
    const int32_t k = Sel(self, 0).Int();
    f_draw_sprite_ext(self, spr::s_art_frame, 1, 37 + 33 * (k % 6), 52 + 41 * (k / 6), 1, 1, 0, kArtTint, 0.5);
    Additive_Rect(self, 241, 41, 359, 191, Bg(self, 0), kPanel);
    f_draw_set_alpha(self, fade);
    f_draw_set_font(self, font);
    Align(self, 1, 0);
    const Value title = Value("*") + self[v_MENU_ART_NAME].Get() + Value("*");
    const double w = f_string_width(self, title).Real() + 8;
    Shadow_Text(self, 300, 45, title, kGlow, Bg(self, 1));
    f_draw_set_colour(self, kPale);
    f_draw_line_width(self, 300 - w / 2, 55, 300 + w / 2, 55, 1);
    f_draw_sprite_ext(self, spr::s_art_title, 0, 300, 61, 1, 1, 0, Bg(self, 1), 1);
    f_draw_set_colour(self, kWhite);
    f_draw_text_ext(self, 300, 114, self[v_MENU_ART_DESC].Get(), 8, 104);
    if (Greater(global[v_Artifact].Get().At(k), -1))
        script::draw_item_sprite(self, self, k, 284, 69, 2, 1);
}

void Draw_Map(Self self, const Value& fade, const Value& font)
{
    const Value scale = self[v_MENU_MAP_SCALE].Get();
    if (f_surface_exists(self, self[v_map_surface].Get()).Bool()) {
        Additive_Rect(self, 48, 44, 335, 187, Bg(self, 0), fade * Value(kPanel));
        f_draw_set_alpha(self, fade);
        f_draw_surface_part_ext(self, self[v_map_surface].Get(), Sel(self, 0), Sel(self, 1), Value(288) / scale,
                                Value(144) / scale, 48, 44, scale, scale, -1, 1);
    } else if (Equal(self[v_alarm][0].Get(), -1)) {
        self[v_alarm][0] = 1;
    }
    Align(self, 2, 2);
    f_draw_set_colour(self, kPale);
    f_draw_set_font(self, font);
    script::draw_text_fixed(self, self, 336, 46,
                            Elem(self, v_MENU_KEYS_VALUES, 4) + Value(": ") +
                                f_string_format(self, scale * Value(100), 3, 0) + Value("%"));
    const Value reach = scale - Value(1);
    const Value x = Sel(self, 0), y = Sel(self, 1);
    struct Arrow {
        bool shown;
        int32_t frame;
        double x, y, angle;
    };
    const Arrow arrows[] = {{Greater(x, 0), 3, 43, 118, 90},
                            {Less(x, reach * Value(144)), 3, 342, 113, -90},
                            {Greater(y, 0), 3, 189, 39, 0},
                            {Less(y, reach * Value(72)), 4, 189, 191, 0}};
    for (const Arrow& a : arrows)
        if (a.shown)
            f_draw_sprite_ext(self, spr::s_menu_marker, a.frame, a.x, a.y, 1, 1, a.angle, -1, 1);
}

// The scroll thumb of the quest list: a list of one fills the track, an
// empty list has no thumb (the track's share of a quest would divide by zero).
void Quest_Thumb(Self self, double q, int32_t count)
{
    if (count < 1)
        return;
    const double last = count - 1, t = kQuestTrack / count;
    double centre = 72 + kQuestTrack / 2;
    if (count > 1) {
        const double o = q <= 0 ? t / 2 : q >= last ? -t / 2 : 0;
        centre = 72 + o + q * kQuestTrack / last;
    }
    f_draw_set_colour(self, kWhite);
    f_draw_line_width(self, 183, centre, 185, centre, t);
}

void Draw_Quests(Self self, const Value& fade)
{
    Additive_Rect(self, 200, 41, 356, 191, Bg(self, 0), fade * Value(kPanel));
    const Value h = self[v_quests_surf_h].Get();
    const Value yoff = Elem(self, v_quests_yoff, 0);
    if (f_surface_exists(self, self[v_quests_surface].Get()).Bool()) {
        const Value s = f_clamp(self, yoff, 0, f_max(self, h - Value(kQuestView), 0));
        f_surface_set_target(self, self[v_quest_underlay_surface].Get());
        f_draw_clear_alpha(self, 0, 0);
        f_draw_set_alpha(self, 1);
        f_draw_set_colour(self, kGlow);
        f_draw_rectangle(self, 0, yoff, 100, yoff + Value(kQuestRow), false);
        f_draw_rectangle_colour(self, 101, yoff, 170, yoff + Value(kQuestRow), kGlow, kBlack, kBlack, kGlow, false);
        f_surface_reset_target(self);
        f_draw_set_alpha(self, fade);
        f_gpu_set_blendmode(self, 1);
        f_draw_surface_part(self, self[v_quest_underlay_surface].Get(), 0, s, 170, f_min(self, h, kQuestView), 8, 68);
        f_gpu_set_blendmode(self, 0);
        f_draw_surface_part(self, self[v_quests_surface].Get(), 0, s, 152, kQuestView, 26, 68);
    } else {
        f_event_user(self, 9);
    }
    f_draw_set_alpha(self, fade);
    const double q = Sel(self, 0).Real();
    const int32_t count = f_ds_list_size(self, self[v_MENU_QUESTS_ID].Get()).Int();
    f_draw_set_colour(self, Bg(self, 0));
    f_draw_line_width(self, 184, 72, 184, 184, 1);
    Quest_Thumb(self, q, count);
    if (q > 0)
        f_draw_sprite(self, spr::s_menu_marker, 3, 182.5, 68);
    if (Less(q, h / Value(kQuestRow) - Value(1)))
        f_draw_sprite(self, spr::s_menu_marker, 4, 182.5, 187);
    if (Greater(self[v_quests_active].Get(), 0)) {
        const Value id = f_ds_list_find_value(self, self[v_MENU_QUESTS_ID].Get(), q);
        auto data = [&](const char* key) { return script::quests_get_data(self, self, id, key); };
        Align(self, 0, 0);
        f_draw_set_colour(self, kDim);
        script::draw_text_fixed(self, self, 205, 68, data("NPC"));
        f_draw_set_halign(self, 2);
        script::draw_text_fixed(self, self, 354, 68,
                                script::common_get(self, self, "UI_STATS_LVL_SHRT") + Value(". ") +
                                    f_string(self, data("LVL")));
        f_draw_set_colour(self, kPale);
        f_draw_set_halign(self, 1);
        f_draw_text_ext(self, 278, 82, data("DESC"), -1, 148);
        f_draw_set_valign(self, 2);
        f_draw_set_colour(self, Bg(self, 0));
        const Value name = data("NAME");
        f_draw_text_ext(self, 278, 65, name, 8, 148);
        f_draw_set_colour(self, kGlow);
        f_draw_text_ext(self, 278, 64, name, 8, 148);
    }
    const Value sorted = self[v_quests_sorted].Get();
    f_draw_sprite(self, spr::s_quest_sort, Equal(sorted, kNoone) ? 0 : sorted.Bool() ? 2 : 1, 184, 56);
    const Value main = self[v_quests_main].Get();
    const int32_t f = Equal(main, kNoone) ? 0 : main.Bool() ? 1 : 2;
    f_gpu_set_blendmode(self, 1);
    for (int32_t i = 0; i < 3; ++i) {
        const double c = i == f ? 1.25 : 1;
        f_draw_sprite_ext(self, spr::s_quest_filter, i, 60 + 40 * i, 56, c, c, 0, -1,
                          Value(c) * self[v_bg_alpha].Get());
    }
    f_gpu_set_blendmode(self, 0);
}

// The colour pair of a title or row: selected, not, or inert.
std::pair<Value, Value> Pair(Self self, bool selected, bool inert)
{
    if (inert)
        return {kDim, kInertShadow};
    return selected ? std::pair<Value, Value>{kWhite, kSelShadow} : std::pair<Value, Value>{kDim, Bg(self, 1)};
}

Value Row_Text(Self self, const Value& type, const Value& value)
{
    if (Equal(type, 1))
        return Elem(self, v_MENU_SETTINGS_OTHER, value.Bool() ? 0 : 1);
    if (Equal(type, 2))
        return Value("x") + f_string_format(self, value, 1, 2);
    if (Equal(type, 3))
        return f_string(self, value);
    if (Equal(type, 4))
        return f_string(self, f_round(self, value * Value(100))) + Value("%");
    return Value();
}

void Draw_Rows(Self self, const Value& fade, const Value& font, const RowTab& tab)
{
    const bool settings = &tab == &kSettingsRows;
    const int32_t n = f_array_length(self, self[tab.titles].Get()).Int();
    const int32_t c = Sel(self, 0).Int();
    f_draw_set_font(self, font);
    Align(self, 0, 0);
    for (int32_t i = 0; i < n; ++i) {
        const auto [colour, shadow] = Pair(self, i == c, false);
        Shadow_Text(self, 24, 48 + 16 * i + (i == n - 1 ? 8 : 0), Elem(self, tab.titles, i), colour, shadow);
    }
    const bool listing = Is(self, v_MENU_STATE, kList);
    if (listing && (!settings || c < n - 2)) {
        f_draw_set_colour(self, kDim);
        f_draw_line_width(self, 128, 44, 128, 148, 1);
        const Value names = Elem(self, tab.subtitles, c);
        const double top = tab.top * 100;
        for (int32_t r = 0; r < names.Length(); ++r) {
            const double y = 48 + 16 * r;
            const Value type = Cell(self, tab.types, c, r);
            const bool on = Equal(Sel(self, 1), r);
            const auto [colour, shadow] = Pair(self, on, Equal(type, -1));
            f_draw_set_halign(self, 0);
            Shadow_Text(self, 144, y, names.At(r), colour, shadow);
            const Value text = Row_Text(self, type, Cell(self, tab.values, c, r));
            if (text.IsUndefined())
                continue;
            f_draw_set_halign(self, 2);
            Shadow_Text(self, 360, y, text, colour, shadow);
            const double w = f_string_width(self, text).Real();
            if (!on)
                continue;
            bool right = true, left = true;
            int32_t frame = 1;
            if (Equal(type, 4)) {
                frame = 3;
                const Value p = f_round(self, Cell(self, tab.values, c, r) * Value(100));
                right = Less(p, top);
                left = Greater(p, 0);
            }
            if (right)
                f_draw_sprite_ext(self, spr::s_menu_marker, frame, 364, y + 3, 1, 1, -90, -1, 1);
            if (left)
                f_draw_sprite_ext(self, spr::s_menu_marker, frame, 360 - w - 5, y + 8, 1, 1, 90, -1, 1);
        }
    }
    const bool lock = self[v_MENU_LOCK].Bool();
    if (!settings || !lock) {
        Additive_Rect(self, 24, 156, 360, 188, Bg(self, 1), fade);
        f_draw_set_alpha(self, fade);
        f_draw_set_colour(self, kPale);
        const Var& descs = settings ? v_MENU_SETTINGS_DESC : v_MENU_ACCESSIBILITY_DESC;
        const int32_t d = listing ? c + 1 : 0, e = listing ? Sel(self, 1).Int() : c;
        f_draw_set_font(self, font);
        Align(self, 0, 0);
        if (settings)
            f_draw_text_ext(self, 28, 160, Cell(self, descs, d, e), 10, 328);
        else
            script::textbox_draw_colored_text(self, self, 28, 160, Cell(self, descs, d, e),
                                              Cell(self, v_MENU_ACCESSIBILITY_DESC_LINES, d, e), false, Value(), false,
                                              9);
        f_draw_set_colour(self, kPale);
        script::draw_rectangle_width(self, self, 24, 156, 360, 188, 1);
    } else if (!Is(self, v_MENU_STATE, kClosing)) {
        Additive_Rect(self, 144, 128, 360, 172, Bg(self, 1), fade);
        f_draw_set_alpha(self, fade);
        const char* labels[] = {"R", "G", "B"};
        const int32_t pure[] = {255, 65280, 16711680};
        for (int32_t k = 0; k < 3; ++k) {
            const double p = f_floor(self, Value(100) * global[v_PLAYER_COLOR].Get().At(k) / Value(128)).Real();
            const double y = 140 + 12 * k;
            const bool on = Equal(Sel(self, 2), k);
            f_draw_set_colour(self, on ? pure[k] : kDim);
            script::draw_text_fixed(self, self, 156, y - 5, labels[k]);
            f_draw_set_colour(self, on ? kPale : kDim);
            script::draw_text_fixed(self, self, 360, y - 5, p);
            const double b = 160 + p * 184 / 100;
            f_draw_line_width(self, b, y - 2, b, y + 2, 1);
            f_draw_line_width(self, 160, y, 344, y, 1);
        }
        f_draw_set_colour(self, kPale);
        script::draw_rectangle_width(self, self, 144, 128, 360, 172, 1);
    }
}

// --- the tab foreground ----------------------------------------------------------------------------------

void Foreground_Summary(Self self, const Value& f0, const Value& f1)
{
    const Value info = self[v_MENU_PLAYER_INFO].Get();
    f_draw_set_font(self, f1);
    Align(self, 0, 0);
    f_draw_set_colour(self, kWhite);
    script::draw_text_fixed(self, self, 24, 42, info.At(0));
    const double n = f_string_width(self, info.At(0)).Real();
    f_draw_set_font(self, Font(self, 3));
    f_draw_set_colour(self, kPale);
    script::draw_text_fixed(self, self, 24 + n + 4, 50,
                            script::common_get(self, self, "UI_STATS_LVL_SHRT") + Value(". ") + info.At(1));
    script::draw_text_fixed(self, self, 24, 58, "Fine");
    const int32_t shadows[] = {2887050, 16008743, 798732};
    for (int32_t i = 0; i < 3; ++i) {
        f_draw_sprite(self, spr::s_stat_icons, 5 + i, 27, 73 + 12 * i);
        Shadow_Text(self, 32, 70 + 12 * i, Elem(self, v_MENU_STATS_SHORT, i), kWhite, shadows[i]);
    }
    f_draw_set_halign(self, 2);
    Shadow_Text(self, 96, 70, info.At(2) + Value("/") + info.At(5), kWhite, shadows[0]);
    Shadow_Text(self, 96, 82, info.At(3) + Value("/") + info.At(6), kWhite, shadows[1]);
    // A level that needs no experience shows no share (and an empty bar).
    const Value need = info.At(7);
    const Value share = Greater(need, 0) ? info.At(4) / need : Value(0);
    const Value p = f_floor(self, Value(10000) * share) / Value(100);
    Shadow_Text(self, 96, 94, f_string_format(self, p, 3, 2) + Value("%"), kWhite, shadows[2]);
    script::draw_bar_fill(self, self, spr::s_menu_bar, 24, 78, f_real(self, info.At(2)) / f_real(self, info.At(5)),
                          5046527, 2887050);
    script::draw_bar_fill(self, self, spr::s_menu_bar, 24, 90, f_real(self, info.At(3)) / f_real(self, info.At(6)),
                          16317201, 16008743);
    script::draw_bar_fill(self, self, spr::s_menu_bar, 24, 102, share, kBarFill, kBarBack);

    Align(self, 0, 0);
    f_draw_set_font(self, f0);
    const int32_t s = global[v_HUD_item_selected].Get().Int();
    script::draw_item_sprite(self, self, Elem(self, v_MENU_ITEM_ID, s), 24, 120);
    Shadow_Text(self, 42, 123, Elem(self, v_MENU_ITEM_NAMES, s), kWhite, kSelShadow);
    if (Elem(self, v_MENU_EQUIP_ITEM_KIND_BAR, s).Bool())
        script::draw_item_bar(self, self, Elem(self, v_MENU_ITEM_ID, s), 42, 133);
    for (int32_t i = 0; i < 3; ++i) {
        script::draw_item_sprite(self, self, Elem(self, v_MENU_ITEM_ID, 4 + i), 24, 136 + 16 * i);
        Shadow_Text(self, 42, 123 + 16 * (i + 1), Elem(self, v_MENU_ITEM_NAMES, 4 + i), kWhite, kSelShadow);
    }
    f_draw_set_font(self, f0);
    Align(self, 0, 0);
    f_draw_set_colour(self, kWhite);
    for (int32_t i = 0; i < 5; ++i) {
        f_draw_sprite(self, spr::s_stat_icons, i, 259, 48 + 12 * i);
        script::draw_text_fixed(self, self, 264, 43 + 12 * i, Elem(self, v_MENU_STATS_NAME, i));
    }
    f_draw_set_halign(self, 2);
    for (int32_t i = 0; i < 5; ++i)
        script::draw_text_fixed(self, self, 361, 43 + 12 * i, f_string(self, Elem(self, v_MENU_STATS_VAL, i)));
    f_draw_set_colour(self, kPale);
    f_draw_set_halign(self, 0);
    for (int32_t i = 0; i < 4; ++i) {
        f_draw_sprite(self, spr::s_stat_icons, 8 + i, 259, 125 + 12 * i);
        script::draw_text_fixed(self, self, 264, 120 + 12 * i, Elem(self, v_MENU_OTHER_NAME, i));
    }
    f_draw_set_halign(self, 2);
    for (int32_t i = 0; i < 4; ++i)
        script::draw_text_fixed(self, self, 361, 120 + 12 * i, f_string(self, Elem(self, v_MENU_OTHER_VAL, i)));
}

void Foreground_Artifacts(Self self, const Value& f1)
{
    const Value artifacts = global[v_Artifact].Get();
    for (int32_t i = 0; i < kArtifactCount; ++i) {
        const double x = 37 + 33 * (i % 6), y = 52 + 41 * (i / 6);
        f_draw_set_alpha(self, 1);
        f_draw_sprite_ext(self, spr::s_art_slot, 1, x, y, 1, 1, 0, Bg(self, 1), 1);
        if (Greater(artifacts.At(i), -1)) {
            f_draw_sprite(self, spr::s_artifacts, i, x, y);
            f_draw_sprite(self, spr::s_art_mark, artifacts.At(i).Bool() ? 1 : 0, x + 6, y + 9);
        } else {
            Align(self, 1, 1);
            f_draw_set_font(self, f1);
            f_draw_set_colour(self, kDim);
            f_draw_set_alpha(self, 0.5);
            script::draw_text_fixed(self, self, x + 1, y + 1, "?");
        }
    }
    f_draw_set_alpha(self, 1);
    f_draw_set_colour(self, kPale);
    f_draw_rectangle(self, 241, 41, 359, 191, true);
    Key_Hints(self, {{kJump, 3}, {kCancel, 1}}, {28, 92});
}

void Foreground_Quests(Self self)
{
    self[v_quests_yoff] = game::Arr({0, 0});
    f_draw_set_colour(self, kPale);
    f_draw_line(self, 40, 57, 160, 57);
    for (int32_t i = 0; i <= 3; ++i) {
        const double x = 40 + 120.0 * i / 3;
        f_draw_line(self, x, 54, x, 57);
    }
    script::draw_key_mini(self, self, kLeft, 0, 34, 57);
    script::draw_key_mini(self, self, kRight, 0, 167, 57);
    f_draw_rectangle(self, 200, 41, 356, 191, true);
    f_draw_set_colour(self, kDim);
    f_draw_line(self, 204, 66, 352, 66);
    script::draw_line_dot(self, self, 216, 80, 348, 80, 25);
    Key_Hints(self, {{kDirections, 8}, {kSpecial, 9}}, {28, 92});
    f_event_user(self, 9);
}

// --- texts -----------------------------------------------------------------------------------------------

void Texts(Self self)
{
    self[v_MENU_TITLES] = Keys(self, {"UI_TITLE_SUMMARY", "UI_TITLE_EQUIP", "UI_TITLE_ARTIFACTS", "UI_TITLE_MAP",
                                      "UI_TITLE_QUESTS", "UI_TITLE_SETTINGS", "UI_TITLE_ACCESSIBILITY"});
    self[v_MENU_STATS_NAME] = Keys(self, {"UI_STATS_STR", "UI_STATS_DEF", "UI_STATS_CON", "UI_STATS_LCK",
                                          "UI_STATS_SPD", "UI_STATS_STA_COST"});
    self[v_MENU_EQUIP_HELP_TEXT] = Keys_Numbered(self, "UI_LABEL_EQUIP_HELP_", 0, 9);
    self[v_MENU_OTHER_NAME] =
        Keys(self, {"UI_LABEL_KILLS", "UI_LABEL_SOULS", "UI_LABEL_DISCOVERED_0", "UI_LABEL_TIME_PLAYED"});

    self[v_quests_main] = kNoone;
    self[v_quests_sorted] = false;
    Quests_Rebuild(self);

    self[v_MENU_SETTINGS_TITLES] = Keys(self, {"UI_TITLE_SETTINGS_0", "UI_TITLE_SETTINGS_1", "UI_TITLE_SETTINGS_2",
                                               "UI_TITLE_SETTINGS_3", "UI_LABEL_QUICKSAVE", "UI_TITLE_SETTINGS_4"});
    const int32_t settingsGroups[][2] = {{0, 4}, {5, 9}, {10, 12}, {13, 17}};
    Value subtitles = Value::NewArray();
    for (int32_t g = 0; g < 4; ++g)
        subtitles[g] = Keys_Numbered(self, "UI_LABEL_SETTINGS_", settingsGroups[g][0], settingsGroups[g][1]);
    self[v_MENU_SETTINGS_SUBTITLES] = subtitles;
    const int32_t settingsDescs[][2] = {{0, 5}, {6, 10}, {11, 15}, {16, 18}, {19, 23}};
    Value descs = Value::NewArray();
    for (int32_t g = 0; g < 5; ++g)
        descs[g] = Keys_Numbered(self, "UI_MSG_SETTINGS_", settingsDescs[g][0], settingsDescs[g][1]);
    self[v_MENU_SETTINGS_DESC] = descs;

    self[v_MENU_ACCESSIBILITY_TITLES] = Keys_Numbered(self, "UI_TITLE_ACCESSIBILITY_", 0, 3);
    const int32_t accessRows[] = {5, 6, 5, 5};
    Value accessSubtitles = Value::NewArray(), accessDescs = Value::NewArray();
    accessDescs[0] = Keys_Numbered(self, "UI_MSG_ACCESSIBILITY_", 0, 3);
    for (int32_t g = 0; g < 4; ++g) {
        accessSubtitles[g] = Keys_Numbered(self, "UI_LABEL_ACCESSIBILITY_", g * 10, g * 10 + accessRows[g] - 1, true);
        accessDescs[g + 1] = Keys_Numbered(self, "UI_MSG_ACCESSIBILITY_", g * 10, g * 10 + accessRows[g] - 1, true);
    }
    self[v_MENU_ACCESSIBILITY_SUBTITLES] = accessSubtitles;

    // The accessibility descriptions are drawn with the dialogue markup: wrapped here, in the menu font.
    f_draw_set_font(self, Font(self, 0));
    Value lines = Value::NewArray();
    for (int32_t g = 0; g < script::get_size(self, self, accessDescs).Int(); ++g) {
        Value group = accessDescs.At(g), widths = Value::NewArray();
        for (int32_t k = 0; k < script::get_size(self, self, group).Int(); ++k) {
            group[k] = script::textbox_fix_message(self, self, group.At(k), 333);
            widths[k] = script::textbox_get_lines_width(self, self, group.At(k));
        }
        accessDescs[g] = group;
        lines[g] = widths;
    }
    self[v_MENU_ACCESSIBILITY_DESC] = accessDescs;
    self[v_MENU_ACCESSIBILITY_DESC_LINES] = lines;

    self[v_MENU_STATS_SHORT] = Keys(self, {"UI_STATS_HP", "UI_STATS_STA_SHRT", "UI_STATS_EXP_SHRT"});
    self[v_MENU_SETTINGS_OTHER] = Keys(self, {"UI_LABEL_ON", "UI_LABEL_OFF", "UI_LABEL_ENABLED", "UI_LABEL_DISABLED"});
    self[v_MENU_KEYS_VALUES] =
        Keys(self, {"UI_LABEL_CHOOSE", "UI_LABEL_CANCEL", "UI_LABEL_HELP", "UI_LABEL_TOGGLE", "UI_LABEL_ZOOM",
                    "UI_LABEL_MOVE", "UI_LABEL_CENTER", "UI_LABEL_BACK", "UI_LABEL_NAVIGATE", "UI_LABEL_SORT"});
}

// The description of one item: name, kind, and its text with stat icons wrapped to the box.
void Describe(Self self, const Value& id)
{
    self[v_MENU_EQUIP_DESC_NAME] = script::item_get_stat(self, self, id, "NAME");
    f_draw_set_font(self, Font(self, 0));
    self[v_MENU_EQUIP_DESC_TEXT] = script::item_get_stat(self, self, id, "DESC");
    self[v_MENU_EQUIP_DESC_TEXT] = script::textbox_get_message_with_stats_icons(self, self, self[v_MENU_EQUIP_DESC_TEXT].Get());
    self[v_MENU_EQUIP_DESC_TEXT] = script::textbox_fix_message(self, self, self[v_MENU_EQUIP_DESC_TEXT].Get(), 220);
    self[v_MENU_EQUIP_DESC_LINES] = script::textbox_get_lines_width(self, self, self[v_MENU_EQUIP_DESC_TEXT].Get());
    self[v_MENU_EQUIP_KIND_NAME] = script::item_get_kind_name(self, self, id, Value());
}

// " (level)" after the names of the consumables.
Value Named(Self self, const Value& id)
{
    Value name = script::item_get_stat(self, self, id, "NAME");
    if (script::item_get_kind_group(self, self, 14, id).Bool())
        name = name + f_string(self, " ({0})", script::item_get_lvl(self, self, id));
    return name;
}

} // namespace

GAME_EVENT(o_GUI_menu_pause, Create_0)
{
    self[v_depth] = -1000;
    self[v_MENU_LABEL] = kSummary;
    self[v_MENU_STATE] = kOpening;
    self[v_MENU_LOCK] = false;
    self[v_MENU_SELECTOR_POSITION] = game::Arr({0, 0, 0});
    f_event_user(self, 6);

    const Value record = f_ds_list_find_value(self, game::ObjectVar_Get(obj::o_Controller_main, v_players_list),
                                              global[v_Player_id].Get());
    const Value base = record.Get(v_BASE), total = record.Get(v_TOTAL), others = record.Get(v_OTHER);
    const Value grid = game::ObjectVar_Get(obj::o_Controller_main, v_player_xp_grid);
    const Value lvl = others.Get(v_LVL);
    self[v_MENU_PLAYER_INFO] = game::Arr({others.Get(v_NAME), f_string_format(self, lvl, 2, 0),
                                          f_string(self, f_floor(self, base.Get(v_HP))),
                                          f_string(self, f_floor(self, base.Get(v_STA))),
                                          others.Get(v_XP) - f_ds_grid_get(self, grid, 1, lvl - Value(1)),
                                          f_string(self, total.Get(v_HP)), f_string(self, total.Get(v_STA)),
                                          f_ds_grid_get(self, grid, 0, lvl)});
    self[v_MENU_OTHER_VAL] = game::Arr(
        {others.Get(v_KILLS), others.Get(v_SCORE_NEXT),
         f_string_format(self, Value(100) * global[v_Map_discover].Get(), 3, 2) + Value("%"),
         script::playtime_get_string(self, other)});

    f_event_user(self, 0);
    f_draw_set_font(self, Font(self, 0));
    Describe(self, Elem(self, v_MENU_ITEM_ID, 0));
    f_event_user(self, 2);

    self[v_MENU_EQUIP_ITEM_KIND_NEED] = game::Arr({16, 16, 16, 16, 18, 17, 17});
    self[v_MENU_EQUIP_ITEM_KIND] = game::Arr({16, true});

    self[v_MENU_MAP_SCALE] = 2;
    self[v_MENU_MAP_CENTER] = false;
    self[v_MENU_MAP_TO_POSITION] = game::Arr({0, 0, 2});
    if (game::ObjectVar_Get(obj::o_Controller_main, v_map_lock_position).Bool())
        self[v_MENU_MAP_PLAYER_POS] = global[v_Map_position].Get();
    else
        self[v_MENU_MAP_PLAYER_POS] =
            script::player_get_postion_in_map(self, other, f_instance_find(self, obj::parent_Player, 0));

    game::Map_Discover(self, self[v_MENU_MAP_PLAYER_POS].Get());

    Tables_Build(self, kSettingsRows, Settings_Rows(self));
    Tables_Build(self, kAccessRows, Access_Rows(self));
    self[v_MENU_SETTINGS_RGB] = script::player_get_color_array(self, other);

    self[v_bg_alpha] = 0;
    Bg_Recompute(self);
    self[v_bg_dark_alpha] = global[v_ROOM_DARK].Get();
    self[v_bg_pattern_yoff] = 0;
    self[v_vw_w] = script::camera_get_width(self, other);
    self[v_vw_h] = script::camera_get_height(self, other);
    script::HUD_set_visible(self, other, false);

    self[v_foreground_surface] = f_surface_create(self, kGui_W, kGui_H);
    self[v_help_surface] = -1;
    self[v_help_alpha] = 0;
    self[v_help_step] = 0;
    self[v_help_xy] = game::Arr({0, 0, 0, 0});
    self[v_quests_surface] = -1;
    self[v_quest_underlay_surface] = -1;
    self[v_quests_yoff] = game::Arr({0, 0});
    Quests_Count(self);
    f_event_user(self, 7);

    // The frozen picture: the last frame (post-processed when the overlay made
    // one) and the room's darkness; a source that is gone leaves its copy clear.
    self[v_screen_surface] = f_surface_create(self, kGui_W, kGui_H);
    self[v_darkness_surface] = f_surface_create(self, kGui_W, kGui_H);
    for (const Value& s : {self[v_screen_surface].Get(), self[v_darkness_surface].Get()}) {
        f_surface_set_target(self, s);
        f_draw_clear_alpha(self, 0, 0);
        f_surface_reset_target(self);
    }
    Value darkness = -1;
    for (Self light : With(obj::o_Controller_illumination)) {
        darkness = light[v_surf].Get();
        break;
    }
    if (f_surface_exists(self, darkness).Bool())
        f_surface_copy(self, self[v_darkness_surface].Get(), 0, 0, darkness);
    Value source = global[v_application_surface].Get();
    if (Setting({&v_VISUAL, &v_SHADERS, &v_enable}).Bool())
        for (Self overlay : With(obj::o_PostProcess_Overlay)) {
            if (f_surface_exists(self, overlay[v_surfA].Get()).Bool())
                source = overlay[v_surfA].Get();
            break;
        }
    if (f_surface_exists(self, source).Bool())
        f_surface_copy(self, self[v_screen_surface].Get(), 0, 0, source);
    if (Setting({&v_VISUAL, &v_SHADERS, &v_bloom}).Bool())
        script::draw_surface_blur(self, other, self[v_screen_surface].Get());

    self[v_map_surface] = -1;
    self[v_alarm][0] = 1;
    for (Self light : With(obj::o_Controller_illumination))
        f_surface_free(self, light[v_surf].Get());
    for (Self water : With(obj::o_Block_Water))
        f_surface_free(self, water[v_water_surf].Get());
    f_instance_deactivate_all(self, true);
    f_instance_activate_object(self, obj::o_Controller_main);
    f_instance_activate_object(self, obj::o_Controller_inputs);
    script::audio_set_volume(self, other, script::song_get_current_channel(self, other), 0.33, 250);
}

GAME_EVENT(o_GUI_menu_pause, Destroy_0)
{
    const Value channel = script::song_get_current_channel(self, other);
    script::audio_set_volume(self, other, channel, 1.0, 750);
    script::audio_reset_effect(self, other, script::song_get_current_channel(self, other));
    script::player_set_can_move(self, other, true);
    for (Self hud : With(obj::o_GUI_HUD))
        hud[v_alarm][1] = 1;
}

// The surfaces a display change took are made again, the map painted anew.
GAME_EVENT(o_GUI_menu_pause, Alarm_0)
{
    if (!f_surface_exists(self, self[v_foreground_surface].Get()).Bool()) {
        self[v_foreground_surface] = f_surface_create(self, kGui_W, kGui_H);
        f_event_user(self, 7);
    }
    if (!f_surface_exists(self, self[v_map_surface].Get()).Bool())
        self[v_map_surface] = f_surface_create(self, Map_W(self), Map_H(self));
    f_surface_set_target(self, self[v_map_surface].Get());
    f_draw_clear_alpha(self, 0, 0);
    script::draw_map_surface(self, other, self[v_MENU_MAP_PLAYER_POS].Get());
    f_surface_reset_target(self);
}

GAME_EVENT(o_GUI_menu_pause, Step_0)
{
    const Value state = self[v_MENU_STATE].Get();
    if (Equal(state, kOpening)) {
        Opening(self);
    } else if (Equal(state, kList)) {
        if (Is(self, v_MENU_LABEL, kEquip))
            Equip_List(self, other);
        else if (Is(self, v_MENU_LABEL, kSettings))
            Rows_List(self, kSettingsRows);
        else if (Is(self, v_MENU_LABEL, kAccess))
            Rows_List(self, kAccessRows);
    } else if (Equal(state, kHelp)) {
        Help_Box(self);
    } else if (Equal(state, kClosing)) {
        Closing(self, other);
    } else {
        Browsing(self, other);
    }
    self[v_bg_pattern_yoff] = Less(self[v_bg_pattern_yoff].Get(), 32) ? self[v_bg_pattern_yoff].Get() + Value(0.1)
                                                                        : Value(0);
}

// The equipment lists: the seven slots, the first 100 inventory entries and the stat columns.
GAME_EVENT(o_GUI_menu_pause, Other_10)
{
    const Value hands = global[v_HUD_items].Get(), equip = global[v_HUD_equip].Get();
    Value ids = Value::NewArray();
    for (int32_t k = 0; k < 4; ++k)
        ids[k] = hands.At(k).Get(v_ID);
    for (int32_t k = 0; k < 3; ++k)
        ids[4 + k] = equip.At(k).Get(v_ID);
    self[v_MENU_ITEM_ID] = ids;
    Value names = Value::NewArray(), bars = Value::NewArray();
    for (int32_t k = 0; k < kSlots; ++k)
        names[k] = k < 4 ? Named(self, ids.At(k)) : script::item_get_stat(self, self, ids.At(k), "NAME");
    self[v_MENU_ITEM_NAMES] = names;
    for (int32_t k = 0; k < kSlots; ++k)
        bars[k] = Greater(ids.At(k), 0) ? script::item_get_kind_group(self, self, 13, ids.At(k)) : Value(false);
    self[v_MENU_EQUIP_ITEM_KIND_BAR] = bars;
    self[v_MENU_EQUIP_ITEM_STATS] = script::item_get_stats(
        self, self, ids.At(global[v_HUD_item_selected].Get().Int()),
        game::Arr({kItemStats[0], kItemStats[1], kItemStats[2], kItemStats[3], kItemStats[4], kItemStats[5]}));
    self[v_MENU_EQUIP_OTHER_STATS] = game::Array_Filled(6, 0);
    const Value total = game::Player_Group(self, v_TOTAL);
    self[v_MENU_STATS_VAL] = game::Arr({total.Get(v_STR), total.Get(v_DEF), total.Get(v_CON), total.Get(v_LCK),
                                        total.Get(v_SPD), Elem(self, v_MENU_EQUIP_ITEM_STATS, 5)});
    self[v_MENU_EQUIP_INV] = global[v_INVENTORY_SLOTS].Get();
    Value invIds = f_array_create(self, kInventoryShown), invNames = f_array_create(self, kInventoryShown);
    const Value inventory = self[v_MENU_EQUIP_INV].Get();
    for (int32_t i = 0; i < kInventoryShown; ++i) {
        const Value id = inventory.At(i).Get(v_ID);
        invIds[i] = id;
        invNames[i] = Named(self, id);
    }
    self[v_MENU_EQUIP_INV_ID] = invIds;
    self[v_MENU_EQUIP_INV_NAMES] = invNames;
}

// The description of the slot under the cursor, or of the inventory entry while choosing.
GAME_EVENT(o_GUI_menu_pause, Other_11)
{
    if (Is(self, v_MENU_STATE, kOpen))
        Describe(self, Elem(self, v_MENU_ITEM_ID, Sel(self, 0).Int()));
    else
        Describe(self, Elem(self, v_MENU_EQUIP_INV_ID, Sel(self, 1).Int()));
}

// The artifact under the cursor: its texts when owned, question marks otherwise.
GAME_EVENT(o_GUI_menu_pause, Other_12)
{
    const int32_t n = Sel(self, 0).Int();
    if (Greater(game::Element_Or(global[v_Artifact].Get(), n), -1)) {
        self[v_MENU_ART_NAME] = script::artifact_get_name(self, other, n);
        self[v_MENU_ART_DESC] = script::artifact_get_desc_short(self, other, n);
        return;
    }
    std::string unknown;
    for (int32_t i = 0; i < 36; ++i)
        unknown += i == 0 ? "????" : " ????";
    self[v_MENU_ART_NAME] = kArtNameUnknown;
    self[v_MENU_ART_DESC] = unknown + ".";
}

GAME_EVENT(o_GUI_menu_pause, Other_13) { Row_Slide(self, kSettingsRows); }
GAME_EVENT(o_GUI_menu_pause, Other_14) { Row_Activate(self, kSettingsRows); }

// The map's target: the player's cell 77 units from the left and 38 from the
// top of the window, kept inside what the current zoom can show.
GAME_EVENT(o_GUI_menu_pause, Other_15)
{
    const Value scale = self[v_MENU_MAP_SCALE].Get();
    const Value lx = Value(Map_W(self) / 2) * scale, ly = Value(Map_H(self) / 2) * scale;
    const Value pos = self[v_MENU_MAP_PLAYER_POS].Get();
    self[v_MENU_MAP_TO_POSITION] =
        game::Arr({f_clamp(self, pos.At(0) * Value(4) - Value(77), 0, lx),
                   f_clamp(self, pos.At(1) * Value(4) - Value(38), 0, ly), Elem(self, v_MENU_MAP_TO_POSITION, 2)});
    self[v_MENU_MAP_CENTER] = true;
}

GAME_EVENT(o_GUI_menu_pause, Other_16) { Texts(self); }

// The tab foreground: the title bar, then the current tab's still parts.
GAME_EVENT(o_GUI_menu_pause, Other_17)
{
    if (!f_surface_exists(self, self[v_foreground_surface].Get()).Bool())
        self[v_foreground_surface] = f_surface_create(self, kGui_W, kGui_H);
    f_surface_set_target(self, self[v_foreground_surface].Get());
    f_draw_clear_alpha(self, 0, 0);
    f_draw_set_alpha(self, 1);
    const Value f0 = Font(self, 0), f1 = Font(self, 1);
    const int32_t label = self[v_MENU_LABEL].Int();
    const Value title = Elem(self, v_MENU_TITLES, label);
    f_draw_set_font(self, f1);
    Align(self, 1, 0);
    const double cx = self[v_vw_w].Get().Real() / 2;
    script::draw_text_shadow(self, other, cx, 16, title, kGlow, 1, kSelShadow);
    const double w = f_string_width(self, title).Real();
    if (label > 0)
        script::draw_key_mini(self, other, kSwitchL, 0, cx - w / 2 - 7, 30);
    if (label < f_array_length(self, self[v_MENU_TITLES].Get()).Int() - 1)
        script::draw_key_mini(self, other, kSwitchR, 0, cx + w / 2 + 6, 30);

    switch (label) {
    case kSummary: Foreground_Summary(self, f0, f1); break;
    case kEquip:
        f_draw_set_colour(self, kPale);
        f_draw_rectangle(self, 25, 153, 247, 191, true);
        f_draw_rectangle(self, 257, 113, 359, 191, true);
        Key_Hints(self, {{kJump, 0}, {kCancel, 1}, {kSpecial, 2}}, {28, 92, 156});
        break;
    case kArtifacts: Foreground_Artifacts(self, f1); break;
    case kMapTab:
        f_draw_set_colour(self, kPale);
        f_draw_rectangle(self, 49, 45, 335, 187, true);
        Key_Hints(self, {{kDirections, 5}, {kUseItem, 4}, {kSpecial, 6}}, {72, 156, 288});
        break;
    case kQuests: Foreground_Quests(self); break;
    default: Key_Hints(self, {{kJump, 3}, {kCancel, 7}, {kDirections, 8}}, {28, 92, 156}); break;
    }
    script::draw_menu_borders(self, other);
    f_surface_reset_target(self);
}

// The help box: the screen darkened but for the page's rectangle, the page's
// text in a band on top. A surface made here is painted in the same run: a
// surface the runner cannot make leaves the page undrawn.
GAME_EVENT(o_GUI_menu_pause, Other_18)
{
    const double step = self[v_help_step].Get().Real();
    if (Equal(self[v_help_step].Get(), kHelpPages))
        return;
    int32_t page = 0;
    for (int32_t i = 1; i < int32_t(kHelpPages); ++i)
        if (Equal(self[v_help_step].Get(), i))
            page = i;
    const double* rect = kHelpRects[page];
    self[v_help_xy] = game::Arr({rect[0], rect[1], rect[2], rect[3]});
    if (!f_surface_exists(self, self[v_help_surface].Get()).Bool()) {
        self[v_help_surface] = f_surface_create(self, kGui_W, kGui_H);
        if (!f_surface_exists(self, self[v_help_surface].Get()).Bool())
            return;
    }
    const Value text = game::Element_Or(self[v_MENU_EQUIP_HELP_TEXT].Get(), int32_t(step));
    f_surface_set_target(self, self[v_help_surface].Get());
    f_draw_clear_alpha(self, kBlack, 0.85);
    Align(self, 1, 0);
    f_draw_set_font(self, Font(self, 0));
    const Value h = f_string_height_ext(self, text, 10, 368);
    f_draw_set_alpha(self, 0.96);
    f_draw_set_colour(self, Bg(self, 0));
    f_draw_rectangle(self, 0, 0, kGui_W, h, false);
    f_draw_rectangle_colour(self, 0, h, kGui_W, h + Value(6), Bg(self, 0), Bg(self, 0), kBlack, kBlack, false);
    f_draw_set_alpha(self, 1);
    f_draw_set_colour(self, kWhite);
    f_gpu_set_blendmode(self, 3);
    script::draw_rectangle_outside_grad(self, other, rect[0], rect[1], rect[2], rect[3], 5);
    f_gpu_set_blendmode(self, 0);
    f_draw_set_alpha(self, 1);
    f_draw_set_colour(self, Bg(self, 1));
    f_draw_text_ext(self, 192, 2, text, 10, 368);
    f_draw_set_colour(self, kWhite);
    f_draw_text_ext(self, 192, 1, text, 10, 368);
    f_surface_reset_target(self);
}

// The quest list: a 14-unit row a quest, its name and its progress.
GAME_EVENT(o_GUI_menu_pause, Other_19)
{
    const Value h = self[v_quests_surf_h].Get();
    if (!f_surface_exists(self, self[v_quests_surface].Get()).Bool()) {
        self[v_quests_surface] = f_surface_create(self, 152, h);
        self[v_quest_underlay_surface] = f_surface_create(self, 170, h);
    } else {
        f_surface_resize(self, self[v_quests_surface].Get(), 152, h);
        f_surface_resize(self, self[v_quest_underlay_surface].Get(), 170, h);
    }
    f_surface_set_target(self, self[v_quests_surface].Get());
    f_draw_clear_alpha(self, 0, 0);
    if (Greater(self[v_quests_active].Get(), 0)) {
        f_draw_set_font(self, Font(self, 0));
        f_draw_set_valign(self, 0);
        for (double b = kQuestRow; LessEq(b, self[v_quests_surf_h].Get()); b += kQuestRow) {
            f_draw_set_halign(self, 0);
            const bool selected = Equal(Sel(self, 0) + Value(1), b / kQuestRow);
            Value colour = selected ? kWhite : kDim, shadow = selected ? Value(kSelShadow) : Bg(self, 0);
            const Value id = f_ds_list_find_value(self, self[v_MENU_QUESTS_ID].Get(), b / kQuestRow - 1);
            const Value name = script::quests_get_data(self, other, id, "NAME");
            const Value text = LessEq(f_string_length(self, name), 24)
                                   ? name
                                   : f_string_copy(self, name, 1, 24) + Value("...");
            const Value p = f_round(self, game::Element_Or(global[v_flags_quests].Get(), id.Int()) * Value(100));
            if (Equal(p, 100) && selected) {
                colour = kDoneText;
                shadow = kBarBack;
            }
            script::draw_text_shadow(self, other, 0, b - 12, text, colour, 1, shadow);
            f_draw_set_halign(self, 2);
            script::draw_text_fixed(self, other, 152, b - 12, f_string(self, "{0}%", p));
            f_draw_set_colour(self, kDim);
            f_draw_line(self, 2, b, 141, b);
        }
    }
    f_surface_reset_target(self);
}

GAME_EVENT(o_GUI_menu_pause, Other_20) { Row_Slide(self, kAccessRows); }
GAME_EVENT(o_GUI_menu_pause, Other_21) { Row_Activate(self, kAccessRows); }

GAME_EVENT(o_GUI_menu_pause, Draw_64)
{
    script::GUI_init(self, other);
    f_draw_set_alpha(self, 1);
    const Value screen = self[v_screen_surface].Get(), dark = self[v_darkness_surface].Get();
    if (f_surface_exists(self, screen).Bool() && f_surface_exists(self, dark).Bool()) {
        f_draw_surface(self, screen, 0, 0);
        f_draw_set_alpha(self, self[v_bg_dark_alpha].Get());
        f_gpu_set_blendmode_ext(self, 1, 3);
        f_draw_surface(self, dark, 0, 0);
        f_gpu_set_blendmode(self, 0);
    }
    game::Menu_Backdrop(self);
    const Value fade = Fade(self);
    f_draw_set_alpha(self, fade * Value(kPatternAlpha));
    f_draw_sprite_tiled(self, spr::s_menu_pattern, 0, 0, self[v_bg_pattern_yoff].Get());
    f_draw_set_alpha(self, fade);
    const Value font = Font(self, 0);

    switch (self[v_MENU_LABEL].Int()) {
    case kEquip: Draw_Equip(self, fade, font); break;
    case kArtifacts: Draw_Artifacts(self, fade, font); break;
    case kMapTab: Draw_Map(self, fade, font); break;
    case kQuests: Draw_Quests(self, fade); break;
    case kSettings: Draw_Rows(self, fade, font, kSettingsRows); break;
    case kAccess: Draw_Rows(self, fade, font, kAccessRows); break;
    default: break;
    }

    if (f_surface_exists(self, self[v_foreground_surface].Get()).Bool()) {
        f_draw_set_alpha(self, fade);
        f_draw_surface(self, self[v_foreground_surface].Get(), 0, 0);
    } else {
        f_event_user(self, 7);
    }
    if (f_surface_exists(self, self[v_help_surface].Get()).Bool()) {
        f_draw_set_alpha(self, self[v_help_alpha].Get());
        f_draw_surface(self, self[v_help_surface].Get(), 0, 0);
    }
    f_draw_set_alpha(self, 1);
}

GAME_EVENT(o_GUI_menu_pause, CleanUp_0)
{
    for (const Var* s : {&v_screen_surface, &v_darkness_surface, &v_map_surface, &v_foreground_surface})
        f_surface_free(self, self[*s].Get());
    for (const Var* s : {&v_help_surface, &v_quests_surface, &v_quest_underlay_surface})
        if (f_surface_exists(self, self[*s].Get()).Bool())
            f_surface_free(self, self[*s].Get());
    const Value quests = self[v_MENU_QUESTS_ID].Get();
    if (!quests.IsUndefined() && f_ds_exists(self, quests, 2).Bool())
        f_ds_list_destroy(self, quests);
    script::game_save_file(self, other, 4);
}

} // namespace o_GUI_menu_pause
