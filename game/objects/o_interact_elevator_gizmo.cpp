// o_interact_elevator_gizmo: a stop of an elevator's shaft, with the
// directions the elevator may leave it in. A stop the elevator has arrived
// at turns inactive, and active again at the first check (every half
// second) that finds no elevator on it.
#include "state.h"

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

GAME_EVENT(o_interact_elevator_gizmo, Step_0)
{
    if (self[v_active].Bool())
        return;
    self[v_active_check_t] += 1;
    if (!GreaterEq(self[v_active_check_t].Get(), global[v_room_speed].Get() / Value(2)))
        return;
    if (!f_place_meeting(self, self[v_x].Get(), self[v_y].Get(), obj::o_interact_elevator).Bool())
        self[v_active] = true;
    self[v_active_check_t] = 0;
}
