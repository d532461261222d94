// parent_Lightpoint: a point light placed in a room (a lamp or anything that
// glows). Its light is added by the illumination controller from its
// variables; the light point itself animates its lit frames, fades on and
// off through its states, swings on its chain when it hangs, and draws the
// chain, its unlit frame and its lit frame over it.
#include "state.h"

#include <cmath>

namespace parent_Lightpoint {

using namespace kit;

namespace {

constexpr int32_t kLit = 3, kOff = 24, kLightingUp = 27, kGoingOut = 28;
constexpr double kWhite = 16777215;
constexpr int32_t kChainLink = spr::s_chain_link;

// The ceiling the light hangs from: the first block found looking up in
// steps of 6 pixels, to 128 pixels above (-132 when there is none).
double HangDistance(Self self)
{
    double d = -6;
    while (d >= -128) {
        if (f_collision_point(self, self[v_x].Get(), self[v_y].Real() + d, obj::o_Block, true, true).Real() >= 0)
            break;
        d -= 6;
    }
    return d;
}

void Swing(Self self)
{
    const double amp = self[v_moving_amp].Real();
    if (std::fabs(amp) <= 0.1) {
        self[v_moving_amp] = 0;
        self[v_moving_deg] = 0;
        return;
    }
    self[v_moving_deg] = std::fmod(self[v_moving_deg].Real() + amp / 2, 360);
    const double a = amp * f_dsin(self, self[v_moving_deg].Get()).Real();
    self[v_image_angle] = a;
    const double hang = self[v_hang_distance].Real();
    self[v_x] = self[v_xstart].Real() + f_lengthdir_x(self, a, self[v_image_angle].Get()).Real();
    self[v_y] = self[v_ystart].Real() + hang +
                f_lengthdir_y(self, std::fabs(hang), self[v_image_angle].Real() - 90).Real();
    self[v_moving_amp] = amp * 0.99;
}

} // namespace

GAME_EVENT(parent_Lightpoint, PreCreate_0)
{
    f_event_inherited(self);
    self[v_light_on] = true;
    self[v_light_rad] = 80;
    self[v_light_col] = int64_t(0xFF00ACFF);
    self[v_is_hanging] = false;
}

GAME_EVENT(parent_Lightpoint, Create_0)
{
    f_event_inherited(self);
    const bool on = self[v_light_on].Bool();
    self[v_state] = int64_t(on ? kLit : kOff);
    self[v_image_alpha] = on ? 1 : 0;
    self[v_depth] = 0;
    self[v_image_speed] = 0;
    self[v_image_index] = 1;
    self[v_light_x] = -1;
    self[v_light_y] = -1;
    self[v_hang_distance] = self[v_is_hanging].Bool() ? HangDistance(self) : 0.0;
    self[v_moving_amp] = 0;
    self[v_moving_deg] = 0;
    self[v_light_col_draw] = f_merge_colour(self, self[v_light_col].Get(), kWhite, 0.75);
    // The in-game room editor would offer light_on (a checkbox) and light_rad (a whole number).
    game::Not_Written("ezRoomEditor_add_editable_variables");
}

// Lighting up closes 2.5% of the way to full each step, going out keeps
// 95%; each snaps once close. The lit frames loop and never show frame 0.
GAME_EVENT(parent_Lightpoint, Step_0)
{
    const Value state = self[v_state].Get();
    if (Equal(state, kOff)) {
        self[v_image_index] = 0;
    } else {
        self[v_image_index] = script::image_loop_index(self, other, 1, self[v_image_number].Get(), 0.15);
        if (Equal(state, kLightingUp)) {
            if (script::near(self, other, self[v_image_alpha].Get(), 1, 0.01).Bool()) {
                self[v_image_alpha] = 1;
                self[v_state] = int64_t(kLit);
            } else {
                self[v_image_alpha] = f_lerp(self, self[v_image_alpha].Get(), 1, 0.025);
            }
        } else if (Equal(state, kGoingOut)) {
            if (script::near(self, other, self[v_image_alpha].Get(), 0, 0.005).Bool()) {
                self[v_image_alpha] = 0;
                self[v_state] = int64_t(kOff);
            } else {
                self[v_image_alpha] *= 0.95;
            }
        }
    }
    if (self[v_is_hanging].Bool())
        Swing(self);
}

// The chain's links every 4 pixels up from the start, the nearest following
// the swing fully and the higher ones less (as 1 / their height); then the
// unlit frame at full opacity while not fully lit, and the lit frame at the
// light's alpha over it.
GAME_EVENT(parent_Lightpoint, Draw_0)
{
    f_draw_set_alpha(self, 1);
    const Value xs = self[v_image_xscale].Get(), ys = self[v_image_yscale].Get();
    if (self[v_is_hanging].Bool()) {
        const double a = self[v_moving_amp].Real() * f_dsin(self, self[v_moving_deg].Get()).Real();
        const double top = std::fabs(self[v_hang_distance].Real()) + 6;
        for (double i = 6; i <= top; i += 4)
            f_draw_sprite_ext(self, kChainLink, 0, self[v_xstart].Real() + 6 * a / i, self[v_ystart].Real() - i, xs,
                              ys, 6 * self[v_image_angle].Real() / i, kWhite, 1);
    }
    const Value alpha = self[v_image_alpha].Get();
    if (!Equal(alpha, 1))
        f_draw_sprite_ext(self, self[v_sprite_index].Get(), 0, self[v_x].Get(), self[v_y].Get(), xs, ys,
                          self[v_image_angle].Get(), kWhite, 1);
    if (Greater(alpha, 0)) {
        f_draw_set_alpha(self, alpha);
        f_draw_self(self);
        f_draw_set_alpha(self, 1);
    }
}

} // namespace parent_Lightpoint
