// parent_Slope: a walkable slope (kind 0) that the player follows up and
// down; the slope pieces with a Create of their own set their kind there.
#include "state.h"

using namespace kit;

GAME_EVENT(parent_Slope, Create_0)
{
    self[v_depth] = -50;
    self[v_kind] = Value(int64_t(0));
    self[v_stuck_check] = true;
}
