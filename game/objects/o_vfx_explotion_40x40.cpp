// o_vfx_explotion_40x40: a member of the explosions' family with its own sound and speed.
#include "explosion.h"

namespace o_vfx_explotion_40x40 {

using namespace kit;

namespace {
const explosion::Member kMember{snd::snd_explosion_large, 0.85, 0.95, 1.0, 0.65};
}

GAME_EVENT(o_vfx_explotion_40x40, Alarm_0) { explosion::Sound(self, other, kMember); }

GAME_EVENT(o_vfx_explotion_40x40, Step_0) { explosion::Animate(self, kMember); }

} // namespace o_vfx_explotion_40x40
