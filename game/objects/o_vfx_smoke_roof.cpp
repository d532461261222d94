// o_vfx_smoke_roof: dust against a ceiling. It rises onto the block just
// above, drifts towards its facing and sinks out of any block it overlaps;
// one-way platforms are no ceiling.
#include "smoke.h"

namespace o_vfx_smoke_roof {

using namespace kit;

GAME_EVENT(o_vfx_smoke_roof, Create_0)
{
    smoke::Animate(self, 0.33);
    const Value highest = self[v_ystart].Get() - Value(8);
    while (!smoke::Meets(self, f_position_meeting, obj::o_Block)) {
        self[v_y] -= 1;
        if (Less(self[v_y].Get(), highest))
            break;
    }
}

GAME_EVENT(o_vfx_smoke_roof, Step_0)
{
    smoke::Animate(self, 0.75);
    smoke::Drift(self);
    if (smoke::Meets(self, f_place_meeting, obj::o_Block))
        self[v_y] = self[v_y].Get() + Value(0.5) * smoke::TimeSpeed();
}

} // namespace o_vfx_smoke_roof
