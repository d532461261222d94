// o_vfx_debris_back: a debris piece behind the scene, greyed; it may fall
// through the ground instead of bouncing.
#include "falling_piece.h"

namespace o_vfx_debris_back {

using namespace kit;

namespace {
const falling_piece::Kind kBack{true, true, 0.65, -0.5, falling_piece::EmitterClack};
}

GAME_EVENT(o_vfx_debris_back, Create_0)
{
    falling_piece::Create(self, true);
    self[v_image_blend] = 8421504;
    self[v_depth] = 10;
    self[v_can_collide] = f_choose(self, false, true);
    self[v_can_splash] = self[v_can_collide].Get();
}

GAME_EVENT(o_vfx_debris_back, Step_0) { falling_piece::Step(self, other, kBack); }

GAME_EVENT(o_vfx_debris_back, CleanUp_0) { falling_piece::CleanUp(self); }

} // namespace o_vfx_debris_back
