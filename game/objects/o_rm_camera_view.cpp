// o_rm_camera_view: a camera region placed in a room. Its rectangle becomes
// the camera's borders while it is in force; its number names it within the
// room; it carries the area's music and darkness and an optional vertical
// swing of the view. A placed instance's creation code overrides the
// defaults before Create turns the extents into the limit pairs.
#include "state.h"

namespace o_rm_camera_view {

using namespace kit;

GAME_EVENT(o_rm_camera_view, PreCreate_0)
{
    f_event_inherited(self);
    self[v_area_song] = -4;
    self[v_area_darkness] = -1;
    self[v_camera_id] = 0;
    self[v_LEFT] = 0;
    self[v_RIGHT] = 384;
    self[v_TOP] = 0;
    self[v_BOTTOM] = 216;
    self[v_camera_swing_v] = false;
    self[v_camera_swing_amplitude] = 8;
    self[v_camera_swing_yoff] = 0;
}

GAME_EVENT(o_rm_camera_view, Create_0)
{
    self[v_x_limits] = game::Arr({self[v_LEFT].Get(), self[v_RIGHT].Get()});
    self[v_y_limits] = game::Arr({self[v_TOP].Get(), self[v_BOTTOM].Get()});
    self[v_active] = false;
}

} // namespace o_rm_camera_view
