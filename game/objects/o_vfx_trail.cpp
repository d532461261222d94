// o_vfx_trail: one after-image. It keeps the frame it was given and fades in
// every Draw, its tint moving from the start colour to the end colour as its
// alpha falls; near the end alpha it goes (drawn once more).
#include "state.h"

namespace o_vfx_trail {

using namespace kit;

namespace {
constexpr int32_t kBlendAdd = 1, kBlendNormal = 0;
}

GAME_EVENT(o_vfx_trail, Create_0)
{
    self[v_image_speed] = 0;
    self[v_alpha_init] = 1;
    self[v_alpha_end] = 0;
    self[v_color_init] = -1;
    self[v_color_end] = -1;
    self[v_blend] = true;
    self[v_decay] = 0.95;
}

GAME_EVENT(o_vfx_trail, Draw_0)
{
    const Value start = self[v_alpha_init].Get(), end = self[v_alpha_end].Get();
    self[v_image_alpha] = f_clamp(self, self[v_image_alpha].Get() * self[v_decay].Get(), end, start);
    const Value alpha = self[v_image_alpha].Get();
    if (script::near(self, other, alpha, end, 0.01).Bool())
        script::del(self, other);
    // An owner drawn at alpha 0 gives a start alpha of 0: no mix to take.
    if (!Equal(start, 0))
        self[v_image_blend] =
            f_merge_colour(self, self[v_color_end].Get(), self[v_color_init].Get(), alpha / start);
    if (self[v_blend].Bool()) {
        f_gpu_set_blendmode(self, kBlendAdd);
        f_draw_self(self);
        f_gpu_set_blendmode(self, kBlendNormal);
    } else {
        f_draw_self(self);
    }
}

} // namespace o_vfx_trail
