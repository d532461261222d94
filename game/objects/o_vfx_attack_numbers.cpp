// o_vfx_attack_numbers: the floating number of a hit or a heal, drawn in the
// GUI layer over the spot it concerns. It pops in while it rises, holds a
// quarter of a second, then vanishes in place or, when it concerns the
// player, first flies to the player's status display. Its colour tells the
// kind: a hit on an enemy, on the player, a critical hit, a heal (a critical
// heal cycles through the colours) or a miss ("miss!"). Damage to the
// player also flashes the screen red.
#include "player.h"

namespace o_vfx_attack_numbers {

using namespace kit;

namespace {

constexpr int64_t kRise = 27, kHold = 3, kFly = 5, kVanish = 28;
constexpr double kCritical = 5275647, kOnPlayer = 6306815, kOnEnemy = 16777215, kHeal = 4899723, kMiss = 6769487;

void Recolour(Self self, Other other)
{
    const Value dmg = self[v_DMG].Get();
    const bool crit = self[v_CRIT].Bool();
    if (Greater(dmg, 0)) {
        self[v_COLOR] = crit ? kCritical : self[v_TO_PLAYER].Bool() ? kOnPlayer : kOnEnemy;
    } else if (Less(dmg, 0)) {
        self[v_HUE] = script::wrap(self, other, self[v_HUE].Get() + Value(2), 255, Value());
        self[v_SAT] = f_lerp(self, self[v_SAT].Get(), 200, 0.15);
        self[v_COLOR] = crit ? f_make_colour_hsv(self, self[v_HUE].Get(), self[v_SAT].Get(), 255) : Value(kHeal);
    } else {
        self[v_COLOR] = kMiss;
    }
    self[v_yscale_init] = crit ? 4 : 2;
}

// The height from the width: thin and tall at 0, the normal size at 1.
void Stretch(Self self)
{
    const double grow = self[v_CRIT].Bool() ? 3 : 1;
    self[v_image_yscale] = self[v_yscale_init].Get() - self[v_image_xscale].Get() * Value(grow);
}

void Fly(Self self, Other other)
{
    const Value level = game::Player_Stat(self, v_OTHER, v_LVL);
    const Value tx = Value(70) + Value(96) * level / Value(99), ty = 11;
    self[v_x] = f_lerp(self, self[v_x].Get(), tx, 0.25);
    self[v_y] = f_lerp(self, self[v_y].Get(), ty, 0.1);
    self[v_camera_init_x] = f_lerp(self, self[v_camera_init_x].Get(), script::camera_get_x(self, other), 0.25);
    self[v_camera_init_y] = f_lerp(self, self[v_camera_init_y].Get(), script::camera_get_y(self, other), 0.1);
    if (Less(self[v_varcheck_pos_t].Get(), global[v_room_speed].Get() / Value(2))) {
        self[v_varcheck_pos_t] += 1;
        return;
    }
    if (script::near(self, other, self[v_x].Get(), tx, 4).Bool() && script::near(self, other, self[v_y].Get(), ty, 4).Bool())
        self[v_state] = Value(kVanish);
    self[v_varcheck_pos_t] = 0;
}

} // namespace

GAME_EVENT(o_vfx_attack_numbers, Create_0)
{
    self[v_DMG] = 0;
    self[v_CRIT] = false;
    self[v_TO_PLAYER] = false;
    self[v_screen_alpha] = 0.66;
    self[v_fnt_numbers] = game::ObjectVar_Get(obj::o_Controller_main, v_CUSTOM_FONTS).Get(v_UI_HIT);
    self[v_COLOR] = -1;
    self[v_HUE] = 0;
    self[v_SAT] = 0;
    self[v_yspd] = 1.5;
    self[v_yscale_init] = 2;
    self[v_state] = Value(kRise);
    self[v_varcheck_pos_t] = 0;
    self[v_camera_init_x] = script::camera_get_x(self, other);
    self[v_camera_init_y] = script::camera_get_y(self, other);
    self[v_x] = self[v_xstart].Get() - self[v_camera_init_x].Get();
    self[v_y] = self[v_ystart].Get() - self[v_camera_init_y].Get();
    self[v__GUI_SIZE] = script::HUD_get_scale(self, other);
    self[v_debug_show_gui] = game::Debug_Setting(v_SHOW, v_gui);
    self[v_image_xscale] = 0;
    self[v_image_yscale] = 2;
    self[v_image_alpha] = 1;
    self[v_depth] = -1000;
}

GAME_EVENT(o_vfx_attack_numbers, Alarm_0) { self[v_state] = Value(self[v_TO_PLAYER].Bool() ? kFly : kVanish); }

GAME_EVENT(o_vfx_attack_numbers, Step_0)
{
    Recolour(self, other);
    self[v_screen_alpha] = Greater(self[v_screen_alpha].Get(), 0) ? self[v_screen_alpha].Get() * Value(0.9) : Value(0);
    const Value state = self[v_state].Get();
    if (Equal(state, Value(kRise))) {
        self[v_image_xscale] = f_clamp(self, self[v_image_xscale].Get() + Value(0.05), 0, 1);
        Stretch(self);
        if (LessEq(self[v_yspd].Get(), 0.05)) {
            self[v_yspd] = 0;
            self[v_state] = Value(kHold);
            self[v_alarm][0] = global[v_room_speed].Get() * Value(0.25);
        } else {
            self[v_y] -= self[v_yspd].Real();
            self[v_yspd] *= 0.965;
        }
    } else if (Equal(state, Value(kVanish))) {
        self[v_image_xscale] = f_clamp(self, self[v_image_xscale].Get() - Value(0.1), 0, 1);
        Stretch(self);
        self[v_image_alpha] = self[v_image_xscale].Get();
        if (Equal(self[v_image_xscale].Get(), 0))
            script::del(self, other);
    } else if (Equal(state, Value(kFly))) {
        Fly(self, other);
    }
}

GAME_EVENT(o_vfx_attack_numbers, Draw_64)
{
    const Value dmg = self[v_DMG].Get();
    if (Greater(self[v_screen_alpha].Get(), 0) && Greater(dmg, 0)) {
        script::GUI_init(self, other);
        f_draw_set_alpha(self, self[v_screen_alpha].Get());
        script::draw_screen_fill(self, other, 255);
        f_draw_set_alpha(self, 1);
    }
    const Value size = self[v__GUI_SIZE].Get();
    script::GUI_init(self, other, size);
    const Value colour = self[v_COLOR].Get();
    const Value cx = self[v_camera_init_x].Get() - script::camera_get_x(self, other);
    const Value cy = self[v_camera_init_y].Get() - script::camera_get_y(self, other);
    const Value font = self[v_fnt_numbers].Get();
    if (f_font_exists(self, font).Bool() && game::Debug_Setting(v_SHOW, v_gui).Bool()) {
        f_draw_set_font(self, font);
        f_draw_set_halign(self, 1);
        f_draw_set_valign(self, 2);
        f_draw_set_colour(self, colour);
        f_draw_set_alpha(self, self[v_image_alpha].Get());
        const Value d = f_abs(self, dmg);
        const Value px = (self[v_x].Get() + cx) * size, py = (self[v_y].Get() + cy) * size;
        const Value xs = self[v_image_xscale].Get(), ys = self[v_image_yscale].Get();
        f_draw_text_transformed(self, px, py, Equal(d, 0) ? Value("miss!") : f_string(self, d), xs, ys, 0);
        if (!Equal(d, 0) && self[v_CRIT].Bool())
            f_draw_sprite_ext(self, spr::s_vfx_crit_mark, 0, px, py - Value(Equal(size, 1) ? 6 : 8), xs, ys, 0, colour,
                              self[v_image_alpha].Get());
    } else {
        script::del(self, other);
    }
    f_draw_set_alpha(self, 1);
    script::GUI_init(self, other);
}

} // namespace o_vfx_attack_numbers
