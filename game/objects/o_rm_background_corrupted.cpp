// o_rm_background_corrupted: the room-filling background of the corrupted
// areas: one picture stretched over the room through a swaying distortion,
// a flat dark cover that a story event can lay over it, and glitch kicks to
// the post-processing overlay every 1.5 to 5 seconds.
#include "state.h"

namespace o_rm_background_corrupted {

using namespace kit;

namespace {

constexpr int32_t kPicture = 212;
constexpr double kCoverColour = 1967879; // red 7, green 7, blue 30

} // namespace

GAME_EVENT(o_rm_background_corrupted, Create_0)
{
    self[v_depth] = 99;
    self[v_shader] = sh::sh_distortion;
    self[v_uRes] = f_shader_get_uniform(self, sh::sh_distortion, "uResolution");
    self[v_uTime] = f_shader_get_uniform(self, sh::sh_distortion, "uGlobalTime");
    self[v_alpha_cover] = 0;
    self[v_t_glitch] = 0;
}

// The first kick comes in the first Begin Step.
GAME_EVENT(o_rm_background_corrupted, Step_1)
{
    self[v_t_glitch] -= 1;
    if (Greater(self[v_t_glitch].Get(), 0))
        return;
    script::shaders_glitch_set_intensity(self, other, script::rand(self, other, 0.1, 1.25));
    self[v_t_glitch] = global[v_room_speed].Get() * script::rand(self, other, 1.5, 5);
}

GAME_EVENT(o_rm_background_corrupted, Draw_0)
{
    const Value w = global[v_room_width].Get(), h = global[v_room_height].Get();
    f_draw_set_alpha(self, 1);
    f_shader_set(self, self[v_shader].Get());
    f_shader_set_uniform_f(self, self[v_uRes].Get(), 384, 216);
    f_shader_set_uniform_f(self, self[v_uTime].Get(), global[v_current_time].Get() / Value(750));
    f_draw_sprite_stretched(self, kPicture, 0, 0, 0, w, h);
    f_shader_reset(self);
    f_draw_sprite_stretched_ext(self, spr::s_pixel, 0, 0, 0, w, h, kCoverColour, self[v_alpha_cover].Get());
}

} // namespace o_rm_background_corrupted
