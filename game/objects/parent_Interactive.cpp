// parent_Interactive: what the player uses with the action key. Each step it
// decides whether the player may use it now (touching it, in control, no
// dialogue, no cutscene); while so, it shows the prompt. It draws its own
// sprite only when the child asks. Children interact in User Event 0.
#include "state.h"

namespace parent_Interactive {

using namespace kit;

namespace {

constexpr int32_t kNoControl = 2;

// The first player, or a null self.
Self Player(Self self) { return Self(f_instance_find(self, obj::parent_Player, 0).Target()); }

} // namespace

GAME_EVENT(parent_Interactive, PreCreate_0)
{
    f_event_inherited(self);
    self[v_text_id] = "";
    self[v_player_direction] = 0;
    self[v_icon_index] = 0;
    self[v_DRAW_SELF] = false;
}

GAME_EVENT(parent_Interactive, Create_0)
{
    self[v_can_interact] = true;
    self[v_is_interact] = false;
    self[v_depth] = -1000;
}

GAME_EVENT(parent_Interactive, Step_0)
{
    const Self player = Player(self);
    if (!player || f_instance_exists(self, obj::o_cutscene_borders).Bool()) {
        self[v_can_interact] = false;
        return;
    }
    const bool allowed = LessEq(f_distance_to_object(self, player[v_id].Get()), 0) &&
                         !Equal(player[v_main_state].Get(), kNoControl) && !player[v_auto_move].Bool() &&
                         !f_instance_exists(self, obj::o_textbox).Bool();
    if (!allowed)
        self[v_can_interact] = false;
    else if (!self[v_is_interact].Bool())
        self[v_can_interact] = true;
}

GAME_EVENT(parent_Interactive, Draw_0)
{
    if (self[v_DRAW_SELF].Bool())
        f_draw_self(self);
}

// The prompt, 4 pixels above the top of a sprite whose origin is its bottom edge.
GAME_EVENT(parent_Interactive, Draw_73)
{
    const Self player = Player(self);
    if (!player || !self[v_can_interact].Bool() || Equal(player[v_main_state].Get(), kNoControl) ||
        self[v_is_interact].Bool())
        return;
    f_draw_set_alpha(self, 1);
    f_draw_sprite(self, spr::s_prompt_sheet, self[v_icon_index].Get(), self[v_x].Get(),
                  self[v_y].Get() - self[v_sprite_height].Get() - Value(4));
}

} // namespace parent_Interactive
