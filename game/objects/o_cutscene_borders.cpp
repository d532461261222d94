// o_cutscene_borders: the letterbox bands of a scene. They slide in while
// the player is held, and when the scene lets them go they slide out, give
// the player control back (unless a dialogue box is still open), show the
// HUD again if the scene wants it and remove themselves.
#include "state.h"

namespace o_cutscene_borders {

using namespace kit;

namespace {

constexpr double kOpenSpeed = 0.5, kCloseSpeed = 0.35;
constexpr int32_t kBandColour = 1967879; // red 7, green 7, blue 30

} // namespace

GAME_EVENT(o_cutscene_borders, Create_0)
{
    self[v_size_act] = 0;
    self[v_size_max] = 14;
    self[v_is_out] = false;
    self[v_show_hud_at_end] = true;
    self[v_depth] = -1001;
    script::HUD_set_visible(self, other, false);
}

GAME_EVENT(o_cutscene_borders, Step_0)
{
    const bool out = self[v_is_out].Bool();
    self[v_size_act] += out ? -kCloseSpeed : kOpenSpeed;
    if (!out) {
        self[v_size_act] = f_clamp(self, self[v_size_act].Get(), 0, self[v_size_max].Get());
        script::player_set_can_move(self, other, false);
        return;
    }
    // Exactly at or below 0: from 14 the bands close in 41 steps, the 40th
    // leaving a remainder of the steps' rounding.
    if (self[v_size_act].Real() > 0)
        return;
    script::player_set_can_move(self, other,
                                !script::instance_any_exists(self, other, obj::o_textbox, obj::o_textbox_intro).Bool());
    script::HUD_set_visible(self, other, self[v_show_hud_at_end].Get());
    script::del(self, other);
}

GAME_EVENT(o_cutscene_borders, Draw_64)
{
    script::GUI_init(self, other);
    f_draw_set_colour(self, kBandColour);
    f_draw_set_alpha(self, 1);
    const Value size = self[v_size_act].Get();
    f_draw_rectangle(self, 0, 0, 384, size, false);
    f_draw_rectangle(self, 0, 216, 384, Value(216) - size, false);
}

} // namespace o_cutscene_borders
