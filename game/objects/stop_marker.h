// What the stop markers of moving platforms and of elevators share: a
// marker a mover has halted at is inactive, and re-arms at the first check
// (every half second) that finds no mover of its kind on it.
#pragma once

#include "state.h"

inline void StopMarker_Step(kit::Self self, int32_t mover)
{
    using kit::Value;
    if (self[v_active].Bool())
        return;
    self[v_active_check_t] += 1;
    if (!kit::GreaterEq(self[v_active_check_t].Get(), kit::global[v_room_speed].Get() / Value(2)))
        return;
    if (!f_place_meeting(self, self[v_x].Get(), self[v_y].Get(), mover).Bool())
        self[v_active] = true;
    self[v_active_check_t] = 0;
}
