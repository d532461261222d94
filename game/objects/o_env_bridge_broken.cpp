// o_env_bridge_broken: a broken piece of bridge, just in front of its cord.
#include "state.h"

using namespace kit;

GAME_EVENT(o_env_bridge_broken, Create_0) { self[v_depth] = -100; }
