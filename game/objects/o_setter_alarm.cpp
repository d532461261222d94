// o_setter_alarm: one delayed story event. event_set_alarm gives it the id,
// the data and the countdown; when alarm 0 runs out it starts the event and
// goes. An alarm that times a gamepad's rumble (it carries the pad in
// gp_device) stops that rumble as it fires.
#include "state.h"

namespace o_setter_alarm {

using namespace kit;

GAME_EVENT(o_setter_alarm, Alarm_0)
{
    script::event_start(self, other, self[v_ev_id].Get(), self[v_tgr_data].Get());
    if (f_variable_instance_exists(self, self, Name(v_gp_device)).Bool())
        f_gamepad_set_vibration(self, self[v_gp_device].Get(), 0, 0);
    script::del(self, other);
}

} // namespace o_setter_alarm
