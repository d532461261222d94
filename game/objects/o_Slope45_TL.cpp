// o_Slope45_TL: a slope piece (kind 1). Its Create replaces the parent's.
#include "state.h"

namespace o_Slope45_TL {

using namespace kit;

GAME_EVENT(o_Slope45_TL, Create_0) { self[v_kind] = Value(int64_t(1)); }

} // namespace o_Slope45_TL
