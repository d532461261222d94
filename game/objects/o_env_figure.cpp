// o_env_figure: the outline of a regular polygon that pulses in size, turns,
// and gains a side every 90 frames, its lines thickening as it does.
#include "state.h"

#include <cmath>

namespace o_env_figure {

using namespace kit;

GAME_EVENT(o_env_figure, Create_0)
{
    self[v_t] = 0;
    self[v_sides] = 3;
    self[v_depth] = -10;
}

GAME_EVENT(o_env_figure, Draw_0)
{
    self[v_t] = std::fmod(self[v_t].Real() + 2, 360);
    const Value t = self[v_t].Get();
    if (Equal(std::fmod(t.Real(), 180), 0))
        self[v_sides] += 1;
    const Value r = Value(32) * f_dsin(self, t);
    const Value sides = self[v_sides].Get();
    const Value width = Value(std::floor(sides.Real() / 5) + 1);
    script::draw_figure(self, other, self[v_x].Get(), self[v_y].Get(), sides, r, t, width);
}

} // namespace o_env_figure
