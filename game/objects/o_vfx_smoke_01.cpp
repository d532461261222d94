// o_vfx_smoke_01: the other dust puff that plays where it was made.
#include "smoke.h"

namespace o_vfx_smoke_01 {

using namespace kit;

GAME_EVENT(o_vfx_smoke_01, Step_0) { smoke::Animate(self, 0.33); }

} // namespace o_vfx_smoke_01
