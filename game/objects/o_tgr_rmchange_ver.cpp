// o_tgr_rmchange_ver: the band between a camera region above and one below.
// While the player overlaps it, the player's contact runs User Event 0 from
// more than 8 pixels above its y and User Event 1 from below; each makes its
// side's region the active one.
#include "camera_regions.h"

namespace o_tgr_rmchange_ver {

using namespace kit;

GAME_EVENT(o_tgr_rmchange_ver, PreCreate_0)
{
    f_event_inherited(self);
    self[v_camera_id_top] = -1;
    self[v_camera_id_bottom] = -1;
    self[v_transition_speed] = 1;
}

GAME_EVENT(o_tgr_rmchange_ver, Create_0)
{
    self[v_image_speed] = 0;
    self[v_image_blend] = 65280;
    self[v_hitbox] = script::hitbox_set_default(self, other);
}

GAME_EVENT(o_tgr_rmchange_ver, Other_10)
{
    game::CameraRegion_Switch(self, self[v_camera_id_top].Get());
}

GAME_EVENT(o_tgr_rmchange_ver, Other_11)
{
    game::CameraRegion_Switch(self, self[v_camera_id_bottom].Get());
}

// Never drawn.
GAME_EVENT(o_tgr_rmchange_ver, Draw_0) {}

} // namespace o_tgr_rmchange_ver
