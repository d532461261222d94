// o_haz_tp_back: a zone that sends the player back to its last safe
// position without hurting it.
#include "state.h"

namespace o_haz_tp_back {

using namespace kit;

GAME_EVENT(o_haz_tp_back, PreCreate_0)
{
    f_event_inherited(self);
    self[v_ATK] = 0;
}

} // namespace o_haz_tp_back
