// o_vfx_explotion_7x7: a member of the explosions' family with its own sound and speed.
#include "explosion.h"

namespace o_vfx_explotion_7x7 {

using namespace kit;

namespace {
const explosion::Member kMember{snd::snd_explosion_small, 1.0, 0.95, 1.05, 0.5};
}

GAME_EVENT(o_vfx_explotion_7x7, Alarm_0) { explosion::Sound(self, other, kMember); }

GAME_EVENT(o_vfx_explotion_7x7, Step_0) { explosion::Animate(self, kMember); }

} // namespace o_vfx_explotion_7x7
