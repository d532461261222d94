// o_transition_vclose: two bars close from the top and bottom edges, hold
// for three quarters of a second and open again. It changes no room: it
// hands GOTO on to the cutscene object it starts when the bars meet.
#include "state.h"

namespace o_transition_vclose {

using namespace kit;

namespace {

constexpr double kClosed = 3, kClosing = 27, kOpening = 28;
constexpr double kColour = 1967879;

} // namespace

GAME_EVENT(o_transition_vclose, Create_0)
{
    f_event_inherited(self);
    self[v_state] = kClosing;
    self[v_h] = 0;
    script::player_set_can_move(self, other, false);
}

GAME_EVENT(o_transition_vclose, Step_0)
{
    const Value state = self[v_state].Get();
    if (Equal(state, kClosing)) {
        self[v_h] = f_lerp(self, self[v_h].Get(), 124, 0.075);
        if (!Greater(self[v_h].Get(), 108))
            return;
        self[v_state] = kClosed;
        self[v_alarm][0] = global[v_room_speed].Get() * Value(0.75);
        // The cutscene that takes the index: the game's cutscene object.
        const Self cutscene(f_instance_create_depth(self, 0, 0, -1000, obj::o_cutscenes).Target());
        cutscene[v_alarm][0] = global[v_room_speed].Get() * Value(0.25);
        cutscene[v_cs_index] = self[v_GOTO].Get();
    } else if (Equal(state, kOpening)) {
        self[v_h] = f_lerp(self, self[v_h].Get(), -16, 0.1);
        if (Less(self[v_h].Get(), 0))
            script::del(self, other);
    }
}

// In place of the room change: the bars open.
GAME_EVENT(o_transition_vclose, Alarm_0)
{
    self[v_state] = kOpening;
}

GAME_EVENT(o_transition_vclose, Draw_75)
{
    script::GUI_init(self, other);
    f_draw_set_colour(self, kColour);
    f_draw_set_alpha(self, 1);
    f_draw_rectangle(self, 0, 0, 384, self[v_h].Get(), false);
    f_draw_rectangle(self, 0, 216, 384, Value(216) - self[v_h].Get(), false);
}

} // namespace o_transition_vclose
