// o_env_fg_grass: a tuft of grass in front of the terrain, made by the
// autotiler on top surfaces. It sways around a small tilt of its own and is
// drawn through the sprite palette shader with the main tile layer's row,
// which the overlay's layer set-up hands it; until then it is not drawn.
#include "state.h"

#include <cmath>

namespace o_env_fg_grass {

using namespace kit;

namespace {

constexpr int32_t kShader = 8; // the palette shader for sprites
constexpr int32_t kColours = 64;
constexpr double kSway = 12.5;

// The row, wrapped into the palette, as the shader's offset.
void Palette(Self self)
{
    self[v_cmap_row_index] = std::fmod(self[v_cmap_row_index].Real(), self[v_cmap_colours].Real());
    self[v_u_normal] = self[v_cmap_row_index].Get() / self[v_cmap_colours].Get();
}

} // namespace

GAME_EVENT(o_env_fg_grass, Create_0)
{
    self[v_t] = script::irand(self, other, 360);
    self[v_base_angle] = kSway * f_dsin(self, script::irand(self, other, -22.5, 22.5)).Real();
    self[v_depth] = -102;
    self[v_image_speed] = 0;
    self[v_image_index] = script::irand(self, other, 11);
    self[v_image_angle] = self[v_base_angle].Real() + kSway * f_dsin(self, self[v_t].Get()).Real();
    self[v_x] = self[v_xstart].Real() + script::rand(self, other, -4, 4).Real();
    self[v_y] = self[v_ystart].Real() + script::rand(self, other, -2, 2).Real();
    self[v_image_xscale] = script::rng(self, other, 0.5).Bool() ? -1 : 1;
    self[v_cmap_sprite] = spr::s_palette;
    self[v_cmap_row_index] = 0;
    self[v_cmap_colours] = kColours;
    self[v_u_offset] = f_shader_get_uniform(self, kShader, "u_Offset");
    self[v_u_normal] = 0;
    self[v_SAMPLER] = -1;
    self[v_TEX] = -1;
}

GAME_EVENT(o_env_fg_grass, Alarm_0)
{
    Palette(self);
    self[v_SAMPLER] = f_shader_get_sampler_index(self, kShader, "sm_Palette");
    self[v_TEX] = f_sprite_get_texture(self, self[v_cmap_sprite].Get(), 0);
}

GAME_EVENT(o_env_fg_grass, Step_0)
{
    self[v_t] += 0.25;
    self[v_image_angle] = self[v_base_angle].Real() + kSway * f_dsin(self, self[v_t].Get()).Real();
}

GAME_EVENT(o_env_fg_grass, Draw_0)
{
    if (Equal(self[v_SAMPLER].Get(), -1) || Equal(self[v_TEX].Get(), -1))
        return;
    f_shader_set(self, kShader);
    f_texture_set_stage(self, self[v_SAMPLER].Get(), self[v_TEX].Get());
    f_shader_set_uniform_f(self, self[v_u_offset].Get(), self[v_u_normal].Get());
    f_draw_self(self);
    f_shader_reset(self);
}

} // namespace o_env_fg_grass
