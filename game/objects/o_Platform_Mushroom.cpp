// o_Platform_Mushroom: a one-way platform on a mushroom cap. It takes its
// mask back once no player is in the area below its origin.
#include "state.h"

namespace o_Platform_Mushroom {

using namespace kit;

GAME_EVENT(o_Platform_Mushroom, PreCreate_0)
{
    f_event_inherited(self);
    self[v_create_tile] = false;
}

GAME_EVENT(o_Platform_Mushroom, Alarm_1)
{
    const Value x = self[v_x].Get(), y = self[v_y].Get();
    if (Equal(f_collision_rectangle(self, x - Value(24), y, x + Value(24), y + Value(32), obj::parent_Player, true, true), -4))
        self[v_mask_index] = self[v_sprite_index].Get();
    else
        self[v_alarm][1] = 6;
}

} // namespace o_Platform_Mushroom
