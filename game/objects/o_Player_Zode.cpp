// o_Player_Zode: the playable character. Its Create runs the player's own
// set-up and then its Room Start once, so a player made in the middle of a
// room starts as one that arrived with the room. Its look (sprites by
// state, footsteps, drawing) is added with the character's animation.
#include "state.h"

using namespace kit;

namespace {
constexpr int32_t kEventOther = 7, kRoomStart = 4;
}

GAME_EVENT(o_Player_Zode, Create_0)
{
    f_event_inherited(self);
    f_event_perform(self, kEventOther, kRoomStart);
}
