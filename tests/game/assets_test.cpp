// The generated assets as the game's code meets them: every shader builds
// and answers the uniform and sampler names its callers look up, a few
// shaders do to pixels what their callers need, the slopes' triangle masks,
// curve 0's channels, the layer filter, the texture groups, the music
// streams beside the data file, the name series the game builds at run
// time, the sheets whose cells it picks, the characters it prints, the
// masks it switches to and the autotiled tile sets.
#include "harness.h"

#include "game.h"
#include "builtin_handles.h"
#include "gamedata/shader_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace assets_test {

using namespace kit;

namespace {

std::string Num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Sets the current shader's float uniforms by name.
using Uniforms = std::vector<std::pair<const char*, std::vector<double>>>;
void SetUniforms(int32_t shader, const Uniforms& uniforms)
{
    for (const auto& [name, values] : uniforms) {
        std::vector<Value> args = {f_shader_get_uniform(nullptr, shader, name)};
        for (double v : values)
            args.emplace_back(v);
        f_shader_set_uniform_f.Call(nullptr, nullptr, args.data(), int32_t(args.size()));
    }
}

// A surface's pixels, row by row, as hexadecimal words (alpha first).
std::string SurfaceWords(const Value& surface, int w, int h)
{
    std::string out;
    char word[16];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::snprintf(word, sizeof word, "%08x ", uint32_t(handles::f_surface_getpixel_ext(nullptr, surface, x, y).Real()));
            out += word;
        }
    return out;
}

// One colour drawn through a shader with its uniforms set as the callers set them.
struct PixelCase {
    const char* what;
    int32_t shader;
    Uniforms uniforms;
    uint32_t in;     // 0xBBGGRR
    uint32_t expect; // 0xBBGGRR
};

uint32_t DrawThrough(const PixelCase& c)
{
    const Value src = f_surface_create(nullptr, 8, 8), dst = f_surface_create(nullptr, 8, 8);
    f_surface_set_target(nullptr, src);
    f_draw_clear(nullptr, double(c.in));
    f_surface_reset_target(nullptr);
    f_surface_set_target(nullptr, dst);
    f_draw_clear_alpha(nullptr, 0, 0);
    f_shader_set(nullptr, c.shader);
    SetUniforms(c.shader, c.uniforms);
    f_draw_surface(nullptr, src, 0, 0);
    f_shader_reset(nullptr);
    f_surface_reset_target(nullptr);
    const uint32_t out = uint32_t(f_surface_getpixel(nullptr, dst, 4, 4).Real());
    f_surface_free(nullptr, src);
    f_surface_free(nullptr, dst);
    return out;
}

// The cases of the pixel test and the slope test, probed in the one run.
const PixelCase kPixelCases[] = {
    {"brightness halves", sh::sh_brightness_saturation, {{"u_brightness", {0.25}}, {"u_saturation", {0.5}}}, 0x3264C8,
     0x193264},
    {"saturation 0 is grey", sh::sh_brightness_saturation, {{"u_brightness", {0.5}}, {"u_saturation", {0}}}, 0x0000FF,
     0x4C4C4C},
    {"recolour to red", sh::sh_recolour, {{"u_Color", {1, 0, 0}}, {"u_Blend", {1}}}, 0x3264C8, 0x0000C8},
    {"dark is not bright", sh::sh_bloom_bright, {{"bloom_threshold", {0.5}}, {"bloom_range", {0.01}}}, 0x323232,
     0x000000},
    {"bright passes", sh::sh_bloom_bright, {{"bloom_threshold", {0.5}}, {"bloom_range", {0.01}}}, 0xFAFAFA, 0xFAFAFA},
    {"cloak colour swapped", sh::sh_colour_swap,
     {{"u_oldColour_0", {133, 139, 249}}, {"u_newColour_0", {255, 0, 0}}, {"f_tolerance", {0.01}}}, 0xF98B85, 0x0000FF},
    {"other colours stay", sh::sh_colour_swap,
     {{"u_oldColour_0", {133, 139, 249}}, {"u_newColour_0", {255, 0, 0}}, {"f_tolerance", {0.01}}}, 0x3264C8, 0x3264C8},
    {"outline colour", sh::sh_outline, {{"u_newColour", {0, 1, 0.75}}, {"f_newColour_alpha", {1}}}, 0x3264C8, 0xBFFF00},
    {"inside the view circle", sh::sh_fov_darkness, {{"u_posX", {192}}, {"u_posY", {108}}, {"u_rad", {0.16}}},
     0x3264C8, 0x3264C8},
    {"far outside it is dark", sh::sh_fov_darkness, {{"u_posX", {0}}, {"u_posY", {0}}, {"u_rad", {0.16}}}, 0x3264C8,
     0x000000},
    // The large blur's mean over a flat colour is that colour: a tap left
    // out or taken twice shows (4 taps, then 16).
    {"large blur keeps a flat colour", sh::_filter_large_blur_shader,
     {{"g_Radius", {0.5}}, {"ov_pSurfaceTexelSize", {0.125, 0.125}}}, 0x3264C8, 0x3264C8},
    {"large blur keeps a flat colour, 16 taps", sh::_filter_large_blur_shader,
     {{"g_Radius", {2}}, {"ov_pSurfaceTexelSize", {0.125, 0.125}}}, 0x3264C8, 0x3264C8},
};

// The bloom's blur along a row: one white pixel in the middle of a black
// row, blurred across with blur_steps and sigma. Answers the red of the
// pixels from reach + 1 left of the dot to reach + 1 right of it, reach
// being the whole steps (a fraction of a step reaches no further tap).
struct BlurRowCase {
    const char* what;
    double steps, sigma;
    int width;
    int Reach() const { return int(steps); }
    int Dot() const { return width / 2; }
};
const BlurRowCase kBlurRows[] = {
    {"bloom blur row", 2.5, 0.5, 16},
    // The game's own: blur 0.1 makes 3 steps at sigma 0.13, and only the
    // taps next to the centre weigh anything an 8-bit pixel shows.
    {"bloom blur row, the game's", 3, 0.13, 16},
    // Wide and flat: every one of the 16 taps a side shows.
    {"bloom blur row, wide", 16, 0.5, 64},
    // Under one step: no tap beside the centre.
    {"bloom blur row, under a step", 0.5, 0.5, 16},
};
// The blur reads its centre tap through bloom_centre, the surface it draws
// bound a second time point sampled, as draw_surface_bloom binds it; a
// shader without that sampler (the one-stage blur) is left as it is.
// Answers the stage, -1 for none.
double BindBlurCentre(int32_t shader, const Value& surface)
{
    const double centre = f_shader_get_sampler_index(nullptr, shader, "bloom_centre").Real();
    if (centre >= 0) {
        f_gpu_set_tex_filter_ext(nullptr, centre, false);
        f_texture_set_stage(nullptr, centre, f_surface_get_texture(nullptr, surface));
    }
    return centre;
}
void UnbindBlurCentre(double centre)
{
    if (centre >= 0)
        f_texture_set_stage(nullptr, centre, -1);
}

