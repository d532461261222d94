// Camera regions: the one a room starts with (the room's set-up object and
// the transition that brought the player hand it to the camera controller)
// and the switch between regions that the room-region triggers make.
#pragma once

#include "state.h"

namespace game {

// Whether a region has the camera id; a region whose own set-up has not
// given it one has none.
inline bool CameraRegion_Is(kit::Self region, const kit::Value& camera)
{
    const kit::Value id = region[v_camera_id].Get();
    return !id.IsUndefined() && kit::Equal(id, camera);
}

// Every camera region whose camera_id is `camera`, in instance order, gives
// the camera controller its limits and becomes its setting; no region with
// that id leaves the camera as it is.
inline void CameraRegion_Apply(kit::Self self, const kit::Value& camera)
{
    for (kit::Self region : kit::With(obj::o_rm_camera_view)) {
        if (!CameraRegion_Is(region, camera))
            continue;
        const kit::Value xs = region[v_x_limits].Get(), ys = region[v_y_limits].Get();
        ObjectVar_Set(obj::o_Controller_camera, v_xborder, xs);
        ObjectVar_Set(obj::o_Controller_camera, v_yborder, ys);
        ObjectVar_Set(obj::o_Controller_camera, v_camera_setting_id, region[v_id].Get());
        script::camera_set_borders(region, self, xs, ys);
    }
}

// The region `region` (not active yet) takes the camera `camera`: the
// controller's index and setting, the limits, the area's song and darkness;
// it becomes active and the main controller is asked for an activation pass.
inline void CameraRegion_On(kit::Self region, kit::Self by, const kit::Value& camera)
{
    ObjectVar_Set(obj::o_Controller_camera, v_camera_index, camera);
    ObjectVar_Set(obj::o_Controller_camera, v_camera_setting_id, region[v_id].Get());
    const kit::Value xs = region[v_x_limits].Get(), ys = region[v_y_limits].Get();
    script::camera_set_xborders(region, by, xs.At(0), xs.At(1));
    script::camera_set_yborders(region, by, ys.At(0), ys.At(1));
    // The region's right and bottom limits stand where the built-in takes a width and a height.
    f_instance_activate_region(region, xs.At(0), ys.At(0), xs.At(1), ys.At(1), true);
    if (!kit::Equal(region[v_area_song].Get(), -4))
        script::song_play(region, by, region[v_area_song].Get());
    if (kit::GreaterEq(region[v_area_darkness].Get(), 0))
        script::event_start(region, by, 15, region[v_area_darkness].Get());
    region[v_active] = true;
    ObjectVar_Set(obj::o_Controller_main, v_varcheck_deactivate, true);
}

// The room-region trigger `trigger` selects the region `camera`: every other
// active region goes off; a region of that id that is not yet active takes
// the camera at the trigger's transition speed. Run every step the player
// overlaps the band, it changes nothing once the region is active.
inline void CameraRegion_Switch(kit::Self trigger, const kit::Value& camera)
{
    for (kit::Self region : kit::With(obj::o_rm_camera_view)) {
        const bool same = CameraRegion_Is(region, camera);
        if (region[v_active].Bool()) {
            if (!same)
                region[v_active] = false;
            continue;
        }
        if (!same)
            continue;
        ObjectVar_Set(obj::o_Controller_camera, v_transition_spd, trigger[v_transition_speed].Get());
        CameraRegion_On(region, trigger, camera);
    }
}

} // namespace game
