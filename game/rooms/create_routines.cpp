// The placements whose creation code needs logic rather than values: the
// room start runs each of these right after its instance's Create event.
// Instances that leave once a story flag holds a value, story events a
// moment after the room starts, an NPC that walks in, a platform and an
// instance that depend on the room the player came from, and two single
// property changes. (The pre-create routines, plain stores, are made from
// the tables beside this file.)
#include "state.h"

namespace create_routines {

using namespace kit;

namespace {

constexpr int32_t kNoone = -4;

// Destroys the instance (with its Destroy event) when flag `flag` of act
// `act` equals `value`; answers whether it did.
bool RemovedWhenFlag(Self self, Other other, int64_t act, int64_t flag, const Value& value)
{
    return script::flag_destroy_instance(self, other, act, flag, value).Bool();
}

// Gone once flag 1 of act 1 is true.
void RemovedAfterActOne(Self self, Other other)
{
    RemovedWhenFlag(self, other, 1, 1, true);
}

// Gone when the flag is 1, else story event `event` starts `factor` seconds
// after the room start.
void RemovedOrEventLater(Self self, Other other, int64_t act, int64_t flag, int64_t event, double factor)
{
    if (RemovedWhenFlag(self, other, act, flag, 1))
        return;
    const Value frames = global[v_room_speed].Get() * Value(factor);
    script::event_set_alarm(self, other, event, frames, Value());
}

// The room the player came from: -4 until the main controller has seen a room change.
Value PreviousRoom()
{
    return game::ObjectVar_Get(obj::o_Controller_main, v_ROOM_PREVIOUS);
}

} // namespace

GAME_ROOM_CODE(r_Zeruzadu_C_01, 18, Create) { RemovedAfterActOne(self, other); }
GAME_ROOM_CODE(r_Zeruzadu_C_01, 20, Create) { RemovedAfterActOne(self, other); }
GAME_ROOM_CODE(r_Zeruzadu_C_01, 26, Create) { RemovedAfterActOne(self, other); }
GAME_ROOM_CODE(r_Zeruzadu_C_01, 30, Create) { RemovedAfterActOne(self, other); }
GAME_ROOM_CODE(r_Zeruzadu_C_01, 32, Create) { RemovedAfterActOne(self, other); }
GAME_ROOM_CODE(r_Zeruzadu_C_01, 33, Create) { RemovedAfterActOne(self, other); }
GAME_ROOM_CODE(r_Zeruzadu_C_02, 12, Create) { RemovedAfterActOne(self, other); }
GAME_ROOM_CODE(r_Zeruzadu_C_02, 14, Create) { RemovedAfterActOne(self, other); }
GAME_ROOM_CODE(r_Zeruzadu_C_02, 18, Create) { RemovedAfterActOne(self, other); }
GAME_ROOM_CODE(r_Zeruzadu_C_02, 19, Create) { RemovedAfterActOne(self, other); }
GAME_ROOM_CODE(r_Zeruzadu_C_03, 12, Create) { RemovedAfterActOne(self, other); }
GAME_ROOM_CODE(r_Limbo_Intro_00, 9, Create) { RemovedAfterActOne(self, other); }

// An enemy that sees the player from further off and attacks from further off.
GAME_ROOM_CODE(r_Zeruzadu_C_03, 15, Create)
{
    self[v_view_ratio] = 232;
    self[v_atk_ratio] = 200;
    RemovedAfterActOne(self, other);
}

GAME_ROOM_CODE(r_Zeruzadu_C_00, 9, Create) { RemovedOrEventLater(self, other, 11, 0, 35, 1.33); }
GAME_ROOM_CODE(r_Zeruzadu_HQ_00_00, 7, Create) { RemovedOrEventLater(self, other, 1, 8, 44, 2.33); }

// The NPC walks in from 192 pixels left of where it was placed (the flag's
// removal does not stop the rest: a destroyed instance keeps its variables
// until it is freed).
GAME_ROOM_CODE(r_Zeruzadu_HQ_00_00, 9, Create)
{
    RemovedWhenFlag(self, other, 1, 8, 1);
    self[v_x] -= 192;
    self[v_state] = int64_t(5);
    self[v_xTo] = self[v_xstart].Get();
}

// Reached from r_TestArea_04, the platform starts near the top of the room
// and moves at 0.75 from its next start on.
GAME_ROOM_CODE(r_TestArea_01, 33, Create)
{
    if (Equal(PreviousRoom(), rm::r_TestArea_04)) {
        self[v_yspd_max] = 0.75;
        self[v_y] = 24;
    }
}

// Only there when the room was reached from another room.
GAME_ROOM_CODE(r_TestArea_04, 2, Create)
{
    if (Equal(PreviousRoom(), kNoone))
        script::del(self, other, Value(), Value());
}

GAME_ROOM_CODE(r_Zeruzadu_HQ_00, 55, Create) { self[v_depth] = -55; }
GAME_ROOM_CODE(r_Zeruzadu_C_01, 23, Create) { self[v_visible] = false; }

} // namespace create_routines