std::string BloomBlurRow(const BlurRowCase& c)
{
    const Value dot = f_surface_create(nullptr, 1, 1), src = f_surface_create(nullptr, c.width, 1),
                dst = f_surface_create(nullptr, c.width, 1);
    f_surface_set_target(nullptr, dot);
    f_draw_clear(nullptr, 0xFFFFFF);
    f_surface_reset_target(nullptr);
    f_surface_set_target(nullptr, src);
    f_draw_clear(nullptr, 0);
    f_draw_surface(nullptr, dot, c.Dot(), 0);
    f_surface_reset_target(nullptr);
    f_surface_set_target(nullptr, dst);
    f_draw_clear_alpha(nullptr, 0, 0);
    f_shader_set(nullptr, sh::sh_bloom_blur);
    const std::pair<const char*, std::vector<double>> uniforms[] = {{"blur_steps", {c.steps}},
                                                                    {"sigma", {c.sigma}},
                                                                    {"texel_size", {1.0 / c.width, 1}},
                                                                    {"blur_vector", {1, 0}}};
    for (const auto& [name, values] : uniforms) {
        std::vector<Value> args = {f_shader_get_uniform(nullptr, sh::sh_bloom_blur, name)};
        for (double v : values)
            args.emplace_back(v);
        f_shader_set_uniform_f.Call(nullptr, nullptr, args.data(), int32_t(args.size()));
    }
    const double centre = BindBlurCentre(sh::sh_bloom_blur, src);
    f_draw_surface(nullptr, src, 0, 0);
    UnbindBlurCentre(centre);
    f_shader_reset(nullptr);
    f_surface_reset_target(nullptr);
    std::string out;
    for (int x = c.Dot() - c.Reach() - 1; x <= c.Dot() + c.Reach() + 1; ++x)
        out += std::to_string(uint32_t(f_surface_getpixel(nullptr, dst, x, 0).Real()) & 0xFF) + " ";
    for (const Value& s : {dot, src, dst})
        f_surface_free(nullptr, s);
    return out;
}

// The bloom blur as it was while its fragment stage worked out at every
// pixel what its vertex stage (sh_bloom_blur.vsh) now works out once a
// vertex from the uniforms: the pair must draw what this draws, to the bit.
const char* const kBloomBlurOneStage = R"(varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform float blur_steps;
uniform float sigma;
uniform vec2 texel_size;
uniform vec2 blur_vector;
void main() {
    float steps = clamp(blur_steps, 0.0, 32.0);
    float s = max(steps, 1.0);
    float a = 1.0 / (s * s * (2.0 * sigma * sigma + 0.0001));
    // exp(-a i^2) >= 1e-5 while i <= sqrt(ln(1e5) / a).
    float reach = min(floor(steps), floor(sqrt(11.512925 / a)));
    vec2 along = texel_size * blur_vector;
    vec4 sum = texture2D(ov_BaseTexture, v_vTexcoord);
    float total = 1.0;
    float w = 1.0;
    float ratio = exp(-a);
    float ratioStep = ratio * ratio;
    float on = reach >= 1.0 ? 1.0 : 0.0;
    for (int k = 1; k <= 32; k++) {
        float i = float(k);
        w *= ratio;
        ratio *= ratioStep;
        vec2 d = i * along;
        sum += (texture2D(ov_BaseTexture, v_vTexcoord + d) + texture2D(ov_BaseTexture, v_vTexcoord - d)) * (w * on);
        total += 2.0 * (w * on);
        if (i + 1.0 > reach)
            break;
    }
    gl_FragColor = v_vColour * sum / total;
}
)";
int32_t g_OneStageBlur = -1; // its index among the shaders

// The blur drawn over a picture of bands, a half-transparent block and a
// dot, into a surface holding another colour at three quarters alpha; texel
// sizes are given in texels of the picture (a third: the game's scale 3).
// A case with a size of its own draws a picture of that size whose every
// pixel differs from its neighbours (a colour and an alpha of its own), at
// the game's surface width or height: the centre tap read whole must be the
// filtered one at every column and row the bloom draws.
struct BlurStagesCase {
    const char* what;
    double steps, sigma, texelX, texelY, vx, vy;
    bool filter;
    int width = 0, height = 0;
    double alpha = 1; // the drawing alpha of the blur's draw
};
const BlurStagesCase kBlurStages[] = {
    {"two-stage blur: the game's, across", 3, 0.13, 1.0 / 3, 1.0 / 3, 1, 0, true},
    {"two-stage blur: the game's, down", 3, 0.13, 1.0 / 3, 1.0 / 3, 0, 1, true},
    {"two-stage blur: whole texels, point sampled", 3, 0.13, 1, 1, 1, 0, false},
    {"two-stage blur: a fraction of a step", 2.5, 0.5, 1, 1, 1, 0, true},
    {"two-stage blur: wide and flat", 16, 0.5, 1, 1, 0, 1, true},
    {"two-stage blur: under a step", 0.5, 0.5, 1, 1, 1, 0, true},
    {"two-stage blur: no steps", 0, 0.13, 1, 1, 1, 0, true},
    {"two-stage blur: past the most steps, aslant", 40, 2, 0.5, 0.5, 0.6, 0.8, true},
    {"two-stage blur: the game's, across its surface's columns", 3, 0.13, 1.0 / 3, 1.0 / 3, 1, 0, true, 384, 3},
    {"two-stage blur: the game's, down its surface's rows", 3, 0.13, 1.0 / 3, 1.0 / 3, 0, 1, true, 3, 216},
    {"two-stage blur: scale 2, across its surface's columns", 3, 0.13, 0.5, 0.5, 1, 0, true, 384, 2},
};
// Fills the target's w x h pixels each with a colour and an alpha of its
// own, unlike its neighbours'. Leaves the drawing alpha at 1 and white.
void PaintDistinctPixels(int w, int h)
{
    f_draw_clear_alpha(nullptr, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t k = uint32_t(x * 131 + y * 71);
            f_draw_set_alpha(nullptr, double(64 + k % 192) / 255);
            f_draw_set_colour(nullptr, double((k * 2654435761u) & 0xFFFFFF));
            f_draw_point(nullptr, x, y);
        }
    f_draw_set_alpha(nullptr, 1);
    f_draw_set_colour(nullptr, 0xFFFFFF);
}

