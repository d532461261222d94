// o_Block: the solid block every floor test meets; the player's stuck
// correction may push out of it (stuck_check).
#include "state.h"

using namespace kit;

GAME_EVENT(o_Block, Create_0)
{
    self[v_depth] = -50;
    self[v_stuck_check] = true;
}
