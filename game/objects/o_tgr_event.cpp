// o_tgr_event: an invisible region that starts a story event when the
// player walks in (the player's contact fires it), optionally records a
// story flag so that it happens once, and then goes or rests. It rests until
// the player has spent its counter's steps outside it, and it removes itself
// once its flag is set, so a room visited after the event keeps no trigger.
#include "state.h"

namespace o_tgr_event {

using namespace kit;

GAME_EVENT(o_tgr_event, PreCreate_0)
{
    f_event_inherited(self);
    self[v_event_id] = -1;
    self[v_act_id] = int64_t(10);
    self[v_flag_id] = -1;
    self[v_flag_value] = 1;
    self[v_respawn_trigger] = false;
    self[v_tgr_data] = -4;
}

GAME_EVENT(o_tgr_event, Create_0)
{
    self[v_depth] = -10;
    self[v_image_blend] = 255;
    self[v_deactivate_t] = 1;
}

GAME_EVENT(o_tgr_event, Step_0)
{
    if (Greater(self[v_deactivate_t].Get(), 0) &&
        !f_place_meeting(self, self[v_x].Get(), self[v_y].Get(), obj::parent_Player).Bool())
        self[v_deactivate_t] -= 1;
    const Value act = self[v_act_id].Get(), flag = self[v_flag_id].Get();
    if (Equal(act, -1) || Equal(flag, -1))
        return;
    const Value flags = global[v_flags_events].Get();
    if (Greater(flags.At(act.Int()).At(flag.Int()), -1))
        script::del(self, other);
}

// Never drawn.
GAME_EVENT(o_tgr_event, Draw_0) {}

} // namespace o_tgr_event
