// o_vfx_smoke_land: ground dust. Made at an instance's feet it drops onto the
// ground just below, drifts towards its facing, climbs out of any ground it
// sinks into and goes when its animation ends.
#include "smoke.h"

namespace o_vfx_smoke_land {

using namespace kit;

namespace {
bool Ground(Self self, const Builtin& test)
{
    return smoke::Meets(self, test, obj::o_Block) || smoke::Meets(self, test, obj::o_Platform);
}
} // namespace

// Settles on the first row from its own down to 8 below that holds ground.
GAME_EVENT(o_vfx_smoke_land, Create_0)
{
    smoke::Animate(self, 0.33);
    const Value lowest = self[v_ystart].Get() + Value(8);
    while (!Ground(self, f_position_meeting)) {
        self[v_y] += 1;
        if (Greater(self[v_y].Get(), lowest))
            break;
    }
}

GAME_EVENT(o_vfx_smoke_land, Step_0)
{
    smoke::Animate(self, 0.75);
    smoke::Drift(self);
    if (Ground(self, f_place_meeting))
        self[v_y] = self[v_y].Get() - Value(0.5) * smoke::TimeSpeed();
}

GAME_EVENT(o_vfx_smoke_land, Other_7) { script::del(self, other); }

} // namespace o_vfx_smoke_land