std::string BlurThrough(int32_t shader, const BlurStagesCase& c)
{
    const int kW = c.width > 0 ? c.width : 24, kH = c.height > 0 ? c.height : 12;
    const Value src = f_surface_create(nullptr, kW, kH), dst = f_surface_create(nullptr, kW, kH);
    f_surface_set_target(nullptr, src);
    if (c.width > 0) {
        PaintDistinctPixels(kW, kH);
    } else {
        f_draw_clear(nullptr, 0x604020);
        f_draw_rectangle_colour(nullptr, 3, 0, 9, kH, 0x2080FF, 0xFF8020, 0x20FF80, 0x8020FF, false);
        f_draw_set_alpha(nullptr, 0.5);
        f_draw_set_colour(nullptr, 0xFFFFFF);
        f_draw_rectangle(nullptr, 14, 2, 19, 8, false);
    }
    f_draw_set_alpha(nullptr, 1);
    f_draw_set_colour(nullptr, 0xFFFFFF);
    if (c.width <= 0)
        f_draw_rectangle(nullptr, 21, 5, 21, 5, false);
    f_surface_reset_target(nullptr);
    f_surface_set_target(nullptr, dst);
    f_draw_clear_alpha(nullptr, 0x406080, 0.75);
    f_gpu_set_tex_filter(nullptr, c.filter);
    f_shader_set(nullptr, shader);
    SetUniforms(shader, {{"blur_steps", {c.steps}},
                         {"sigma", {c.sigma}},
                         {"texel_size", {c.texelX / kW, c.texelY / kH}},
                         {"blur_vector", {c.vx, c.vy}}});
    const double centre = BindBlurCentre(shader, src);
    f_draw_set_alpha(nullptr, c.alpha);
    f_draw_surface(nullptr, src, 0, 0);
    f_draw_set_alpha(nullptr, 1);
    UnbindBlurCentre(centre);
    f_shader_reset(nullptr);
    f_gpu_set_tex_filter(nullptr, false);
    f_surface_reset_target(nullptr);
    const std::string out = SurfaceWords(dst, kW, kH);
    f_surface_free(nullptr, src);
    f_surface_free(nullptr, dst);
    return out;
}

// The whole-texel bloom blur (sh_bloom_blur_texels) against the filtered
// taps of the single-stage blur, both drawn as draw_surface_bloom draws
// them (the taps filtered, the texels point sampled) over a picture whose
// every pixel differs from its neighbours, the blur reaching past its
// borders. The step is a texel over the screen size: 1, 2, 3 (the game's),
// 4 and 2.5; the reach 0, 1 (the game's rooms: 3 steps at sigma 0.13), a
// few texels and the most the shader holds (8 texels a side).
struct TexelBlurCase {
    const char* what;
    double steps, sigma, size;
    bool down;
    double alpha = 1;
};
const TexelBlurCase kTexelBlurs[] = {
    {"whole-texel blur: the game's, across", 3, 0.13, 3, false},
    {"whole-texel blur: the game's, down", 3, 0.13, 3, true},
    {"whole-texel blur: the game's, at a drawing alpha of 0.6", 3, 0.13, 3, false, 0.6},
    {"whole-texel blur: no steps", 0, 0.13, 3, false},
    {"whole-texel blur: under a step", 0.5, 0.5, 3, true},
    {"whole-texel blur: one step", 1, 2, 3, false},
    {"whole-texel blur: size 1, the most texels", 8, 2, 1, false},
    {"whole-texel blur: size 1, a fraction of a step", 2.5, 0.5, 1, true},
    {"whole-texel blur: size 2, wide and flat", 16, 0.5, 2, true},
    {"whole-texel blur: size 3, the most texels", 24, 2, 3, false},
    {"whole-texel blur: size 3, the most texels, down", 24, 2, 3, true},
    {"whole-texel blur: size 4, the most steps", 32, 2, 4, false},
    {"whole-texel blur: size 2.5", 12, 0.5, 2.5, false},
    {"whole-texel blur: size 2.5, the most texels, down", 20, 2, 2.5, true},
};
// The blurs within one texel a side: the loop-free whole-texel blur
// (sh_bloom_blur_texel) must draw what the whole-texel loop draws, to the
// bit. The game's, a reach short of a texel, none, and a tap on the next
// texel's centre (size 1 and 2).
const TexelBlurCase kOneTexelBlurs[] = {
    {"one-texel blur: the game's, across", 3, 0.13, 3, false},
    {"one-texel blur: the game's, down", 3, 0.13, 3, true},
    {"one-texel blur: the game's, at a drawing alpha of 0.6", 3, 0.13, 3, true, 0.6},
    {"one-texel blur: no steps", 0, 0.13, 3, false},
    {"one-texel blur: under a step", 0.5, 0.5, 3, true},
    {"one-texel blur: three taps to the next texel", 3, 2, 3, false},
    {"one-texel blur: size 1, a step of a texel", 1, 2, 1, true},
    {"one-texel blur: size 2, two steps", 2, 2, 2, false},
};
std::string TexelBlurThrough(int32_t shader, const TexelBlurCase& c)
{
    const bool taps = shader == sh::sh_bloom_blur || shader == g_OneStageBlur;
    const BlurStagesCase stages = {c.what, c.steps, c.sigma, 1 / c.size, 1 / c.size, c.down ? 0.0 : 1.0,
                                   c.down ? 1.0 : 0.0, taps, c.down ? 3 : 21, c.down ? 21 : 3, c.alpha};
    return BlurThrough(shader, stages);
}

// The box blur over a picture whose every pixel differs from its
// neighbours, point sampled, u_size the picture's size (so a cell of 2r / 3
// texels): the whole-texel 3 x 3 blur (sh_blur_texels) must draw what
// sh_blur's loop draws, to the bit, at the radii that take 3 taps a side
// (the field of view's 1.25, the least above 1, 1.5, where the outer taps
// fall on the neighbours' centres), at a drawing alpha of 0.6 and at the
// field of view's own size, its borders clamped.
struct BoxBlurCase {
    const char* what;
    double radius;
    int width, height;
    double alpha = 1;
};
const BoxBlurCase kBoxBlurs[] = {
    {"3 x 3 box blur: the field of view's", 1.25, 24, 12},
    {"3 x 3 box blur: just above a pixel", 1.01, 24, 12},
    {"3 x 3 box blur: a pixel and a half", 1.5, 24, 12},
    {"3 x 3 box blur: at a drawing alpha of 0.6", 1.25, 24, 12, 0.6},
    {"3 x 3 box blur: the field of view's, down the base picture's left columns", 1.25, 3, 216},
    {"3 x 3 box blur: the field of view's, across the base picture's top rows", 1.25, 384, 3},
};
// A w x h picture whose every pixel has its own colour and alpha drawn
// through a shader, point sampled, over a surface of another colour at
// three quarters alpha.
std::string PassThrough(int32_t shader, const Uniforms& uniforms, double alpha, int w, int h)
{
    const Value src = f_surface_create(nullptr, w, h), dst = f_surface_create(nullptr, w, h);
    f_surface_set_target(nullptr, src);
    PaintDistinctPixels(w, h);
    f_surface_reset_target(nullptr);
    f_surface_set_target(nullptr, dst);
    f_draw_clear_alpha(nullptr, 0x406080, 0.75);
    f_gpu_set_tex_filter(nullptr, false);
    f_shader_set(nullptr, shader);
    SetUniforms(shader, uniforms);
    f_draw_set_alpha(nullptr, alpha);
    f_draw_surface(nullptr, src, 0, 0);
    f_draw_set_alpha(nullptr, 1);
    f_shader_reset(nullptr);
    f_surface_reset_target(nullptr);
    const std::string out = SurfaceWords(dst, w, h);
    f_surface_free(nullptr, src);
    f_surface_free(nullptr, dst);
    return out;
}

std::string BoxBlurThrough(int32_t shader, const BoxBlurCase& c)
{
    return PassThrough(shader, {{"u_size", {double(c.width), double(c.height), c.radius}}}, c.alpha, c.width, c.height);
}

