// parent_Environment: the scenery props; the room data saver keeps them
// unless they ask not to be saved.
#include "state.h"

namespace parent_Environment {

using namespace kit;

GAME_EVENT(parent_Environment, PreCreate_0)
{
    f_event_inherited(self);
    self[v_PROP_DO_NOT_SAVE] = false;
}

} // namespace parent_Environment
