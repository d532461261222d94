// o_env_Waterfall_front_water: a foreground waterfall. It slides against the
// camera, scrolls its textures and, where it falls into a body of water,
// keeps the water splashing at the surface with a sound from its foot. It
// draws nothing itself: the main controller draws every visible one from
// the values kept here.
#include "state.h"

#include <cmath>

namespace o_env_Waterfall_front_water {

using namespace kit;

namespace {

constexpr int32_t kRectangle = 0, kLinear = 0, kGaussian = 1;
constexpr int32_t kSpray = 0, kCrown = 1;
constexpr int32_t kSplashesPerSound = 3;

// The body's own spray and crown at its surface line, under the waterfall's foot.
void Splash(Self self, Other other, Self water)
{
    const Value system = water[v_part_system].Get();
    const Value emitters = water[v_part_emitter].Get(), types = water[v_part_particle].Get();
    const Value x = self[v_x].Get(), xs = self[v_image_xscale].Get();
    const Value s = water[v_y].Get() + water[v_y_off].Get();
    f_part_emitter_region(self, system, emitters.At(kSpray), x + Value(8) * xs, x + Value(24) * xs, s + Value(4),
                          s + Value(6), kRectangle, kGaussian);
    f_part_emitter_burst(self, system, emitters.At(kSpray), types.At(kSpray),
                         script::particles_set_value(self, other, script::irand(self, other, 4, 8)));
    f_part_emitter_region(self, system, emitters.At(kCrown), x - Value(8) * xs, x + Value(40) * xs, s + Value(5),
                          s + Value(5), kRectangle, kLinear);
    f_part_emitter_burst(self, system, emitters.At(kCrown), types.At(kCrown), 1);
}

} // namespace

GAME_EVENT(o_env_Waterfall_front_water, Create_0)
{
    self[v_end_in_water] = true;
    self[v_t_water] = 0;
    self[v_yoff_water] = 6;
    self[v_xoff] = script::rand(self, other, 0.075, 0.15);
    self[v_yoff] = -script::irand(self, other, 32).Real();
    self[v_yoff_tex] = -script::irand(self, other, 32).Real();
    self[v_t] = script::irand(self, other, 360);
    self[v_t_particles] = script::irand(self, other, 4);
    self[v_water_linked] = f_collision_point(self, self[v_x].Get(), self[v_bbox_bottom].Get() + Value(9),
                                             obj::o_Block_Water, false, true);
    self[v_aud_emit] = script::audio_emit_create(self, other, self[v_x].Get(), self[v_bbox_bottom].Get(), 192, 320);
    self[v_sfx_t] = 0;
    self[v_depth] = -490;
}

GAME_EVENT(o_env_Waterfall_front_water, Step_0)
{
    if (self[v_visible].Bool()) {
        self[v_yoff] = std::fmod(self[v_yoff].Real() + 2, 32);
        self[v_yoff_tex] = std::fmod(self[v_yoff_tex].Real() + 1, 32);
        self[v_t] += 1;
        self[v_x] = self[v_xstart].Get() - self[v_xoff].Get() * script::camera_get_x(self, other);
        f_audio_emitter_position(self, self[v_aud_emit].Get(), self[v_x].Get(), self[v_bbox_bottom].Get(), 0);
    }
    if (!self[v_end_in_water].Bool())
        return;
    self[v_t_water] += 1;
    self[v_t_particles] += 1;
    self[v_yoff_water] = Value(6) + Value(2) * f_dsin(self, self[v_t_water].Get() / Value(2));
    if (!GreaterEq(self[v_t_particles].Get(), 4))
        return;
    const Value water = self[v_water_linked].Get();
    if (f_instance_exists(self, water).Bool())
        Splash(self, other, Self(water.Target()));
    self[v_sfx_t] += 1;
    if (GreaterEq(self[v_sfx_t].Get(), kSplashesPerSound)) {
        script::audio_emit_play_sfx(self, other, self[v_aud_emit].Get(), snd::snd_water_splash, 0.25);
        self[v_sfx_t] = 0;
    }
    self[v_t_particles] = script::irand(self, other, 4);
}

// Drawn by the main controller.
GAME_EVENT(o_env_Waterfall_front_water, Draw_0) {}

GAME_EVENT(o_env_Waterfall_front_water, CleanUp_0) { f_audio_emitter_free(self, self[v_aud_emit].Get()); }

} // namespace o_env_Waterfall_front_water