// The bloom composite as it was while it read its glow through a second
// sampler (bloom_texture) bound to the texture it draws, and the alpha
// through the base one: the one-read composite must draw what this draws,
// to the bit.
const char* const kBloomCompositeTwoReads = R"(varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform sampler2D bloom_texture;
uniform float bloom_intensity;
uniform float bloom_darken;
uniform float bloom_saturation;
void main() {
    vec4 b = texture2D(bloom_texture, v_vTexcoord);
    float grey = dot(b.rgb, vec3(0.299, 0.587, 0.114));
    vec3 glow = mix(vec3(grey), b.rgb, bloom_saturation) * bloom_intensity * (1.0 - bloom_darken);
    float a = clamp(grey * bloom_intensity, 0.0, 1.0) * texture2D(ov_BaseTexture, v_vTexcoord).a;
    gl_FragColor = v_vColour * vec4(glow, a);
}
)";
int32_t g_TwoReadComposite = -1; // its index among the shaders

// The composite drawn from a picture whose every pixel has its own colour
// and alpha over a surface of another colour at three quarters alpha.
struct CompositeCase {
    const char* what;
    double intensity, darken, saturation;
    double alpha = 1; // the drawing alpha of the composite's draw
};
const CompositeCase kComposites[] = {
    {"bloom composite: the game's", 0.33, 0, 0.5},
    {"bloom composite: past full alpha, darkened, grey", 3, 0.25, 0},
    {"bloom composite: saturated", 1, 0, 1},
    {"bloom composite: the game's, at a drawing alpha of 0.6", 0.33, 0, 0.5, 0.6},
};
std::string CompositeThrough(int32_t shader, const CompositeCase& c)
{
    const int kW = 48, kH = 24;
    const Value src = f_surface_create(nullptr, kW, kH), dst = f_surface_create(nullptr, kW, kH);
    f_surface_set_target(nullptr, src);
    PaintDistinctPixels(kW, kH);
    f_surface_reset_target(nullptr);
    f_surface_set_target(nullptr, dst);
    f_draw_clear_alpha(nullptr, 0x406080, 0.75);
    f_shader_set(nullptr, shader);
    SetUniforms(shader, {{"bloom_intensity", {c.intensity}},
                         {"bloom_darken", {c.darken}},
                         {"bloom_saturation", {c.saturation}}});
    const double glow = f_shader_get_sampler_index(nullptr, shader, "bloom_texture").Real();
    if (glow >= 0)
        f_texture_set_stage(nullptr, glow, f_surface_get_texture(nullptr, src));
    f_draw_set_alpha(nullptr, c.alpha);
    f_draw_surface(nullptr, src, 0, 0);
    f_draw_set_alpha(nullptr, 1);
    if (glow >= 0)
        f_texture_set_stage(nullptr, glow, -1);
    f_shader_reset(nullptr);
    f_surface_reset_target(nullptr);
    const std::string out = SurfaceWords(dst, kW, kH);
    f_surface_free(nullptr, src);
    f_surface_free(nullptr, dst);
    return out;
}

// The full-surface passes whose colour is flat (the provoking corner's) and
// whose texture coordinate, where they read texels at their centres, is
// interpolated without perspective: each is drawn from a picture whose
// every pixel has its own colour and alpha over a surface of another colour
// at three quarters alpha, point sampled, one texel to a pixel, as the game
// draws them. Its earlier form is its own fragment stage with both
// interpolated, on the plain vertex stage: the pictures must match to the
// bit over a picture of the game's size, at the game's values, where the
// bright pass fades (its outputs anywhere between two 8-bit levels), at a
// drawing alpha of 0.6 and at an aberration that ends on the texels' edges.
struct InterpolationCase {
    const char* what;
    const char* shader;
    Uniforms uniforms;
    double alpha = 1;
};
const InterpolationCase kInterpolations[] = {
    {"flat colour: bright pass, the game's", "sh_bloom_bright", {{"bloom_threshold", {0.05}}, {"bloom_range", {0.025}}}},
    {"flat colour: bright pass, a wide fade", "sh_bloom_bright", {{"bloom_threshold", {0.2}}, {"bloom_range", {0.5}}}},
    {"flat colour: bright pass, a wide fade at a drawing alpha of 0.6", "sh_bloom_bright",
     {{"bloom_threshold", {0.2}}, {"bloom_range", {0.5}}}, 0.6},
    {"flat colour: box blur, the field of view's", "sh_blur_texels", {{"u_size", {384, 216, 1.25}}}},
    {"flat colour: box blur at a drawing alpha of 0.6", "sh_blur_texels", {{"u_size", {384, 216, 1.25}}}, 0.6},
    {"flat colour: aberration, the field of view's", "sh_chromatic_aberration", {{"u_Distance", {3}}}},
    {"flat colour: aberration on the texels' edges", "sh_chromatic_aberration", {{"u_Distance", {3.5}}}},
    {"flat colour: aberration, a fraction, at a drawing alpha of 0.6", "sh_chromatic_aberration",
     {{"u_Distance", {-1.37}}}, 0.6},
};
int32_t g_Interpolated[std::size(kInterpolations)]; // each case's earlier form among the shaders


// A fragment stage with its varyings' interpolation qualifiers taken out.
std::string Interpolated(std::string source)
{
    for (const std::string q : {"flat varying", "noperspective varying"})
        for (size_t at; (at = source.find(q)) != std::string::npos;)
            source.replace(at, q.size(), "varying");
    return source;
}

// The palette shaders as they were, reading the new colour inside the
// search; the shaders now read it once after it and must draw the same.
const char* const kPaletteReadInTheSearch = R"(varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform sampler2D sm_Palette;
uniform float u_Original;
uniform float u_Offset;
uniform vec3 u_Color;
uniform float u_Blend;
void main() {
    vec4 c = texture2D(ov_BaseTexture, v_vTexcoord);
    ivec2 size = textureSize(sm_Palette, 0);
    float half_row = 0.5 / float(size.y);
    for (int i = 0; i < 64; i++) {
        if (i >= size.x)
            break;
        float u = (float(i) + 0.5) / float(size.x);
        if (distance(texture2D(sm_Palette, vec2(u, u_Original + half_row)).rgb, c.rgb) < 0.004) {
            c.rgb = texture2D(sm_Palette, vec2(u, u_Offset + half_row)).rgb;
            break;
        }
    }
    gl_FragColor = v_vColour * vec4(mix(c.rgb, u_Color, clamp(u_Blend, 0.0, 1.0)), c.a);
}
)";
const char* const kPaletteSpriteReadInTheSearch = R"(varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform sampler2D sm_Palette;
uniform float u_Offset;
void main() {
    vec4 c = texture2D(ov_BaseTexture, v_vTexcoord);
    ivec2 size = textureSize(sm_Palette, 0);
    for (int i = 0; i < 64; i++) {
        if (i >= size.x)
            break;
        float u = (float(i) + 0.5) / float(size.x);
        if (distance(texture2D(sm_Palette, vec2(u, 0.5 / float(size.y))).rgb, c.rgb) < 0.004) {
            c.rgb = texture2D(sm_Palette, vec2(u, u_Offset + 0.5 / float(size.y))).rgb;
            break;
        }
    }
    gl_FragColor = v_vColour * c;
}
)";
int32_t g_OldPalette = -1, g_OldPaletteSprite = -1; // their indices among the shaders

