// o_NPC_Meka: a hovering character. It walks through walls, never falls,
// always animates and is drawn bobbing 4 pixels up and down.
#include "state.h"

namespace o_NPC_Meka {

using namespace kit;

GAME_EVENT(o_NPC_Meka, Create_0)
{
    f_event_inherited(self);
    self[v_y] += 4;
    Value sheet = self[v_SPRITESHEET].Get();
    sheet.Set(v_IDLE, spr::s_npc_meka_idle);
    sheet.Set(v_MOVE, spr::s_npc_meka_idle);
    sheet.Set(v_RECOIL, spr::s_npc_meka_idle);
    sheet.Set(v_TURN, spr::s_npc_meka_turn);
    self[v_yoff] = 0;
    self[v_t_yoff] = 0;
    self[v_ignore_walls] = true;
    self[v_npc_should_fall] = false;
}

GAME_EVENT(o_NPC_Meka, Step_0)
{
    f_event_inherited(self);
    self[v_image_speed] = 0.75;
    self[v_t_yoff] += 1;
    self[v_yoff] = f_dsin(self, self[v_t_yoff].Get() / Value(2)) * Value(4);
}

GAME_EVENT(o_NPC_Meka, Draw_0)
{
    script::draw_self_ext(self, other, Value(), Value(), Value(), self[v_y].Get() + self[v_yoff].Get());
}

} // namespace o_NPC_Meka
