// o_vfx_smoke_01: the other dust puff that plays where it was made.
#include "smoke.h"

using namespace kit;

GAME_EVENT(o_vfx_smoke_01, Step_0) { smoke::Animate(self, 0.33); }
