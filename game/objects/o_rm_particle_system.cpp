// o_rm_particle_system: the room's ambient emitter. Kind 0 bursts a few
// particles over the whole view at random intervals; kind 1 lets a few soul
// particles drift up from the lower part of the view at shorter ones. The
// intervals follow the game's time scale and the amounts the particle
// setting. Any other kind is logged as an error and the instance goes.
#include "state.h"

namespace o_rm_particle_system {

using namespace kit;

namespace {

constexpr int64_t kScreenParticles = 0, kSouls = 1;
constexpr int32_t kAmbientType = 30;
constexpr int32_t kSoul = obj::o_vfx_soul_particle_A;

bool Kind(Self self, int64_t kind) { return Equal(self[v_p_index].Get(), kind); }

void Rewind(Self self, Other other)
{
    self[v_TIME] = 0;
    self[v_RNG] = script::rand(self, other, 0, 3);
}

// Due once TIME reaches `wait` times RNG, scaled by the time speed.
bool Due(Self self, double wait)
{
    return GreaterEq(self[v_TIME].Get(), Value(wait) * (self[v_RNG].Get() / global[v_TIMESPD].Get()));
}

void Souls(Self self, Other other)
{
    const Value cx = script::camera_get_x(self, other), cy = script::camera_get_y(self, other);
    const int32_t n = script::particles_set_value(self, other, script::irand(self, other, 0, 2)).Int();
    for (int32_t i = 0; i < n; ++i) {
        const Value made = script::instance_create(self, other, script::irand(self, other, cx, cx + Value(384)),
                                                   script::irand(self, other, cy + Value(72), cy + Value(216)),
                                                   self[v_p_particle].Get(), self[v_depth].Get());
        const Self soul(made.Target());
        soul[v_xspd_offset] = self[v_xspd_offset].Get();
        soul[v_yspd_offset] = self[v_yspd_offset].Get();
    }
}

} // namespace

GAME_EVENT(o_rm_particle_system, PreCreate_0) { self[v_particle_system_name] = kScreenParticles; }

GAME_EVENT(o_rm_particle_system, Create_0)
{
    self[v_p_index] = self[v_particle_system_name].Get();
    self[v_p_system] = script::particles_get_system(self, other, 0);
    self[v_ON] = false;
    self[v_TIME] = 0;
    self[v_RNG] = script::rand(self, other, 0, 3);
    self[v_xspd_offset] = 0;
    self[v_yspd_offset] = 0;
    self[v_alarm][0] = 1;
}

GAME_EVENT(o_rm_particle_system, Alarm_0)
{
    self[v_ON] = true;
    if (Kind(self, kScreenParticles)) {
        self[v_p_particle] = script::particles_get_particle(self, other, kAmbientType);
        self[v_p_emitter] = f_part_emitter_create(self, self[v_p_system].Get());
    } else if (Kind(self, kSouls)) {
        self[v_p_particle] = kSoul;
    } else {
        self[v_p_particle] = f_part_type_create(self);
        self[v_p_emitter] = f_part_emitter_create(self, self[v_p_system].Get());
        game::Log_Line(code::ovl_Script_log_error, self,
                       {f_string(self, "Error initializing the particle system {0}", self[v_p_index].Get())});
        script::del(self, other);
        return;
    }
    game::Log(self, {f_string(self, "Initializing particle system index {0}", self[v_p_index].Get())});
}

GAME_EVENT(o_rm_particle_system, Step_0)
{
    if (!self[v_ON].Bool()) {
        self[v_RNG] = script::rand(self, other, 0, 3);
        return;
    }
    self[v_TIME] += 1;
    if (Kind(self, kScreenParticles) && Due(self, 35)) {
        script::particles_emitter_on_screen(self, other, self[v_p_system].Get(), self[v_p_emitter].Get(),
                                            self[v_p_particle].Get(),
                                            script::particles_set_value(self, other, script::irand(self, other, 4, 6)));
        Rewind(self, other);
    } else if (Kind(self, kSouls) && Due(self, 6)) {
        Souls(self, other);
        Rewind(self, other);
    }
}

// Ends the instance if nothing else has, and frees the emitter it made in
// the shared system (and the type of an unknown kind, its own).
GAME_EVENT(o_rm_particle_system, CleanUp_0)
{
    script::del(self, other);
    if (!self[v_p_emitter].Get().IsUndefined())
        f_part_emitter_destroy(self, self[v_p_system].Get(), self[v_p_emitter].Get());
    if (!Kind(self, kScreenParticles) && !Kind(self, kSouls) && !self[v_p_particle].Get().IsUndefined())
        f_part_type_destroy(self, self[v_p_particle].Get());
    self[v_p_emitter] = Value();
    self[v_p_particle] = Value();
}

} // namespace o_rm_particle_system
