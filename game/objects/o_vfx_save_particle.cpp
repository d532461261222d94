// o_vfx_save_particle: one head of the ring that opens around the save-point
// book while the game is written. It travels on a spiral around its start,
// leaves a particle of its cycling colour behind it, and closes with the ring.
#include "state.h"

namespace o_vfx_save_particle {

using namespace kit;

namespace {

constexpr int64_t kOpening = 27, kClosing = 28, kFinished = 22, kCircling = 3;
constexpr int32_t kSaveParticle = 22;

void Open(Self self)
{
    self[v_len] = self[v_len].Get() +
                  script::rand(self, self, 1, 2) * (Value(1) - self[v_image_alpha].Get() / Value(2));
    self[v_dir] += 1;
    self[v_image_alpha] = f_clamp(self, self[v_image_alpha].Get() + Value(0.025), 0, 1);
    if (GreaterEq(self[v_image_alpha].Get(), 1))
        self[v_state] = kCircling;
}

void Close(Self self)
{
    self[v_len] = self[v_len].Get() - Value(2.75) * self[v_image_alpha].Get();
    self[v_dir] -= 3;
    self[v_image_alpha] -= 0.0125;
    self[v_scale] = f_max(self, self[v_scale].Get() - Value(0.005), 0);
    self[v_yoff] = f_clamp(self, self[v_yoff].Get() + Value(0.25), 0, 10);
    if (LessEq(self[v_scale].Get(), 0) || LessEq(self[v_image_alpha].Get(), 0)) {
        self[v_t] = 0;
        self[v_state] = kFinished;
    }
}

void Finish(Self self, Other other)
{
    self[v_t] += 1;
    self[v_part_t] = 0;
    if (GreaterEq(self[v_t].Get(), global[v_room_speed].Get() * Value(2.5)))
        script::del(self, other);
}

// One particle at the head in its colour and scale: the type is shared, so
// each head sets it just before its own burst.
void Emit(Self self)
{
    const Value type = self[v_part_particle].Get(), system = self[v_part_system].Get();
    const Value emitter = self[v_part_emitter].Get();
    f_part_type_colour1(self, type, self[v_image_blend].Get());
    f_part_type_scale(self, type, self[v_scale].Get(), self[v_scale].Get());
    f_part_emitter_region(self, system, emitter, self[v_x].Get(), self[v_x].Get(), self[v_y].Get(), self[v_y].Get(), 0,
                          0);
    f_part_emitter_burst(self, system, emitter, type, 1);
    self[v_part_t] = 0;
}

} // namespace

GAME_EVENT(o_vfx_save_particle, Create_0)
{
    self[v_image_speed] = 0;
    self[v_image_index] = f_irandom(self, 3);
    self[v_image_alpha] = 0;
    self[v_state] = kOpening;
    self[v_scale] = script::rand(self, other, 0.75, 1.25);
    self[v_hue] = f_irandom(self, 255);
    self[v_part_t] = 0;
    self[v_t] = 0;
    self[v_len] = 0;
    self[v_dir] = 0;
    self[v_yoff] = 0;
    self[v_part_rate] = f_max(self, script::game_get_settings(self, other, Name(v_VISUAL), Name(v_particles)), 0.01);
    self[v_part_system] = script::particles_get_system(self, other, 2);
    self[v_part_emitter] = f_part_emitter_create(self, self[v_part_system].Get());
    self[v_part_particle] = script::particles_get_particle(self, other, kSaveParticle);
}

GAME_EVENT(o_vfx_save_particle, Step_0)
{
    self[v_part_t] += 1;
    self[v_hue] = script::wrap(self, other, self[v_hue].Get() + Value(1), 255, 0);
    self[v_image_blend] = f_make_colour_hsv(self, self[v_hue].Get(), 255, 255);
    self[v_x] = self[v_xstart].Get() + f_lengthdir_x(self, self[v_len].Get(), self[v_dir].Get());
    self[v_y] = self[v_ystart].Get() + self[v_yoff].Get() + f_lengthdir_y(self, self[v_len].Get(), self[v_dir].Get());
    const Value state = self[v_state].Get();
    if (Equal(state, kOpening))
        Open(self);
    else if (Equal(state, kClosing))
        Close(self);
    else if (Equal(state, kFinished))
        Finish(self, other);
    else {
        self[v_t] += 1;
        self[v_dir] += 1;
        self[v_len] += 0.175;
    }
    if (GreaterEq(self[v_part_t].Get(), Value(1) / self[v_part_rate].Get()))
        Emit(self);
}

GAME_EVENT(o_vfx_save_particle, CleanUp_0)
{
    f_part_emitter_destroy(self, self[v_part_system].Get(), self[v_part_emitter].Get());
}

} // namespace o_vfx_save_particle
