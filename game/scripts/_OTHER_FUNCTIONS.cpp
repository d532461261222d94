// _OTHER_FUNCTIONS: the small helpers the whole game calls (random numbers,
// ranges, list filling, a pause), the common strings by key and language,
// the drawing routines of the HUD and menus, and the full-screen
// post-processing passes.
#include "state.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace kit;

namespace {

const char* const kMissingKey = "KEY_VALUE_UNEXISTENT_PLEASE_CONTACT_DEVS";

// Both bounds in order, whichever comes first.
template <class Draw>
Value Between(const Value& a, const Value& b, Draw draw)
{
    return Greater(b, a) ? draw(a, b) : draw(b, a);
}

} // namespace

// --- full-screen passes -----------------------------------------------------------------------
// Each pass processes a main surface in place through a work surface of the
// same size: the main surface is drawn into the work surface through the
// shader, and the work surface back over the main surface. Uniform handles
// are looked up by name on every call.

namespace {

constexpr double kBaseWidth = 384, kBaseHeight = 216;
constexpr double kNoone = -4;

bool ShaderSwitch(const Var& name) { return global[v_Settings][v_VISUAL][v_SHADERS][name].Bool(); }

// shader_set_uniform_f with the shader's uniform looked up by name.
void Uniform(Self self, int32_t shader, const char* name, std::initializer_list<Value> values)
{
    std::vector<Value> args = {f_shader_get_uniform(self, shader, name)};
    args.insert(args.end(), values);
    f_shader_set_uniform_f.Call(self, self, args.data(), int32_t(args.size()));
}

// The main surface drawn into the work surface through the selected shader
// (its uniforms set by `uniforms` once it is selected), then back over it.
template <class Uniforms>
void ShaderPass(Self self, const Value& surface, const Value& work, int32_t shader, Uniforms uniforms)
{
    f_surface_copy(self, work, 0, 0, surface);
    f_surface_set_target(self, work);
    f_shader_set(self, shader);
    uniforms();
    f_draw_surface(self, surface, 0, 0);
    f_shader_reset(self);
    f_surface_reset_target(self);
    f_surface_set_target(self, surface);
    f_draw_surface(self, work, 0, 0);
    f_surface_reset_target(self);
}

// A uniform record of the console's shader routine: {u_float: {name: value, ...}}.
Value FloatRecord(std::initializer_list<std::pair<const Var*, Value>> members)
{
    return game::Struct_Of({{&v_u_float, game::Struct_Of(members)}});
}

// The point the field of view centres on, in room coordinates: the camera
// controller's own position while it follows nothing, else the player, else
// the NPC that stands in for the player, else the player's intro figure;
// the centre of the base picture without any of them.
std::pair<double, double> ViewCentre(Self self)
{
    double x = kBaseWidth / 2, y = kBaseHeight / 2;
    const bool player = f_instance_exists(self, obj::parent_Player).Bool();
    const bool npc = f_instance_exists(self, obj::parent_NPC).Bool();
    const bool intro = f_instance_exists(self, obj::o_vfx_player_intro).Bool();
    const Value camera = f_instance_find(self, obj::o_Controller_camera, 0);
    auto at = [&](Self s) { x = s[v_x].Real(), y = s[v_y].Real(); };
    const Self c{camera.Target()};
    const Value follow = c ? c[v_camera_object_to_follow].Get() : Value();
    if (c && !follow.IsUndefined() && Equal(follow, kNoone))
        at(c);
    else if (player)
        at(Self(f_instance_find(self, obj::parent_Player, 0).Target()));
    else if (npc) {
        for (Self n : With(obj::parent_NPC))
            if (n[v_is_player].Bool())
                at(n);
    } else if (intro)
        at(Self(f_instance_find(self, obj::o_vfx_player_intro, 0).Target()));
    return {x, y};
}

} // namespace

