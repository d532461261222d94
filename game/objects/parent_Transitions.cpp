// parent_Transitions: what every screen transition that changes rooms
// shares. room_goto_ext writes the arrival data over these defaults; the
// child covers the screen and then fires Alarm 0, which asks for the room
// change and places the player (or the jump-in figure) while still in the
// old room: the transition and the player are persistent and go along.
// Alarm 1, in the first step of the new room, applies its camera region.
#include "camera_regions.h"

namespace parent_Transitions {

using namespace kit;

namespace {

constexpr double kNoRoom = -1, kNowhere = -1;
constexpr double kStanding = 3, kRising = 9, kOpening = 28;
constexpr double kPlayerDepth = -10;

} // namespace

GAME_EVENT(parent_Transitions, Create_0)
{
    self[v_depth] = -1100;
    self[v_XX] = -1;
    self[v_YY] = -1;
    self[v_GOTO] = -4;
    self[v_RATIO] = 0.05;
    self[v_COLOR] = 1967879;
    self[v_PLAYER_LEFT] = true;
    self[v_PLAYER_JUMP] = false;
    self[v_state] = 27;
}

GAME_EVENT(parent_Transitions, Alarm_0)
{
    if (!Equal(self[v_GOTO].Get(), kNoRoom))
        f_room_goto(self, self[v_GOTO].Get());
    const Value xx = self[v_XX].Get(), yy = self[v_YY].Get();
    if (!Equal(xx, kNowhere) && !Equal(yy, kNowhere)) {
        Value player;
        if (f_instance_exists(self, obj::parent_Player).Bool()) {
            player = f_instance_find(self, obj::parent_Player, 0);
            Self p(player.Target());
            p[v_x] = xx;
            p[v_y] = yy;
            p[v_state] = kStanding;
        } else {
            player = f_instance_create_depth(self, xx, yy, kPlayerDepth, obj::o_Player_Zode);
            Self(player.Target())[v_state] = kStanding;
        }
        if (self[v_PLAYER_JUMP].Bool()) {
            script::del(self, other, player);
            const Self figure(f_instance_create_depth(self, xx, yy, kPlayerDepth, obj::o_Player_transitions).Target());
            figure[v_state] = kRising;
            figure[v_yspd] = -4;
            figure[v_xspd] = 1.5;
            figure[v_image_xscale] = self[v_PLAYER_LEFT].Bool() ? -1 : 1;
            script::sfx_play(self, other, snd::snd_jump);
        }
    }
    // Counted down once more in this step's alarm phase: Alarm 1 runs in the next step.
    self[v_alarm][1] = 2;
    self[v_state] = kOpening;
}

GAME_EVENT(parent_Transitions, Alarm_1)
{
    game::CameraRegion_Apply(self, self[v_CAMERA].Get());
}

} // namespace parent_Transitions
