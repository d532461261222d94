// o_vfx_screen_fill: a translucent colour over the base view at the
// instance's depth, tinting everything drawn behind it.
#include "state.h"

namespace o_vfx_screen_fill {

using namespace kit;

GAME_EVENT(o_vfx_screen_fill, Create_0)
{
    self[v_depth] = 0;
    self[v_color] = 1967902;
    self[v_alpha] = 0.125;
}

GAME_EVENT(o_vfx_screen_fill, Draw_0)
{
    f_draw_sprite_stretched_ext(self, spr::s_pixel, 0, script::camera_get_x(self, other),
                                script::camera_get_y(self, other), 384, 216, self[v_color].Get(),
                                self[v_alpha].Get());
}

} // namespace o_vfx_screen_fill
