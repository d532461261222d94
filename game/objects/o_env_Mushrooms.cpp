// o_env_Mushrooms: a small glowing mushroom of the scenery. It leans slowly
// from side to side, pulses a tint of its light colour over its sprite and
// keeps its light current: a radius breathing between 16 and 20 pixels just
// above its cap. It is left out of the room's saved props.
#include "state.h"

namespace o_env_Mushrooms {

using namespace kit;

namespace {

constexpr double kWhite = 16777215;

} // namespace

GAME_EVENT(o_env_Mushrooms, PreCreate_0)
{
    f_event_inherited(self);
    self[v_light_rad] = 40;
    self[v_light_col] = int64_t(0xFFFFBB32);
}

// The light point's own Create is not run: the light stands at the
// mushroom's x (light_x -1) and light_y, in the light point's colours.
GAME_EVENT(o_env_Mushrooms, Create_0)
{
    self[v_PROP_DO_NOT_SAVE] = true;
    self[v_depth] = script::rand(self, other, -20, 0);
    self[v_image_speed] = 0;
    self[v_image_index] = script::irand(self, other, self[v_image_number].Get() - Value(1));
    self[v_image_xscale] = f_choose(self, -1, 1);
    self[v_image_angle] = script::rand(self, other, -6, 6);
    self[v_y] = self[v_ystart].Get() + script::irand(self, other, 3);
    self[v_light_t] = script::rand(self, other, 360);
    self[v_move_spd] = script::rand(self, other, 2);
    self[v_light_y] = self[v_y].Get() - Value(Less(self[v_image_index].Get(), 4) ? 24 : 14);
    const Value col = self[v_light_col].Get();
    self[v_blend_colour] = game::Arr({f_colour_get_red(self, col) / Value(255), f_colour_get_green(self, col) / Value(255),
                                      f_colour_get_blue(self, col) / Value(255)});
    self[v_light_x] = -1;
    self[v_light_col_draw] = f_merge_colour(self, col, kWhite, 0.75);
}

GAME_EVENT(o_env_Mushrooms, Step_0)
{
    const Value t = self[v_light_t].Get();
    self[v_light_rad] = f_abs(self, Value(4) * f_dsin(self, t / Value(2))) + Value(16);
    self[v_image_angle] = Value(6) * f_dsin(self, self[v_move_spd].Get() * t);
    self[v_light_t] += 1;
}

GAME_EVENT(o_env_Mushrooms, Draw_0)
{
    const Value colour = f_shader_get_uniform(self, sh::sh_recolour, "u_Color");
    const Value blend = f_shader_get_uniform(self, sh::sh_recolour, "u_Blend");
    const Value b = f_abs(self, Value(0.66) * f_dsin(self, Value(0.75) * self[v_light_t].Get()));
    const Value c = self[v_blend_colour].Get();
    f_shader_set(self, sh::sh_recolour);
    f_shader_set_uniform_f(self, colour, c.At(0), c.At(1), c.At(2));
    f_shader_set_uniform_f(self, blend, b);
    f_draw_self(self);
    f_shader_reset(self);
}

} // namespace o_env_Mushrooms
