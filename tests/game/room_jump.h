// A room change made by a test in place of the player's walk through one of
// the room's exits, for runs that jump between the game's rooms at random.
#pragma once

#include "harness.h"

#include "game_index.h"
#include "state.h"

#include <string>

namespace cases {

// Goes to `room` and answers its index, unless the pause menu is open:
// the menu holds every other instance of the room deactivated, and a
// deactivated instance is not carried into the next room, persistent or
// not, so the camera, illumination and cutscene controllers and the player
// would stay behind in the room left. The player cannot leave a room while
// the game is paused; the jump answers "paused" and the game stays.
// Nor is there a walk out of a room with no player in it (the start-up's
// screens, the opening before the player takes over, a cutscene's double,
// a death): a jump from there would play the game's rooms without a player
// (none of them makes one: the player comes with the opening, and moves on
// with the transitions that carry it). The jump answers "no player".
inline std::string Room_Jump(int32_t room)
{
    if (harness::InstanceCount(obj::o_GUI_menu_pause) > 0)
        return "paused";
    if (harness::InstanceCount(obj::parent_Player) == 0)
        return "no player";
    f_room_goto(nullptr, room);
    return std::to_string(room);
}

} // namespace cases
