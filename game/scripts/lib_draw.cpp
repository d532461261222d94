// lib_draw: drawing beyond the runner's built-ins. A sprite drawn with any
// of the instance's image settings overridden, regular figures, two-colour
// quads, wide and rotated rectangles, outlined and sized text, frame-rate
// read-outs, both alignments at once and the alpha-write switch.
#include "state.h"

#include <cmath>

namespace lib_draw {

using namespace kit;

namespace {

constexpr int32_t kPrimitiveLineStrip = 3;
constexpr int32_t kPrimitiveTriangleList = 4;
constexpr int32_t kPrimitiveTriangleStrip = 5;

// A number as the drawing built-ins take it: in single precision.
Value Single(const Value& v) { return double(float(v.Real())); }

} // namespace

GAME_SCRIPT(draw_self_ext)
{
    const Value sprite = Or(args[0], self[v_sprite_index].Get());
    const Value frame = Or(args[1], self[v_image_index].Get());
    const Value x = Or(args[2], self[v_x].Get()), y = Or(args[3], self[v_y].Get());
    const Value xscale = Or(args[4], self[v_image_xscale].Get()), yscale = Or(args[5], self[v_image_yscale].Get());
    const Value angle = Or(args[6], self[v_image_angle].Get());
    const Value colour = Or(args[7], self[v_image_blend].Get()), alpha = Or(args[8], self[v_image_alpha].Get());
    f_draw_sprite_ext(self, std::trunc(sprite.Real()), Single(frame), Single(x), Single(y), Single(xscale),
                      Single(yscale), Single(angle), colour, Single(alpha));
    return Value();
}

// The edges of a regular figure inscribed in the circle; the end angle is
// included, so the last edge lies on the first.
GAME_SCRIPT(draw_figure)
{
    const Value x = args[0], y = args[1], radius = args[3];
    const Value start = Or(args[4], 0), width = Or(args[5], 1);
    const Value step = Value(360) / args[2];
    auto corner = [&](const Value& a) {
        return std::pair{x + Single(f_lengthdir_x(self, Single(radius), Single(a))),
                         y + Single(f_lengthdir_y(self, Single(radius), Single(a)))};
    };
    for (Value a = start; LessEq(a, start + Value(360)); a = a + step) {
        const auto [x1, y1] = corner(a);
        const auto [x2, y2] = corner(a + step);
        f_draw_line_width(self, x1, y1, x2, y2, width);
    }
    return Value();
}

// Two triangles, (1, 2, 3) and (2, 3, 4): points 1 and 2 in the first
// colour, 3 and 4 in the second.
GAME_SCRIPT(draw_quad)
{
    const Value alpha = args[6];
    f_draw_primitive_begin(self, kPrimitiveTriangleList);
    for (const int32_t corner : {0, 1, 2, 1, 2, 3}) {
        const Value point = args[corner];
        f_draw_vertex_color(self, point.At(0), point.At(1), corner < 2 ? args[4] : args[5], alpha);
    }
    f_draw_primitive_end(self);
    return Value();
}

GAME_SCRIPT(draw_rectangle_width)
{
    const Value x1 = args[0], y1 = args[1], x2 = args[2], y2 = args[3], w = Or(args[4], 1);
    f_draw_line_width(self, x1, y1, x2, y1, w);
    f_draw_line_width(self, x2, y1, x2, y2, w);
    f_draw_line_width(self, x1, y2, x2, y2, w);
    f_draw_line_width(self, x1, y1, x1, y2, w);
    return Value();
}

// The rectangle's corners (-a, +b), (+a, +b), (+a, -b), (-a, -b) turned by
// the angle about (x, y): outlined as a closed strip of lines, or filled.
GAME_SCRIPT(draw_rectangle_rotated)
{
    const double x = args[0].Real(), y = args[1].Real(), a = args[2].Real(), b = args[3].Real();
    const double c = f_dcos(self, args[4]).Real(), s = f_dsin(self, args[4]).Real();
    const bool outline = Or(args[5], true).Bool();
    const double px[4] = {x - c * a + s * b, x + c * a + s * b, x + c * a - s * b, x - c * a - s * b};
    const double py[4] = {y + s * a + c * b, y - s * a + c * b, y - s * a - c * b, y + s * a - c * b};
    f_draw_primitive_begin(self, outline ? kPrimitiveLineStrip : kPrimitiveTriangleStrip);
    const int order[2][5] = {{0, 1, 3, 2, -1}, {0, 1, 2, 3, 0}};
    for (const int k : order[outline ? 1 : 0])
        if (k >= 0)
            f_draw_vertex(self, px[k], py[k]);
    f_draw_primitive_end(self);
    return Value();
}

// Outline passes at horizontal offsets -n to n - 1 and vertical offsets -n
// to n, then the text; the drawing colour is left at the text's. The scan
// is bounded row by row, so a size that is no whole number ends as well.
GAME_SCRIPT(draw_text_outline)
{
    const Value x = args[0], y = args[1], text = args[2];
    const double n = args[3].Real();
    const Value colour = Or(args[4], 0xFFFFFF), outline = Or(args[5], 0);
    const Value xscale = Or(args[6], 1), yscale = Or(args[7], 1), angle = Or(args[8], 0);
    f_draw_set_colour(self, outline);
    if (std::isfinite(n))
        for (double j = -n; j <= n; j += 1)
            for (double i = -n; i < n; i += 1)
                f_draw_text_transformed(self, x + Value(i), y + Value(j), text, xscale, yscale, angle);
    f_draw_set_colour(self, colour);
    f_draw_text_transformed(self, x, y, text, xscale, yscale, angle);
    return Value();
}

GAME_SCRIPT(draw_text_size)
{
    const Value scale = args[3] / f_font_get_size(self, f_draw_get_font(self));
    f_draw_text_transformed(self, args[0], args[1], args[2], scale, scale, 0);
    return Value();
}

GAME_SCRIPT(draw_fps)
{
    f_draw_text(self, args[0], args[1], f_string(self, "{0}/{1} FPS", global[v_fps].Get(), f_game_get_speed(self, 0)));
    return Value();
}

GAME_SCRIPT(draw_fps_real)
{
    f_draw_text(self, args[0], args[1], f_string(self, "{0} RFPS", global[v_fps_real].Get()));
    return Value();
}

GAME_SCRIPT(draw_set_align)
{
    f_draw_set_halign(self, std::trunc(args[0].Real()));
    f_draw_set_valign(self, std::trunc(args[1].Real()));
    return Value();
}

GAME_SCRIPT(gpu_set_alpha_overwrite)
{
    f_gpu_set_colorwriteenable(self, true, true, true, args[0]);
    return Value();
}

GAME_GLOBAL_SCRIPT(lib_draw) {}

} // namespace lib_draw
