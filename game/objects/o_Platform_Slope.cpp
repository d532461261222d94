// o_Platform_Slope: a one-way platform along a slope; the autotiler paints
// nothing for it.
#include "state.h"

namespace o_Platform_Slope {

using namespace kit;

GAME_EVENT(o_Platform_Slope, PreCreate_0)
{
    f_event_inherited(self);
    self[v_create_tile] = false;
    self[v_DRAW_TILE] = false;
}

} // namespace o_Platform_Slope
