// o_vfx_explotion_25x25: a member of the explosions' family with its own sound and speed.
#include "explosion.h"

namespace o_vfx_explotion_25x25 {

using namespace kit;

namespace {
const explosion::Member kMember{snd::snd_explosion, 0.9, 0.85, 0.95, 0.65};
}

GAME_EVENT(o_vfx_explotion_25x25, Alarm_0) { explosion::Sound(self, other, kMember); }

GAME_EVENT(o_vfx_explotion_25x25, Step_0) { explosion::Animate(self, kMember); }

} // namespace o_vfx_explotion_25x25
