// parent_Floor: everything the player can stand on; it carries the surface
// word of the footsteps on it and whether the autotiler paints it.
#include "state.h"

namespace parent_Floor {

using namespace kit;

GAME_EVENT(parent_Floor, PreCreate_0)
{
    f_event_inherited(self);
    self[v_FOOTSTEP_SOUND] = "gravel";
    self[v_DRAW_TILE] = true;
}

} // namespace parent_Floor
