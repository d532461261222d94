// o_vfx_soul_particle_A: a small decorative soul that drifts mostly upwards
// with a slight wander and the wind its system gives it, fades in, then
// shrinks and fades out.
#include "state.h"

namespace o_vfx_soul_particle_A {

using namespace kit;

namespace {
constexpr int64_t kAppearing = 27, kVanishing = 28;
}

GAME_EVENT(o_vfx_soul_particle_A, Create_0)
{
    self[v_image_xscale] = script::rand(self, other, 0.33, 1);
    self[v_image_yscale] = self[v_image_xscale].Get();
    self[v_image_alpha] = 0;
    self[v_image_speed] = 0;
    self[v_image_index] = script::irand(self, other, 2);
    self[v_image_angle] = script::rand(self, other, 360);
    // Small particles are drawn behind large ones.
    self[v_depth] = Less(self[v_image_xscale].Get(), 0.5) ? -50 + 10 : -50 - 10;
    self[v_spd] = script::rand(self, other, 0.16, 0.66) * self[v_image_xscale].Get();
    self[v_xspd_offset] = 0;
    self[v_yspd_offset] = 0;
    self[v_dir] = 90;
    self[v_state] = kAppearing;
    self[v_col] = f_merge_colour(self, 14052448, 15719879, self[v_image_xscale].Get());
    self[v_trail_created] = false;
}

GAME_EVENT(o_vfx_soul_particle_A, Step_0)
{
    self[v_image_blend] = self[v_col].Get();
    const Value speed = self[v_spd].Get(), dir = self[v_dir].Get();
    self[v_x] = self[v_x].Get() + f_lengthdir_x(self, speed, dir) + self[v_xspd_offset].Get();
    self[v_y] = self[v_y].Get() + f_lengthdir_y(self, speed, dir) + self[v_yspd_offset].Get();
    const Value state = self[v_state].Get();
    if (Equal(state, kAppearing)) {
        self[v_image_angle] += 2;
        if (!self[v_trail_created].Bool()) {
            const Value colour = self[v_image_blend].Get();
            script::trail_add(self, other, self[v_id].Get(), game::Arr({colour, colour}), game::Arr({0.66, 0}), 0.9,
                              script::particles_set_value(self, other, 2), true);
            self[v_trail_created] = true;
        }
        if (Less(self[v_image_alpha].Get(), 0.75)) {
            self[v_dir] = self[v_dir].Get() + script::rand(self, other, -4, 4);
            self[v_image_alpha] += 0.01;
        } else {
            self[v_image_alpha] = f_clamp(self, self[v_image_alpha].Get(), 0, 1);
            self[v_state] = kVanishing;
        }
        return;
    }
    if (Equal(state, kVanishing)) {
        self[v_image_angle] = self[v_image_angle].Get() + Value(4) * self[v_image_alpha].Get();
        self[v_image_alpha] -= 0.05;
        self[v_image_xscale] -= 0.01;
        self[v_image_yscale] = self[v_image_xscale].Get();
        if (LessEq(self[v_image_alpha].Get(), 0) || LessEq(self[v_image_xscale].Get(), 0))
            script::del(self, other);
    }
}

} // namespace o_vfx_soul_particle_A
