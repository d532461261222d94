// o_vfx_silhouette: a tinted copy of an instance's frame that swells and
// fades where it was made, and goes once it has all but faded.
#include "state.h"

namespace o_vfx_silhouette {

using namespace kit;

GAME_EVENT(o_vfx_silhouette, Create_0)
{
    self[v_image_speed] = 0;
    self[v_image_index] = 0;
    self[v_depth] = -5;
    self[v_scale] = 1;
    self[v_alpha] = 0.66;
    self[v_scale_grow] = 1.001;
    self[v_alpha_decay] = 0.9;
    self[v_color] = 16777215;
}

GAME_EVENT(o_vfx_silhouette, Step_0)
{
    self[v_scale] = self[v_scale].Get() * self[v_scale_grow].Get();
    self[v_alpha] = self[v_alpha].Get() * self[v_alpha_decay].Get();
    if (LessEq(self[v_alpha].Get(), 0.01))
        script::del(self, other);
}

GAME_EVENT(o_vfx_silhouette, Draw_0)
{
    const Value scale = self[v_scale].Get();
    f_draw_sprite_ext(self, self[v_sprite_index].Get(), self[v_image_index].Get(), self[v_x].Get(), self[v_y].Get(),
                      self[v_image_xscale].Get() * scale, self[v_image_yscale].Get() * scale,
                      self[v_image_angle].Get(), self[v_color].Get(), self[v_alpha].Get());
}

} // namespace o_vfx_silhouette
