// o_Block: the solid block every floor test meets; the player's stuck
// correction may push out of it (stuck_check). Blocks are invisible: the
// room's painted tiles show the ground. The debug view (the block faintly
// with its id) is a developer's switch, off in the game.
#include "state.h"

namespace o_Block {

using namespace kit;

namespace {
constexpr bool kDebugView = false;
}

GAME_EVENT(o_Block, Create_0)
{
    self[v_depth] = -50;
    self[v_stuck_check] = true;
}

GAME_EVENT(o_Block, Draw_0)
{
    if (!kDebugView || !self[v_visible].Bool())
        return;
    f_draw_set_alpha(self, 0.15);
    f_draw_self(self);
    f_draw_set_valign(self, 1);
    f_draw_set_halign(self, 1);
    f_draw_set_font(self, 0);
    script::draw_text_fixed(self, other, self[v_x].Get(), self[v_y].Get(), f_string(self, self[v_id].Get()));
    f_draw_set_alpha(self, 1);
}

} // namespace o_Block
