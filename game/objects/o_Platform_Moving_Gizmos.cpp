// o_Platform_Moving_Gizmos: a moving platform's stop marker. Once it has
// halted a platform it re-arms itself, checking every half second, when no
// moving platform overlaps it.
#include "state.h"

using namespace kit;

GAME_EVENT(o_Platform_Moving_Gizmos, Create_0)
{
    self[v_image_speed] = 0;
    self[v_active] = true;
    self[v_active_check_t] = 0;
}

GAME_EVENT(o_Platform_Moving_Gizmos, Step_0)
{
    if (self[v_active].Bool())
        return;
    self[v_active_check_t] += 1;
    if (!GreaterEq(self[v_active_check_t].Get(), global[v_room_speed].Get() / Value(2)))
        return;
    if (!f_place_meeting(self, self[v_x].Get(), self[v_y].Get(), obj::o_Platform_Moving).Bool())
        self[v_active] = true;
    self[v_active_check_t] = 0;
}
