// o_transition_fade: the colour fades (DOOR, SLOWFADE, FADE, FLASH,
// INSTANT). The screen fills with COLOR by RATIO a step; at full colour it
// waits a tenth of a second and changes the room (the parent's Alarm 0);
// in the new room it holds a quarter of a second and then clears at half
// the speed, and goes.
#include "state.h"

namespace o_transition_fade {

using namespace kit;

namespace {

constexpr double kClosing = 27, kOpening = 28;

} // namespace

GAME_EVENT(o_transition_fade, Create_0)
{
    f_event_inherited(self);
    self[v_COLOR] = 1967879;
    self[v_alpha] = 0;
    self[v_t] = 0;
}

GAME_EVENT(o_transition_fade, Step_0)
{
    const Value state = self[v_state].Get();
    const Value speed = global[v_room_speed].Get();
    if (Equal(state, kClosing)) {
        self[v_alpha] = f_clamp(self, self[v_alpha].Get() + self[v_RATIO].Get(), 0, 1);
        if (Equal(self[v_alpha].Get(), 1) && Equal(self[v_alarm][0].Get(), -1))
            self[v_alarm][0] = speed * Value(0.1);
    } else if (Equal(state, kOpening)) {
        self[v_t] += 1;
        if (GreaterEq(self[v_t].Get(), speed * Value(0.25))) {
            self[v_alpha] = f_clamp(self, self[v_alpha].Get() - self[v_RATIO].Get() / Value(2), 0, 1);
            if (LessEq(self[v_alpha].Get(), 0))
                script::del(self, other);
        }
    }
}

GAME_EVENT(o_transition_fade, Draw_75)
{
    script::GUI_init(self, other);
    script::draw_screen_fill(self, other, self[v_COLOR].Get(), self[v_alpha].Get());
    f_draw_set_alpha(self, 1);
}

} // namespace o_transition_fade
