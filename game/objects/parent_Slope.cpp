// parent_Slope: a walkable slope (kind 0) that the player follows up and
// down. The slope pieces set kind 1 in a Create of their own (they keep
// their layer's depth and carry no stuck_check). Slopes draw nothing.
#include "state.h"

namespace parent_Slope {

using namespace kit;

GAME_EVENT(parent_Slope, Create_0)
{
    self[v_depth] = -50;
    self[v_kind] = Value(int64_t(0));
    self[v_stuck_check] = true;
}

GAME_EVENT(parent_Slope, Draw_0) {}

} // namespace parent_Slope
