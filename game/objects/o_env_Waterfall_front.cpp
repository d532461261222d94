// o_env_Waterfall_front: a lighter column of falling water in front of the
// play layers, sliding against the camera. It draws nothing itself: the main
// controller draws every one additively from the values kept here.
#include "waterfall.h"

#include <cmath>

namespace o_env_Waterfall_front {

using namespace kit;

GAME_EVENT(o_env_Waterfall_front, Create_0)
{
    self[v_PROP_DO_NOT_SAVE] = true;
    self[v_xoff] = -script::rand(self, other, 0.1, 0.2).Real();
    self[v_yoff] = -script::irand(self, other, 32).Real();
    self[v_yoff_tex] = -script::irand(self, other, 32).Real();
    self[v_yscale] = waterfall::Height(self, 32);
    self[v_t] = script::irand(self, other, 360);
    self[v_depth] = -490;
    self[v_image_yscale] = self[v_yscale].Get();
}

// The remainders keep the sign of a negative start, which climbs to 0 first.
GAME_EVENT(o_env_Waterfall_front, Step_0)
{
    self[v_yoff] = std::fmod(self[v_yoff].Real() + 2, 32);
    self[v_yoff_tex] = std::fmod(self[v_yoff_tex].Real() + 1, 32);
    self[v_t] += 1;
    self[v_x] = self[v_xstart].Get() + self[v_xoff].Get() * script::camera_get_x(self, other);
}

// Drawn by the main controller.
GAME_EVENT(o_env_Waterfall_front, Draw_0) {}

} // namespace o_env_Waterfall_front
