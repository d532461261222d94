// o_GUI_HUD_boss: a boss's health bar across the bottom of the GUI: name and
// title over its left end, level over its right end, the fill with a lagging
// damage trail and a white flash on every hit, the health left in per cent
// beside it. It slides in when made and out when the story hides it or once
// its boss is gone with its health spent. The boss fills it in after its
// Create; the player's attack writes each hit into it.
#include "player.h"

namespace o_GUI_HUD_boss {

using namespace kit;

namespace {

constexpr int64_t kSlidingIn = 27, kShown = 3, kSlidingOut = 28;
constexpr double kPercent = 6306815, kName = 16777215, kLevel = 5275647, kShadow = 460574;

Value Lerp(Self s, const Value& a, const Value& b, double t) { return f_lerp(s, a, b, t); }
bool Near(Self s, const Value& a, const Value& b, double t) { return script::near(s, s, a, b, t).Bool(); }

} // namespace

GAME_EVENT(o_GUI_HUD_boss, Create_0)
{
    self[v_depth] = -1000;
    self[v_yoff] = 64;
    self[v_state] = Value(kSlidingIn);
    self[v_font_default] = script::font_get(self, other, 0);
    self[v_font_hud] = game::ObjectVar_Get(obj::o_Controller_main, v_CUSTOM_FONTS).Get(v_UI_HUD);
    self[v_BOSS_NAME] = "";
    self[v_BOSS_TITLE] = "";
    self[v_BOSS_LVL] = 1;
    self[v_BOSS_ID] = -1;
    self[v_BOSS_HP_MAX] = 1000;
    self[v_BOSS_HP_ACT] = self[v_BOSS_HP_MAX].Get();
    self[v_BOSS_HP_ACT_N] = self[v_BOSS_HP_MAX].Get();
    self[v_BOSS_HP_BUFFER] = 0;
    self[v_BOSS_HP_BUFFER_T] = 0;
    self[v_BOSS_HP_white_t] = 0;
    self[v_GUI_SIZE] = script::GUI_get_size_fullscreen(self, other);
}

GAME_EVENT(o_GUI_HUD_boss, Step_0)
{
    for (const Var* timer : {&v_BOSS_HP_BUFFER_T, &v_BOSS_HP_white_t})
        if (Greater(self[*timer].Get(), 0))
            self[*timer] -= 1;
    if (LessEq(self[v_BOSS_HP_BUFFER_T].Get(), 0)) {
        const Value trail = self[v_BOSS_HP_BUFFER].Get();
        self[v_BOSS_HP_BUFFER] = Near(self, trail, 0, 0.1) ? Value(0) : Lerp(self, trail, 0, 0.2);
    }
    self[v_BOSS_HP_ACT_N] = Lerp(self, self[v_BOSS_HP_ACT_N].Get(), f_max(self, self[v_BOSS_HP_ACT].Get(), 0), 0.1);
    const Value state = self[v_state].Get();
    if (Equal(state, Value(kSlidingIn))) {
        self[v_yoff] = Lerp(self, self[v_yoff].Get(), 0, 0.05);
        if (Near(self, self[v_yoff].Get(), 0, 0.1))
            self[v_state] = Value(kShown);
    } else if (Equal(state, Value(kSlidingOut))) {
        self[v_yoff] = Lerp(self, self[v_yoff].Get(), 64, 0.1);
        if (Near(self, self[v_yoff].Get(), 64, 0.1))
            script::del(self, other);
    }
}

// A boss gone while its health is above 0 leaves the bar in place.
GAME_EVENT(o_GUI_HUD_boss, Step_2)
{
    if (LessEq(self[v_BOSS_HP_BUFFER].Get(), 0) && LessEq(self[v_BOSS_HP_ACT].Get(), 0) &&
        !f_instance_exists(self, self[v_BOSS_ID].Get()).Bool())
        self[v_state] = Value(kSlidingOut);
}

GAME_EVENT(o_GUI_HUD_boss, Draw_75)
{
    if (!game::Debug_Setting(v_SHOW, v_gui).Bool())
        return;
    const Value x0 = script::GUI_get_scaled_value(self, other, 208), y0 = script::GUI_get_scaled_value(self, other, 412);
    const Value w = script::GUI_get_scaled_value(self, other, 336);
    const Value max = self[v_BOSS_HP_MAX].Get();
    const Value fill = f_max(self, self[v_BOSS_HP_ACT].Get() / max, 0);
    const Value shown = f_max(self, self[v_BOSS_HP_ACT_N].Get() / max, 0);
    const Value yoff = self[v_yoff].Get(), alpha = self[v_image_alpha].Get();
    script::GUI_init(self, other, self[v_GUI_SIZE].Get());
    const Value top = y0 + yoff, barTop = y0 + Value(1) + yoff;
    f_draw_set_alpha(self, alpha / Value(2));
    f_draw_sprite_stretched(self, spr::s_hud_boss_back, 0, x0 - Value(8), y0 - Value(8) + yoff, 400, 24);
    f_draw_set_alpha(self, alpha);
    f_draw_sprite_stretched(self, spr::s_hud_boss_frame, 0, x0, top, w + Value(2), 8);
    if (Greater(self[v_BOSS_HP_BUFFER].Get(), 0))
        f_draw_sprite_stretched(self, spr::s_hud_boss_trail, 0, x0, barTop,
                                w * (fill + self[v_BOSS_HP_BUFFER].Get() / max), 6);
    f_draw_sprite_stretched(self, spr::s_hud_boss_fill, Greater(self[v_BOSS_HP_white_t].Get(), 0) ? 1 : 0, x0, barTop,
                            w * fill, 6);
    f_draw_sprite(self, spr::s_hud_boss_cap, 0, x0 + w + Value(2), top);
    f_draw_set_font(self, self[v_font_hud].Get());
    f_draw_set_valign(self, 0);
    f_draw_set_halign(self, 2);
    f_draw_set_colour(self, kPercent);
    const Value percent = script::string_pad_left(self, other, f_string(self, f_ceil(self, shown * Value(100))), "0", 3);
    f_draw_text(self, x0 + w + Value(19), y0 + Value(1.5) + yoff, percent + Value("%"));
    f_draw_sprite_stretched(self, spr::s_hud_boss_frame, 1, x0, top, w + Value(2), 8);
    f_draw_set_font(self, self[v_font_default].Get());
    f_draw_set_valign(self, 2);
    f_draw_set_halign(self, 0);
    script::draw_text_shadow(self, other, x0 + Value(2), y0 + Value(1.5) + yoff,
                             self[v_BOSS_NAME].Get() + Value(", ") + self[v_BOSS_TITLE].Get(), kName, 1, kShadow);
    f_draw_set_halign(self, 2);
    script::draw_text_shadow(self, other, x0 + w - Value(8), y0 + Value(1.5) + yoff,
                             Value("Lv. ") + f_string(self, self[v_BOSS_LVL].Get()), kLevel, 1, kShadow);
    script::GUI_init(self, other);
}

} // namespace o_GUI_HUD_boss
