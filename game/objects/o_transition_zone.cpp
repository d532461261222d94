// o_transition_zone: the square wipes (DRIGHT, DTOP, DLEFT, DBOTTOM). It
// starts the first column or row of squares at its corner one step after its
// first Step; the pieces spread across the screen themselves and, at the far
// edge, hand the zone state 28, on which it silences music and ambience and
// changes the room 1.66 seconds later. In the new room it applies the camera
// region and goes; the pieces shrink away on their own.
#include "state.h"

namespace o_transition_zone {

using namespace kit;

namespace {

constexpr double kWaiting = 3, kClosing = 27, kCovered = 28, kFinished = 22;
constexpr double kTop = 1, kLeft = 2;

} // namespace

GAME_EVENT(o_transition_zone, Create_0)
{
    f_event_inherited(self);
    self[v_DIR] = 0;
}

GAME_EVENT(o_transition_zone, Step_0)
{
    const Value state = self[v_state].Get();
    if (Equal(state, kClosing)) {
        if (Equal(self[v_alarm][2].Get(), -1))
            self[v_alarm][2] = 1;
    } else if (Equal(state, kCovered)) {
        if (Equal(self[v_alarm][0].Get(), -1))
            self[v_alarm][0] = global[v_room_speed].Get() * Value(1.66);
        script::song_play(self, other, snd::msc_none);
        script::noise_play(self, other, snd::msc_ns_none);
        self[v_state] = kFinished;
    }
}

GAME_EVENT(o_transition_zone, Alarm_1)
{
    f_event_inherited(self);
    script::del(self, other);
}

// The first piece, at the corner the wipe starts from.
GAME_EVENT(o_transition_zone, Alarm_2)
{
    const Value dir = self[v_DIR].Get();
    const double x = Equal(dir, kLeft) ? 376 : 8, y = Equal(dir, kTop) ? 208 : 8;
    const Self piece(f_instance_create_depth(self, x, y, self[v_depth].Get(), obj::o_vfx_transition_square).Target());
    piece[v_DIR] = dir;
    piece[v_alarm][0] = 1;
    self[v_state] = kWaiting;
}

} // namespace o_transition_zone
