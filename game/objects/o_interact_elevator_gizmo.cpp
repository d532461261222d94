// o_interact_elevator_gizmo: a stop of an elevator's shaft, with the
// directions the elevator may leave it in. A stop the elevator has arrived
// at turns inactive, and active again at the first check (every half
// second) that finds no elevator on it.
#include "stop_marker.h"

namespace o_interact_elevator_gizmo {

using namespace kit;

GAME_EVENT(o_interact_elevator_gizmo, PreCreate_0)
{
    f_event_inherited(self);
    self[v_go_up] = false;
    self[v_go_down] = false;
    self[v_active] = true;
}

GAME_EVENT(o_interact_elevator_gizmo, Create_0)
{
    self[v_image_speed] = 0;
    self[v_active_check_t] = 0;
}

GAME_EVENT(o_interact_elevator_gizmo, Step_0) { StopMarker_Step(self, obj::o_interact_elevator); }

} // namespace o_interact_elevator_gizmo
