// o_Player_transitions: the jump-in figure. A transition that asks for an
// arrival with a jump puts it where the player is to arrive: it rises and
// falls in an arc towards its facing and, on the first step on which the
// pixel below it belongs to a block, gives way to the real player. It
// carries the player's variables (the player's Create runs first) but none
// of the player's timers, contacts or Room Start.
#include "state.h"

namespace o_Player_transitions {

using namespace kit;

namespace {

constexpr double kRising = 9, kFalling = 10, kLanded = 12, kStanding = 3;
constexpr double kRiseGravity = 0.15, kFallGravity = 0.2, kDrag = 0.985, kFrameSpeed = 0.25;
constexpr double kPlayerDepth = -10;
constexpr double kNoone = -4;

} // namespace

GAME_EVENT(o_Player_transitions, Create_0)
{
    f_event_inherited(self);
    self[v_state] = kStanding;
    self[v_xspd] = 0;
    self[v_yspd] = 0;
    self[v_image_speed] = 0;
    self[v_image_index] = 0;
}

GAME_EVENT(o_Player_transitions, Step_0)
{
    const Value state = self[v_state].Get();
    if (Equal(state, kRising)) {
        self[v_sprite_index] = spr::s_jump_in_rise;
        self[v_image_index] = script::image_loop_index(self, other, 2, 9, kFrameSpeed);
        self[v_yspd] += kRiseGravity;
        if (Greater(self[v_yspd].Get(), 0))
            self[v_state] = kFalling;
    } else if (Equal(state, kFalling)) {
        self[v_sprite_index] = spr::s_jump_in_fall;
        self[v_yspd] += kFallGravity;
        if (Less(self[v_image_index].Get(), 2))
            self[v_image_index] += kFrameSpeed;
        else
            self[v_image_index] = script::image_loop_index(self, other, 2, 10, kFrameSpeed);
    }
    self[v_x] += (self[v_xspd].Get() * self[v_image_xscale].Get()).Real();
    self[v_y] += self[v_yspd].Real();
    self[v_xspd] *= kDrag;
    const Value block = f_collision_point(self, self[v_x].Get(), self[v_bbox_bottom].Get() + Value(1), obj::o_Block, true, true);
    if (Equal(block, kNoone))
        return;
    const Self player(f_instance_create_depth(self, self[v_x].Get(), self[v_y].Get(), kPlayerDepth, obj::o_Player_Zode).Target());
    player[v_state] = kLanded;
    player[v_image_xscale] = self[v_image_xscale].Get();
    script::del(self, other);
}

GAME_EVENT(o_Player_transitions, Destroy_0)
{
    f_part_emitter_destroy(self, self[v_player_p_system].Get(), self[v_player_emitter].Get());
}

GAME_EVENT(o_Player_transitions, Draw_0)
{
    f_draw_self(self);
}

// The player's timers, Room Start and contacts are not the figure's: each is
// replaced by an event that does nothing.
GAME_EVENT(o_Player_transitions, Alarm_1) {}
GAME_EVENT(o_Player_transitions, Alarm_2) {}
GAME_EVENT(o_Player_transitions, Alarm_3) {}
GAME_EVENT(o_Player_transitions, Alarm_4) {}
GAME_EVENT(o_Player_transitions, Alarm_5) {}
GAME_EVENT(o_Player_transitions, Alarm_6) {}
GAME_EVENT(o_Player_transitions, Alarm_7) {}
GAME_EVENT(o_Player_transitions, Alarm_8) {}
GAME_EVENT(o_Player_transitions, Alarm_9) {}
GAME_EVENT(o_Player_transitions, Other_4) {}
GAME_EVENT(o_Player_transitions, Collision_o_tgr_event) {}
GAME_EVENT(o_Player_transitions, Collision_o_tgr_transition) {}
GAME_EVENT(o_Player_transitions, Collision_o_Block_Water) {}
GAME_EVENT(o_Player_transitions, Collision_parent_Interactive) {}
GAME_EVENT(o_Player_transitions, Collision_parent_Enemy) {}
GAME_EVENT(o_Player_transitions, Collision_parent_Enemy_hitter) {}

} // namespace o_Player_transitions
