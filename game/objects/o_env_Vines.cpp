// o_env_Vines: a hanging vine. It sways through the sway shader, takes the
// colour variant of the room's tile recolouring, and is cut by attacks: it
// vanishes and goes two seconds later.
#include "scenery_variant.h"

using namespace kit;

namespace {

constexpr int32_t kWaveShader = 14;
constexpr int32_t kParticleSystem = 1; // the background system
constexpr int32_t kParticle = 13;

} // namespace

GAME_EVENT(o_env_Vines, Create_0)
{
    self[v_depth] = f_choose(self, -55, -45);
    self[v_image_speed] = 0;
    self[v_image_index] = script::irand(self, other, self[v_image_number].Get());
    self[v_image_xscale] = f_choose(self, -1, 1);
    self[v_wave_t] = script::irand(self, other, 360);
    self[v_die] = false;
    self[v_die_t] = global[v_room_speed].Get() * Value(2);
    self[v_part_system] = script::particles_get_system(self, other, kParticleSystem);
    self[v_part_emitter] = f_part_emitter_create(self, self[v_part_system].Get());
    self[v_part_particle] = script::particles_get_particle(self, other, kParticle);
    self[v_alarm][0] = 10;
}

GAME_EVENT(o_env_Vines, Alarm_0) { Scenery_ColourVariant(self, "s_env_vines_0"); }

GAME_EVENT(o_env_Vines, Step_0)
{
    if (!self[v_die].Bool()) {
        self[v_wave_t] += 1;
        return;
    }
    self[v_visible] = false;
    self[v_die_t] -= 1;
    if (LessEq(self[v_die_t].Get(), 0))
        script::del(self, other);
}

GAME_EVENT(o_env_Vines, Draw_0)
{
    if (self[v_die].Bool())
        return;
    f_shader_set(self, kWaveShader);
    f_shader_set_uniform_f(self, f_shader_get_uniform(self, kWaveShader, "Time"), self[v_wave_t].Get());
    f_draw_sprite_ext(self, self[v_sprite_index].Get(), self[v_image_index].Get(), self[v_x].Get(),
                      self[v_y].Get() - Value(4), self[v_image_xscale].Get(), 1,
                      Value(4) * f_dsin(self, self[v_wave_t].Get()), -1, 1);
    f_shader_reset(self);
}

GAME_EVENT(o_env_Vines, CleanUp_0)
{
    f_part_emitter_destroy(self, self[v_part_system].Get(), self[v_part_emitter].Get());
}