// A palette of four rows of eight (rows 0 and 2 searched, 1 and 3 their new
// colours; row 0 holds one colour twice, the first column found wins), as
// 0xBBGGRR.
constexpr int kPaletteColumns = 8, kPaletteRows = 4;
uint32_t PaletteColour(int column, int row)
{
    if (row == 0 && column == 5)
        column = 2;
    const uint32_t r = uint32_t(20 + 29 * column + 7 * row), g = uint32_t(230 - 19 * column - 17 * row),
                   b = uint32_t(40 + 11 * column + 37 * row);
    return b << 16 | g << 8 | r;
}

// A picture through a palette shader: the searched rows' colours as they
// are, one level off in red (within the search's reach), one level off in
// red and green (outside it), half transparent, a clear pixel, and colours
// of no row; drawn over a surface holding another colour at three quarters
// alpha, plain or tinted and translucent, point sampled or filtered.
struct PaletteCase {
    const char* what;
    bool sprite; // sh_palette_sprite, else sh_palette
    double original, offset, blend;
    bool filter, tinted;
};
const PaletteCase kPaletteCases[] = {
    {"palette: row 0 to row 1", false, 0, 0.25, 0, false, false},
    {"palette: row 2 to row 3, half the tint", false, 0.5, 0.75, 0.5, false, false},
    {"palette: tint past 1, filtered", false, 0, 0.75, 1.5, true, false},
    {"palette: drawn tinted and translucent", false, 0.5, 0.25, 0.25, false, true},
    {"palette: rows past the palette's end", false, 0.75, 1.25, 0, false, false},
    {"palette sprite: row 0 to row 1", true, 0, 0.25, 0, false, false},
    {"palette sprite: row 0 to row 3, filtered and tinted", true, 0, 0.75, 0, true, true},
};
constexpr int kPaletteW = 16, kPaletteH = 8;
std::string PaletteThrough(int32_t shader, const PaletteCase& c)
{
    const Value palette = f_surface_create(nullptr, kPaletteColumns, kPaletteRows);
    const Value src = f_surface_create(nullptr, kPaletteW, kPaletteH), dst = f_surface_create(nullptr, kPaletteW, kPaletteH);
    auto dot = [](int x, int y, uint32_t colour, double alpha) {
        f_draw_set_colour(nullptr, double(colour));
        f_draw_set_alpha(nullptr, alpha);
        f_draw_rectangle(nullptr, x, y, x, y, false);
    };
    f_gpu_set_blendenable(nullptr, false);
    f_surface_set_target(nullptr, palette);
    for (int row = 0; row < kPaletteRows; ++row)
        for (int column = 0; column < kPaletteColumns; ++column)
            dot(column, row, PaletteColour(column, row), 1);
    f_surface_reset_target(nullptr);
    f_surface_set_target(nullptr, src);
    f_draw_clear_alpha(nullptr, 0x30A0F0, 1);
    for (int column = 0; column < kPaletteColumns; ++column) {
        dot(column, 0, PaletteColour(column, 0), 1);
        dot(column, 1, PaletteColour(column, 2), 1);
        dot(column, 2, PaletteColour(column, 0) + 1, 1);     // red one level up
        dot(column, 3, PaletteColour(column, 0) + 0x101, 1); // red and green
        dot(column, 4, PaletteColour(column, 2), 0.5);
        dot(column + 8, 5, PaletteColour(column, 1), 1); // a new colour, searched for in no row
        dot(column + 8, 6, 0x102030 * uint32_t(column + 1), 1);
    }
    dot(3, 6, PaletteColour(3, 0), 0); // clear, its colour a searched one
    f_surface_reset_target(nullptr);
    f_gpu_set_blendenable(nullptr, true);
    f_draw_set_colour(nullptr, 0xFFFFFF);
    f_draw_set_alpha(nullptr, 1);

    f_surface_set_target(nullptr, dst);
    f_draw_clear_alpha(nullptr, 0x406080, 0.75);
    f_gpu_set_tex_filter(nullptr, c.filter);
    f_shader_set(nullptr, shader);
    f_texture_set_stage(nullptr, f_shader_get_sampler_index(nullptr, shader, "sm_Palette"),
                        f_surface_get_texture(nullptr, palette));
    Uniforms uniforms = {{"u_Offset", {c.offset}}};
    if (!c.sprite)
        uniforms.insert(uniforms.end(), {{"u_Original", {c.original}}, {"u_Color", {0.9, 0.1, 0.4}}, {"u_Blend", {c.blend}}});
    SetUniforms(shader, uniforms);
    if (c.tinted)
        f_draw_surface_ext(nullptr, src, 0, 0, 1, 1, 0, 0x80FF40, 0.6);
    else
        f_draw_surface(nullptr, src, 0, 0);
    f_shader_reset(nullptr);
    f_gpu_set_tex_filter(nullptr, false);
    f_surface_reset_target(nullptr);
    const std::string out = SurfaceWords(dst, kPaletteW, kPaletteH);
    for (const Value& s : {palette, src, dst})
        f_surface_free(nullptr, s);
    return out;
}

// Slopes: points on either side of each hypotenuse (instance at (x, y), the point relative to it).
struct SlopePoint {
    int32_t object, x, y;
    int32_t px, py;
    bool solid;
};
const SlopePoint kSlopePoints[] = {
    {obj::o_Slope45_TL, 100, 100, 1, 14, true},    {obj::o_Slope45_TL, 100, 100, 14, 1, false},
    {obj::o_Slope45_TR, 140, 100, 14, 14, true},   {obj::o_Slope45_TR, 140, 100, 1, 1, false},
    {obj::o_SlopeLong_TL, 200, 100, 30, 15, true}, {obj::o_SlopeLong_TL, 200, 100, 30, 2, false},
    {obj::o_Slope_71, 300, 100, 1, 30, true},      {obj::o_Slope_71, 300, 100, 14, 2, false},
    {obj::o_SlopeLong_CL, 400, 100, 1, 1, true},   {obj::o_SlopeLong_CL, 400, 100, 30, 14, false},
};

// A shader of the test's own beside the game's (the plain vertex stage and
// the given fragment stage); its index among the shaders.
int32_t AddShader(harness::GameHarness* h, const char* name, const char* fragment)
{
    gamedata::ShaderResourceRecord record;
    record.name = name;
    record.vertexSource = gamedata::ShaderSource_PlainVertex();
    record.fragmentSource = fragment;
    record.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    h->Project().shaders.push_back(record);
    return int32_t(h->Project().shaders.size()) - 1;
}

