// o_Platform_Moving_Gizmos: a moving platform's stop marker. Once it has
// halted a platform it re-arms itself, checking every half second, when no
// moving platform overlaps it.
#include "stop_marker.h"

namespace o_Platform_Moving_Gizmos {

using namespace kit;

GAME_EVENT(o_Platform_Moving_Gizmos, Create_0)
{
    self[v_image_speed] = 0;
    self[v_active] = true;
    self[v_active_check_t] = 0;
}

GAME_EVENT(o_Platform_Moving_Gizmos, Step_0) { StopMarker_Step(self, obj::o_Platform_Moving); }

} // namespace o_Platform_Moving_Gizmos
