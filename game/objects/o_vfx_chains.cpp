// o_vfx_chains: a link of a hanging chain that falls when its lamp breaks;
// it bounces softly and clacks without position.
#include "falling_piece.h"

namespace o_vfx_chains {

using namespace kit;

namespace {

void Clack(Self self, Other other)
{
    script::sfx_play(self, other, snd::snd_debris_bounce, 0.45, Value(1.5) + script::rand(self, other, -0.1, 0.1));
}

const falling_piece::Kind kChain{false, false, 0.75, -0.25, Clack};

} // namespace

GAME_EVENT(o_vfx_chains, Create_0)
{
    falling_piece::Create(self, false);
    self[v_depth] = -5;
}

GAME_EVENT(o_vfx_chains, Step_0) { falling_piece::Step(self, other, kChain); }

} // namespace o_vfx_chains
