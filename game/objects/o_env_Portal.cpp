// o_env_Portal: a black triangle turning slowly about the portal's position,
// shrinking to a point and growing again with its tips reversed, drawn
// through a distortion whose strength swings with time.
#include "state.h"

namespace o_env_Portal {

using namespace kit;

namespace {
constexpr double kBlack = 0;
}

GAME_EVENT(o_env_Portal, Create_0)
{
    self[v_PROP_DO_NOT_SAVE] = true;
    self[v_deg] = 0;
    self[v_len] = 0;
    self[v_depth] = -50;
}

// The size and distortion follow the clock, so portals pulse in step; each
// turns a degree per Draw.
GAME_EVENT(o_env_Portal, Draw_0)
{
    const Value now = global[v_current_time].Get();
    self[v_len] = Value(24) * f_dcos(self, now / Value(25));
    self[v_deg] += 1;
    const Value distance = Value(3) * f_dsin(self, now / Value(10));
    f_shader_set(self, sh::sh_chromatic_aberration);
    f_shader_set_uniform_f(self, f_shader_get_uniform(self, sh::sh_chromatic_aberration, "u_Distance"), distance);
    f_draw_set_colour(self, kBlack);
    const Value x = self[v_x].Get(), y = self[v_y].Get(), len = self[v_len].Get(), deg = self[v_deg].Get();
    Value tip[6];
    for (int32_t i = 0; i < 3; ++i) {
        tip[2 * i] = x + f_lengthdir_x(self, len, deg + Value(120 * i));
        tip[2 * i + 1] = y + f_lengthdir_y(self, len, deg + Value(120 * i));
    }
    f_draw_triangle(self, tip[0], tip[1], tip[2], tip[3], tip[4], tip[5], false);
    f_shader_reset(self);
}

} // namespace o_env_Portal
