// o_GUI_HUD: the in-game HUD, one instance made with the player. It caches
// what it shows (the item in hand, the slots, the experience, its scale) and
// refreshes it at most four times a second; it fades out in cutscenes and
// dims while the player walks under it; it moves the health, stamina and
// experience displays towards the player's values, runs the oxygen supply
// and drowning, recovers stamina, rolls the souls counter; and it draws the
// status panel, the item wheel, the skill icon, the minimap and the oxygen
// meter on the GUI layer, with its texts pre-rendered into a surface.
#include "gui.h"
#include "player.h"

#include <cmath>

namespace o_GUI_HUD {

using namespace kit;

namespace {

constexpr double kDepth = -1000;
constexpr double kPanelFactor = 0.75;
constexpr double kOffset = 7;
constexpr int32_t kConsumables = 14;    // the kind group of the consumables
constexpr int32_t kKeyItemKind = 10;
constexpr double kWheelRadius = 32;
constexpr double kDimmed = 0.33;
constexpr double kFade = 0.16, kVisibleAlpha = 0.01;

// The text layer's bands of rows (see Other_11): the panel's texts, glyphs
// and item lie above the offset plus kTopBand (its lowest, the special key's
// glyph and letter round the offset plus 44, end by the offset plus 51); the
// use-item key's within kBottomBand of the bottom (from 19 above it). Every
// row outside them stays clear, and a clear texel drawn by the normal blend
// leaves its pixel as it is.
constexpr double kTopBand = 64, kBottomBand = 32;

// The meters.
constexpr double kHealthApproach = 15;
constexpr double kOxygenDrain = 1.0 / 6, kOxygenRefill = 1.0 / 3;
constexpr double kNoControl = 2, kInWater = 1, kUsingItem = 30;
constexpr double kSoulsCheat = 9999999;
struct SoulsStep {
    double below, step;
};
const SoulsStep kSoulsSteps[] = {{100, 1}, {500, 5}, {1000, 10}};
constexpr double kSoulsBigStep = 50;

// The minimap: a 5 x 3 window of map cells around the centre cell.
constexpr double kMapCell = 4;
constexpr int32_t kPlayerRespawning = 8;

// Colours (red in the low byte).
constexpr int32_t kWhite = 16777215, kGrey = 8421504, kMark = 5275647;
constexpr int32_t kOxygen = 16776960, kDrowning = 255, kOxygenShadow = 1967879, kDrowningTrack = 460574;
constexpr int32_t kHealthNumber = 5046527, kStaminaNumber = 16317201, kSkillCost = 16761538;

// The key glyphs of the text layer, by action.
constexpr int32_t kAttackKey = 5, kSpecialKey = 7, kUseItemKey = 13;

double RoomSpeed() { return global[v_room_speed].Real(); }
bool Cheat(const Var& name) { return game::Debug_Setting(v_CHEATS, name).Bool(); }
bool Player_Exists(Self self) { return f_instance_exists(self, obj::parent_Player).Bool(); }

// A share of a maximum; a maximum of 0 or less shows nothing.
Value Share(const Value& value, const Value& max) { return Greater(max, 0) ? value / max : Value(0); }

Value Slot_Id(const Value& slot) { return global[v_HUD_items].Get().At(slot.Int()).Get(v_ID); }

// The selected slot as the wheel reads it: 4 and up count from 0 again.
Value Wheel_Slot()
{
    const Value slot = global[v_HUD_slot_selected].Get();
    return Greater(slot, 3) ? slot - Value(4) : slot;
}

// The experience into the current level and what the level needs, from the player's record.
std::pair<Value, Value> Experience(Self self)
{
    const Value other = game::Player_Group(self, v_OTHER);
    const Value grid = game::ObjectVar_Get(obj::o_Controller_main, v_player_xp_grid);
    const Value lvl = other.Get(v_LVL);
    return {other.Get(v_XP) - f_ds_grid_get(self, grid, 1, lvl - Value(1)), f_ds_grid_get(self, grid, 0, lvl)};
}

// The item in hand and the four slots' consumable flags and level texts.
void Items_Cache(Self self, Other other)
{
    self[v__act_item_slot] = global[v_HUD_item_selected].Get();
    const Value id = Slot_Id(self[v__act_item_slot].Get());
    self[v__act_item_id] = id;
    self[v__hud_item_kind] = script::item_get_stat(self, other, id, "KIND");
    self[v__hud_item_consumable] = script::item_get_kind_group(self, other, kConsumables, id);
    self[v__hud_item_lvl] = f_string(self, script::item_get_lvl(self, other, id));
}

void Slots_Cache(Self self, Other other)
{
    Value consumable = Value::NewArray(), lvl = Value::NewArray();
    for (int32_t k = 3; k >= 0; --k) {
        const Value item = global[v_HUD_items].Get().At(k);
        consumable[k] = script::item_get_kind_group(self, other, kConsumables, item.Get(v_ID));
        lvl[k] = f_string(self, item.Get(v_lvl));
    }
    self[v__slot_item_consumable] = consumable;
    self[v__slot_item_lvl] = lvl;
}

// The cached values, refreshed on request at the quarter-second pass.
void Refresh(Self self, Other other)
{
    Items_Cache(self, other);
    const auto [xp, toUp] = Experience(self);
    self[v__hud_player_xp_next] = xp;
    self[v__hud_player_xp_to_up_next] = toUp;
    self[v__hud_scale] = script::HUD_get_scale(self, other);
    Slots_Cache(self, other);
    self[v_item_selector_origins] = script::item_get_origin(self, other, Slot_Id(Wheel_Slot()));
    self[v_debug_show_gui] = global[v_Settings][v_DEBUG][v_SHOW][v_gui].Get();
}

// x moved a share of the way to `to`.
void Approach(Self self, const Var& v, const Value& to, double share)
{
    self[v] = f_lerp(self, self[v].Get(), to, share);
}

// A timer counted down by one to 0; answers whether it changed.
bool Count_Down(Self self, const Var& v)
{
    const Value before = self[v].Get();
    self[v] = f_max(self, before - Value(1), 0);
    return !Equal(before, self[v].Get());
}

// --- the meters ---------------------------------------------------------------------------------------

// The player's alarm 6 gives its full-stamina feedback; offered while it is idle.
void Full_Stamina_Signal(Self self)
{
    const Self player(game::Player_Find(self).Target());
    if (!player || !Equal(player[v_alarm][6].Get(), -1))
        return;
    if (Equal(game::Player_Stat(self, v_BASE, v_STA), game::Player_Stat(self, v_TOTAL, v_STA)))
        player[v_alarm][6] = 1;
}

// Under water the supply drains and, once empty, drowning hurts through
// Alarm 0; out of it (or using an item) the supply refills and the meter
// stays a while. Without control nothing moves.
void Oxygen(Self self)
{
    const Self player(game::Player_Find(self).Target());
    if (Equal(player[v_main_state].Get(), kNoControl))
        return;
    const bool underWater = Equal(player[v_main_state].Get(), kInWater) && !Equal(player[v_state].Get(), kUsingItem);
    const Value o2 = self[v_O2_act].Get(), max = self[v_O2_max].Get();
    if (!underWater) {
        if (Less(o2, max))
            self[v_O2_act] = f_clamp(self, o2 + Value(kOxygenRefill), 0, max);
        else if (Greater(self[v_O2_t].Get(), RoomSpeed()))
            self[v_O2_t] -= 1;
        self[v_alarm][0] = -1;
        return;
    }
    if (Greater(o2, 0)) {
        self[v_O2_t] = RoomSpeed() * 3;
        self[v_O2_act] = f_clamp(self, o2 - Value(kOxygenDrain), 0, max);
        return;
    }
    if (Greater(game::Player_Stat(self, v_BASE, v_HP), 0)) {
        // An alarm that fired this frame reads 0 until the next alarm phase: idle too.
        if (LessEq(self[v_alarm][0].Get(), 0)) {
            self[v_alarm][0] = RoomSpeed() * 1.1;
            script::sfx_play(self, self, snd::snd_drown_warning, 0.85, 1);
        }
    } else {
        script::player_die(self, self, Value());
    }
}

// The health bar closes about a fifteenth of the gap a step, at least a point, never past it.
void Health_Display(Self self)
{
    self[v_HP_max] = game::Player_Stat(self, v_TOTAL, v_HP);
    self[v_HP_final] = Cheat(v_inf_hp) ? game::Player_Stat(self, v_TOTAL, v_HP) : game::Player_Stat(self, v_BASE, v_HP);
    const Value target = self[v_HP_final].Get();
    if (!Equal(f_round(self, self[v_HP_act].Get()), f_round(self, target))) {
        const double steps = std::fabs((target - self[v_HP_act].Get()).Real()) / kHealthApproach;
        for (double i = 0; i < steps; ++i)
            self[v_HP_act] += Less(self[v_HP_act].Get(), target) ? 1 : -1;
        self[v_HP_act] = f_clamp(self, f_round(self, self[v_HP_act].Get()), 0, self[v_HP_max].Get());
        self[v_redraw_HUD_text] = true;
    }
    if (Count_Down(self, v_HP_white_t))
        self[v_redraw_HUD_text] = true;
}

// The stamina bar moves a point a step, flashing while it falls.
void Stamina_Display(Self self)
{
    self[v_STA_max] = game::Player_Stat(self, v_TOTAL, v_STA);
    self[v_STA_final] =
        Cheat(v_inf_sta) ? game::Player_Stat(self, v_TOTAL, v_STA) : game::Player_Stat(self, v_BASE, v_STA);
    const Value target = self[v_STA_final].Get(), shown = self[v_STA_act].Get();
    if (!Equal(f_floor(self, shown), f_floor(self, target))) {
        if (Greater(shown, target))
            self[v_STA_white_t] = RoomSpeed() * 0.33;
        self[v_STA_act] += Less(shown, target) ? 1 : -1;
        self[v_STA_act] = f_clamp(self, f_floor(self, self[v_STA_act].Get()), 0, self[v_STA_max].Get());
        self[v_redraw_HUD_text] = true;
    }
    Count_Down(self, v_STA_white_t);
}

// The shown experience follows its targets only while its animation runs.
void Experience_Display(Self self)
{
    Count_Down(self, v_LVL_white_t);
    if (!Greater(self[v_LVL_white_t].Get(), 0))
        return;
    Approach(self, v__hud_player_xp, self[v__hud_player_xp_next].Get(), 0.5);
    Approach(self, v__hud_player_xp_to_up, self[v__hud_player_xp_to_up_next].Get(), 0.5);
}

// Every step, shown or not: stamina recovery inside its bounds, the cheats.
void Upkeep(Self self)
{
    Value base = game::Player_Group(self, v_BASE);
    const Value total = game::Player_Group(self, v_TOTAL);
    const Value max = self[v_STA_max].Get();
    if (Less(base.Get(v_STA), max)) {
        // The rate is the player's to give; until it answers a number nothing is recovered.
        const Value rate = script::player_get_sta_regen(self, self);
        if (!rate.IsUndefined())
            base.Set(v_STA, base.Get(v_STA) + rate);
    }
    base.Set(v_STA, Cheat(v_inf_sta) ? total.Get(v_STA) : f_clamp(self, base.Get(v_STA), 0, max));
    if (Cheat(v_inf_hp))
        base.Set(v_HP, total.Get(v_HP));
}

// The souls count rolls towards its target in steps that shrink with the gap.
void Souls(Self self)
{
    Value stats = game::Player_Group(self, v_OTHER);
    const bool cheat = Cheat(v_inf_souls);
    const Value old = stats.Get(v_SCORE), target = cheat ? Value(kSoulsCheat) : stats.Get(v_SCORE_NEXT);
    if (Equal(old, target))
        return;
    const double gap = std::fabs((target - old).Real());
    double step = kSoulsBigStep;
    for (const SoulsStep& s : kSoulsSteps)
        if (gap < s.below) {
            step = s.step;
            break;
        }
    stats.Set(v_SCORE, Less(old, target) ? old + Value(step) : old - Value(step));
    if (cheat)
        stats.Set(v_SCORE, kSoulsCheat);
    self[v_redraw_HUD_text] = true;
}

// --- the passes of the Step ------------------------------------------------------------------------------

void Quarter_Second_Pass(Self self, Other other)
{
    self[v_timer_update] += 1;
    if (Less(self[v_timer_update].Get(), RoomSpeed() / 4))
        return;
    if (self[v_update_hud_values].Bool()) {
        Refresh(self, other);
        self[v_update_hud_values] = false;
        self[v_redraw_HUD_text] = true;
    }
    const bool shown = !script::room_get_in_cutscene(self, other).Bool() && self[v_visible].Bool();
    self[v_hud_is_visible] = shown;
    self[v_hud_alpha_to] = shown ? 1 : 0;
    Full_Stamina_Signal(self);
    self[v_timer_update] = 0;
}

// The HUD turns translucent while the player stands under its corner of the view.
void Dimming(Self self, Other other)
{
    if (!Greater(self[v_hud_alpha_to].Get(), 0))
        return;
    const Value cx = script::camera_get_x(self, other), cy = script::camera_get_y(self, other);
    const Value under = f_collision_rectangle(self, cx, cy, cx + Value(96), cy + Value(32), obj::parent_Player, false, true);
    self[v_hud_alpha_to] = Equal(under, -4) ? 1 : kDimmed;
}

void Visible_Step(Self self, Other other)
{
    if (Player_Exists(self)) {
        Dimming(self, other);
        Oxygen(self);
    } else {
        self[v_hud_alpha_to] = 0;
        self[v_HP_act] = 0;
        self[v_O2_act] = 100;
    }
    Health_Display(self);
    Stamina_Display(self);
    Experience_Display(self);
    if (!Equal(self[v_item_selector_deg].Get(), self[v_item_selector_deg_max].Get()))
        Approach(self, v_item_selector_deg, self[v_item_selector_deg_max].Get(), 0.25);
    if (Less(self[v_item_selector_len].Get(), kWheelRadius))
        Approach(self, v_item_selector_len, kWheelRadius, 0.1);
    self[v_skill_rot] += 0.5;
    if (LessEq(self[v_skill_time].Get(), 0))
        self[v_skill_time] = 0;
    else
        self[v_skill_time] -= 1;
}

// --- the text layer's retry ----------------------------------------------------------------------------

KIT_FUNCTION(RecreateHUD, "recreateHUD")
{
    for (Self hud : With(obj::o_GUI_HUD)) {
        hud[v__hud_scale] = script::HUD_get_scale(hud, hud);
        f_event_user(hud, 1);
    }
    return Value();
}

constexpr int32_t kUnitsFrames = 1;
constexpr double kRetryFrames = 30;

// "x" and the level padded to two digits while it is shorter than three characters.
Value Count_Text(Self self, Other other, const Value& lvl)
{
    if (Less(f_string_length(self, lvl), 3))
        return Value("x") + script::string_fill_zero(self, other, lvl, 2);
    return lvl;
}

} // namespace

GAME_EVENT(o_GUI_HUD, Create_0)
{
    self[v_depth] = kDepth;
    self[v_font_default] = script::font_get(self, other, 0);
    const Value fonts = game::ObjectVar_Get(obj::o_Controller_main, v_CUSTOM_FONTS);
    self[v_font_hud] = fonts.Get(v_UI_HUD);
    self[v_font_score] = fonts.Get(v_UI_SCORE);
    self[v_font_lvl] = fonts.Get(v_UI_LVL);

    self[v_HP_white_t] = 0;
    self[v_STA_white_t] = 0;
    self[v_LVL_white_t] = 0;
    self[v_bg_colour] = script::GUI_get_bg_colour(self, other, kPanelFactor);

    self[v_item_selector_deg] = 0;
    self[v_item_selector_deg_max] = 0;
    self[v_item_selector_len] = kWheelRadius;
    self[v_item_selector_origins] = script::item_get_origin(self, other, Slot_Id(1));

    self[v_skill_rot] = 0;
    self[v_skill_time] = 0;
    self[v_skill_active] = -1;
    self[v_skill_name] = "";
    self[v_skill_cost] = 0;

    self[v_hud_is_visible] = true;
    self[v_hud_alpha_to] = 0;
    self[v_surf_HUD_text] = -1;
    self[v_redraw_HUD_text] = false;

    self[v_minimap_size] = game::Arr({5, 3});
    self[v_minimap_surf] = -1;
    self[v_minimap_update_t] = 0;
    self[v_minimap_glow_t] = 0;
    self[v_minimap_visible] = false;
    // Until the player is first found in a room the window stands on the map's corner.
    self[v_minimap_pos] = game::Arr({0, 0});
    const Value alpha = f_ds_grid_create(self, 5, 3);
    f_ds_grid_clear(self, alpha, 0);
    for (int32_t i = 0; i < 4; ++i)
        f_ds_grid_add_disk(self, alpha, 2, 1, 3 - i, 0.25);
    self[v_minimap_alpha] = alpha;

    const Value base = game::Player_Group(self, v_BASE), total = game::Player_Group(self, v_TOTAL);
    self[v_HP_max] = total.Get(v_HP);
    self[v_HP_final] = base.Get(v_HP);
    self[v_HP_act] = self[v_HP_final].Get();
    self[v_STA_max] = total.Get(v_STA);
    self[v_STA_final] = base.Get(v_STA);
    self[v_STA_act] = self[v_STA_final].Get();
    self[v_O2_max] = game::Player_Stat(self, v_OTHER, v_O2);
    self[v_O2_act] = self[v_O2_max].Get();
    self[v_O2_t] = 0;

    script::HUD_update_items(self, other);
    script::HUD_update_equip(self, other);
    // One HUD: a second one goes (its Create still ends).
    if (Greater(f_instance_number(self, obj::o_GUI_HUD), 1))
        script::del(self, other);

    self[v_debug_show_gui] = global[v_Settings][v_DEBUG][v_SHOW][v_gui].Get();
    self[v_timer_update] = RoomSpeed() / 4;
    self[v_update_hud_values] = true;
    self[v__xoff] = kOffset;
    self[v__yoff] = kOffset;
    Items_Cache(self, other);
    const auto [xp, toUp] = Experience(self);
    self[v__hud_player_xp] = xp;
    self[v__hud_player_xp_to_up] = toUp;
    self[v__hud_player_xp_next] = xp;
    self[v__hud_player_xp_to_up_next] = toUp;
    self[v__hud_scale] = script::HUD_get_scale(self, other);
    Slots_Cache(self, other);
}

// Drowning: a tenth of the maximum health, bubbles, a shake and a splash.
GAME_EVENT(o_GUI_HUD, Alarm_0)
{
    if (!Player_Exists(self))
        return;
    Value base = game::Player_Group(self, v_BASE);
    base.Set(v_HP, base.Get(v_HP) - f_round(self, game::Player_Stat(self, v_TOTAL, v_HP) * Value(0.1)));
    self[v_HP_white_t] = RoomSpeed() * 0.25;
    const Self player(game::Player_Find(self).Target());
    const Value n = script::particles_set_value(self, other, script::irand(self, other, 4, 8));
    for (Value i = 0; Less(i, n); i = i + Value(1))
        f_instance_create_depth(self, player[v_x].Get() + script::rand(self, other, -12, 12),
                                player[v_y].Get() + script::rand(self, other, -12, 12), -25, obj::o_vfx_bubble);
    script::camera_set_shake(self, other, 10);
    script::sfx_play(self, other, snd::snd_water_splash, 0.65, Value(1) + script::rand(self, other, -0.1, 0.1));
}

// Everything afresh, one step after the pause menu closes.
GAME_EVENT(o_GUI_HUD, Alarm_1)
{
    self[v_update_hud_values] = true;
    self[v_timer_update] = 30;
    self[v_redraw_HUD_text] = true;
    script::HUD_set_visible(self, other, true);
    script::HUD_update_items(self, other);
    script::HUD_update_equip(self, other);
    script::HUD_update_colour(self, other);
    f_event_user(self, 1);
}

GAME_EVENT(o_GUI_HUD, Step_0)
{
    Quarter_Second_Pass(self, other);
    if (GreaterEq(self[v_minimap_update_t].Get(), RoomSpeed() * 0.75)) {
        f_event_user(self, 0);
        self[v_minimap_update_t] = 0;
    } else {
        self[v_minimap_update_t] += 1;
    }
    if (GreaterEq(self[v_minimap_glow_t].Get(), RoomSpeed()))
        self[v_minimap_glow_t] = 0;
    else
        self[v_minimap_glow_t] += 1;
    if (self[v_visible].Bool())
        Visible_Step(self, other);
    Upkeep(self);
    Souls(self);
    if (self[v_redraw_HUD_text].Bool()) {
        f_event_user(self, 1);
        self[v_redraw_HUD_text] = false;
    }
    if (!Equal(self[v_image_alpha].Get(), self[v_hud_alpha_to].Get()))
        Approach(self, v_image_alpha, self[v_hud_alpha_to].Get(), kFade);
    self[v_visible] = GreaterEq(self[v_image_alpha].Get(), kVisibleAlpha);
}

GAME_EVENT(o_GUI_HUD, Other_4)
{
    if (!Player_Exists(self))
        return;
    script::HUD_set_visible(self, other, true);
    script::player_update_stats(self, other);
    f_event_user(self, 0);
}

// The minimap: the 5 x 3 cells around the player's (or the locked) cell, each
// at its alpha, undiscovered and off-map cells left transparent (Map is
// [row][column], the positions [column, row]). A surface
// the runner cannot make leaves the minimap for the next rebuild.
GAME_EVENT(o_GUI_HUD, Other_10)
{
    if (!f_surface_exists(self, self[v_minimap_surf].Get()).Bool()) {
        const Value size = self[v_minimap_size].Get();
        self[v_minimap_surf] = f_surface_create(self, size.At(0) * Value(kMapCell), size.At(1) * Value(kMapCell));
        if (!f_surface_exists(self, self[v_minimap_surf].Get()).Bool())
            return;
    }
    const Value found = game::Player_Find(self);
    const Self player(found.Target());
    if (player && !Equal(player[v_state].Get(), kPlayerRespawning) && script::in_room_view(self, other, found).Bool()) {
        if (game::ObjectVar_Get(obj::o_Controller_main, v_map_lock_position).Bool())
            self[v_minimap_pos] = game::Arr({global[v_Map_position].Get().At(0), global[v_Map_position].Get().At(1)});
        else
            self[v_minimap_pos] = script::player_get_postion_in_map(self, other, found);
    }
    const Value pos = self[v_minimap_pos].Get();
    const Value sx = f_clamp(self, pos.At(0) * Value(kMapCell), 0, f_sprite_get_width(self, spr::s_world_map));
    const Value sy = f_clamp(self, pos.At(1) * Value(kMapCell), 0, f_sprite_get_height(self, spr::s_world_map));
    f_surface_set_target(self, self[v_minimap_surf].Get());
    f_draw_clear_alpha(self, 0, 0);
    const Value map = global[v_Map].Get(), alpha = self[v_minimap_alpha].Get();
    for (int32_t i = -2; i <= 2; ++i)
        for (int32_t j = -1; j <= 1; ++j) {
            const Value cx = pos.At(0) + Value(i), cy = pos.At(1) + Value(j);
            if (!Greater(cx, -1) || !Greater(cy, -1))
                continue;
            const Value v = game::Element_Or(game::Element_Or(map, cy.Int()), cx.Int()); // [row][column]
            const bool seen = !v.IsUndefined() && !Less(v, 0);
            f_draw_set_alpha(self, seen ? f_ds_grid_get(self, alpha, i + 2, j + 1) : Value(0));
            f_draw_sprite_part(self, spr::s_world_map, 0, sx + Value(kMapCell * i), sy + Value(kMapCell * j), kMapCell,
                               kMapCell, 8 + kMapCell * i, 4 + kMapCell * j);
        }
    f_draw_set_alpha(self, 1);
    f_surface_reset_target(self);
}

// The text layer: the numbers, level, souls, the item in hand with its badge,
// the skill and the key glyphs, drawn once into a GUI-sized surface. At a
// scale that gives no surface it logs and tries again 30 frames later.
GAME_EVENT(o_GUI_HUD, Other_11)
{
    const Value s = self[v__hud_scale].Get();
    const Value w = Value(384) * s, h = Value(216) * s;
    if (!w.Bool() && !h.Bool()) {
        game::Log_Line(code::ovl_Script_log_error, self,
                       {f_string(self, "Error rendering HUD with size {0}x{1}", w, h)});
        game::Log(self, {"Retrying in 30 frames."});
        self[v_recreateHUD] = Method_Of(RecreateHUD, self);
        f_call_later(self, kRetryFrames, kUnitsFrames, self[v_recreateHUD].Get());
        return;
    }
    if (!f_surface_exists(self, self[v_surf_HUD_text].Get()).Bool())
        self[v_surf_HUD_text] = f_surface_create(self, w, h);
    else
        f_surface_resize(self, self[v_surf_HUD_text].Get(), w, h);
    f_surface_set_target(self, self[v_surf_HUD_text].Get());
    f_draw_clear_alpha(self, 0, 0);
    f_draw_set_alpha(self, 1);

    const Value x = self[v__xoff].Get(), y = self[v__yoff].Get();
    const Value base = game::Player_Group(self, v_BASE), total = game::Player_Group(self, v_TOTAL);
    const Value stats = game::Player_Group(self, v_OTHER);
    const Value e = Value(96) * (stats.Get(v_LVL) / Value(99));
    script::draw_item_sprite(self, other, self[v__act_item_id].Get(), x + Value(8), y + Value(8));

    const Value hp = script::string_fill_zero(self, other, f_clamp(self, base.Get(v_HP), 0, total.Get(v_HP)), 4);
    const Value sta = script::string_fill_zero(
        self, other, f_clamp(self, f_floor(self, base.Get(v_STA)), 0, total.Get(v_STA)), 3);
    f_draw_set_font(self, self[v_font_hud].Get());
    f_draw_set_halign(self, 0);
    f_draw_set_valign(self, 0);
    script::draw_text_shadow(self, other, x + Value(105) + e, y + Value(9), hp,
                             Greater(self[v_HP_white_t].Get(), 0) ? kWhite : kHealthNumber, 1, kDrowningTrack);
    script::draw_text_shadow(self, other, x + Value(97) + e, y + Value(17), sta,
                             Greater(self[v_STA_white_t].Get(), 0) ? kWhite : kStaminaNumber, 1, kOxygenShadow);
    f_draw_set_colour(self, kWhite);
    f_draw_sprite_stretched(self, spr::s_hud_panel_frame, 1, x, y, Value(128) + e, 32);

    const Value lvl = script::string_fill_zero(self, other, stats.Get(v_LVL), 2);
    const Value score = script::string_fill_zero(self, other, stats.Get(v_SCORE), 7);
    f_draw_set_font(self, self[v_font_score].Get());
    f_draw_set_halign(self, 0);
    script::draw_text_fixed(self, other, x + Value(70) + e, y + Value(2), score);
    script::draw_text_fixed(self, other, x + Value(49), y + Value(2), lvl);

    const Value kind = self[v__hud_item_kind].Get(), itemLvl = self[v__hud_item_lvl].Get();
    if (self[v__hud_item_consumable].Bool() || Equal(kind, kKeyItemKind)) {
        f_draw_sprite(self, spr::s_hud_slot, 3, x + Value(16), y + Value(16));
        f_draw_set_font(self, self[v_font_hud].Get());
        script::draw_text_fixed(self, other, x + Value(18), y + Value(23), Count_Text(self, other, itemLvl));
    } else if (!Equal(kind, 0)) {
        f_draw_sprite(self, spr::s_hud_slot, 2, x + Value(16), y + Value(16));
        f_draw_set_font(self, self[v_font_lvl].Get());
        script::draw_text_fixed(self, other, x + Value(24), y + Value(23), itemLvl);
    }

    if (Greater(self[v_skill_active].Get(), -1)) {
        const Value panel = self[v_bg_colour].Get();
        f_draw_set_font(self, script::font_get(self, other, 0));
        script::draw_text_shadow(self, other, x + Value(53), y + Value(26), self[v_skill_name].Get(), kWhite, 1, panel);
        script::draw_text_shadow(self, other, x + Value(54), y + Value(34),
                                 f_string(self, "COST: {0}", self[v_skill_cost].Get()), kSkillCost, 1, panel);
        script::draw_key_mini(self, other, kSpecialKey, 0, x + Value(33), y + Value(44));
    }
    script::draw_key_mini(self, other, kAttackKey, 0, x + Value(5), y + Value(24));
    script::draw_key_mini(self, other, kUseItemKey, 0, x + Value(5), h - Value(13));
    f_surface_reset_target(self);
}

GAME_EVENT(o_GUI_HUD, Draw_75)
{
    const Value s = self[v__hud_scale].Get();
    if (!self[v_debug_show_gui].Bool() || !self[v_visible].Bool() || LessEq(s, 0))
        return;
    const Value a = self[v_image_alpha].Get();
    script::GUI_init(self, other, s);
    const Value gw = Value(384) * s, gh = Value(216) * s;
    const Value x = self[v__xoff].Get(), y = self[v__yoff].Get();
    f_draw_set_alpha(self, a);

    // The status panel and its bars, each drawn in its white frame while its flash runs.
    if (Player_Exists(self)) {
        const Value e = Value(96) * (game::Player_Stat(self, v_OTHER, v_LVL) / Value(99));
        f_draw_sprite_ext(self, spr::s_hud_panel, 0, x, y, 1, 1, 0, self[v_bg_colour].Get(), a);
        f_draw_sprite_stretched(self, spr::s_hud_panel, 1, x, y, Value(128) + e, 32);
        struct Bar {
            int32_t sprite;
            const Var* flash;
            double dx, dy, length, height;
            Value width;
        };
        Bar bars[] = {
            {spr::s_hud_hp_bar, &v_HP_white_t, 39, 9, 64, 6, Value()},
            {spr::s_hud_sta_bar, &v_STA_white_t, 40, 18, 54, 4, Value()},
            {spr::s_hud_xp_bar, &v_LVL_white_t, 41, 16, 54, 1, Value()},
        };
        bars[0].width = (Value(64) + e) * f_clamp(self, Share(self[v_HP_act].Get(), self[v_HP_max].Get()), 0, 1);
        bars[1].width = (Value(54) + e) * f_clamp(self, Share(self[v_STA_act].Get(), self[v_STA_max].Get()), 0, 1);
        bars[2].width = (Value(54) + e) * Share(self[v__hud_player_xp].Get(), self[v__hud_player_xp_to_up].Get());
        for (const Bar& b : bars)
            f_draw_sprite_stretched(self, b.sprite, Greater(self[*b.flash].Get(), 0) ? 1 : 0, x + Value(b.dx),
                                    y + Value(b.dy), b.width, b.height);
        f_draw_set_colour(self, kWhite);
    }

    // The item wheel around the bottom-left corner: the selected slot's icon
    // three times, 120 degrees apart; nothing while the selector is on the item in hand.
    f_draw_set_alpha(self, a);
    double offset = -120;
    for (int32_t pass = 0; pass < 3; ++pass) {
        const Value n = Wheel_Slot();
        if (Equal(n, global[v_HUD_item_selected].Get()))
            continue;
        offset += 120;
        const Value d = self[v_item_selector_deg].Get() + Value(45 + offset);
        const Value len = self[v_item_selector_len].Get();
        const Value px = f_lengthdir_x(self, len, d), py = gh + f_lengthdir_y(self, len, d);
        const Value origin = self[v_item_selector_origins].Get();
        f_draw_sprite_ext(self, spr::s_hud_slot, 1, px, py, 1, 1, 0, self[v_bg_colour].Get(), a);
        f_draw_sprite_part(self, spr::s_item_sheet, 0, origin.At(0), origin.At(1), 16, 16, px - Value(8),
                           py - Value(8));
        f_draw_sprite(self, spr::s_hud_slot, 0, px, py);
        if (self[v__slot_item_consumable].Get().At(n.Int()).Bool()) {
            f_draw_sprite(self, spr::s_hud_slot, 3, px + Value(2), py + Value(1));
            const Value t = self[v__slot_item_lvl].Get().At(n.Int());
            const int32_t len2 = f_string_length(self, t).Int();
            const int32_t zeros = len2 <= 2 ? 2 - len2 : 3 - len2;
            std::string pad = len2 <= 2 ? "x" : "";
            pad.append(size_t(std::max(zeros, 0)), '0');
            f_draw_set_font(self, self[v_font_hud].Get());
            f_draw_set_valign(self, 0);
            f_draw_set_halign(self, 0);
            script::draw_text_fixed(self, other, px + Value(4), py + Value(8), Value(pad) + t);
        }
    }

    // The skill icon greys and fades while it cools down.
    if (Greater(self[v_skill_active].Get(), -1)) {
        const Value t = f_clamp(self, self[v_skill_time].Get() / Value(10), 0, 1);
        f_draw_sprite_ext(self, spr::s_hud_skill_icon, 1, x + Value(40), y + Value(36), 1, 1, self[v_skill_rot].Get(),
                          f_merge_color(self, kWhite, kGrey, t), (Value(1) - Value(0.66) * t) * a);
    }

    // The minimap in the bottom-right corner at double size, its centre cell glowing.
    if (self[v_minimap_visible].Bool()) {
        if (!f_surface_exists(self, self[v_minimap_surf].Get()).Bool()) {
            f_event_user(self, 0);
        } else {
            const Value mx = gw - Value(48), my = gh - Value(32);
            f_draw_set_alpha(self, a);
            f_draw_sprite_stretched(self, spr::s_minimap_frame, 0, mx - Value(8), my - Value(8), 56, 40);
            f_draw_surface_ext(self, self[v_minimap_surf].Get(), mx, my, 2, 2, 0, -1, a);
            f_gpu_set_blendmode(self, 1);
            f_draw_set_alpha(self, f_dcos(self, Value(45) + Value(45) * (self[v_minimap_glow_t].Get() / Value(60))) * a);
            f_draw_set_colour(self, kMark);
            f_draw_rectangle(self, mx + Value(16), my + Value(8), mx + Value(23), my + Value(15), false);
            f_gpu_set_blendmode(self, 0);
            f_draw_set_alpha(self, 1);
        }
    }

    // The oxygen meter at the centre while the supply is low or just refilled.
    if (Greater(self[v_O2_t].Get(), RoomSpeed())) {
        f_draw_set_font(self, self[v_font_default].Get());
        f_draw_set_halign(self, 1);
        f_draw_set_valign(self, 2);
        const Value o2 = self[v_O2_act].Get();
        const Value p = f_round(self, Value(100) * Share(o2, self[v_O2_max].Get()));
        const bool left = Greater(o2, 0);
        const Value text = left ? Value("- ") + f_string(self, p) + Value("%") + Value(" -") : Value("- DROWNING -");
        const int32_t colour = left ? kOxygen : LessEq(self[v_alarm][0].Get(), 4) ? kWhite : kDrowning;
        const Value cx = gw / Value(2), cy = gh / Value(2) - Value(3);
        script::draw_text_shadow(self, other, cx, cy, text, colour, 1, kOxygenShadow);
        const Value track = self[v_O2_max].Get() / Value(5);
        f_draw_set_colour(self, left ? kOxygenShadow : kDrowningTrack);
        f_draw_line_width(self, cx - track - Value(1), cy, cx + track - Value(1), cy, 1);
        f_draw_set_colour(self, colour);
        f_draw_line_width(self, cx - p / Value(5) - Value(1), cy, cx + p / Value(5) - Value(1), cy, 1);
    }

    // The text layer over everything; a layer that could not be made waits for its retry.
    if (!f_surface_exists(self, self[v_surf_HUD_text].Get()).Bool())
        f_event_user(self, 1);
    if (f_surface_exists(self, self[v_surf_HUD_text].Get()).Bool()) {
        const Value text = self[v_surf_HUD_text].Get();
        const Value xs = self[v_image_xscale].Get(), ys = self[v_image_yscale].Get();
        if (game::g_HudTextInBands) {
            const Value w = f_surface_get_width(self, text), h = f_surface_get_height(self, text);
            const Value top = f_min(self, h, self[v__yoff].Get() + Value(kTopBand));
            const Value bottom = f_max(self, top, h - Value(kBottomBand));
            f_draw_surface_part_ext(self, text, 0, 0, w, top, 0, 0, xs, ys, -1, a * Value(2));
            if (Less(bottom, h))
                f_draw_surface_part_ext(self, text, 0, bottom, w, h - bottom, 0, bottom * ys, xs, ys, -1, a * Value(2));
        } else {
            f_draw_surface_ext(self, text, 0, 0, xs, ys, 0, -1, a * Value(2));
        }
    }
    f_draw_set_alpha(self, 1);
    script::GUI_init(self, other);
}

GAME_EVENT(o_GUI_HUD, CleanUp_0)
{
    f_surface_free(self, self[v_surf_HUD_text].Get());
    f_surface_free(self, self[v_minimap_surf].Get());
    f_ds_grid_destroy(self, self[v_minimap_alpha].Get());
}

} // namespace o_GUI_HUD

namespace game {
bool g_HudTextInBands = true;
} // namespace game
