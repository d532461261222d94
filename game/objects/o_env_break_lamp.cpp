// o_env_break_lamp: a lamp that the player's attacks break. A hanging lamp
// leaves its chain behind as falling links, one every 5 pixels from the
// ceiling down to the lamp. Story events fade lamps in and out by lamp_id.
#include "state.h"

namespace o_env_break_lamp {

using namespace kit;

GAME_EVENT(o_env_break_lamp, PreCreate_0)
{
    f_event_inherited(self);
    self[v_lamp_id] = -1;
}

GAME_EVENT(o_env_break_lamp, Destroy_0)
{
    if (!self[v_is_hanging].Bool())
        return;
    const double x = self[v_x].Real(), y = self[v_y].Real(), depth = self[v_depth].Real() + 5;
    for (double i = self[v_hang_distance].Real(); i < 0; i += 5) {
        const Self link(f_instance_create_depth(self, x, y + i, depth, obj::o_vfx_chains).Target());
        link[v_xspd] = script::rand(self, other, -0.5, 0.5);
        link[v_yspd] = -1;
    }
}

} // namespace o_env_break_lamp
