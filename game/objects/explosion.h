// The explosions' family: each member plays its own sound once, one step
// after it was made unless muted, and animates at its own speed times the
// game's time scale; the family's parent makes the emitter and ends them.
#pragma once

#include "state.h"

namespace explosion {

struct Member {
    int32_t sound;
    double gain;
    double pitchLow, pitchHigh;
    double speed; // frames per step at time scale 1
};

inline void Sound(kit::Self self, kit::Other other, const Member& m)
{
    if (self[v_mute].Bool())
        return;
    script::audio_emit_play_sfx(self, other, self[v_aud_emit].Get(), m.sound, m.gain,
                                script::rand(self, other, m.pitchLow, m.pitchHigh));
}

inline void Animate(kit::Self self, const Member& m)
{
    self[v_image_speed] = kit::Value(m.speed) * kit::global[v_TIMESPD].Get();
}

} // namespace explosion
