// What the plants the player's attacks cut (grass tufts and vines) share:
// their start, a wave clock for the sway shader, the countdown of a cut
// plant and the emitter it sheds its particles from.
#pragma once

#include "state.h"

namespace plant {

constexpr int32_t kWaveShader = 14;
constexpr int32_t kParticleSystem = 1; // the background system
constexpr int32_t kParticle = 13;

// A random frame, mirrored or not, a random wave clock; alive, with two
// seconds to go once cut; its own emitter of the background system's
// particle 13; the colour variant `variantSteps` steps later.
inline void Start(kit::Self self, kit::Other other, double variantSteps)
{
    using kit::Value;
    self[v_image_speed] = 0;
    self[v_image_index] = script::irand(self, other, self[v_image_number].Get());
    self[v_image_xscale] = f_choose(self, -1, 1);
    self[v_wave_t] = script::irand(self, other, 360);
    self[v_die] = false;
    self[v_die_t] = kit::global[v_room_speed].Get() * Value(2);
    self[v_part_system] = script::particles_get_system(self, other, kParticleSystem);
    self[v_part_emitter] = f_part_emitter_create(self, self[v_part_system].Get());
    self[v_part_particle] = script::particles_get_particle(self, other, kParticle);
    self[v_alarm][0] = variantSteps;
}

// A cut plant is hidden and goes when its countdown ends; a live one's wave
// clock runs on. Answers whether the plant is cut.
inline bool Step(kit::Self self, kit::Other other)
{
    if (!self[v_die].Bool()) {
        self[v_wave_t] += 1;
        return false;
    }
    self[v_visible] = false;
    self[v_die_t] -= 1;
    if (kit::LessEq(self[v_die_t].Get(), 0))
        script::del(self, other);
    return true;
}

inline void Free_Emitter(kit::Self self)
{
    f_part_emitter_destroy(self, self[v_part_system].Get(), self[v_part_emitter].Get());
}

} // namespace plant