// One start of the game serves every test here: a test room with the
// slopes, and every probe taken after the room started.
class GameAssets : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        harness::GameHarness h;
        ASSERT_TRUE(h.Ready()) << h.Error();
        harness::TestRoom& room = h.AddRoom("r_test_assets", 640, 360);
        std::vector<int32_t> placed;
        for (const SlopePoint& p : kSlopePoints)
            if (std::find(placed.begin(), placed.end(), p.object) == placed.end()) {
                room.Place(p.object, p.x, p.y);
                placed.push_back(p.object);
            }
        ProbeShaders(&h);
        for (const PixelCase& c : kPixelCases)
            h.Probe(0, c.what, [&c] { return std::to_string(DrawThrough(c)); });
        for (const BlurRowCase& c : kBlurRows)
            h.Probe(0, c.what, [&c] { return BloomBlurRow(c); });
        g_OneStageBlur = AddShader(&h, "sh_test_bloom_blur_one_stage", kBloomBlurOneStage);
        for (const BlurStagesCase& c : kBlurStages) {
            h.Probe(0, c.what, [&c] { return BlurThrough(sh::sh_bloom_blur, c); });
            h.Probe(0, std::string(c.what) + ", one stage", [&c] { return BlurThrough(g_OneStageBlur, c); });
        }
        for (const TexelBlurCase& c : kTexelBlurs) {
            h.Probe(0, c.what, [&c] { return TexelBlurThrough(sh::sh_bloom_blur_texels, c); });
            h.Probe(0, std::string(c.what) + ", filtered taps", [&c] { return TexelBlurThrough(g_OneStageBlur, c); });
        }
        for (const TexelBlurCase& c : kOneTexelBlurs) {
            h.Probe(0, c.what, [&c] { return TexelBlurThrough(sh::sh_bloom_blur_texel, c); });
            h.Probe(0, std::string(c.what) + ", whole-texel loop",
                    [&c] { return TexelBlurThrough(sh::sh_bloom_blur_texels, c); });
        }
        for (const BoxBlurCase& c : kBoxBlurs) {
            h.Probe(0, c.what, [&c] { return BoxBlurThrough(sh::sh_blur_texels, c); });
            h.Probe(0, std::string(c.what) + ", the loop", [&c] { return BoxBlurThrough(sh::sh_blur, c); });
        }
        g_TwoReadComposite = AddShader(&h, "sh_test_bloom_composite_two_reads", kBloomCompositeTwoReads);
        for (const CompositeCase& c : kComposites) {
            h.Probe(0, c.what, [&c] { return CompositeThrough(sh::sh_bloom_composite, c); });
            h.Probe(0, std::string(c.what) + ", two reads", [&c] { return CompositeThrough(g_TwoReadComposite, c); });
        }
        for (size_t i = 0; i < std::size(kInterpolations); ++i) {
            const InterpolationCase& c = kInterpolations[i];
            const std::vector<gamedata::ShaderResourceRecord>& shaders = h.Project().shaders;
            const auto game = std::find_if(shaders.begin(), shaders.end(), [&c](const auto& r) { return r.name == c.shader; });
            ASSERT_NE(game, shaders.end()) << c.shader;
            const int32_t index = int32_t(game - shaders.begin());
            const std::string earlier = Interpolated(game->fragmentSource.value_or(""));
            ASSERT_NE(earlier, game->fragmentSource.value_or("")) << c.shader << " interpolates every varying already";
            g_Interpolated[i] = AddShader(&h, (std::string("sh_test_interpolated_") + std::to_string(i)).c_str(), earlier.c_str());
            h.Probe(0, c.what, [&c, index] { return PassThrough(index, c.uniforms, c.alpha, 384, 216); });
            h.Probe(0, std::string(c.what) + ", interpolated",
                    [&c, i] { return PassThrough(g_Interpolated[i], c.uniforms, c.alpha, 384, 216); });
        }
        g_OldPalette = AddShader(&h, "sh_test_palette_old", kPaletteReadInTheSearch);
        g_OldPaletteSprite = AddShader(&h, "sh_test_palette_sprite_old", kPaletteSpriteReadInTheSearch);
        for (const PaletteCase& c : kPaletteCases) {
            h.Probe(0, c.what, [&c] { return PaletteThrough(c.sprite ? sh::sh_palette_sprite : sh::sh_palette, c); });
            h.Probe(0, std::string(c.what) + ", read in the search",
                    [&c] { return PaletteThrough(c.sprite ? g_OldPaletteSprite : g_OldPalette, c); });
        }
        ProbeOtherKinds(&h);
        ProbeLookedUp(&h);
        h.Probe(0, "slope hits", [] {
            std::string out;
            for (const SlopePoint& p : kSlopePoints)
                out += f_collision_point(nullptr, p.x + p.px, p.y + p.py, obj::parent_Slope, true, false).Real() >= 0
                           ? "1"
                           : "0";
            return out;
        });
        run_ = new harness::RunResult(h.Run(1));
    }
    static void TearDownTestSuite()
    {
        delete run_;
        run_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(run_, nullptr);
        ASSERT_EQ(run_->exitCode, 0) << run_->output;
        ASSERT_TRUE(run_->errors.empty()) << run_->errors.front();
    }
    static void ProbeShaders(harness::GameHarness* h);
    static void ProbeOtherKinds(harness::GameHarness* h);
    static void ProbeLookedUp(harness::GameHarness* h);
    static harness::RunResult* run_;
};
harness::RunResult* GameAssets::run_ = nullptr;

void GameAssets::ProbeShaders(harness::GameHarness* h)
{
    struct Names {
        int32_t index;
        std::string name;
        std::vector<std::string> uniforms, samplers;
    };
    std::vector<Names> shaders;
    const std::vector<const gamegen::Asset*> list = h->Manifest().KindAssets(4);
    for (size_t i = 0; i < list.size(); ++i)
        shaders.push_back({int32_t(i), list[i]->name, list[i]->Names("uniforms"), list[i]->Names("samplers")});
    h->Probe(0, "shaders", [shaders] {
        std::string wrong;
        for (const Names& s : shaders) {
            if (!f_shader_is_compiled(nullptr, s.index).Bool())
                wrong += s.name + " does not build; ";
            for (const std::string& u : s.uniforms)
                if (f_shader_get_uniform(nullptr, s.index, u).Real() < 0)
                    wrong += s.name + " lacks uniform " + u + "; ";
            for (const std::string& u : s.samplers)
                if (f_shader_get_sampler_index(nullptr, s.index, u).Real() < 0)
                    wrong += s.name + " lacks sampler " + u + "; ";
        }
        return wrong.empty() ? "ok " + std::to_string(shaders.size()) : wrong;
    });
}

void GameAssets::ProbeOtherKinds(harness::GameHarness* h)
{
    h->Probe(0, "soft", [] {
        const Value channel = f_animcurve_get_channel(nullptr, f_animcurve_get(nullptr, ac::ac_platform_soft), "soft");
        std::string out;
        for (double t : {0.0, 0.2, 1.0})
            out += Num(f_animcurve_channel_evaluate(nullptr, channel, t).Real()) + " ";
        return out;
    });
    h->Probe(0, "blur radius", [] {
        return Num(f_fx_get_parameter(nullptr, f_fx_create(nullptr, "_filter_large_blur"), "g_Radius").Real());
    });
    h->Probe(0, "characters", [] {
        const Value sprites = f_texturegroup_get_sprites(nullptr, "Characters");
        const Value pages = f_texturegroup_get_textures(nullptr, "Characters");
        const Value defaults = f_texturegroup_get_textures(nullptr, "Default");
        std::string out = std::to_string(sprites.Length()) + " sprite " + Num(sprites.At(0).Real()) + ", pages " +
                          std::to_string(pages.Length());
        for (int32_t i = 0; i < defaults.Length(); ++i)
            for (int32_t k = 0; k < pages.Length(); ++k)
                if (defaults.At(i).Real() == pages.At(k).Real())
                    out += ", a page shared with Default";
        return out;
    });
    h->Probe(0, "streams", [] {
        std::string out;
        const Value group = f_audio_group_get_assets(nullptr, 0);
        for (int32_t song : {snd::msc_none, snd::msc_ns_none, snd::msc_zeruzadu, snd::msc_ns_cave}) {
            bool listed = false;
            for (int32_t i = 0; i < group.Length(); ++i)
                listed = listed || group.At(i).Real() == song;
            out += std::string(f_audio_exists(nullptr, song).Bool() ? "exists" : "missing") +
                   (listed ? " in group 0" : " outside group 0") + ", ";
        }
        return out + (f_file_exists(nullptr, "msc_zeruzadu.ogg").Bool() ? "file beside" : "no file");
    });
}

