// o_NPC_Varaz: a walking character with every animation.
#include "state.h"

namespace o_NPC_Varaz {

using namespace kit;

GAME_EVENT(o_NPC_Varaz, Create_0)
{
    f_event_inherited(self);
    Value sheet = self[v_SPRITESHEET].Get();
    sheet.Set(v_IDLE, spr::s_npc_varaz_idle);
    sheet.Set(v_MOVE, spr::s_npc_varaz_move);
    sheet.Set(v_TURN, spr::s_npc_varaz_turn);
    sheet.Set(v_RECOIL, spr::s_npc_varaz_recoil);
    sheet.Set(v_HITTED, spr::s_npc_varaz_hitted);
    sheet.Set(v_DUCK, spr::s_npc_varaz_duck);
    sheet.Set(v_FALL, spr::s_npc_varaz_fall);
}

} // namespace o_NPC_Varaz
