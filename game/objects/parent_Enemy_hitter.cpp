// parent_Enemy_hitter: the parent of an enemy's attack objects. They are no
// enemies (nothing hits them, they never die as enemies do) but offer the
// player's contact test the same fields an enemy's body does: DATA.ATK (0
// never hurts), IGNORE_DEF, state (22 switches it off), hitbox,
// can_hit_player and col_check_time, which lets the test act one step in four.
#include "state.h"

namespace parent_Enemy_hitter {

using namespace kit;

GAME_EVENT(parent_Enemy_hitter, Create_0)
{
    self[v_image_speed] = 0;
    self[v_image_index] = 0;
    self[v_DATA] = game::Struct_Of({{&v_ATK, 0}, {&v_TYPE, "NORMAL"}});
    self[v_IGNORE_DEF] = false;
    self[v_state] = Value(int64_t(3));
    self[v_hitbox] = script::hitbox_set(self, other, self[v_bbox_left].Get(), self[v_bbox_top].Get(),
                                        self[v_bbox_right].Get(), self[v_bbox_bottom].Get(), 255);
    self[v_can_hit_player] = true;
    self[v_col_check_time] = 3;
    self[v_var_check_time] = 0;
}

GAME_EVENT(parent_Enemy_hitter, Destroy_0) { self[v_DATA] = Value(); }

GAME_EVENT(parent_Enemy_hitter, Step_0)
{
    self[v_col_check_time] = Greater(self[v_col_check_time].Get(), 0) ? self[v_col_check_time].Get() - Value(1) : Value(3);
}

GAME_EVENT(parent_Enemy_hitter, Draw_0) { f_draw_self(self); }

} // namespace parent_Enemy_hitter
