// o_haz_waterfall: a falling stream that takes a twentieth of the player's
// total health a touch and leaves the player where it is.
#include "state.h"

namespace o_haz_waterfall {

using namespace kit;

GAME_EVENT(o_haz_waterfall, PreCreate_0)
{
    f_event_inherited(self);
    self[v_ATK] = 0.05;
    self[v_MOVE_BACK] = false;
}

} // namespace o_haz_waterfall