// The names the game puts together at run time, as it puts them together.
std::vector<std::string> NameSeries()
{
    std::vector<std::string> names;
    auto series = [&](const std::string& prefix, int from, int to) {
        for (int n = from; n <= to; ++n)
            names.push_back(prefix + std::to_string(n));
    };
    series("snd_boing_0", 1, 6);
    series("snd_squeak_0", 0, 4);
    series("snd_break_candle_0", 0, 2);
    for (const char* surface : {"gravel", "tiles", "wood"})
        series(std::string("snd_footsteps_") + surface + "_0", 1, 6);
    series("s_vfx_attack_dealer_sword_0", 0, 2);
    series("s_vfx_attack_dealer_dagger_0", 0, 4);
    series("s_vfx_attack_dealer_pickaxe_0", 0, 1);
    series("s_env_Grass_0", 0, 3);
    series("s_env_vines_0", 0, 3);
    return names;
}

// A sheet's cells as the game picks them: each cell drawn alone, one pixel of
// its inside (clear of its number) read back.
std::string CellColours(int32_t sprite, int32_t w, int32_t h, int32_t cells, int32_t columns)
{
    const Value surface = f_surface_create(nullptr, 16, 16);
    std::string out;
    for (int32_t n = 0; n < cells; ++n) {
        f_surface_set_target(nullptr, surface);
        f_draw_clear_alpha(nullptr, 0, 1);
        f_draw_sprite_part(nullptr, sprite, 0, (n % columns) * w, (n / columns) * h, w, h, 0, 0);
        f_surface_reset_target(nullptr);
        out += std::to_string(f_surface_getpixel(nullptr, surface, 1, h - 2).Int64()) + " ";
    }
    f_surface_free(nullptr, surface);
    return out;
}

void GameAssets::ProbeLookedUp(harness::GameHarness* h)
{
    h->Probe(0, "hard", [] {
        const Value channel = f_animcurve_get_channel(nullptr, f_animcurve_get(nullptr, 0), "hard");
        std::string out;
        for (double t : {0.0, 0.25, 0.55, 1.0})
            out += Num(f_animcurve_channel_evaluate(nullptr, channel, t).Real()) + " ";
        // The settle reads it every 0.02 and ends at its first 0.
        int steps = 0;
        for (double t = 0; steps < 100 && f_animcurve_channel_evaluate(nullptr, channel, t).Real() != 0; t += 0.02)
            ++steps;
        return out + "ends after " + std::to_string(steps);
    });
    h->Probe(0, "series", [] {
        std::string missing;
        for (const std::string& name : NameSeries())
            if (f_asset_get_index(nullptr, name).Real() < 0)
                missing += name + " ";
        return missing.empty() ? "all there" : "missing " + missing;
    });
    h->Probe(0, "characters printed", [] {
        std::string out;
        for (int font = 0; font <= 9; font += 9) {
            f_draw_set_font(nullptr, font);
            for (const char* text : {"\uC350", "\uC738", "\uC73F", "A"})
                out += f_string_width(nullptr, text).Real() > 0 ? "1" : "0";
            out += " ";
        }
        return out;
    });
    h->Probe(0, "item cells", [] { return CellColours(spr::s_item_sheet, 16, 16, 21, 20); });
    h->Probe(0, "key cells", [] { return CellColours(spr::s_keys_keyboard, 8, 9, 16, 4); });
    h->Probe(0, "large key cells", [] { return CellColours(spr::s_keys_large, 16, 16, 16, 4); });
    h->Probe(0, "mask heights", [] {
        std::string out;
        for (int32_t sprite = 88; sprite <= 94; ++sprite)
            out += Num(f_sprite_get_bbox_bottom(nullptr, sprite).Real() - f_sprite_get_bbox_top(nullptr, sprite).Real() +
                       1) + " ";
        return out;
    });
    h->Probe(0, "autotile sets", [] {
        std::string out;
        for (int32_t set : {ts::ts_7, ts::ts_9, ts::ts_10}) {
            const Value info = f_tileset_get_info(nullptr, set);
            out += Num(f_variable_struct_get(nullptr, info, "tile_columns").Real()) + "x" +
                   Num(f_variable_struct_get(nullptr, info, "tile_count").Real()) + " ";
        }
        return out;
    });
}

// Every cell's colour differs from every other's.
void ExpectDistinct(const std::string& colours, size_t count)
{
    std::vector<std::string> seen;
    for (size_t at = 0; at < colours.size();) {
        const size_t end = colours.find(' ', at);
        seen.push_back(colours.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(seen.size(), count) << colours;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << colours;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "0"), 0) << colours; // none is empty
}

TEST_F(GameAssets, WhatTheGameLooksUpIsThere)
{
    EXPECT_EQ(run_->Text("hard"), "1 -0.6 0.3 0 ends after 50");
    EXPECT_EQ(run_->Text("series"), "all there");
    // Both fonts hold the characters printed besides ASCII.
    EXPECT_EQ(run_->Text("characters printed"), "1111 1111 ");
    ExpectDistinct(run_->Text("item cells"), 21);
    ExpectDistinct(run_->Text("key cells"), 16);
    ExpectDistinct(run_->Text("large key cells"), 16);
    EXPECT_EQ(run_->Text("mask heights"), "6 7 8 9 10 24 14 ");
    EXPECT_EQ(run_->Text("autotile sets"), "7x84 7x84 7x84 ");
}

TEST_F(GameAssets, EveryShaderBuildsAndAnswersTheNamesItsCallersLookUp)
{
    EXPECT_EQ(run_->Text("shaders"), "ok " + std::to_string(sh::kCount));
    EXPECT_GT(sh::kCount, sh::__tb_sdf_shader); // SDF text draws through the game's own data
}

TEST_F(GameAssets, ShadersDoWhatTheirCallersNeed)
{
    for (const PixelCase& c : kPixelCases) {
        const uint32_t got = uint32_t(run_->Number(c.what));
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int(got >> shift & 0xFF), int(c.expect >> shift & 0xFF), 2)
                << c.what << ": got " << std::hex << got << " expected " << c.expect;
    }
}

