// o_env_Waterfall_back: a column of falling water behind the play layers.
// Its random width sets its opacity, depth, parallax and colour (narrower is
// nearer, paler and more opaque); placed unscaled it reaches down the room.
#include "waterfall.h"

#include <cmath>

namespace o_env_Waterfall_back {

using namespace kit;

namespace {
constexpr double kTeal = 8421376, kWhite = 16777215;
}

GAME_EVENT(o_env_Waterfall_back, Create_0)
{
    self[v_image_xscale] = script::rand(self, other, 0.5, 1);
    self[v_image_yscale] = waterfall::Height(self, 16);
    const Value scale = self[v_image_xscale].Get();
    self[v_image_alpha] = f_clamp(self, scale, 0.45, 1);
    self[v_depth] = Value(72) + Value(15) * scale;
    self[v_xoff] = Value(-0.03) * scale;
    self[v_yoff] = script::irand(self, other, 16);
    self[v_color] = f_merge_colour(self, kTeal, kWhite, scale);
    self[v_PROP_DO_NOT_SAVE] = true;
}

GAME_EVENT(o_env_Waterfall_back, Step_0)
{
    self[v_yoff] = std::fmod(self[v_yoff].Real() + 1, 16);
    self[v_x] = self[v_xstart].Get() + self[v_xoff].Get() * script::camera_get_x(self, other);
}

// From 32 pixels above the instance slid down by yoff, 32 pixels taller than
// the scaled sprite; the width is scaled once more.
GAME_EVENT(o_env_Waterfall_back, Draw_0)
{
    f_draw_sprite_stretched_ext(self, self[v_sprite_index].Get(), 0, self[v_x].Get(),
                                self[v_y].Get() - Value(32) + self[v_yoff].Get(),
                                self[v_sprite_width].Get() * self[v_image_xscale].Get(),
                                self[v_sprite_height].Get() + Value(32), self[v_color].Get(), self[v_image_alpha].Get());
}

} // namespace o_env_Waterfall_back