GAME_SCRIPT(draw_surface_bright_sat)
{
    const Value brightness = args[2], saturation = args[3];
    ShaderPass(self, args[0], args[1], sh::sh_brightness_saturation, [&] {
        Uniform(self, sh::sh_brightness_saturation, "u_brightness", {brightness});
        Uniform(self, sh::sh_brightness_saturation, "u_saturation", {saturation});
    });
    return Value();
}

GAME_SCRIPT(draw_surface_chroma_aberration)
{
    if (!ShaderSwitch(v_chroma))
        return Value();
    const Value distance = args[2];
    ShaderPass(self, args[0], args[1], sh::sh_chromatic_aberration,
               [&] { Uniform(self, sh::sh_chromatic_aberration, "u_Distance", {distance}); });
    return Value();
}

// The tint's strength follows the room's darkness steps (unclamped: 8 steps give 2).
GAME_SCRIPT(draw_surface_recolorize)
{
    if (!ShaderSwitch(v_recolor))
        return Value();
    const Value colour = args[2];
    const Value iters = global[v_ROOM_DARK_ITERS].Get();
    const Value blend = Greater(iters, 0) ? iters * Value(0.25) : Value(0.16);
    ShaderPass(self, args[0], args[1], sh::sh_recolour, [&] {
        Uniform(self, sh::sh_recolour, "u_Color",
                {colour.At(0) / Value(255), colour.At(1) / Value(255), colour.At(2) / Value(255)});
        Uniform(self, sh::sh_recolour, "u_Blend", {blend});
    });
    return Value();
}

// Leaves the drawing alpha at 1.
GAME_SCRIPT(draw_surface_recolorize_LUT)
{
    const Value strength = Or(args[2], 1), texture = Or(args[3], -1);
    if (!ShaderSwitch(v_recolor))
        return Value();
    f_draw_set_alpha(self, 1);
    ShaderPass(self, args[0], args[1], sh::sh_colour_lookup, [&] {
        Uniform(self, sh::sh_colour_lookup, "strength", {strength});
        f_texture_set_stage(self, f_shader_get_sampler_index(self, sh::sh_colour_lookup, "lut_tex"), texture);
    });
    return Value();
}

// The radial blur goes with the bloom switch; its centre is a point of the
// 384 x 216 base picture, whatever the surfaces' size.
GAME_SCRIPT(draw_surface_radial_blur)
{
    if (!ShaderSwitch(v_bloom))
        return Value();
    const Value position = args[2], strong = args[3], zoom = args[4];
    ShaderPass(self, args[0], args[1], sh::sh_radial_blur, [&] {
        Uniform(self, sh::sh_radial_blur, "u_pos",
                {position.At(0) / Value(kBaseWidth), position.At(1) / Value(kBaseHeight)});
        Uniform(self, sh::sh_radial_blur, "u_strong", {strong});
        Uniform(self, sh::sh_radial_blur, "u_zoom", {zoom});
    });
    return Value();
}

