// o_vfx_levelup: the level-up celebration's spawner at the player: the
// pillar of light, the first letter of the word and two sparks; the last
// letter tells it when to go.
#include "state.h"

namespace o_vfx_levelup {

using namespace kit;

GAME_EVENT(o_vfx_levelup, Create_0)
{
    self[v_depth] = -510;
    const Value x = self[v_x].Get(), y = self[v_y].Get();
    f_instance_create_depth(self, x, y, -25, obj::o_vfx_levelup_pillar);
    f_instance_create_depth(self, x - Value(19), y - Value(32), self[v_depth].Get(), obj::o_vfx_levelup_char);
    f_instance_create_depth(self, x, y + Value(12), -20, obj::o_vfx_levelup_particle);
    const Self mirrored(f_instance_create_depth(self, x, y + Value(12), -20, obj::o_vfx_levelup_particle).Target());
    mirrored[v_direction] = 0;
    mirrored[v_xoff] = 1;
}

GAME_EVENT(o_vfx_levelup, Alarm_0) { script::del(self, other); }

} // namespace o_vfx_levelup
