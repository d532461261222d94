// o_env_DarkAura: a glow rising from a tainted spot, purple at the ground
// fading to transparent red at the top, pulsing slowly in strength and
// height. The sprite only sizes the glow; it is not drawn.
#include "state.h"

namespace o_env_DarkAura {

using namespace kit;

namespace {

constexpr int32_t kTriangleStrip = 5;
constexpr double kRed = 255, kPurple = 8388736;

} // namespace

GAME_EVENT(o_env_DarkAura, Create_0)
{
    self[v_PROP_DO_NOT_SAVE] = true;
    self[v_t] = script::irand(self, other, 360);
    self[v_depth] = -46;
}

GAME_EVENT(o_env_DarkAura, Step_0) { self[v_t] += 1; }

// 12 pixels wider than the sprite on each side, from 1 pixel under y up to
// the sprite's height above it, wobbling by 4.
GAME_EVENT(o_env_DarkAura, Draw_0)
{
    const Value t = self[v_t].Get();
    const Value wobble = Value(4) * f_dsin(self, t * Value(1.33));
    const Value x = self[v_x].Get(), y = self[v_y].Get(), half = self[v_sprite_width].Get() / Value(2);
    const Value left = x - half - Value(12), right = x + half + Value(12);
    const Value top = y - self[v_sprite_height].Get() - wobble, bottom = y + Value(1);
    const Value a = Value(0.33) + Value(0.16) * f_dsin(self, t);
    f_draw_primitive_begin(self, kTriangleStrip);
    f_draw_vertex_colour(self, left, top, kRed, 0);
    f_draw_vertex_colour(self, left, bottom, kPurple, a);
    f_draw_vertex_colour(self, right, top, kRed, 0);
    f_draw_vertex_colour(self, right, bottom, kPurple, a);
    f_draw_primitive_end(self);
}

} // namespace o_env_DarkAura
