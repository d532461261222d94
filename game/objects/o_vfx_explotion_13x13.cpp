// o_vfx_explotion_13x13: an explosion, and the parent of the other sizes:
// it makes the emitter, frees it at the end, and removes each member when
// its animation has run.
#include "explosion.h"

namespace o_vfx_explotion_13x13 {

using namespace kit;

namespace {
const explosion::Member kMember{snd::snd_explosion, 0.85, 0.95, 1.0, 0.75};
}

GAME_EVENT(o_vfx_explotion_13x13, Create_0)
{
    self[v_aud_emit] = script::audio_emit_create(self, other, self[v_x].Get(), self[v_y].Get(), 80, 160);
    self[v_mute] = false;
    self[v_alarm][0] = 1;
}

GAME_EVENT(o_vfx_explotion_13x13, Alarm_0) { explosion::Sound(self, other, kMember); }

GAME_EVENT(o_vfx_explotion_13x13, Step_0) { explosion::Animate(self, kMember); }

// Gone in the End Step after which one more advance would pass the last frame.
GAME_EVENT(o_vfx_explotion_13x13, Step_2)
{
    const Value next = f_floor(self, self[v_image_index].Get() + self[v_image_speed].Get());
    if (!GreaterEq(next, self[v_image_number].Get()))
        return;
    script::del(self, other);
}

// The emitter goes with the explosion, also when its room ends before the
// animation has run.
GAME_EVENT(o_vfx_explotion_13x13, CleanUp_0) { f_audio_emitter_free(self, self[v_aud_emit].Get()); }

} // namespace o_vfx_explotion_13x13
