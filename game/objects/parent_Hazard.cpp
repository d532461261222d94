// parent_Hazard: the parent of every hazard, a placed area that hurts the
// player on contact. It hurts nothing itself: the player's contact reads its
// ATK (the share of the player's total health one touch takes) and
// MOVE_BACK (whether the touch also sends the player back to its last safe
// position). Its box is only for the hitbox debug view.
#include "state.h"

namespace parent_Hazard {

using namespace kit;

GAME_EVENT(parent_Hazard, PreCreate_0)
{
    f_event_inherited(self);
    self[v_ATK] = 0.25;
    self[v_MOVE_BACK] = true;
}

GAME_EVENT(parent_Hazard, Create_0)
{
    self[v_hitbox] = script::hitbox_set(self, other, self[v_bbox_left].Get(), self[v_bbox_top].Get(),
                                        self[v_bbox_right].Get(), self[v_bbox_bottom].Get(), 255);
}

GAME_EVENT(parent_Hazard, Draw_75)
{
    if (global[v_Settings][v_DEBUG][v_SHOW][v_hitbox].Bool())
        script::draw_hitbox(self, other, self[v_hitbox].Get());
}

} // namespace parent_Hazard