// Bright pass into the work surface, a horizontal blur of it into the main
// surface, a vertical blur of that back into the work surface, and the
// composite of the work surface over the main surface with the work surface
// bound as the bloom texture. Leaves texture filtering off.
GAME_SCRIPT(draw_surface_bloom)
{
    const Value surface = args[0], work = args[1];
    const Value threshold = Or(args[2], 0.05), range = Or(args[3], 0.025);
    const Value intensity = Or(args[4], global[v_ROOM_BLOOM].Get()), blur = Or(args[5], 0.1);
    const Value darken = Or(args[6], 0), saturation = Or(args[7], 0.5);
    if (!ShaderSwitch(v_bloom))
        return Value();
    auto draw = [&](const Value& target, const Value& source) {
        f_surface_set_target(self, target);
        f_draw_surface(self, source, 0, 0);
        f_surface_reset_target(self);
    };
    f_surface_copy(self, work, 0, 0, surface);
    f_shader_set(self, sh::sh_bloom_bright);
    Uniform(self, sh::sh_bloom_bright, "bloom_threshold", {threshold});
    Uniform(self, sh::sh_bloom_bright, "bloom_range", {range});
    draw(work, surface);
    f_shader_reset(self);

    const Value scale = global[v_Settings][v_VISUAL][v_screen_size].Get();
    const Value texelW = Value(1) / (Value(kBaseWidth) * scale), texelH = Value(1) / (Value(kBaseHeight) * scale);
    f_gpu_set_tex_filter(self, true);
    f_shader_set(self, sh::sh_bloom_blur);
    Uniform(self, sh::sh_bloom_blur, "blur_steps", {f_round(self, blur * Value(15)) + Value(1)});
    Uniform(self, sh::sh_bloom_blur, "texel_size", {texelW, texelH});
    Uniform(self, sh::sh_bloom_blur, "sigma", {0.13});
    Uniform(self, sh::sh_bloom_blur, "blur_vector", {1, 0});
    draw(surface, work);
    Uniform(self, sh::sh_bloom_blur, "blur_vector", {0, 1});
    draw(work, surface);
    f_shader_reset(self);
    f_gpu_set_tex_filter(self, false);

    const Value texture = f_surface_get_texture(self, work);
    f_shader_set(self, sh::sh_bloom_composite);
    Uniform(self, sh::sh_bloom_composite, "bloom_intensity", {intensity});
    Uniform(self, sh::sh_bloom_composite, "bloom_darken", {darken});
    Uniform(self, sh::sh_bloom_composite, "bloom_saturation", {saturation});
    f_texture_set_stage(self, f_shader_get_sampler_index(self, sh::sh_bloom_composite, "bloom_texture"), texture);
    draw(surface, work);
    f_shader_reset(self);
    return Value();
}

// One draw of a temporary copy through the blur shader. Leaves the drawing alpha at 1.
GAME_SCRIPT(draw_surface_blur)
{
    const Value surface = args[0];
    const Value width = Or(args[1], kBaseWidth), height = Or(args[2], kBaseHeight), amount = Or(args[3], 1);
    if (!ShaderSwitch(v_bloom))
        return Value();
    const Value copy = f_surface_create(self, width, height);
    f_surface_copy(self, copy, 0, 0, surface);
    f_surface_set_target(self, surface);
    f_draw_set_alpha(self, 1);
    script::__ziDevorav_dep_shader_set_ext(self, other, sh::sh_blur,
                                           FloatRecord({{&v_u_size, game::Arr({width, height, amount * Value(15)})}}));
    f_draw_surface(self, copy, 0, 0);
    f_shader_reset(self);
    f_surface_reset_target(self);
    f_surface_free(self, copy);
    return Value();
}

// The aberrated, blurred picture over a plain copy, darkened outside a circle
// around the point the camera follows. That point is handed to the shader
// in the base picture's pixels: its offset from the view's corner, scaled
// down by the zoom (the view measures 384 x 216 times the zoom); a zoom not
// above 0 (no camera yet) leaves the offset as it is.
GAME_SCRIPT(draw_surface_fov)
{
    const Value surface = args[0], work = args[1], extra = args[2];
    if (!ShaderSwitch(v_fov) || game::ObjectVar_Get(obj::o_Controller_main, v_ROOM_IS_MENU).Bool())
        return Value();
    const Value distance = f_max(self, 3, Value(4) * global[v_ROOM_DARK].Get());
    f_surface_copy(self, extra, 0, 0, surface);
    script::draw_surface_chroma_aberration(self, other, extra, work, distance);
    f_surface_copy(self, work, 0, 0, surface);
    f_surface_set_target(self, work);

    auto [x, y] = ViewCentre(self);
    const double zoom = script::camera_get_zoom(self, other).Real();
    const double scale = zoom > 0 ? zoom : 1;
    x = (x - script::camera_get_x(self, other).Real()) / scale;
    y = (y - script::camera_get_y(self, other).Real()) / scale;

    script::__ziDevorav_dep_shader_set_ext(self, other, sh::sh_blur,
                                           FloatRecord({{&v_u_size, game::Arr({kBaseWidth, kBaseHeight, 1.25})}}));
    f_draw_surface(self, extra, 0, 0);
    f_shader_reset(self);
    f_surface_reset_target(self);
    f_surface_set_target(self, surface);
    script::__ziDevorav_dep_shader_set_ext(
        self, other, sh::sh_fov_darkness, FloatRecord({{&v_u_posX, x}, {&v_u_posY, y}, {&v_u_rad, 0.16}}));
    f_draw_surface(self, work, 0, 0);
    f_shader_reset(self);
    f_surface_reset_target(self);
    return Value();
}

