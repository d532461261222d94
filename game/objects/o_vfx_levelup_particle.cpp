// o_vfx_levelup_particle: a spark of the level-up that swings upwards in
// ever shorter and quicker arcs, cycling its tint, and shrinks away.
#include "state.h"

namespace o_vfx_levelup_particle {

using namespace kit;

namespace {

Value Colours(Self self, const Value& hue)
{
    return game::Arr({f_make_colour_hsv(self, hue, 200, 255), f_make_colour_hsv(self, hue + Value(15), 200, 255)});
}

// At either end of its swing it turns back half as fast again, slower.
void TurnBack(Self self, int32_t sense)
{
    self[v_SEP] *= 1.5;
    self[v_xoff] = sense;
    self[v_speed] *= 0.75;
}

} // namespace

GAME_EVENT(o_vfx_levelup_particle, Create_0)
{
    self[v_direction] = 180;
    self[v_speed] = 1;
    self[v_image_xscale] = 0;
    self[v_image_yscale] = 0;
    self[v_image_speed] = 0;
    self[v_image_index] = 2;
    self[v_HUE] = 0;
    self[v_SEP] = 2.5;
    self[v_xoff] = -1;
    self[v_varcheck_t] = 0;
    self[v_COL] = Colours(self, 0);
    const Value col = self[v_COL].Get();
    script::trail_add(self, other, self[v_id].Get(), game::Arr({col.At(0), col.At(1)}), game::Arr({0.65, 0}), 0.5,
                      script::particles_set_value(self, other, 2));
}

GAME_EVENT(o_vfx_levelup_particle, Step_0)
{
    self[v_direction] =
        f_clamp(self, self[v_direction].Get() + self[v_SEP].Get() * self[v_xoff].Get(), 0, 180);
    self[v_HUE] = Less(self[v_HUE].Get(), 255) ? self[v_HUE].Get() + Value(1) : Value(0);
    self[v_image_alpha] -= 0.005;
    const Value heading = f_round(self, self[v_direction].Get());
    if (Equal(heading, 0))
        TurnBack(self, 1);
    else if (Equal(heading, 180))
        TurnBack(self, -1);
    self[v_varcheck_t] += 1;
    if (GreaterEq(self[v_varcheck_t].Get(), 3)) {
        const bool risen = Less(self[v_y].Get(), self[v_ystart].Get() - Value(48));
        self[v_image_xscale] = f_lerp(self, self[v_image_xscale].Get(), risen ? 0 : 1, risen ? 0.01 : 0.1);
        self[v_image_yscale] = self[v_image_xscale].Get();
        if (LessEq(self[v_image_alpha].Get(), 0.0001) || (LessEq(self[v_image_xscale].Get(), 0.05) && risen))
            script::del(self, other);
        self[v_image_blend] = self[v_COL].Get().At(0);
        self[v_COL] = Colours(self, self[v_HUE].Get());
        self[v_varcheck_t] = 0;
    }
    self[v_y] -= 0.075;
}

} // namespace o_vfx_levelup_particle
