// o_vfx_smoke_00: a dust puff that plays where it was made.
#include "smoke.h"

namespace o_vfx_smoke_00 {

using namespace kit;

GAME_EVENT(o_vfx_smoke_00, Create_0) { smoke::Animate(self, 0.33); }
GAME_EVENT(o_vfx_smoke_00, Step_0) { smoke::Animate(self, 0.5); }

} // namespace o_vfx_smoke_00
