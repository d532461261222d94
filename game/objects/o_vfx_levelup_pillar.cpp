// o_vfx_levelup_pillar: the level-up's pillar of light: it widens, fades
// within 40 steps and is drawn additively in layers, its frame falling with
// its alpha.
#include "state.h"

namespace o_vfx_levelup_pillar {

using namespace kit;

namespace {
constexpr int32_t kBlendAdd = 1, kBlendNormal = 0;
}

GAME_EVENT(o_vfx_levelup_pillar, Create_0)
{
    self[v_image_speed] = 0;
    self[v_image_xscale] = 0;
    self[v_image_alpha] = 1;
    self[v_HUE] = 0;
}

GAME_EVENT(o_vfx_levelup_pillar, Step_0)
{
    self[v_image_xscale] = f_clamp(self, self[v_image_xscale].Get() + Value(0.05), 0, 1);
    self[v_image_alpha] -= 0.025;
    self[v_HUE] = Less(self[v_HUE].Get(), 255) ? self[v_HUE].Get() + Value(1) : Value(0);
    if (LessEq(self[v_image_alpha].Get(), 0))
        script::del(self, other);
}

GAME_EVENT(o_vfx_levelup_pillar, Draw_0)
{
    const Value colour = f_make_colour_hsv(self, self[v_HUE].Get(), 200, 200);
    const Value layers = self[v_image_alpha].Get() * Value(6);
    f_gpu_set_blendmode(self, kBlendAdd);
    for (int32_t i = 0; Less(i, layers); ++i)
        f_draw_sprite_ext(self, self[v_sprite_index].Get(), layers, self[v_x].Get(), self[v_y].Get(),
                          self[v_image_xscale].Get() + Value(i) / Value(10), 13.5, 0, colour, 0.15);
    f_gpu_set_blendmode(self, kBlendNormal);
}

} // namespace o_vfx_levelup_pillar
