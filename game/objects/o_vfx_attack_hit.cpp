// o_vfx_attack_hit: the spark where an attack met an enemy. One step after it
// is made (its maker sets DMG and CRIT right after) it shows itself on the
// frame that tells the weight of the hit, then spins, shrinks and fades
// away at the game's time scale.
#include "state.h"

namespace o_vfx_attack_hit {

using namespace kit;

GAME_EVENT(o_vfx_attack_hit, Create_0)
{
    self[v_DMG] = 0;
    self[v_CRIT] = false;
    self[v_depth] = -25;
    self[v_image_angle] = 0;
    self[v_image_speed] = Value(0.75) * global[v_TIMESPD].Get();
    self[v_image_alpha] = 1;
    self[v_alarm][0] = 1;
}

GAME_EVENT(o_vfx_attack_hit, Alarm_0)
{
    self[v_visible] = true;
    self[v_image_index] = self[v_CRIT].Bool() ? Value(0) : f_ceil(self, Value(3) - self[v_DMG].Get() / Value(100));
}

GAME_EVENT(o_vfx_attack_hit, Step_0)
{
    const Value s = global[v_TIMESPD].Get();
    self[v_image_angle] = self[v_image_angle].Get() + self[v_image_index].Get() * s;
    self[v_image_xscale] = self[v_image_xscale].Get() - Value(0.025) * s;
    self[v_image_yscale] = self[v_image_xscale].Get();
    self[v_image_alpha] = self[v_image_xscale].Get();
    if (LessEq(self[v_image_xscale].Get(), 0))
        script::del(self, other);
    if (GreaterEq(self[v_image_index].Get(), 3))
        self[v_image_index] = 3;
}

} // namespace o_vfx_attack_hit
