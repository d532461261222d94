// o_tgr_rmchange_hor: the band between a left and a right camera region.
// While the player overlaps it, the player's contact runs User Event 0 from
// the left side and User Event 1 from the right; each makes its side's
// region the active one.
#include "camera_regions.h"

namespace o_tgr_rmchange_hor {

using namespace kit;

GAME_EVENT(o_tgr_rmchange_hor, PreCreate_0)
{
    f_event_inherited(self);
    self[v_camera_id_left] = -1;
    self[v_camera_id_right] = -1;
    self[v_transition_speed] = 1;
}

GAME_EVENT(o_tgr_rmchange_hor, Create_0)
{
    self[v_image_speed] = 0;
    self[v_image_blend] = 65280;
    self[v_hitbox] = script::hitbox_set_default(self, other);
}

GAME_EVENT(o_tgr_rmchange_hor, Other_10)
{
    game::CameraRegion_Switch(self, self[v_camera_id_left].Get());
}

GAME_EVENT(o_tgr_rmchange_hor, Other_11)
{
    game::CameraRegion_Switch(self, self[v_camera_id_right].Get());
}

// Never drawn.
GAME_EVENT(o_tgr_rmchange_hor, Draw_0) {}

} // namespace o_tgr_rmchange_hor
