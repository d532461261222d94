// o_Player_Start: where a room's player appears. One frame after it is made
// (after the room's creation and Room Start events) it makes the player at
// its place when the room has none, or starts the player's appearance
// effect when the room asks for it; then it goes. A player the transition
// carried in, or a jump-in figure, keeps the room from getting a second one.
#include "state.h"

namespace o_Player_Start {

using namespace kit;

namespace {

constexpr double kPlayerDepth = -10;
constexpr double kIntroNpcState = 4;

KIT_FUNCTION(SpawnPlayer, "__spawn_player")
{
    const Self start(args[0].Target());
    if (!start)
        return Value();
    const Value x = start[v_x].Get(), y = start[v_y].Get();
    if (start[v_use_intro].Bool()) {
        const Self intro(f_instance_create_depth(self, x, y, kPlayerDepth, obj::o_vfx_player_intro).Target());
        intro[v_to_npc] = start[v_to_npc].Get();
        if (Equal(global[v_room].Get(), rm::r_Limbo_Intro_00))
            intro[v_to_npc_state] = kIntroNpcState;
    } else if (!f_instance_exists(self, obj::parent_Player).Bool() &&
               !f_instance_exists(self, obj::o_Player_transitions).Bool()) {
        script::instance_create_unique(self, other, x, y, obj::o_Player_Zode, kPlayerDepth);
        script::HUD_set_visible(self, other, true);
    }
    script::del(self, other, start);
    return Value();
}

} // namespace

GAME_EVENT(o_Player_Start, PreCreate_0)
{
    f_event_inherited(self);
    self[v_use_intro] = false;
    self[v_to_npc] = false;
}

GAME_EVENT(o_Player_Start, Create_0)
{
    self[v___spawn_player] = Method_Of(SpawnPlayer, self);
    game::Call_After(self, 1, self[v___spawn_player].Get(), game::Arr({self[v_id].Get()}));
}

} // namespace o_Player_Start
