// o_Block_Barrier: a solid block shown as a band of light that pulses
// (additively, brightest along its middle, fading to its left and right
// edges), between 0.33 and 0.99 alpha over 180 draws.
#include "state.h"

namespace o_Block_Barrier {

using namespace kit;

namespace {
constexpr int32_t kNormal = 0, kAdditive = 1;
}

GAME_EVENT(o_Block_Barrier, Create_0)
{
    self[v_depth] = -45;
    self[v_barrier_col] = 5046527;
    self[v_alpha_t] = 0;
}

GAME_EVENT(o_Block_Barrier, Draw_0)
{
    self[v_alpha_t] += 1;
    const Value a = Value(0.66) + Value(0.33) * f_dcos(self, Value(2) * self[v_alpha_t].Get());
    f_gpu_set_blendmode(self, kAdditive);
    f_draw_set_alpha(self, a);
    const Value x = self[v_x].Get(), y = self[v_y].Get(), col = self[v_barrier_col].Get();
    const Value w = self[v_sprite_width].Get(), bottom = y + self[v_sprite_height].Get();
    const Value middle = x + w / Value(2);
    f_draw_rectangle_colour(self, x, y, middle, bottom, 0, col, col, 0, false);
    f_draw_rectangle_colour(self, middle, y, x + w, bottom, col, 0, 0, col, false);
    f_gpu_set_blendmode(self, kNormal);
    f_draw_set_alpha(self, 1);
}

} // namespace o_Block_Barrier
