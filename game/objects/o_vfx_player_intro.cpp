// o_vfx_player_intro: the player's entrance. It drops in from above onto its
// point, playing its frames one per pulse of a white disc while it squashes
// and sways; on the last frame it fades into a white figure and hands over
// to the playable character (or its NPC form) with a sound and a glitch.
#include "state.h"

#include <cmath>

namespace o_vfx_player_intro {

using namespace kit;

namespace {
constexpr double kPulse = 12; // the disc's full radius
constexpr int32_t kWhite = 16777215;
} // namespace

GAME_EVENT(o_vfx_player_intro, PreCreate_0)
{
    self[v_to_npc] = false;
    self[v_to_npc_state] = int64_t(3);
}

GAME_EVENT(o_vfx_player_intro, Create_0)
{
    self[v_image_speed] = 0;
    self[v_image_index] = 0;
    self[v_image_alpha] = 1;
    self[v_depth] = -51;
    self[v_rad_act] = 0;
    self[v_t_anim] = 0;
    self[v_x_off] = 0;
    self[v_y] = self[v_ystart].Get() - Value(216);
    script::sfx_play(self, other, snd::snd_player_intro, 0.66);
}

GAME_EVENT(o_vfx_player_intro, Step_0)
{
    self[v_t_anim] += 1;
    self[v_y] = f_lerp(self, self[v_y].Get(), self[v_ystart].Get(), 0.033);
    const Value frames = self[v_image_number].Get();
    if (GreaterEq(self[v_rad_act].Get(), kPulse) && Less(self[v_image_index].Get(), frames))
        self[v_image_index] += 1;
    if (!Equal(self[v_image_index].Get(), frames - Value(1))) {
        self[v_rad_act] = Value(kPulse) * f_abs(self, f_dcos(self, self[v_t_anim].Get() * Value(6)));
        self[v_x_off] = Value(24 - kPulse) * f_dsin(self, global[v_current_time].Get() / Value(5));
        const Value scale =
            f_clamp(self, Value(0.1) + f_lerp(self, 0, 1, Value(1) - self[v_rad_act].Get() / Value(kPulse)), 0, 1);
        self[v_image_xscale] = scale;
        self[v_image_yscale] = scale;
        return;
    }
    self[v_rad_act] *= 0.9;
    self[v_x_off] *= 0.9;
    self[v_image_alpha] *= 0.95;
    self[v_image_xscale] = f_lerp(self, self[v_image_xscale].Get(), 1, 0.1);
    self[v_image_yscale] = self[v_image_xscale].Get();
    if (!LessEq(self[v_image_alpha].Get(), 0.05))
        return;
    script::sfx_play(self, other, snd::snd_player_appear, 0.66);
    const bool npc = self[v_to_npc].Bool();
    const Value made = script::instance_create(self, other, self[v_x].Get(), self[v_y].Get(),
                                               npc ? obj::o_NPC_Varaz : obj::o_Player_Zode);
    script::shaders_glitch_set_intensity(self, other, 0.16);
    if (npc) {
        const Self k(made.Target());
        k[v_state] = self[v_to_npc_state].Get();
        k[v_is_player] = true;
    }
    script::del(self, other);
}

GAME_EVENT(o_vfx_player_intro, Draw_0)
{
    const Value x = self[v_x].Get() + self[v_x_off].Get(), y = self[v_y].Get();
    f_draw_set_colour(self, kWhite);
    f_draw_set_alpha(self, 1);
    f_draw_sprite_ext(self, self[v_sprite_index].Get(), self[v_image_index].Get(), x, y, self[v_image_xscale].Get(),
                      self[v_image_yscale].Get(), self[v_image_angle].Get(), self[v_image_blend].Get(),
                      self[v_image_alpha].Get());
    f_draw_sprite_ext(self, spr::s_player_idle, 0, x, y, self[v_image_xscale].Get(), self[v_image_yscale].Get(), 0,
                      kWhite, Value(1) - self[v_image_alpha].Get());
    f_draw_set_circle_precision(self, 8);
    f_draw_circle(self, x, y, self[v_rad_act].Get(), false);
    f_draw_set_circle_precision(self, 12);
}

} // namespace o_vfx_player_intro
