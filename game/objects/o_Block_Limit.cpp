// o_Block_Limit: a solid block the autotiler never paints (the room's edge).
// Its Create is empty on purpose: it keeps its layer's depth and carries no
// stuck_check.
#include "state.h"

namespace o_Block_Limit {

using namespace kit;

GAME_EVENT(o_Block_Limit, PreCreate_0)
{
    f_event_inherited(self);
    self[v_DRAW_TILE] = false;
}

GAME_EVENT(o_Block_Limit, Create_0) {}

} // namespace o_Block_Limit