// --- shapes and sprite effects ------------------------------------------------------------------

// `points` dots from (x1, y1) towards (x2, y2), the end itself left out; the
// count defaults only when the call passes four arguments or fewer.
GAME_SCRIPT(draw_line_dot)
{
    const Value points = args.Count() > 4 ? args[4] : Value(10);
    for (Value i = 0; Less(i, points); i = i + Value(1)) {
        const Value t = i / points;
        f_draw_point(self, f_lerp(self, args[0], args[2], t), f_lerp(self, args[1], args[3], t));
    }
    return Value();
}

// A shaft from the edge a-b (colour1) to the edge c-d (colour2), with a wedge
// flaring 8 pixels out beside a and beside b. Leaves the alpha at 1 and the colour white.
GAME_SCRIPT(draw_vol_light)
{
    const Value a = args[0], b = args[1], c = args[2], d = args[3];
    const Value c1 = args[4], c2 = args[5], alpha = args[6];
    const Value aOut = game::Arr({a.At(0) - Value(8), a.At(1)}), bOut = game::Arr({b.At(0) + Value(8), b.At(1)});
    const std::pair<const Value*, const Value*> vertices[] = {
        {&a, &c1}, {&b, &c1}, {&c, &c2}, {&b, &c1}, {&c, &c2},    {&d, &c2},
        {&a, &c1}, {&aOut, &c2}, {&c, &c2}, {&b, &c1}, {&bOut, &c2}, {&d, &c2},
    };
    f_draw_primitive_begin(self, 4);
    for (const auto& [point, colour] : vertices)
        f_draw_vertex_color(self, point->At(0), point->At(1), *colour, alpha);
    f_draw_primitive_end(self);
    f_draw_set_alpha(self, 1);
    f_draw_set_colour(self, 0xFFFFFF);
    return Value();
}

// The sprite one pixel right, down, left and up of the point, never on it.
GAME_SCRIPT(draw_sprite_cross)
{
    const Value xs = Or(args[4], self[v_image_xscale]), ys = Or(args[5], self[v_image_yscale]);
    const Value colour = Or(args[6], self[v_image_blend]), alpha = Or(args[7], self[v_image_alpha]);
    for (const double i : {-1.0, 1.0}) {
        f_draw_sprite_ext(self, args[0], args[1], args[2] - Value(i), args[3], xs, ys, 0, colour, alpha);
        f_draw_sprite_ext(self, args[0], args[1], args[2], args[3] - Value(i), xs, ys, 0, colour, alpha);
    }
    return Value();
}

// Nine copies through the outline shader, then the sprite itself untinted on top.
GAME_SCRIPT(draw_sprite_outline)
{
    const Value xs = Or(args[4], self[v_image_xscale]), ys = Or(args[5], self[v_image_yscale]);
    const Value colour = Or(args[6], self[v_image_blend]), alpha = Or(args[7], self[v_image_alpha]);
    const Value outlineAlpha = Or(args[8], self[v_image_alpha]);
    const Value unit = 0.00392156862745098;
    f_shader_set(self, sh::sh_outline);
    Uniform(self, sh::sh_outline, "u_newColour",
            {f_colour_get_red(self, colour) * unit, f_colour_get_green(self, colour) * unit,
             f_colour_get_blue(self, colour) * unit});
    Uniform(self, sh::sh_outline, "f_newColour_alpha", {outlineAlpha});
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            f_draw_sprite_ext(self, args[0], args[1], args[2] + Value(i), args[3] + Value(j), xs, ys, 0, 0xFFFFFF, 1);
    f_shader_reset(self);
    f_draw_sprite_ext(self, args[0], args[1], args[2], args[3], xs, ys, 0, -1, alpha);
    return Value();
}

