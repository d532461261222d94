// o_vfx_transition_square: one column (wipes to the right and left) or row
// (up and down) of the square wipe, drawn on the GUI layer. Each piece grows
// and, soon after it appeared, puts the next piece 16 pixels on, until the
// edge, where it tells the zone that the screen is covered. In the new room
// the pieces shrink, each one 2 frames of delay later than the one before,
// and go.
#include "state.h"

#include <algorithm>

namespace o_vfx_transition_square {

using namespace kit;

namespace {

constexpr double kGrowing = 27, kShrinking = 28, kCovered = 28, kFinished = 22;
constexpr double kFullFrame = 14, kStep = 16;
constexpr double kColour = 1967879;

// How the next piece moves on, and when this one stands at the edge instead.
struct Sweep {
    double dx, dy;
    bool (*atEdge)(const Value& x, const Value& y);
};
const Sweep kSweeps[] = {
    {kStep, 0, [](const Value& x, const Value&) { return Greater(x, 392); }},
    {0, -kStep, [](const Value&, const Value& y) { return LessEq(y, 0); }},
    {-kStep, 0, [](const Value& x, const Value&) { return Less(x, 0); }},
    {0, kStep, [](const Value&, const Value& y) { return GreaterEq(y, 224); }},
};

} // namespace

GAME_EVENT(o_vfx_transition_square, Create_0)
{
    self[v_image_speed] = 0;
    self[v_image_index] = 0;
    self[v_depth] = -1100;
    self[v_state] = kGrowing;
    self[v_DIR] = 0;
    self[v_index_offset] = 0;
}

GAME_EVENT(o_vfx_transition_square, Alarm_0)
{
    if (!f_instance_exists(self, obj::o_transition_zone).Bool() ||
        Equal(game::ObjectVar_Get(obj::o_transition_zone, v_state), kFinished))
        return;
    const Value x = self[v_x].Get(), y = self[v_y].Get();
    const Self next(f_instance_create_depth(self, x, y, self[v_depth].Get(), obj::o_vfx_transition_square).Target());
    next[v_DIR] = self[v_DIR].Get();
    next[v_alarm][0] = global[v_room_speed].Get() / Value(20);
    next[v_index_offset] = self[v_index_offset].Get() + Value(2);
    const Sweep& sweep = kSweeps[std::clamp(self[v_DIR].Int(), 0, 3)];
    if (sweep.atEdge(x, y)) {
        game::ObjectVar_Set(obj::o_transition_zone, v_state, kCovered);
        return;
    }
    next[v_x] = x + Value(sweep.dx);
    next[v_y] = y + Value(sweep.dy);
}

GAME_EVENT(o_vfx_transition_square, Step_0)
{
    const Value state = self[v_state].Get();
    if (Equal(state, kGrowing)) {
        self[v_image_index] += 0.5;
        script::player_set_can_move(self, other, false);
        if (GreaterEq(self[v_image_index].Get(), kFullFrame))
            self[v_image_index] = kFullFrame;
    } else if (Equal(state, kShrinking)) {
        if (!Equal(self[v_image_index].Get(), 0)) {
            self[v_image_index] -= 0.5;
        } else {
            self[v_index_offset] -= 0.5;
            if (LessEq(self[v_index_offset].Get(), 0))
                script::del(self, other);
        }
    }
}

GAME_EVENT(o_vfx_transition_square, Other_4)
{
    self[v_state] = kShrinking;
}

// Drawn on the GUI layer only.
GAME_EVENT(o_vfx_transition_square, Draw_0) {}

GAME_EVENT(o_vfx_transition_square, Draw_75)
{
    script::GUI_init(self, other);
    Value frame = self[v_image_index].Get();
    if (Equal(self[v_state].Get(), kShrinking))
        frame = frame + self[v_index_offset].Get();
    frame = f_clamp(self, frame, 0, self[v_image_number].Get() - Value(1));
    const int32_t dir = self[v_DIR].Int();
    const bool column = dir == 0 || dir == 2;
    const int32_t last = column ? 208 : 368;
    for (int32_t i = 0; i <= last; i += int32_t(kStep)) {
        const Value x = self[v_x].Get() + Value(column ? 0 : i), y = self[v_y].Get() + Value(column ? i : 0);
        f_draw_sprite_ext(self, self[v_sprite_index].Get(), frame, x, y, 1, 1, 0, kColour, 1);
    }
}

} // namespace o_vfx_transition_square
