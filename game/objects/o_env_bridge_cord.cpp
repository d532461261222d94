// o_env_bridge_cord: the cord of a bridge, drawn with its own sprite.
#include "state.h"

namespace o_env_bridge_cord {

using namespace kit;

GAME_EVENT(o_env_bridge_cord, Create_0) { self[v_depth] = -99; }

} // namespace o_env_bridge_cord