// Filled rectangles growing by a pixel a side, each at 1 / (width - 1), so
// the stacked opacity fades outwards. Leaves the alpha at 1.
GAME_SCRIPT(draw_rectangle_outside_grad)
{
    const Value width = args[4];
    f_draw_set_alpha(self, 1 / (width.Real() - 1)); // a width of 1 gives infinity, which the alpha clamps
    for (Value i = 0; Less(i, width); i = i + Value(1))
        f_draw_rectangle(self, args[0] - i, args[1] - i, args[2] + i, args[3] + i, false);
    f_draw_set_alpha(self, 1);
    return Value();
}

GAME_SCRIPT(rand)
{
    const Value b = Or(args[1], 0);
    return Between(args[0], b, [&](const Value& lo, const Value& hi) { return f_random_range(self, lo, hi); });
}

GAME_SCRIPT(irand)
{
    const Value a = f_round(self, args[0]), b = f_round(self, Or(args[1], 0));
    return Between(a, b, [&](const Value& lo, const Value& hi) { return f_irandom_range(self, lo, hi); });
}

GAME_SCRIPT(common_get)
{
    const Value key = args[0];
    const Value prefix = Or(args[1], script::language_get_prefix(self, other));
    const Value language = f_ds_map_find_value(self, game::ObjectVar_Get(obj::o_Controller_main, v_common_strings), prefix);
    if (!f_ds_map_exists(self, language, key).Bool())
        return kMissingKey;
    const Value text = f_ds_map_find_value(self, language, key);
    if (f_string_pos(self, "UI_STATS_", key).Int() > 0)
        return text;
    return script::textbox_get_message_with_stats_icons(self, other, text);
}

GAME_SCRIPT(common_get_array)
{
    const Value keys = args[0];
    const Value prefix = Or(args[1], script::language_get_prefix(self, other));
    const int32_t n = f_array_length(self, keys).Int();
    Value out = f_array_create(self, n);
    for (int32_t i = 0; i < n; ++i)
        out[i] = script::common_get(self, other, keys.At(i), prefix);
    return out;
}

GAME_SCRIPT(ds_list_fill)
{
    const Value list = f_ds_list_create(self);
    for (Value i = 0; Less(i, args[0]); i = i + Value(1))
        f_ds_list_set(self, list, i, args[1]);
    return list;
}

// The frame waits (an enemy's hit-stop) without spinning: the thread sleeps.
GAME_SCRIPT(sleep)
{
    const double ms = args[0].Real();
    if (std::isfinite(ms) && ms > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
    return Value();
}

// The first pair whose rate is at least 1, else the last pair.
GAME_SCRIPT(choose_rate)
{
    Value chosen;
    for (int32_t i = 0; i < args.Count(); ++i) {
        chosen = args[i].At(0);
        if (LessEq(1, args[i].At(1)))
            break;
    }
    return chosen;
}

// A text and a number cannot be compared: not between.
GAME_SCRIPT(is_between)
{
    const Value value = args[0], low = args[1], high = args[2];
    if (value.IsString() != low.IsString() || !GreaterEq(value, low))
        return false;
    return value.IsString() == high.IsString() && LessEq(value, high);
}

GAME_SCRIPT(in_room_view)
{
    const Value x = f_variable_instance_get(self, args[0], "x");
    const Value y = f_variable_instance_get(self, args[0], "y");
    return GreaterEq(x, 0) && LessEq(x, global[v_room_width].Get()) && GreaterEq(y, 0) &&
           LessEq(y, global[v_room_height].Get());
}

GAME_GLOBAL_SCRIPT(_OTHER_FUNCTIONS) {}
