// o_PostProcess_Tilemaps: draws one hidden autotile layer in its place
// through the palette shader, moved to the palette row the room chose for
// that layer. The overlay makes one per layer; one step later it takes the
// layer's depth and hands its palette to the water platforms.
#include "state.h"

#include <cmath>

namespace o_PostProcess_Tilemaps {

using namespace kit;

namespace {

constexpr int32_t kShader = 18; // the palette shader for tile layers
constexpr int32_t kColours = 64;

} // namespace

GAME_EVENT(o_PostProcess_Tilemaps, Create_0)
{
    self[v_LAYER_ID] = -1;
    self[v_TMAP_ID] = -1;
    self[v_cmap_sprite] = spr::s_palette;
    self[v_cmap_original] = 0;
    self[v_cmap_row_index] = 0;
    self[v_cmap_colours] = kColours;
    self[v_u_original] = f_shader_get_uniform(self, kShader, "u_Original");
    self[v_u_offset] = f_shader_get_uniform(self, kShader, "u_Offset");
    self[v_u_color] = f_shader_get_uniform(self, kShader, "u_Color");
    self[v_u_blend] = f_shader_get_uniform(self, kShader, "u_Blend");
    self[v_u_normal] = 0;
    self[v_u_normal_base] = 0;
    self[v_color] = game::Arr({0.11, 0.03, 0.11});
    self[v_blend] = 0;
    self[v_DRAW] = false;
    self[v_alarm][0] = 1;
}

GAME_EVENT(o_PostProcess_Tilemaps, Alarm_0)
{
    self[v_cmap_row_index] = std::fmod(self[v_cmap_row_index].Real(), self[v_cmap_colours].Real());
    self[v_u_normal] = self[v_cmap_row_index].Get() / self[v_cmap_colours].Get();
    self[v_u_normal_base] = self[v_cmap_original].Get() / self[v_cmap_colours].Get();
    self[v_SAMPLER] = f_shader_get_sampler_index(self, kShader, "sm_Palette");
    self[v_TEX] = f_sprite_get_texture(self, self[v_cmap_sprite].Get(), 0);
    self[v_depth] = f_layer_get_depth(self, self[v_LAYER_ID].Get());
    self[v_DRAW] = true;
    static const Var* const kHandedOn[] = {&v_cmap_sprite, &v_cmap_row_index, &v_cmap_colours, &v_u_offset,
                                           &v_u_color, &v_u_blend, &v_u_normal, &v_color, &v_blend,
                                           &v_SAMPLER, &v_TEX};
    for (Self water : With(obj::o_Platform_Water)) {
        for (const Var* v : kHandedOn)
            water[*v] = self[*v].Get();
        water[v_alarm][1] = 1;
    }
}

GAME_EVENT(o_PostProcess_Tilemaps, Draw_0)
{
    if (!self[v_DRAW].Bool() || !Greater(self[v_TMAP_ID].Get(), -1))
        return;
    f_surface_set_target(self, global[v_application_surface].Get());
    f_shader_set(self, kShader);
    f_texture_set_stage(self, self[v_SAMPLER].Get(), self[v_TEX].Get());
    f_shader_set_uniform_f(self, self[v_u_original].Get(), self[v_u_normal_base].Get());
    f_shader_set_uniform_f(self, self[v_u_offset].Get(), self[v_u_normal].Get());
    f_shader_set_uniform_f_array(self, self[v_u_color].Get(), self[v_color].Get());
    f_shader_set_uniform_f(self, self[v_u_blend].Get(), self[v_blend].Get());
    f_draw_tilemap(self, self[v_TMAP_ID].Get(), 0, 0);
    f_shader_reset(self);
    f_surface_reset_target(self);
}

} // namespace o_PostProcess_Tilemaps
