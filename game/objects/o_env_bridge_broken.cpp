// o_env_bridge_broken: a broken piece of bridge, just in front of its cord.
#include "state.h"

namespace o_env_bridge_broken {

using namespace kit;

GAME_EVENT(o_env_bridge_broken, Create_0) { self[v_depth] = -100; }

} // namespace o_env_bridge_broken
