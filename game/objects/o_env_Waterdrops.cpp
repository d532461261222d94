// o_env_Waterdrops: a dripping spot that lets one particle fall somewhere in
// its bounding box now and then.
#include "state.h"

namespace o_env_Waterdrops {

using namespace kit;

namespace {

constexpr int32_t kDropParticle = 14;

// The particle system comes from the particle scripts; while they are not
// written yet it is unknown, and nothing drips.
bool HasEmitter(Self self) { return !self[v_part_emitter].Get().IsUndefined(); }

} // namespace

GAME_EVENT(o_env_Waterdrops, Create_0)
{
    self[v_drop_t] = global[v_room_speed].Get() * script::rand(self, other, 0.5, 1.5);
    self[v_part_system] = script::particles_get_system(self, other, 1);
    const Value system = self[v_part_system].Get();
    self[v_part_emitter] = system.IsUndefined() ? Value() : f_part_emitter_create(self, system);
    self[v_part_particle] = script::particles_get_particle(self, other, kDropParticle);
}

GAME_EVENT(o_env_Waterdrops, Step_0)
{
    self[v_drop_t] -= 1;
    if (Greater(self[v_drop_t].Get(), 0))
        return;
    if (HasEmitter(self))
        script::particles_emitter_on_self(self, other, self[v_part_system].Get(), self[v_part_emitter].Get(),
                                          self[v_part_particle].Get(), 1);
    self[v_drop_t] = global[v_room_speed].Get() * script::rand(self, other, 0.25, 1.25);
}

GAME_EVENT(o_env_Waterdrops, CleanUp_0)
{
    if (HasEmitter(self))
        f_part_emitter_destroy(self, self[v_part_system].Get(), self[v_part_emitter].Get());
}

} // namespace o_env_Waterdrops
