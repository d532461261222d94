// o_vfx_explotion_fire_small: a member of the explosions' family with its own sound and speed.
#include "explosion.h"

namespace o_vfx_explotion_fire_small {

using namespace kit;

namespace {
const explosion::Member kMember{snd::snd_explosion_fire, 0.85, 0.95, 1.05, 0.75};
}

GAME_EVENT(o_vfx_explotion_fire_small, Alarm_0) { explosion::Sound(self, other, kMember); }

GAME_EVENT(o_vfx_explotion_fire_small, Step_0) { explosion::Animate(self, kMember); }

} // namespace o_vfx_explotion_fire_small
