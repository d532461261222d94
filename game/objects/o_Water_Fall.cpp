// o_Water_Fall: a narrow column of falling water in the play field. It bobs
// 2 pixels, draws its sprite and a teal-to-blue strip additively, and pushes
// a player who moves up or down inside it downwards.
#include "state.h"

namespace o_Water_Fall {

using namespace kit;

namespace {

constexpr int32_t kBlendNormal = 0, kBlendAdd = 1;
constexpr int32_t kTriangleStrip = 5;
constexpr double kTeal = 8421376, kBlue = 16711680, kWhite = 16777215;

} // namespace

GAME_EVENT(o_Water_Fall, Create_0)
{
    self[v_depth] = -45;
    self[v_y_time] = 0;
    self[v_y_off] = 0;
    self[v_colors] = game::Arr({kTeal, kBlue});
}

// Only the column's inside pushes: 16 pixels in from its top and bottom and
// one from its sides.
GAME_EVENT(o_Water_Fall, Step_0)
{
    self[v_y_time] += 1;
    self[v_y_off] = Value(2) * f_dsin(self, self[v_y_time].Get() / Value(2));
    const Value found = f_collision_rectangle(self, self[v_bbox_left].Get() + Value(1), self[v_bbox_top].Get() + Value(16),
                                              self[v_bbox_right].Get() - Value(1),
                                              self[v_bbox_bottom].Get() - Value(16), obj::parent_Player, false, true);
    if (!f_instance_exists(self, found).Bool())
        return;
    const Self player(found.Target());
    if (!Equal(player[v_yspd].Get(), 0))
        player[v_yspd] += 0.2;
}

// The sprite 16 pixels wide down the column; the strip a wedge from top + 4
// to top + 16, then the column's width fading from blue to teal downwards.
GAME_EVENT(o_Water_Fall, Draw_0)
{
    const Value x = self[v_x].Get(), yo = self[v_y_off].Get();
    const Value top = self[v_y].Get() + yo + Value(2);
    const Value bottom = self[v_y].Get() + self[v_sprite_height].Get() + yo + Value(4);
    const Value right = x + Value(16) * self[v_image_xscale].Get() - Value(1);
    const Value colors = self[v_colors].Get();
    f_gpu_set_blendmode(self, kBlendAdd);
    f_draw_sprite_stretched_ext(self, self[v_sprite_index].Get(), self[v_image_index].Get(), x, top, 16,
                                self[v_sprite_height].Get() + yo + Value(5), kWhite, 0.75);
    f_draw_primitive_begin(self, kTriangleStrip);
    f_draw_vertex_colour(self, x, top + Value(4), colors.At(0), 0.33);
    f_draw_vertex_colour(self, right, top + Value(16), colors.At(1), 0.33);
    f_draw_vertex_colour(self, x, top + Value(16), colors.At(1), 0.33);
    f_draw_vertex_colour(self, right, bottom, colors.At(0), 0.33);
    f_draw_vertex_colour(self, x + Value(1), bottom, colors.At(0), 0.33);
    f_draw_primitive_end(self);
    f_gpu_set_blendmode(self, kBlendNormal);
}

} // namespace o_Water_Fall
