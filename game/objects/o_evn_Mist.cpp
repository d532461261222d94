// o_evn_Mist: a band of mist scrolling sideways across the whole room width,
// in front of the play layers or behind them.
#include "state.h"

#include <cmath>

namespace o_evn_Mist {

using namespace kit;

namespace {

constexpr int32_t kMist = spr::s_mist;
constexpr int32_t kBlendNormal = 0, kBlendAdd = 1;

} // namespace

GAME_EVENT(o_evn_Mist, PreCreate_0)
{
    self[v_is_foreground] = true;
    self[v_spd] = 0.33;
    self[v_mist_alpha] = 0.33;
}

GAME_EVENT(o_evn_Mist, Create_0) { self[v_depth] = self[v_is_foreground].Bool() ? -450 : 50; }

// The mist moves once for each time it is drawn; the band repeats with the
// instance's own scaled width, from one period left of x past the room's edge.
GAME_EVENT(o_evn_Mist, Draw_0)
{
    const double w = self[v_sprite_width].Real();
    self[v_x] = std::fmod(self[v_x].Real() + self[v_spd].Real(), w);
    f_draw_set_alpha(self, self[v_mist_alpha].Get());
    f_gpu_set_blendmode(self, kBlendAdd);
    const double n = global[v_room_width].Real() / w + 1;
    for (double i = -1; i < n; i += 1)
        f_draw_sprite(self, kMist, 0, self[v_x].Real() + i * w, self[v_y].Get());
    f_draw_set_alpha(self, 1);
    f_gpu_set_blendmode(self, kBlendNormal);
}

} // namespace o_evn_Mist
