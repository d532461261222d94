// o_vfx_buff_stat: the icon of a stat a potion raised (its frame: STR, DEF,
// CON, LCK), shown above the player's head: it drifts up for a second and a
// half, fading out over the second half, then goes.
#include "state.h"

#include <algorithm>

namespace o_vfx_buff_stat {

using namespace kit;

GAME_EVENT(o_vfx_buff_stat, Create_0)
{
    self[v_image_speed] = 0;
    self[v_t] = global[v_room_speed].Real() * 1.5;
}

GAME_EVENT(o_vfx_buff_stat, Step_0)
{
    const double half = global[v_room_speed].Real() * 0.75;
    self[v_t] = self[v_t].Real() - 1;
    self[v_y] = self[v_y].Real() - 0.25;
    self[v_image_alpha] = std::min(1.0, self[v_t].Real() / half);
    if (LessEq(self[v_t].Get(), 0))
        script::del(self, other);
}

} // namespace o_vfx_buff_stat
