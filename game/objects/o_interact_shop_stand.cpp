// o_interact_shop_stand: a stand that shows itself and the prompt, far back.
#include "state.h"

namespace o_interact_shop_stand {

using namespace kit;

GAME_EVENT(o_interact_shop_stand, PreCreate_0)
{
    f_event_inherited(self);
    self[v_DRAW_SELF] = true;
}

GAME_EVENT(o_interact_shop_stand, Create_0)
{
    f_event_inherited(self);
    self[v_depth] = 5;
}

} // namespace o_interact_shop_stand
