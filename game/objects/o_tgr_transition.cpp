// o_tgr_transition: an invisible region that leads to another room. The
// player walking into it starts it (User Event 0): the music drops to a
// quarter, and three quarters of a second later the trigger asks
// room_goto_ext for the change the room gave it, and goes.
#include "state.h"

namespace o_tgr_transition {

using namespace kit;

namespace {

constexpr double kMagenta = 16711935;

} // namespace

GAME_EVENT(o_tgr_transition, PreCreate_0)
{
    f_event_inherited(self);
    self[v_transition] = "DOOR";
    self[v_room_to] = rm::r_Area_Transitions;
    self[v_player_x] = -1;
    self[v_player_y] = -1;
    self[v_player_to_left] = true;
    self[v_player_will_jump] = false;
    self[v_first_camera] = 0;
}

GAME_EVENT(o_tgr_transition, Create_0)
{
    self[v_visible] = false;
    self[v_image_speed] = 0;
    self[v_image_blend] = 8388736;
    self[v_start_transition] = false;
    self[v_transition_t] = 0;
    self[v_hitbox] = script::hitbox_set_default(self, other);
}

GAME_EVENT(o_tgr_transition, Step_0)
{
    if (!self[v_start_transition].Bool())
        return;
    self[v_transition_t] += 1;
    if (!GreaterEq(self[v_transition_t].Get(), global[v_room_speed].Get() * Value(0.75)))
        return;
    script::room_goto_ext(self, other, self[v_transition].Get(), self[v_room_to].Get(), self[v_player_x].Get(),
                          self[v_player_y].Get(), self[v_player_to_left].Get(), self[v_player_will_jump].Get(),
                          self[v_first_camera].Get());
    script::del(self, other);
}

// Started by the player's contact.
GAME_EVENT(o_tgr_transition, Other_10)
{
    self[v_start_transition] = true;
    script::audio_set_volume(self, other, script::song_get_current_channel(self, other), 0.25, 500);
}

GAME_EVENT(o_tgr_transition, Draw_75)
{
    if (global[v_Settings][v_DEBUG][v_SHOW][v_triggers].Bool())
        script::draw_hitbox(self, other, self[v_hitbox].Get(), kMagenta);
}

} // namespace o_tgr_transition