// Each tap within blur_steps weighs its Gaussian share of the sum of all of
// them (weights, taps too light to show included); none reaches past them.
TEST_F(GameAssets, TheBloomBlurWeighsOnlyTheTapsWithinItsSteps)
{
    for (const BlurRowCase& c : kBlurRows) {
        const std::string got = run_->Text(c.what);
        std::vector<int> red;
        for (size_t at = 0, end; (end = got.find(' ', at)) != std::string::npos; at = end + 1)
            red.push_back(std::stoi(got.substr(at, end - at)));
        const int reach = c.Reach();
        ASSERT_EQ(red.size(), size_t(2 * reach + 3)) << c.what << ": " << got;
        auto weight = [&](int i) {
            const double x = i / c.steps;
            return std::exp(-x * x / (2 * c.sigma * c.sigma + 0.0001));
        };
        double total = 0;
        for (int i = -reach; i <= reach; ++i)
            total += weight(i);
        for (int d = -reach - 1; d <= reach + 1; ++d)
            EXPECT_NEAR(red[size_t(d + reach + 1)], std::abs(d) > reach ? 0 : 255 * weight(d) / total, 1.5)
                << c.what << ", " << d << " from the dot: " << got;
    }
}

// The picture a shader draws now (probe `what`) is the one its earlier
// form drew (probe `what` + `before`), to the bit, and a picture, not one
// colour.
void ExpectTheEarlierPicture(const harness::RunResult& run, const std::string& what, const char* before)
{
    const std::string now = run.Text(what), earlier = run.Text(what + before);
    EXPECT_EQ(now, earlier) << what;
    std::set<std::string> seen;
    for (size_t at = 0; at + 9 <= now.size(); at += 9)
        seen.insert(now.substr(at, 8));
    EXPECT_GE(seen.size(), 4u) << what << ": " << now;
}

// The blur's vertex stage works out its uniforms' share once a vertex: the
// picture is the single-stage blur's to the bit, across a table of steps,
// widths, texel sizes, directions and filtering.
TEST_F(GameAssets, TheTwoStageBloomBlurDrawsWhatTheSingleStageOneDraws)
{
    for (const BlurStagesCase& c : kBlurStages)
        ExpectTheEarlierPicture(*run_, c.what, ", one stage");
}

// The whole-texel blur draws what the filtered taps draw, within two 8-bit
// levels a channel: the filter rounds its blend weights and each tap's
// blend to 8 bits, the whole texels' weights are worked out in floats (one
// level holds all but one channel of one pixel here; each tap's two texel
// weights swapped are off by 3 to 46 levels).
TEST_F(GameAssets, TheWholeTexelBloomBlurDrawsWhatTheFilteredTapsDraw)
{
    for (const TexelBlurCase& c : kTexelBlurs) {
        const std::string now = run_->Text(c.what), taps = run_->Text(std::string(c.what) + ", filtered taps");
        ASSERT_EQ(now.size(), taps.size()) << c.what;
        ASSERT_EQ(now.size(), size_t(9 * 63)) << c.what << ": " << now;
        int worst = 0;
        for (size_t at = 0; at + 9 <= now.size(); at += 9)
            for (size_t byte = 0; byte < 8; byte += 2) {
                const int a = std::stoi(now.substr(at + byte, 2), nullptr, 16),
                          b = std::stoi(taps.substr(at + byte, 2), nullptr, 16);
                worst = std::max(worst, std::abs(a - b));
            }
        EXPECT_LE(worst, 2) << c.what << "\n now:  " << now << "\n taps: " << taps;
    }
}

// Within one texel a side the whole-texel blur without its loop draws what
// the loop draws, to the bit.
TEST_F(GameAssets, TheOneTexelBloomBlurDrawsWhatTheWholeTexelLoopDraws)
{
    for (const TexelBlurCase& c : kOneTexelBlurs)
        ExpectTheEarlierPicture(*run_, c.what, ", whole-texel loop");
}

// Where its taps fall on whole texels the box blur without its loop draws
// what the loop draws, to the bit.
TEST_F(GameAssets, TheWholeTexelBoxBlurDrawsWhatTheLoopDraws)
{
    for (const BoxBlurCase& c : kBoxBlurs)
        ExpectTheEarlierPicture(*run_, c.what, ", the loop");
}

// The bloom composite takes its glow and the glow's alpha from one read of
// the texture it draws: the picture is the two-read composite's to the bit,
// over translucent pictures and a table of intensities.
TEST_F(GameAssets, TheOneReadBloomCompositeDrawsWhatTheTwoReadOneDraws)
{
    for (const CompositeCase& c : kComposites)
        ExpectTheEarlierPicture(*run_, c.what, ", two reads");
}

// The passes that take their colour flat, and their texture coordinate
// without perspective where they read texels at their centres, draw what
// they drew with both interpolated, to the bit.
TEST_F(GameAssets, FlatColouredPassesDrawWhatTheInterpolatedOnesDraw)
{
    for (const InterpolationCase& c : kInterpolations)
        ExpectTheEarlierPicture(*run_, c.what, ", interpolated");
}

// The palette shaders read a found colour's new one after the search: the
// picture is the one they drew reading it inside, to the bit. Opaque
// colours of the searched row become their column's new colour (the first
// column of a colour found twice), a colour outside the search's reach
// stays as it is.
TEST_F(GameAssets, PaletteShadersDrawWhatTheyDrewReadingTheNewColourInTheSearch)
{
    for (const PaletteCase& c : kPaletteCases) {
        const std::string now = run_->Text(c.what), before = run_->Text(std::string(c.what) + ", read in the search");
        EXPECT_EQ(now, before) << c.what;
        ASSERT_EQ(now.size(), size_t(9 * kPaletteW * kPaletteH)) << c.what;
        auto at = [&](int x, int y) { return std::stoul(now.substr(size_t(9 * (y * kPaletteW + x)), 8), nullptr, 16); };
        if (c.tinted || c.blend != 0 || c.original != 0)
            continue;
        const int row = int(c.offset * kPaletteRows);
        for (int column : {0, 2, 5, 7})
            EXPECT_EQ(at(column, 0), 0xFF000000u | PaletteColour(column == 5 ? 2 : column, row)) << c.what << ", " << column;
        EXPECT_EQ(at(1, 2), 0xFF000000u | PaletteColour(1, row)) << c.what;
        EXPECT_EQ(at(4, 3), 0xFF000000u | (PaletteColour(4, 0) + 0x101)) << c.what;
    }
}

TEST_F(GameAssets, CurveFilterTextureGroupsAndStreamsAreWhereTheGameLooks)
{
    EXPECT_EQ(run_->Text("soft"), "-0.25 -1 0 "); // sinks first; 0 only at the end
    EXPECT_EQ(run_->Text("blur radius"), "1");
    // The nine portraits (the default one first) on one page of their own.
    EXPECT_EQ(run_->Text("characters"), "9 sprite " + std::to_string(spr::s_portrait_default) + ", pages 1");
    EXPECT_EQ(run_->Text("streams"),
              "exists in group 0, exists in group 0, exists in group 0, exists in group 0, file beside");
}

// Slopes collide with their triangles, not their boxes, found through
// parent_Slope as the player's movement looks for them.
TEST_F(GameAssets, SlopesCollideWithPreciseTriangles)
{
    std::string expect;
    for (const SlopePoint& p : kSlopePoints)
        expect += p.solid ? "1" : "0";
    EXPECT_EQ(run_->Text("slope hits"), expect);
}

} // namespace

} // namespace assets_test
