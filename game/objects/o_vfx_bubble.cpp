// o_vfx_bubble: a bubble that rises a little in the water, slows, shows its
// last frame and goes once it has stopped or left the water.
#include "state.h"

namespace o_vfx_bubble {

using namespace kit;

GAME_EVENT(o_vfx_bubble, Create_0)
{
    self[v_image_index] = f_irandom(self, self[v_image_number].Get());
    self[v_image_speed] = 0;
    self[v_varcheck_time] = 0;
    self[v_yspd] = script::rand(self, other, -1, -0.25);
}

GAME_EVENT(o_vfx_bubble, Step_0)
{
    self[v_y] = self[v_y].Get() + self[v_yspd].Get() / Value(4);
    self[v_varcheck_time] += 1;
    if (Less(self[v_yspd].Get(), -0.005)) {
        self[v_yspd] *= 0.95;
        return;
    }
    self[v_image_index] = 3;
    self[v_yspd] *= 0.75;
    if (!GreaterEq(self[v_varcheck_time].Get(), global[v_room_speed].Get() / Value(4)))
        return;
    const Value above = self[v_y].Get() - self[v_yspd].Get() - Value(12);
    if (GreaterEq(self[v_yspd].Get(), -0.0025) ||
        !f_place_meeting(self, self[v_x].Get(), above, obj::o_Block_Water).Bool())
        script::del(self, other);
    self[v_varcheck_time] = 0;
}

} // namespace o_vfx_bubble
