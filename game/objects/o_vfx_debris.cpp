// o_vfx_debris: a piece broken off something, thrown in front of the scene.
#include "falling_piece.h"

namespace o_vfx_debris {

using namespace kit;

namespace {
const falling_piece::Kind kDebris{true, false, 0.65, -0.5, falling_piece::EmitterClack};
}

GAME_EVENT(o_vfx_debris, Create_0)
{
    falling_piece::Create(self, true);
    self[v_depth] = -40;
}

GAME_EVENT(o_vfx_debris, Step_0) { falling_piece::Step(self, other, kDebris); }

GAME_EVENT(o_vfx_debris, CleanUp_0) { falling_piece::CleanUp(self); }

} // namespace o_vfx_debris
