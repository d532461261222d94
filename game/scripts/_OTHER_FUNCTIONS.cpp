// _OTHER_FUNCTIONS: the small helpers the whole game calls (random numbers,
// ranges, list filling, a pause, a layer's tilemap), the common strings by
// key and language, the drawing routines of the HUD and menus (guarded,
// shadowed and information texts, key glyphs, screen fills and frames, item
// icons and bars, the world map) and the full-screen post-processing passes.
#include "state.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace _OTHER_FUNCTIONS {

using namespace kit;

namespace {

const char* const kMissingKey = "KEY_VALUE_UNEXISTENT_PLEASE_CONTACT_DEVS";

constexpr int32_t kWhite = 16777215;
constexpr int32_t kShadow = 1967879;      // red 7, green 7, blue 30
constexpr int32_t kLabelColour = 16761538; // red 194, green 194, blue 255
constexpr int32_t kKeyGlyph = 0xC350;      // the character the text renderer draws as a key glyph
constexpr int32_t kElementTilemap = 5;

// --- key glyphs --------------------------------------------------------------------------------------

struct Cell {
    int32_t left, top;
};
struct KeyCells {
    int32_t action;
    Cell mini, large;
};
// Looked up in order; an action not listed takes the (0, 0) cells.
const KeyCells kKeyCells[] = {
    {8, {8, 0}, {16, 0}},    {17, {8, 0}, {16, 0}},   {5, {16, 0}, {32, 0}},   {7, {24, 0}, {48, 0}},
    {11, {0, 9}, {0, 0}},    {13, {0, 9}, {0, 16}},   {12, {8, 9}, {0, 0}},    {9, {16, 9}, {32, 16}},
    {10, {24, 9}, {48, 16}}, {0, {0, 18}, {0, 48}},   {15, {8, 18}, {32, 48}}, {14, {16, 18}, {48, 48}},
    {3, {0, 27}, {0, 32}},   {4, {8, 27}, {32, 32}},  {2, {16, 27}, {16, 32}}, {1, {24, 27}, {48, 32}},
};
const KeyCells kOtherKey = {-1, {0, 0}, {0, 0}};

const KeyCells& CellsOf(const Value& action)
{
    for (const KeyCells& k : kKeyCells)
        if (Equal(action, k.action))
            return k;
    return kOtherKey;
}

// The characters the arrow keys' codes give, and their glyphs on the keyboard sheet.
struct Arrow {
    const char* character;
    Cell cell;
};
const Arrow kArrows[] = {{"&", {0, 27}}, {"(", {8, 27}}, {"'", {16, 27}}, {"%", {24, 27}}};

// The drawing state a routine changes and gives back.
struct DrawState {
    Value halign, valign, alpha, colour, font;
    explicit DrawState(Self self)
        : halign(f_draw_get_halign(self)), valign(f_draw_get_valign(self)), alpha(f_draw_get_alpha(self)),
          colour(f_draw_get_colour(self)), font(f_draw_get_font(self))
    {
    }
};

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
// The field of view's blur radius in pixels.
constexpr double kFovBlur = 1.25;

bool ShaderSwitch(const Var& name) { return global[v_Settings][v_VISUAL][v_SHADERS][name].Bool(); }

// A number that is x itself (not within the script comparisons' epsilon of it).
bool Exactly(const Value& v, double x) { return v.Kind() == KIND_NUMBER && v.Real() == x; }

// shader_set_uniform_f with the shader's uniform looked up by name.
void Uniform(Self self, int32_t shader, const char* name, std::initializer_list<Value> values)
{
    std::vector<Value> args = {f_shader_get_uniform(self, shader, name)};
    args.insert(args.end(), values);
    f_shader_set_uniform_f.Call(self, self, args.data(), int32_t(args.size()));
}

// The main surface drawn into the work surface through the selected shader
// (its uniforms set by `uniforms` once it is selected), then back over it.
// A shader of -1: a pass whose shader would draw what it reads, drawn with
// the default shader (the same pixels, drawn by the runner as a plain copy).
constexpr int32_t kNoShader = -1;
template <class Uniforms>
void ShaderPass(Self self, const Value& surface, const Value& work, int32_t shader, Uniforms uniforms)
{
    f_surface_copy(self, work, 0, 0, surface);
    f_surface_set_target(self, work);
    if (shader != kNoShader) {
        f_shader_set(self, shader);
        uniforms();
    }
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

// At the settings' default of 0.5 for both the shader gives back the colour
// it reads (the mix reaches the colour itself, scaled by 1), so the pass
// draws without it.
GAME_SCRIPT(draw_surface_bright_sat)
{
    const Value brightness = args[2], saturation = args[3];
    const bool neutral = Exactly(brightness, 0.5) && Exactly(saturation, 0.5);
    ShaderPass(self, args[0], args[1], neutral ? kNoShader : sh::sh_brightness_saturation, [&] {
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

// The most texels a side the bloom blur reaches: its whole steps (at most
// 32) times the longer of its two steps in texels (the surface's size times
// the step in texture coordinates). Infinite where a step is not a number.
static double BlurReachInTexels(const Value& steps, const Value& across, const Value& down)
{
    const double s = std::floor(std::clamp(steps.Real(), 0.0, 32.0));
    const double d = std::max(std::fabs(across.Real()), std::fabs(down.Real()));
    return std::isfinite(s) && std::isfinite(d) ? s * d : INFINITY;
}

// Bright pass into the work surface, a horizontal blur of it into a
// temporary surface, a vertical blur of that back into the work surface, and
// the composite of the work surface over the main surface with the work
// surface bound as the bloom texture. The main surface keeps its picture
// until the glow is laid over it. Each blur reads its centre tap from the
// surface it draws bound a second time, point sampled (bloom_centre), and
// unbinds it after. Leaves texture filtering off.
GAME_SCRIPT(draw_surface_bloom)
{
    const Value surface = args[0], work = args[1];
    const Value threshold = Or(args[2], 0.05), range = Or(args[3], 0.025);
    const Value intensity = Or(args[4], global[v_ROOM_BLOOM].Get()), blur = Or(args[5], 0.1);
    const Value darken = Or(args[6], 0), saturation = Or(args[7], 0.5);
    if (!ShaderSwitch(v_bloom))
        return Value();
    auto draw = [&](const Value& target, const Value& source, const Value* centre = nullptr) {
        f_surface_set_target(self, target);
        if (centre != nullptr)
            f_texture_set_stage(self, *centre, f_surface_get_texture(self, source));
        f_draw_surface(self, source, 0, 0);
        if (centre != nullptr)
            f_texture_set_stage(self, *centre, -1);
        f_surface_reset_target(self);
    };
    f_surface_copy(self, work, 0, 0, surface);
    // At a threshold of 0 and no range (the rooms' own values) the bright
    // pass keeps every colour: the fade ends at a grey of 0.0001, below the
    // darkest grey of a colour that is not black (0.114 / 255), and black
    // stays black. It then draws without its shader.
    const bool keepsAll = Exactly(threshold, 0) && range.Kind() == KIND_NUMBER && range.Real() <= 0;
    if (!keepsAll) {
        f_shader_set(self, sh::sh_bloom_bright);
        Uniform(self, sh::sh_bloom_bright, "bloom_threshold", {threshold});
        Uniform(self, sh::sh_bloom_bright, "bloom_range", {range});
    }
    draw(work, surface);
    f_shader_reset(self);

    const Value scale = global[v_Settings][v_VISUAL][v_screen_size].Get();
    const Value texelW = Value(1) / (Value(kBaseWidth) * scale), texelH = Value(1) / (Value(kBaseHeight) * scale);
    const Value width = f_surface_get_width(self, work), height = f_surface_get_height(self, work);
    const Value steps = f_round(self, blur * Value(15)) + Value(1);
    const Value across = f_surface_create(self, width, height);
    f_surface_copy(self, across, 0, 0, work);
    // The blurs draw each surface over one of its size at (0, 0): every
    // pixel lies on a texel's centre, and a step along an axis reads whole
    // texels while it reaches no further than the 8 texels a side
    // sh_bloom_blur_texels holds (sh_bloom_blur_texel, the same blur
    // without its loop, where it reaches one: the game's rooms); else the
    // filtered taps.
    const double reach = BlurReachInTexels(steps, width * texelW, height * texelH);
    const int32_t shader = reach <= 1 ? sh::sh_bloom_blur_texel : reach <= 8 ? sh::sh_bloom_blur_texels : sh::sh_bloom_blur;
    const bool wholeTexels = shader != sh::sh_bloom_blur;
    f_gpu_set_tex_filter(self, !wholeTexels);
    f_shader_set(self, shader);
    Uniform(self, shader, "blur_steps", {steps});
    Uniform(self, shader, "texel_size", {texelW, texelH});
    Uniform(self, shader, "sigma", {0.13});
    const Value centre = wholeTexels ? Value() : f_shader_get_sampler_index(self, shader, "bloom_centre");
    if (!wholeTexels)
        f_gpu_set_tex_filter_ext(self, centre, false);
    Uniform(self, shader, "blur_vector", {1, 0});
    draw(across, work, wholeTexels ? nullptr : &centre);
    Uniform(self, shader, "blur_vector", {0, 1});
    draw(work, across, wholeTexels ? nullptr : &centre);
    f_shader_reset(self);
    f_gpu_set_tex_filter(self, false);
    f_surface_free(self, across);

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

    // The blur's taps are 5/6 of a texel apart on surfaces of the base size:
    // point sampled, each reads a whole texel, as sh_blur_texels reads them.
    const bool wholeTexels = !f_gpu_get_tex_filter(self).Bool() &&
                             Exactly(f_surface_get_width(self, extra), kBaseWidth) &&
                             Exactly(f_surface_get_height(self, extra), kBaseHeight);
    script::__ziDevorav_dep_shader_set_ext(self, other, wholeTexels ? sh::sh_blur_texels : sh::sh_blur,
                                           FloatRecord({{&v_u_size, game::Arr({kBaseWidth, kBaseHeight, kFovBlur})}}));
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

// The frame waits (an enemy's hit-stop) through the runner's own timing,
// which blocks without spinning and, under a stepped clock, moves that clock
// on instead of waiting.
GAME_SCRIPT(sleep)
{
    const double ms = args[0].Real();
    if (std::isfinite(ms) && ms > 0)
        Runner_Builtin("sleep", self, {Value(ms)});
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
    const Value x = f_variable_instance_get(self, args[0], Name(v_x));
    const Value y = f_variable_instance_get(self, args[0], Name(v_y));
    return GreaterEq(x, 0) && LessEq(x, global[v_room_width].Get()) && GreaterEq(y, 0) &&
           LessEq(y, global[v_room_height].Get());
}

GAME_SCRIPT(layer_tilemap_get_id_fixed)
{
    const Value elements = f_layer_get_all_elements(self, args[0]);
    for (int32_t i = 0; i < elements.Length(); ++i)
        if (Equal(f_layer_get_element_type(self, elements.At(i)), kElementTilemap))
            return elements.At(i);
    return -1;
}

// --- texts ---------------------------------------------------------------------------------------

// A text that cannot be drawn costs this call's drawing and deactivates the
// calling instance, with an error line; nothing is raised.
GAME_SCRIPT(draw_text_fixed)
{
    const Value x = args[0], y = args[1], text = args[2];
    const Value xscale = Or(args[3], 1), yscale = Or(args[4], 1), angle = Or(args[5], 0);
    try {
        f_draw_text_transformed(self, x, y, text, xscale, yscale, angle);
    } catch (const TBOVLException& e) {
        const Value thrown = Value::Adopt(e.value);
        game::Log_Line(code::ovl_Script_log_error, self,
                       {"TRYING TO DRAW A TEXT THAT DOESN'T EXIST: \n", f_json_stringify(self, thrown)});
        f_instance_deactivate_object(self, self[v_id].Get());
    }
    return Value();
}

// Shadow passes at vertical offsets 0 to the size, then the text; the
// drawing colour is left at the text's.
GAME_SCRIPT(draw_text_shadow)
{
    const Value x = args[0], y = args[1], text = args[2];
    const Value colour = Or(args[3], kWhite), size = Or(args[4], 1), shadow = Or(args[5], kShadow);
    const Value xscale = Or(args[6], 1), yscale = Or(args[7], 1), angle = Or(args[8], 0);
    f_draw_set_colour(self, shadow);
    for (Value i = 0; LessEq(i, size); i = i + Value(1))
        script::draw_text_fixed(self, other, x, y + i, text, xscale, yscale, angle);
    f_draw_set_colour(self, colour);
    script::draw_text_fixed(self, other, x, y, text, xscale, yscale, angle);
    return Value();
}

// "%key%" marks become key glyphs (keys[n] for the n-th); the text is
// wrapped at the renderer's width and drawn with its shadow, a pixel lower.
GAME_SCRIPT(draw_text_info)
{
    const Value spacing = args.Count() > 4 ? args[4] : Value(true);
    Value text = f_string_replace_all(self, args[2], "%key%", Value(" ") + f_chr(self, kKeyGlyph) + Value(" "));
    text = script::textbox_fix_message(self, other, text, Value());
    const Value widths = script::textbox_get_lines_width(self, other, text);
    script::textbox_draw_colored_text(self, other, args[0], args[1] + Value(1), text, widths, true, args[3], spacing,
                                      Value());
    return Value();
}

// --- key glyphs --------------------------------------------------------------------------------------

// The action's small glyph for the device in use, centred on (x, y); on the
// keyboard sheet the bound key's character is printed on the key cap
// (never for the directions and start, and an arrow key shows its arrow).
GAME_SCRIPT(draw_key_mini)
{
    const Value action = args[0], frame = args[1], x = args[2], y = args[3];
    const Value w = Or(args[4], 8), h = Or(args[5], 9);
    const Value inputs = f_instance_find(self, obj::o_Controller_inputs, 0);
    const Self controller(inputs.Target());
    const Value sheet = controller[v_CURRENT_KEYMAP_SPRITE].Get().At(controller[v_CURRENT_KEYMAP_IS_GAMEPAD].Int());
    Cell cell = CellsOf(action).mini;
    auto glyph = [&] {
        f_draw_sprite_part(self, sheet, frame, cell.left, cell.top, w, h, x - Value(4), y - Value(4));
    };
    if (!Equal(sheet, spr::s_keys_keyboard) || Equal(action, 0)) {
        glyph();
        return Value();
    }
    const Value keymap = controller[v_CURRENT_KEYMAP].Get().At(0);
    const Value ch =
        f_chr(self, f_variable_struct_get(self, keymap, script::keymap_key_to_string(self, other, action)));
    for (const Arrow& arrow : kArrows)
        if (Equal(ch, arrow.character)) {
            cell = arrow.cell;
            glyph();
            return Value();
        }
    glyph();
    if (!Greater(action, 4) || Equal(action, 14))
        return Value();
    const DrawState saved(self);
    f_draw_set_font(self, script::font_get(self, other, 0));
    f_draw_set_colour(self, kWhite);
    script::draw_set_align(self, other, 1, 1);
    f_draw_set_alpha(self, 1);
    script::draw_text_fixed(self, other, x, y, ch);
    script::draw_set_align(self, other, saved.halign, saved.valign);
    f_draw_set_alpha(self, saved.alpha);
    f_draw_set_colour(self, saved.colour);
    f_draw_set_font(self, saved.font);
    return Value();
}

// The glyph, then the label after it; the alpha stays the caller's.
GAME_SCRIPT(draw_key_label)
{
    const Value x = args[0], y = args[1], action = args[2], label = Or(args[3], "");
    const DrawState saved(self);
    f_draw_set_font(self, script::font_get(self, other, 0));
    script::draw_set_align(self, other, 0, 1);
    f_draw_set_colour(self, kLabelColour);
    script::draw_key_mini(self, other, action, 0, x, y);
    script::draw_text_fixed(self, other, x + Value(6), y, label);
    f_draw_set_font(self, saved.font);
    script::draw_set_align(self, other, saved.halign, saved.valign);
    f_draw_set_colour(self, saved.colour);
    return Value();
}

// The action's large glyph, centred on (x, y); action -1 or frame -1 draws nothing.
GAME_SCRIPT(draw_key)
{
    const Value action = args[0], frame = args[1], x = args[2], y = args[3];
    const Value w = Or(args[4], 16), h = Or(args[5], 16);
    if (Equal(action, -1) || Equal(frame, -1))
        return Value();
    const Cell cell = CellsOf(action).large;
    f_draw_sprite_part(self, spr::s_keys_large, frame, cell.left, cell.top, w, h, x - Value(8), y - Value(8));
    return Value();
}

// --- fills and frames ----------------------------------------------------------------------------------

// The 384 x 216 GUI base area in one colour, whatever the GUI size.
GAME_SCRIPT(draw_screen_fill)
{
    const Value alpha = Or(args[1], f_draw_get_alpha(self));
    f_draw_sprite_stretched_ext(self, spr::s_pixel, 0, 0, 0, 384, 216, args[0], alpha);
    return Value();
}

// The menu frame inset by 6 pixels on every side of the camera area.
GAME_SCRIPT(draw_menu_borders)
{
    f_draw_sprite_stretched(self, spr::s_menu_frame, 0, 6, 6, script::camera_get_width(self, other) - Value(12),
                            script::camera_get_height(self, other) - Value(12));
    return Value();
}

// --- items, bars and the map --------------------------------------------------------------------

namespace {

constexpr double kCell = 16;             // item and shield cells
constexpr int32_t kBarSegments = 4;
constexpr double kMapCell = 4;           // world-map cells, in pixels of its picture
constexpr int32_t kMapMark = 5275647;    // red 255, green 127, blue 80

// One 16 x 16 cell of a sheet at (x, y); the scale is one number or [x, y].
void Sheet_Cell(Self self, int32_t sprite, const Value& origin, const Value& x, const Value& y, const Value& scale,
                const Value& alpha)
{
    const bool pair = f_is_array(self, scale).Bool();
    const Value xs = pair ? scale.At(0) : scale, ys = pair ? scale.At(1) : scale;
    f_draw_sprite_part_ext(self, sprite, 0, origin.At(0), origin.At(1), kCell, kCell, x, y, xs, ys, kWhite, alpha);
}

} // namespace

GAME_SCRIPT(draw_item_sprite)
{
    const Value id = args[0];
    Sheet_Cell(self, spr::s_item_sheet, script::item_get_origin(self, other, id), args[1], args[2], Or(args[3], 1),
               Or(args[4], 1));
    return Value();
}

GAME_SCRIPT(draw_item_shield)
{
    const Value origin = script::item_shield_get_origin(self, other, args[0], args[1]);
    Sheet_Cell(self, spr::s_shield_sheet, origin, args[2], args[3], Or(args[4], 1), Or(args[5], 1));
    return Value();
}

// Four level segments of w + 1 pixels, w + 2 apart: the levels passed full,
// the current one filled to its share of the experience it needs.
GAME_SCRIPT(draw_item_bar)
{
    const Value id = args[0], x = args[1], y = args[2];
    const Value colour = Or(args[3], 3466240), background = Or(args[4], 798732), w = Or(args[5], 16);
    const Value item = script::item_get(self, other, id);
    const Value lvl = item.Get(v_lvl);
    for (int32_t i = 0; i < kBarSegments; ++i) {
        const Value start = Value(i) * w + Value(2 * i), end = start + w + Value(1);
        f_draw_set_colour(self, background);
        f_draw_line_width(self, x + start, y, x + end, y, 1);
        f_draw_set_colour(self, colour);
        if (Greater(lvl, i + 1)) {
            f_draw_line_width(self, x + start, y, x + end, y, 1);
        } else if (Equal(lvl, i + 1)) {
            const Value ratio = item.Get(v_xp) / script::item_get_xp_next(self, other, id);
            if (Greater(ratio, 0))
                f_draw_line_width(self, x + start, y, x + start + w * ratio + Value(1), y, 1);
        }
    }
    return Value();
}

// A filled square of the size + 4 centred on (x, y), the icon on it and a
// one-pixel frame of the size + 2, half a pixel up and left.
GAME_SCRIPT(draw_item_boxed)
{
    const Value id = args[0], x = args[1], y = args[2];
    const Value background = Or(args[4], 0), frame = Or(args[5], kWhite);
    const Value half = (args[3] + Value(4)) / Value(2);
    f_draw_set_colour(self, background);
    f_draw_rectangle(self, x - half, y - half, x + half, y + half, false);
    script::draw_item_sprite(self, other, id, x - Value(8), y - Value(8), 1, self[v_image_alpha].Get());
    f_draw_set_colour(self, frame);
    const Value inner = (args[3] + Value(2)) / Value(2), nudge = 0.5;
    script::draw_rectangle_width(self, other, x - inner - nudge, y - inner - nudge, x + inner - nudge,
                                 y + inner - nudge, 1);
    return Value();
}

// The whole sprite in the background colour, then its left share (unclamped) in the colour.
GAME_SCRIPT(draw_bar_fill)
{
    const Value sprite = args[0], x = args[1], y = args[2], ratio = args[3];
    const Value colour = Or(args[4], kWhite), background = Or(args[5], 0);
    const Value w = f_sprite_get_width(self, sprite), h = f_sprite_get_height(self, sprite);
    f_draw_sprite_part_ext(self, sprite, 0, 0, 0, w, h, x, y, 1, 1, background, 1);
    f_draw_sprite_part_ext(self, sprite, 0, 0, 0, w * ratio, h, x, y, 1, 1, colour, 1);
    return Value();
}

// The seen cells of the world map at their places, visited ones stronger,
// and a dot on the position's cell when it is shown. Map is [row][column]
// as the run state keeps it, the position [column, row] as the player's map
// position gives it; the columns run across the picture's width and the
// rows down its height.
GAME_SCRIPT(draw_map_surface)
{
    const Value position = args[0];
    const Value map = global[v_Map].Get();
    const Value columns = f_sprite_get_width(self, spr::s_world_map) / Value(kMapCell);
    const Value rows = f_sprite_get_height(self, spr::s_world_map) / Value(kMapCell);
    for (Value i = 0; Less(i, columns); i = i + Value(1))
        for (Value j = 0; Less(j, rows); j = j + Value(1)) {
            const Value cell = map.At(j.Int()).At(i.Int());
            if (!Greater(cell, -1))
                continue;
            f_draw_set_alpha(self, Equal(cell, 0) ? 0.66 : 0.9);
            const Value px = i * Value(kMapCell), py = j * Value(kMapCell);
            f_draw_sprite_part(self, spr::s_world_map, 0, px, py, kMapCell, kMapCell, px, py);
            if (Equal(position.At(0), i) && Equal(position.At(1), j)) {
                f_draw_set_alpha(self, 1);
                f_draw_set_colour(self, kMapMark);
                f_draw_point(self, px + Value(2), py + Value(2));
            }
        }
    return Value();
}

GAME_GLOBAL_SCRIPT(_OTHER_FUNCTIONS) {}

} // namespace _OTHER_FUNCTIONS
