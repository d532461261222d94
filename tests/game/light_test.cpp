// Post-processing and light in a running game: the full-screen passes read
// back against their formulas, the field of view's records and centre, the
// glitch wrapper's noise and setters, the effect scripts on the overlay and
// its easing, the overlay's chain on the screen, light points fading, the
// darkness pass and the play clock.
#include "game_calls.h"
#include "game_cases.h"

#include "draw/shader.h"
#include "game_index.h"
#include "state.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace light_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

constexpr int kSize = 16;
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;

// --- globals -----------------------------------------------------------------------------------

using game_calls::G;
using game_calls::SetG;

// --- pictures -----------------------------------------------------------------------------------

using game_calls::MainSelf;
using game_calls::M;
void Switch(const char* name, bool on)
{
    SetMember(Member(Member(G("Settings"), "VISUAL"), "SHADERS"), name, on);
}

// A surface of one colour, or red left of `split` and blue from it on.
Value Surface(uint32_t colour, int split = -1)
{
    const Value s = f_surface_create(nullptr, kSize, kSize);
    f_surface_set_target(nullptr, s);
    f_draw_clear(nullptr, double(colour));
    if (split >= 0) {
        f_draw_clear(nullptr, double(kRed));
        f_draw_rectangle_colour(nullptr, split, 0, kSize, kSize, double(kBlue), double(kBlue), double(kBlue),
                                double(kBlue), false);
    }
    f_surface_reset_target(nullptr);
    return s;
}
// The pixels (x, 8) of the main surface after the pass, as "rrggbb" each.
std::string After(const std::function<void(const Value&, const Value&)>& pass, const Value& main,
                  std::initializer_list<int> xs)
{
    const Value work = Surface(0);
    pass(main, work);
    std::string out;
    for (int x : xs)
        out += (out.empty() ? "" : " ") + Hex(f_surface_getpixel(nullptr, main, x, 8).Real());
    f_surface_free(nullptr, main);
    f_surface_free(nullptr, work);
    return out;
}

// A texture whose every texel is one colour: a lookup table mapping every colour to it.
Value FlatTexture(uint32_t colour)
{
    const Value s = f_surface_create(nullptr, 256, 16);
    f_surface_set_target(nullptr, s);
    f_draw_clear(nullptr, double(colour));
    f_surface_reset_target(nullptr);
    const Value sprite = f_sprite_create_from_surface(nullptr, s, 0, 0, 256, 16, false, false, 0, 0);
    f_surface_free(nullptr, s);
    return f_sprite_get_texture(nullptr, sprite, 0);
}

// A test room with the game's state the effects read: the main controller as
// a plain store (with the view values it mirrors from the camera), the
// settings and run state of a new file, the camera, input and illumination
// controllers and, when `overlay`, the post-processing overlay.
harness::TestRoom& LightRoom(harness::GameHarness& h, const char* name, uint32_t colour = 0xFFFFFF,
                             bool overlay = false, int32_t width = 384, int32_t height = 216)
{
    h.BareObject(obj::o_Controller_main);
    // The view stays where the room puts it: no camera moves it after a player.
    h.BareObject(obj::o_Controller_camera);
    harness::TestRoom& room = h.AddRoom(name, width, height);
    room.Background("Back", 100, -1, colour);
    room.View(0, 0, 0, width, height, width, height);
    // The view as the main controller mirrors it from the camera.
    room.Place(obj::o_Controller_main, 0, 0,
               {{"CAMERA_W", double(width)}, {"CAMERA_H", double(height)}, {"VW_X", 0.0}, {"VW_Y", 0.0}});
    // The particle systems and types the main controller's Create makes,
    // before any placed effect's Create asks the particle scripts for one.
    const int32_t systems = h.AddObject("o_test_particle_systems", {{"Create_0", [](TBObjectBase*, TBObjectBase*) {
                                            for (const Var* system : {&v_P_SYSTEM_FG, &v_P_SYSTEM, &v_P_SYSTEM_BG})
                                                game::ObjectVar_Set(obj::o_Controller_main, *system,
                                                                    f_part_system_create(nullptr));
                                            L(ovl_Script_default_set_settings); // the particle amount
                                            global[v_grass_color] = Arr({0, 0});  // as the start-up object sets it
                                            game::ObjectVar_Set(obj::o_Controller_main, v_particles_list,
                                                                L(ovl_Script_particles_set_list));
                                        }}});
    room.Place(systems, 0, 0);
    room.Place(obj::o_Controller_camera, 0, 0, {{"screen_ratio", 1.0}});
    h.Probe(0, "state", [overlay] {
        game::ObjectVar_Set(obj::o_Controller_main, v_players_list, f_ds_list_create(nullptr));
        game::ObjectVar_Set(obj::o_Controller_main, v_ROOM_IS_MENU, false);
        game::ObjectVar_Set(obj::o_Controller_main, v_room_autotile,
                            Obj({{"layers", Obj({{"name", Arr({"TILES_MAIN", "TILES_BG"})}})}}));
        L(ovl_Script_default_set_file);
        L(ovl_Script_default_set_settings);
        M(ovl_Script_default_set_controls); // the input controller, whose pad the camera drives
        // Made once the view values are there: its Create sizes the light map by the camera.
        f_instance_create_depth(nullptr, 0, 0, 0, obj::o_Controller_illumination);
        // The room started before the run state existed: its darkness as Room Start would take it.
        game::ObjectVar_Set(obj::o_Controller_illumination, v_dark_act, G("ROOM_DARK"));
        if (overlay)
            f_instance_create_depth(nullptr, 0, 0, -900, obj::o_PostProcess_Overlay);
        return std::string();
    });
    return room;
}

// --- the passes ---------------------------------------------------------------------------------

TEST(PostProcessing, EachPassDrawsItsFormulaBackOverTheMainSurface)
{
    const double grey = 0.299 * 255;
    auto brightSat = [](double b, double s) {
        return [=](const Value& m, const Value& w) { M(ovl_Script_draw_surface_bright_sat, {m, w, b, s}); };
    };
    auto chroma = [](const Value& m, const Value& w) { M(ovl_Script_draw_surface_chroma_aberration, {m, w, 2}); };
    auto radial = [](const Value& m, const Value& w) {
        M(ovl_Script_draw_surface_radial_blur, {m, w, Arr({192, 108}), 0, 2});
    };
    auto lut = [](double strength) {
        return [=](const Value& m, const Value& w) {
            M(ovl_Script_draw_surface_recolorize_LUT, {m, w, strength, FlatTexture(0x00C800)});
        };
    };
    std::vector<Case> cases = {
        // Brightness 0.25 halves every channel; saturation 0 leaves the grey.
        {"bright half", [&] { return Value(After(brightSat(0.25, 0.5), Surface(0x3264C8), {8})); }, "\"643219\""},
        {"saturation 0", [&] { return Value(Near(After(brightSat(0.5, 0), Surface(kRed), {8}), grey, grey, grey)); },
         "true"},
        // Red from 2 pixels right, blue from 2 pixels left: the edge at 4 goes black at 4 and 5.
        {"chroma", [&] { return Value(After(chroma, Surface(0, 8), {3, 6, 9, 10})); }, "\"ff0000 000000 000000 0000ff\""},
        {"chroma off",
         [&] {
             Switch("chroma", false);
             const std::string out = After(chroma, Surface(0, 8), {6});
             Switch("chroma", true);
             return Value(out);
         },
         "\"ff0000\""},
        // Zoom 2 about the centre: pixel 2 shows what lay at 5.25, right of the edge.
        {"radial", [&] { return Value(After(radial, Surface(0, 4), {2, 15})); }, "\"0000ff 0000ff\""},
        {"radial goes with the bloom switch",
         [&] {
             Switch("bloom", false);
             const std::string out = After(radial, Surface(0, 4), {2});
             Switch("bloom", true);
             return Value(out);
         },
         "\"ff0000\""},
        {"lut", [&] { return Value(After(lut(1), Surface(0x3264C8), {8})); }, "\"00c800\""},
        {"lut half", [&] { return Value(Near(After(lut(0.5), Surface(0x3264C8), {8}), 100, 150, 25)); }, "true"},
        {"lut leaves the alpha at 1", [&] {
             f_draw_set_alpha(nullptr, 0.5);
             M(ovl_Script_draw_surface_recolorize_LUT, {Surface(0), Surface(0), 1, FlatTexture(0)});
             return f_draw_get_alpha(nullptr);
         }, "1"},
    };
    RunCases(cases, {}, [](harness::GameHarness& h) {
        LightRoom(h, "r_test_passes");
    });
}

// A square surface of side `side` whose bytes come from a seeded sequence:
// every level of every channel, clear and translucent texels among them;
// the lower half dark (colour levels 0 to 7, black among them).
Value NoiseSurface(int side, uint32_t seed)
{
    const Value s = f_surface_create(nullptr, side, side);
    const Value buffer = f_buffer_create(nullptr, side * side * 4, 0, 1);
    for (int i = 0; i < side * side * 4; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const bool dark = i / 4 >= side * side / 2 && i % 4 != 3;
        f_buffer_write(nullptr, buffer, 1, double(seed >> (dark ? 29 : 24))); // buffer_u8
    }
    f_buffer_set_surface(nullptr, buffer, s, 0);
    f_buffer_delete(nullptr, buffer);
    return s;
}

// Every pixel of a surface, as "rrggbbaa" words in the surface's byte order.
std::string AllPixels(const Value& surface, int side)
{
    const Value buffer = f_buffer_create(nullptr, side * side * 4, 0, 1);
    handles::f_buffer_get_surface(nullptr, buffer, surface, 0);
    std::string out;
    char word[12];
    for (int i = 0; i < side * side; ++i) {
        std::snprintf(word, sizeof word, "%08x ", uint32_t(handles::f_buffer_peek(nullptr, buffer, i * 4, 5).Real()));
        out += word; // buffer_u32
    }
    f_buffer_delete(nullptr, buffer);
    return out;
}

// A pass over a main and a work surface.
using Pass = std::function<void(const Value&, const Value&)>;

// Both passes run over the same noise in the main and the work surface, at
// a drawing alpha, blend mode and filtering: "same" when both surfaces come
// out alike to the bit, else the first word that differs.
struct PassState {
    const char* what, *bloomWhat;
    double alpha;
    int32_t blend; // bm_normal 0, bm_add 1
    bool filter;
};
std::string SamePixels(const Pass& one, const Pass& other, const PassState& state)
{
    constexpr int kSide = 64;
    std::string pictures[2];
    int k = 0;
    for (const Pass* pass : {&one, &other}) {
        const Value m = NoiseSurface(kSide, 7), w = NoiseSurface(kSide, 11);
        f_draw_set_alpha(nullptr, state.alpha);
        f_gpu_set_blendmode(nullptr, state.blend);
        f_gpu_set_tex_filter(nullptr, state.filter);
        (*pass)(m, w);
        f_gpu_set_tex_filter(nullptr, false);
        f_gpu_set_blendmode(nullptr, 0);
        f_draw_set_alpha(nullptr, 1);
        pictures[k++] = AllPixels(m, kSide) + AllPixels(w, kSide); // the work surface from word 4096 on
        f_surface_free(nullptr, m);
        f_surface_free(nullptr, w);
    }
    if (pictures[0] == pictures[1])
        return "same";
    size_t at = 0;
    while (pictures[0][at] == pictures[1][at])
        ++at;
    at -= at % 9;
    return "word " + std::to_string(at / 9) + ": " + pictures[0].substr(at, 8) + " against " +
           pictures[1].substr(at, 8);
}

// Where a pass's shader keeps the picture as it is (the brightness and
// saturation pass at the settings' defaults, 0.5 and 0.5; the bloom's bright
// pass at a threshold of 0 and no range), the pass draws without the shader;
// both surfaces must come out as the shader leaves them, to the bit. The
// brightness pass is held against its steps written out with the shader;
// the bloom against itself at a threshold a hair above 0, which its shader
// draws and which keeps every colour as well.
TEST(PostProcessing, PassesWhoseShaderKeepsThePictureDrawWhatTheShaderDraws)
{
    const PassState states[] = {
        {"plain", "bloom, plain", 1, 0, false},
        {"translucent", "bloom, translucent", 0.6, 0, false},
        {"added", "bloom, added", 1, 1, false},
        {"filtered", "bloom, filtered", 1, 0, true},
        {"translucent, added and filtered", "bloom, translucent, added and filtered", 0.35, 1, true},
    };
    const Pass brightThroughShader = [](const Value& m, const Value& w) {
        const int32_t shader = sh::sh_brightness_saturation;
        f_surface_copy(nullptr, w, 0, 0, m);
        f_surface_set_target(nullptr, w);
        f_shader_set(nullptr, shader);
        for (const char* name : {"u_brightness", "u_saturation"})
            f_shader_set_uniform_f(nullptr, f_shader_get_uniform(nullptr, shader, name), 0.5);
        f_draw_surface(nullptr, m, 0, 0);
        f_shader_reset(nullptr);
        f_surface_reset_target(nullptr);
        f_surface_set_target(nullptr, m);
        f_draw_surface(nullptr, w, 0, 0);
        f_surface_reset_target(nullptr);
    };
    const Pass bright = [](const Value& m, const Value& w) { M(ovl_Script_draw_surface_bright_sat, {m, w, 0.5, 0.5}); };
    auto bloom = [](double threshold) {
        return Pass([=](const Value& m, const Value& w) {
            M(ovl_Script_draw_surface_bloom, {m, w, threshold, 0, 0.33, 0.13, 0, 0.5});
        });
    };
    std::vector<Case> cases;
    for (const PassState& state : states) {
        cases.push_back({state.what, [=] { return Value(SamePixels(brightThroughShader, bright, state)); },
                         "\"same\""});
        cases.push_back({state.bloomWhat, [=] { return Value(SamePixels(bloom(1e-9), bloom(0), state)); },
                         "\"same\""});
    }
    RunCases(cases, {}, [](harness::GameHarness& h) { LightRoom(h, "r_test_kept_pictures"); });
}

// The bloom of a 384 x 216 picture whose left half is white and the rest
// dark, at a window size factor and a blur: "reaches" where the work
// surface's red at (x, 108), past the half's edge, lies in [low, high].
std::string EdgeGlow(double screenSize, double blur, int x, int low, int high)
{
    SetMember(Member(G("Settings"), "VISUAL"), "screen_size", screenSize);
    const Value m = f_surface_create(nullptr, 384, 216), w = f_surface_create(nullptr, 384, 216);
    f_surface_set_target(nullptr, m);
    f_draw_clear(nullptr, double(0x100804));
    f_draw_rectangle_colour(nullptr, 0, 0, 191, 215, 16777215, 16777215, 16777215, 16777215, false);
    f_surface_reset_target(nullptr);
    M(ovl_Script_draw_surface_bloom, {m, w, 0.05, 0.025, 2, blur});
    const int red = std::stoi(Hex(f_surface_getpixel(nullptr, w, x, 108).Real()).substr(0, 2), nullptr, 16);
    f_surface_free(nullptr, m);
    f_surface_free(nullptr, w);
    return red >= low && red <= high ? "reaches" : "red " + std::to_string(red);
}

// The bright pass keeps what is brighter than the threshold; the blur of a
// flat picture is flat; the composite lays the glow, at an alpha of its
// brightness times the intensity, over the picture.
TEST(PostProcessing, BloomComposesItsGlowOverThePicture)
{
    const double c[] = {200, 150, 100};
    const double lum = (0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]) / 255;
    const double intensity = 0.5, sat = 0.5;
    double want[3];
    const double a = std::min(1.0, lum * intensity);
    for (int i = 0; i < 3; ++i)
        want[i] = ((lum * 255) * (1 - sat) + c[i] * sat) * intensity * a + c[i] * (1 - a);
    // A 384 x 216 picture whose bright pass keeps nothing (its grey is below
    // the threshold), with a 4 x 4 white spot at (100, 100) or without; the
    // blur's texel is one pixel (window size factor 1) and its reach 16
    // texels (blur 1). Answers the pixels named after the pass.
    const uint32_t dark = 0x100804;
    auto bloomed = [](uint32_t picture, bool spot, std::initializer_list<std::pair<int, int>> at) {
        SetMember(Member(G("Settings"), "VISUAL"), "screen_size", 1);
        const Value m = f_surface_create(nullptr, 384, 216), w = f_surface_create(nullptr, 384, 216);
        f_surface_set_target(nullptr, m);
        f_draw_clear(nullptr, double(picture));
        if (spot)
            f_draw_rectangle_colour(nullptr, 100, 100, 103, 103, 16777215, 16777215, 16777215, 16777215, false);
        f_surface_reset_target(nullptr);
        M(ovl_Script_draw_surface_bloom, {m, w, 0.05, 0.025, 2, 1});
        std::string out;
        for (const auto& [x, y] : at)
            out += (out.empty() ? "" : " ") + Hex(f_surface_getpixel(nullptr, m, x, y).Real());
        f_surface_free(nullptr, m);
        f_surface_free(nullptr, w);
        return out;
    };
    auto channel = [](const std::string& pixel, int i) { return std::stoi(pixel.substr(size_t(i) * 2, 2), nullptr, 16); };
    std::vector<Case> cases = {
        {"bloom",
         [&] {
             const std::string got = After(
                 [&](const Value& m, const Value& w) {
                     M(ovl_Script_draw_surface_bloom, {m, w, 0.05, 0.025, intensity});
                 },
                 Surface(0x6496C8), {8});
             return Value(Near(got, want[0], want[1], want[2]) ? "near" : got);
         },
         "\"near\""},
        // Nothing passes the bright pass: the picture comes back as it was.
        {"a dark picture stays", [&] { return Value(bloomed(dark, false, {{0, 0}, {100, 101}, {383, 215}})); },
         "\"040810 040810 040810\""},
        // The spot glows two pixels beside and above it and lifts the dark
        // there; far from it the picture is untouched; the spot stays bright
        // (its glow, laid over it, is its blurred self).
        {"a bright spot glows",
         [&] {
             const std::string px = bloomed(dark, true, {{98, 101}, {101, 98}, {300, 50}, {101, 101}});
             const std::string beside = px.substr(0, 6), above = px.substr(7, 6), spot = px.substr(21);
             const bool glows = channel(beside, 0) > 4 + 8 && channel(above, 0) > 4 + 8;
             const bool bright = channel(spot, 0) > 192 && channel(spot, 1) > 192 && channel(spot, 2) > 192;
             return Value(std::string(glows && bright ? "glows" : "no glow " + px) + " " + px.substr(14, 6));
         },
         "\"glows 040810\""},
        // A blur of 31 steps at a texel a step reaches 19 texels a side: the
        // glow of a picture's white left half reaches the work surface nine
        // texels past its edge (about four levels there, none with the taps
        // cut at eight texels).
        {"a wide blur reaches past eight texels",
         [&] { return Value(EdgeGlow(1, 2, 200, 2, 8)); }, "\"reaches\""},
        // 24 steps at a third of a texel (screen size 3) reach 5 texels a
        // side: the glow reaches the work surface two texels past the edge
        // (about twenty levels there, none with the blur cut at one texel).
        {"a blur of five texels reaches past one",
         [&] { return Value(EdgeGlow(3, 23.0 / 15, 193, 8, 40)); }, "\"reaches\""},
    };
    RunCases(cases, {}, [](harness::GameHarness& h) {
        LightRoom(h, "r_test_bloom");
    });
}

// Where a shader keeps the floats of one of its uniforms (what its next
// draw sends); null where it has none, *missing then saying what is missing.
uint8_t* UniformData(int32_t shader, const char* name, std::string* missing)
{
    const ShaderRecord* record = Shader_Lookup(shader);
    GR_Shader* device = record ? GR_Shader_Get(record->deviceShader) : nullptr;
    *missing = device ? "no uniform" : "no shader";
    if (device)
        for (const GRShaderUniform& u : device->uniforms)
            if (u.name == name)
                return device->buffers[size_t(u.buffer)].data.data() + u.offset;
    return nullptr;
}

// The floats a shader holds for one of its uniforms, "%.9g" each, joined by
// commas.
std::string UniformOf(int32_t shader, const char* name, int count)
{
    std::string out;
    const uint8_t* data = UniformData(shader, name, &out);
    if (!data)
        return out;
    out.clear();
    for (int i = 0; i < count; ++i) {
        float f;
        std::memcpy(&f, data + 4 * i, 4);
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", double(f));
        out += (i ? "," : "") + std::string(text);
    }
    return out;
}

// The uniforms the blur and the field of view's darkness hold, set to -1
// first so a pass that sets nothing leaves them so: "u_size=a,b,c u_posX=x
// u_posY=y u_rad=r texels:ov_Matrices=m" (the blur's size, the darkness's
// centre and radius, then the first of the matrices the whole-texel blur
// was last drawn with: it has no uniform of its own, as it reads the
// neighbouring texels, and each draw sends it the matrices).
struct FovUniform {
    int32_t shader;
    const char* name;
    int count;
    const char* label;
};
const FovUniform kFovUniforms[] = {{sh::sh_blur, "u_size", 3, "u_size"},
                                   {sh::sh_fov_darkness, "u_posX", 1, "u_posX"},
                                   {sh::sh_fov_darkness, "u_posY", 1, "u_posY"},
                                   {sh::sh_fov_darkness, "u_rad", 1, "u_rad"},
                                   {sh::sh_blur_texels, "ov_Matrices", 1, "texels:ov_Matrices"}};
// Sets the floats a shader holds for one of its uniforms to -1 in place,
// as its next draw would find them.
void UnsetUniformOf(int32_t shader, const char* name, int count)
{
    std::string missing;
    uint8_t* data = UniformData(shader, name, &missing);
    if (!data) {
        ADD_FAILURE() << missing << " " << name;
        return;
    }
    const float unset = -1;
    for (int i = 0; i < count; ++i)
        std::memcpy(data + 4 * i, &unset, 4);
}
void ClearFovUniforms()
{
    UnsetUniformOf(sh::sh_blur_texels, "ov_Matrices", 1);
    for (const FovUniform& u : kFovUniforms) {
        if (u.shader == sh::sh_blur_texels)
            continue;
        f_shader_set(nullptr, u.shader);
        const Value handle = f_shader_get_uniform(nullptr, u.shader, u.name);
        Value unset = Value::NewArray();
        for (int32_t i = u.count - 1; i >= 0; --i)
            unset[i] = -1;
        f_shader_set_uniform_f_array(nullptr, handle, unset);
        f_shader_reset(nullptr);
    }
}
std::string FovUniforms()
{
    std::string out;
    for (const FovUniform& u : kFovUniforms)
        out += (out.empty() ? "" : " ") + std::string(u.label) + "=" + UniformOf(u.shader, u.name, u.count);
    return out;
}

// The blur's and the field of view's uniforms, and the centre rule with the
// camera's offset scaled by the zoom.
TEST(PostProcessing, TheFieldOfViewCentresOnTheFollowedPointInTheView)
{
    auto fov = [](const char* setup, int x1, int y1, int x2, int y2) {
        return [=] {
            ClearFovUniforms();
            const Value a = Surface(0x3264C8), b = Surface(0), e = Surface(0);
            std::string s = setup;
            if (s == "camera") {
                const Value cam = f_instance_find(nullptr, obj::o_Controller_camera, 0);
                f_variable_instance_set(nullptr, cam, "camera_object_to_follow", -4);
                f_variable_instance_set(nullptr, cam, "x", 300);
                f_variable_instance_set(nullptr, cam, "y", 150);
                // The view as the main controller mirrors it, at zoom 2.
                f_variable_instance_set(nullptr, cam, "screen_ratio", 2);
                game::ObjectVar_Set(obj::o_Controller_main, v_VW_X, 100);
                game::ObjectVar_Set(obj::o_Controller_main, v_VW_Y, 50);
            }
            M(ovl_Script_draw_surface_fov, {a, b, e});
            const std::string pixels = Hex(f_surface_getpixel(nullptr, a, x1, y1).Real()) + " " +
                                       Hex(f_surface_getpixel(nullptr, a, x2, y2).Real());
            for (const Value& s : {a, b, e})
                f_surface_free(nullptr, s);
            return Value(FovUniforms() + "; " + pixels);
        };
    };
    auto base = [](bool filter) {
        return [=] {
            ClearFovUniforms();
            std::vector<Value> surfaces;
            for (int i = 0; i < 3; ++i)
                surfaces.push_back(f_surface_create(nullptr, 384, 216));
            f_gpu_set_tex_filter(nullptr, filter);
            M(ovl_Script_draw_surface_fov, {surfaces[0], surfaces[1], surfaces[2]});
            f_gpu_set_tex_filter(nullptr, false);
            for (const Value& s : surfaces)
                f_surface_free(nullptr, s);
            return Value("blur " + UniformOf(sh::sh_blur, "u_size", 3) + ", whole texels " +
                         UniformOf(sh::sh_blur_texels, "ov_Matrices", 1));
        };
    };
    std::vector<Case> cases = {
        {"no candidate", fov("", 8, 8, 0, 0),
         "\"u_size=384,216,1.25 u_posX=192 u_posY=108 u_rad=0.159999996 texels:ov_Matrices=-1; c86432 000000\""},
        {"blur record",
         [] {
             ClearFovUniforms();
             const Value s = Surface(0);
             M(ovl_Script_draw_surface_blur, {s, Value(), Value(), 2});
             f_surface_free(nullptr, s);
             return Value(FovUniforms());
         },
         "\"u_size=384,216,30 u_posX=-1 u_posY=-1 u_rad=-1 texels:ov_Matrices=-1\""},
        {"camera follows nothing", fov("camera", 4, 3, 15, 15),
         "\"u_size=384,216,1.25 u_posX=100 u_posY=50 u_rad=0.159999996 texels:ov_Matrices=-1; c86432 000000\""},
        {"menu room", [] {
             f_variable_instance_set(nullptr, f_instance_find(nullptr, obj::o_Controller_main, 0), "ROOM_IS_MENU", true);
             ClearFovUniforms();
             const Value a = Surface(0), b = Surface(0), e = Surface(0);
             M(ovl_Script_draw_surface_fov, {a, b, e});
             f_variable_instance_set(nullptr, f_instance_find(nullptr, obj::o_Controller_main, 0), "ROOM_IS_MENU", false);
             for (const Value& s : {a, b, e})
                 f_surface_free(nullptr, s);
             return Value(FovUniforms());
         }, "\"u_size=-1,-1,-1 u_posX=-1 u_posY=-1 u_rad=-1 texels:ov_Matrices=-1\""},
        // Surfaces of the base size: point sampled, the blur's taps read whole
        // texels and the whole-texel blur draws (with the view's matrices);
        // filtered, they blend and the loop draws.
        {"the base size, point sampled", base(false), "\"blur -1,-1,-1, whole texels 1\""},
        {"the base size, filtered", base(true), "\"blur 384,216,1.25, whole texels -1\""},
    };
    RunCases(cases, {}, [](harness::GameHarness& h) { LightRoom(h, "r_test_fov"); });
}

// --- shapes and sprite effects -------------------------------------------------------------------

// A black 16 x 16 surface is the target while `draw` runs; answers it (the caller frees it).
Value Drawn(const std::function<void()>& draw)
{
    const Value s = Surface(0);
    f_surface_set_target(nullptr, s);
    draw();
    f_surface_reset_target(nullptr);
    return s;
}
std::string Pixels(const Value& s, std::initializer_list<std::pair<int, int>> at)
{
    std::string out;
    for (const auto& [x, y] : at)
        out += (out.empty() ? "" : " ") + Hex(f_surface_getpixel(nullptr, s, x, y).Real());
    return out;
}
// Row y from x = 0 to 11: '#' white, '.' black, '?' anything else.
std::string Row(const Value& s, int y)
{
    std::string out;
    for (int x = 0; x < 12; ++x) {
        const std::string p = Hex(f_surface_getpixel(nullptr, s, x, y).Real());
        out += p == "ffffff" ? '#' : p == "000000" ? '.' : '?';
    }
    return out;
}
// A one-pixel white sprite with its origin on the pixel.
Value DotSprite()
{
    const Value s = Surface(0xFFFFFF);
    const Value sprite = f_sprite_create_from_surface(nullptr, s, 0, 0, 1, 1, false, false, 0, 0);
    f_surface_free(nullptr, s);
    return sprite;
}

TEST(Shapes, EachRoutineDrawsItsShape)
{
    auto dots = [](std::vector<Value> args) {
        return [=] {
            f_draw_set_colour(nullptr, 0xFFFFFF);
            const Value s = Drawn([&] { M(ovl_Script_draw_line_dot, args); });
            const std::string out = Row(s, 4);
            f_surface_free(nullptr, s);
            return Value(out);
        };
    };
    // The cross and the outline of the dot sprite at (8, 8): its four
    // neighbours, the point itself, a corner and a pixel two away.
    auto sprite = [](int32_t code, std::vector<Value> extra) {
        return [=] {
            std::vector<Value> args = {DotSprite(), 0, 8, 8};
            args.insert(args.end(), extra.begin(), extra.end());
            const Value s = Drawn([&] { M(code, args); });
            const std::string out = Pixels(s, {{9, 8}, {8, 9}, {7, 8}, {8, 7}, {8, 8}, {9, 9}, {10, 8}});
            f_surface_free(nullptr, s);
            return Value(out);
        };
    };
    // A white gradient around the square (6, 6)-(9, 9): inside, then 1, 4 and 5 pixels out, and the alpha left.
    auto gradient = [](int width) {
        return [=] {
            f_draw_set_colour(nullptr, 0xFFFFFF);
            f_draw_set_alpha(nullptr, 0.5);
            const Value s = Drawn([&] { M(ovl_Script_draw_rectangle_outside_grad, {6, 6, 9, 9, width}); });
            const std::string out = Pixels(s, {{7, 7}, {5, 7}, {2, 7}, {1, 7}});
            f_surface_free(nullptr, s);
            return Value(out + " " + Show(f_draw_get_alpha(nullptr)));
        };
    };
    std::vector<Case> cases = {
        {"ten dots, the end left out", dots({0, 4, 10, 4}), "\"##########..\""},
        {"two and a half dots", dots({0, 4, 10, 4, 2.5}), "\"#...#...#...\""},
        {"no dots", dots({0, 4, 10, 4, 0}), "\"............\""},
        // White at the source edge fading to black at the far one, with a wedge beside each side's top.
        {"light shaft",
         [] {
             f_draw_set_colour(nullptr, 0x0000FF);
             f_draw_set_alpha(nullptr, 0.5);
             const Value s = Drawn([] {
                 M(ovl_Script_draw_vol_light, {Arr({4, 0}), Arr({12, 0}), Arr({4, 16}), Arr({12, 16}), 0xFFFFFF, 0, 1});
             });
             const std::string px = Pixels(s, {{8, 0}, {8, 8}, {1, 1}, {14, 1}, {1, 14}});
             f_surface_free(nullptr, s);
             const bool near = Near(px.substr(0, 6), 247, 247, 247) && Near(px.substr(7, 6), 120, 120, 120) &&
                               Near(px.substr(14, 6), 151, 151, 151) && Near(px.substr(21, 6), 151, 151, 151);
             return Value((near ? std::string("near") : px) + " " + px.substr(28) + " " +
                          Show(f_draw_get_alpha(nullptr)) + " " + Show(f_draw_get_colour(nullptr)));
         },
         "\"near 000000 1 16777215\""},
        // Without the optional arguments the calling instance's blend colour tints the copies.
        {"cross",
         [&] {
             const Value main = f_instance_find(nullptr, obj::o_Controller_main, 0);
             f_variable_instance_set(nullptr, main, "image_blend", 0x0000FF);
             const Value out = sprite(ovl_Script_draw_sprite_cross, {})();
             f_variable_instance_set(nullptr, main, "image_blend", 0xFFFFFF);
             return out;
         },
         "\"ff0000 ff0000 ff0000 ff0000 000000 000000 000000\""},
        {"outline",
         [&] {
             const Value out = sprite(ovl_Script_draw_sprite_outline, {1, 1, 0x00FF00, 1, 1})();
             return Value(out.Text() + " " + Show(f_shader_current(nullptr)));
         },
         "\"00ff00 00ff00 00ff00 00ff00 ffffff 00ff00 000000 -1\""},
        // Width 5: 5, 4, 1 and 0 layers at alpha 0.25.
        {"gradient",
         [&] {
             const std::string px = gradient(5)().Text();
             const bool near = Near(px.substr(0, 6), 194, 194, 194) && Near(px.substr(7, 6), 174, 174, 174) &&
                               Near(px.substr(14, 6), 64, 64, 64);
             return Value((near ? std::string("near") : px.substr(0, 20)) + px.substr(20));
         },
         "\"near 000000 1\""},
        {"gradient of width 1", gradient(1), "\"ffffff 000000 000000 000000 1\""},
        {"gradient of width 0", gradient(0), "\"000000 000000 000000 000000 1\""},
    };
    RunCases(cases, {}, [](harness::GameHarness& h) { LightRoom(h, "r_test_shapes"); });
}

// --- the glitch wrapper -------------------------------------------------------------------------

// The noise sprite's bytes: words of the signed 64-bit generator from state 1,
// least significant byte first; the seventh shows the arithmetic right shift.
TEST(PostProcessing, TheGlitchNoiseIsTheSeededGeneratorsWords)
{
    auto bytes = [](std::initializer_list<int> pixels) {
        f_random_set_seed(nullptr, 1);
        M(ovl_Script_qrnglitch_init);
        const Value s = f_surface_create(nullptr, 256, 256);
        f_surface_set_target(nullptr, s);
        f_draw_clear(nullptr, 0);
        f_gpu_set_blendenable(nullptr, false);
        f_draw_sprite(nullptr, G("qrnGlitchNoiseSprite"), 0, 0, 0);
        f_gpu_set_blendenable(nullptr, true);
        f_surface_reset_target(nullptr);
        const Value buffer = f_buffer_create(nullptr, 256 * 256 * 4, 0, 1);
        f_buffer_get_surface(nullptr, buffer, s, 0);
        std::string out;
        for (int p : pixels)
            for (int i = 0; i < 4; ++i) {
                char text[4];
                std::snprintf(text, sizeof text, "%02x", f_buffer_peek(nullptr, buffer, p * 4 + i, 1).Int());
                out += text;
            }
        f_buffer_delete(nullptr, buffer);
        f_surface_free(nullptr, s);
        return Value(out);
    };
    std::vector<Case> cases = {
        {"first words", [&] { return bytes({0, 1, 12, 13}); }, "\"4120824000000000719ebdeb0801465c\""},
        {"built once", [] {
             const Value before = G("qrnGlitchNoiseSprite");
             M(ovl_Script_qrnglitch_activate, {384, 216});
             f_shader_reset(nullptr);
             return Value(Equal(before, G("qrnGlitchNoiseSprite")));
         }, "true"},
    };
    RunCases(cases, {}, [](harness::GameHarness& h) { LightRoom(h, "r_test_noise"); });
}

// Each setter sends the absolute value of its argument; line resolution and
// the seed never less than 0.000001; the time keeps its sign modulo a day of
// sixtieths; the capitalised names hand on to the same setters. A setter
// called while another shader is current says so on the debug output.
TEST(PostProcessing, TheGlitchSettersSendTheirClampedValues)
{
    struct Setter {
        int32_t code;
        const char* uniform;
    };
    const Setter setters[] = {
        {ovl_Script_qrnglitch_set_intensity, "intensity"},
        {ovl_Script_qrnglitch_set_line_shift, "lineShift"},
        {ovl_Script_qrnglitch_set_line_speed, "lineSpeed"},
        {ovl_Script_qrnglitch_set_line_resolution, "lineResolution"},
        {ovl_Script_qrnglitch_set_line_drift, "lineDrift"},
        {ovl_Script_qrnglitch_set_line_vertical_shift, "lineVertShift"},
        {ovl_Script_qrnglitch_set_noise_level, "noiseLevel"},
        {ovl_Script_qrnglitch_set_jumbleness, "jumbleness"},
        {ovl_Script_qrnglitch_set_jumble_speed, "jumbleSpeed"},
        {ovl_Script_qrnglitch_set_jumble_resolution, "jumbleResolution"},
        {ovl_Script_qrnglitch_set_jumble_shift, "jumbleShift"},
        {ovl_Script_qrnglitch_set_channel_shift, "channelShift"},
        {ovl_Script_qrnglitch_set_channel_dispersion, "dispersion"},
        {ovl_Script_qrnglitch_set_shakiness, "shakiness"},
        {ovl_Script_qrnglitch_set_rng_seed, "rngSeed"},
    };
    // Every setter given `v`: "uniform=value" each.
    auto sent = [&](const Value& v) {
        M(ovl_Script_qrnglitch_activate, {384, 216});
        std::string out;
        for (const Setter& s : setters) {
            M(s.code, {v});
            out += (out.empty() ? "" : " ") + std::string(s.uniform) + "=" + UniformOf(sh::sh_glitch, s.uniform, 1);
        }
        f_shader_reset(nullptr);
        return Value(out);
    };
    auto one = [](int32_t code, std::vector<Value> args, const char* uniform, int count) {
        return [=] {
            M(ovl_Script_qrnglitch_activate, {384, 216});
            M(code, args);
            const std::string out = UniformOf(sh::sh_glitch, uniform, count);
            f_shader_reset(nullptr);
            return Value(out);
        };
    };
    std::vector<Case> cases = {
        {"negative", [&] { return sent(-0.25); },
         "\"intensity=0.25 lineShift=0.25 lineSpeed=0.25 lineResolution=0.25 lineDrift=0.25 lineVertShift=0.25 "
         "noiseLevel=0.25 jumbleness=0.25 jumbleSpeed=0.25 jumbleResolution=0.25 jumbleShift=0.25 "
         "channelShift=0.25 dispersion=0.25 shakiness=0.25 rngSeed=0.25\""},
        {"zero", [&] { return sent(0); },
         "\"intensity=0 lineShift=0 lineSpeed=0 lineResolution=9.99999997e-07 lineDrift=0 lineVertShift=0 "
         "noiseLevel=0 jumbleness=0 jumbleSpeed=0 jumbleResolution=0 jumbleShift=0 channelShift=0 dispersion=0 "
         "shakiness=0 rngSeed=9.99999997e-07\""},
        {"time below zero", one(ovl_Script_qrnglitch_set_time, {-5184001}, "time", 1), "\"-1\""},
        {"time past a day", one(ovl_Script_qrnglitch_set_time, {5184000.5}, "time", 1), "\"0.5\""},
        {"resolution", one(ovl_Script_qrnglitch_set_resolution, {-384, 216}, "resolution", 2), "\"384,216\""},
        {"capitalised", one(ovl_Script_QrnGlitch_set_intensity, {-0.75}, "intensity", 1), "\"0.75\""},
        {"preset 1", one(ovl_Script_qrnglitch_config_preset, {1}, "rngSeed", 1), "\"30\""},
        {"unknown preset", one(ovl_Script_qrnglitch_config_preset, {7}, "lineResolution", 1),
         "\"9.99999997e-07\""},
        {"not active", [] {
             M(ovl_Script_qrnglitch_set_intensity, {0.5});
             return Value();
         }, "undefined"},
    };
    RunCases(cases, [](const harness::RunResult& r) {
        EXPECT_NE(r.output.find("ERROR: attempting to set qrnGlitch.intensity while the shader is not active!"),
                  std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("ERROR: attempting to set qrnGlitch.lineShift"), std::string::npos) << r.output;
    }, [](harness::GameHarness& h) { LightRoom(h, "r_test_glitch_setters"); });
}

// --- the effect scripts and the overlay -----------------------------------------------------------

Value Overlay(const char* name)
{
    return f_variable_instance_get(nullptr, f_instance_find(nullptr, obj::o_PostProcess_Overlay, 0), name);
}
std::string O(const char* name) { return Show(Overlay(name)); }

// The scripts write targets into the overlay; its Step eases them: the
// aberration kick decays by 0.91 a step, the radial blur holds while active
// and runs out after release, the glitch decays to its floor.
TEST(PostProcessing, TheEffectScriptsSetTargetsThatTheOverlayEases)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    LightRoom(h, "r_test_overlay", 0xFFFFFF, true);
    h.Probe(1, "start", [] {
        M(ovl_Script_shaders_radial_activate, {30, -0.1, 0.95});
        M(ovl_Script_shaders_chroma_set_distance, {10});
        M(ovl_Script_shaders_glitch_set, {1, 0.25});
        M(ovl_Script_shaders_lut_set_mix);
        return O("RB_lerp_ratio") + " " + O("RB_strong") + " " + O("RB_zoom") + " " + O("G_decay") + " " +
               O("LUT_mix");
    });
    h.Probe(2, "one step", [] { return O("CA_dis") + " " + O("G_intensity") + " " + O("RB_time"); });
    h.Probe(40, "held", [] {
        const std::string out = O("RB_time") + " " + O("G_intensity");
        M(ovl_Script_shaders_radial_deactivate);
        M(ovl_Script_shaders_glitch_reset);
        return out;
    });
    h.Probe(41, "released", [] { return O("RB_time") + " " + O("RB_lerp_ratio") + " " + O("G_decay"); });
    h.Probe(80, "ran out", [] { return O("RB_time") + " " + O("CA_dis"); });
    h.Probe(81, "shaders off", [] {
        Switch("enable", false);
        M(ovl_Script_shaders_chroma_set_distance, {5});
        M(ovl_Script_shaders_glitch_set_intensity, {0.5});
        const std::string out = O("CA_dis") + " " + O("G_intensity");
        Switch("enable", true);
        return out;
    });
    const harness::RunResult r = h.Run(81);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
    EXPECT_EQ(r.Text("start"), "0.125 [0, -0.10000000000000001] [1, 0.94999999999999996] 0.90000000000000002 1");
    EXPECT_EQ(r.Text("one step"), "9.0999999999999996 0.90000000000000002 30");
    // The glitch floor holds the decay at 0.25.
    EXPECT_EQ(r.Text("held"), "30 0.25");
    EXPECT_EQ(r.Text("released"), "29 0.055 0.90000000000000002");
    EXPECT_EQ(r.Text("ran out"), "0 0");
    EXPECT_EQ(r.Text("shaders off"), "0 0.5");
}

// The chain on the screen: brightness 0.25 halves the picture, and the colour
// lookup after it maps whatever it gets to its one colour; nothing else moves
// a flat picture. The HUD's layer (Draw GUI) is drawn after it, untouched.
TEST(PostProcessing, TheOverlayDrawsTheProcessedPictureOverTheWindow)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    LightRoom(h, "r_test_chain", 0x3264C8, true);
    h.Probe(1, "set", [] {
        // Bloom and the field of view would change a flat picture too; the darkness goes to none.
        SetMember(Member(G("Settings"), "VISUAL"), "brightness", 0.25);
        Switch("bloom", false);
        Switch("fov", false);
        SetG("ROOM_DARK", 0);
        return std::string();
    });
    h.Probe(40, "halved", [] {
        f_variable_instance_set(nullptr, f_instance_find(nullptr, obj::o_PostProcess_Overlay, 0), "LUT_index", 1);
        f_variable_instance_set(nullptr, f_instance_find(nullptr, obj::o_PostProcess_Overlay, 0), "LUT_tex",
                                FlatTexture(0x00C800));
        return harness::Pixel(100, 100);
    });
    h.Probe(41, "looked up", [] { return harness::Pixel(100, 100); });
    const harness::RunResult r = h.Run(41);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
    EXPECT_TRUE(Near(r.Text("halved"), 100, 50, 25)) << r.Text("halved");
    EXPECT_EQ(r.Text("looked up"), "00c800");
}

// --- light points, darkness and the play clock ----------------------------------------------------

// Lighting up closes 2.5% of the way a step and snaps in the 183rd; going
// out keeps 95% a step and snaps in the 105th. A hanging light finds the
// block 20 pixels above it at -24.
TEST(Light, LightPointsFadeInTheirStepsAndHangFromTheBlockAbove)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = LightRoom(h, "r_test_lamps");
    const int32_t lamp = room.Place(obj::parent_Lightpoint, 100, 100, {{"light_on", false}});
    const int32_t hanging = room.Place(obj::parent_Lightpoint, 200, 120, {{"is_hanging", true}});
    room.Place(obj::o_Block, 192, 84);
    auto lampVar = [lamp](const char* name) { return harness::InstanceVar(lamp, name); };
    h.Probe(1, "off", [=] {
        const std::string out = lampVar("state") + " " + lampVar("image_alpha") + " " + lampVar("image_index");
        f_variable_instance_set(nullptr, lamp, "state", int64_t(27));
        return out;
    });
    h.Probe(2, "first step", [=] { return lampVar("image_alpha"); });
    h.Probe(183, "last easing", [=] { return lampVar("state"); });
    h.Probe(184, "lit", [=] {
        const std::string out = lampVar("state") + " " + lampVar("image_alpha");
        f_variable_instance_set(nullptr, lamp, "state", int64_t(28));
        return out;
    });
    h.Probe(288, "still going", [=] { return lampVar("state"); });
    h.Probe(289, "out", [=] { return lampVar("state") + " " + lampVar("image_alpha"); });
    h.Probe(1, "hang", [=] { return harness::InstanceVar(hanging, "hang_distance"); });
    const harness::RunResult r = h.Run(289);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
    EXPECT_EQ(r.Text("off"), "24 0 0");
    EXPECT_EQ(r.Text("first step"), "0.02500000037252903"); // image_alpha is kept as a float
    EXPECT_EQ(r.Text("last easing"), "27");
    EXPECT_EQ(r.Text("lit"), "3 1");
    EXPECT_EQ(r.Text("still going"), "28");
    EXPECT_EQ(r.Text("out"), "24 0");
    EXPECT_EQ(r.Text("hang"), "-24");
}

// The darkness pass at two points: under a light point (its own picture
// hidden) the light's core and halo add up over the black of a darkness
// above 0.5; away from it the screen is black. A room without darkness is
// left as it is. The light map lies on the GUI layer at the view's size, so
// both show a room point at the same place in the window.
TEST(Light, TheDarknessPassMultipliesTheScreenByTheLightMap)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = LightRoom(h, "r_test_dark");
    const int32_t lamp = room.Place(obj::parent_Lightpoint, 100, 100, {{"light_rad", 40.0}});
    h.Probe(1, "set", [lamp] {
        Switch("enable", false); // the overlay's picture aside
        f_variable_instance_set(nullptr, lamp, "visible", false); // and the lamp's, over its light's centre
        SetG("ROOM_DARK", 0);
        return std::string();
    });
    h.Probe(45, "light", [] {
        SetG("ROOM_DARK", 0.8);
        return ViewPixel(300, 150);
    });
    h.Probe(95, "under the light", [] { return ViewPixel(100, 100); });
    h.Probe(95, "away", [] { return ViewPixel(300, 150); });
    const harness::RunResult r = h.Run(95);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
    // Core (255, 172, 0) at alpha 1, halo merge(core, white, 0.75) = (255, 234, 191) at 0.45.
    EXPECT_TRUE(Near(r.Text("under the light"), 255, 255, 86)) << r.Text("under the light");
    EXPECT_EQ(r.Text("away"), "000000");
    EXPECT_EQ(r.Text("light"), "ffffff");
}

// Lights whose centres lie outside the view light the pixels their circles
// reach inside it, at each edge; a light wholly outside adds nothing.
TEST(Light, LightsCentredOutsideTheViewLightWhatTheyReachInside)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = LightRoom(h, "r_test_dark_edges");
    // Each centre 20 px beyond an edge: its core (0.66 of 40 px at the least)
    // reaches 6 px into the view, its halo 20.
    struct Edge {
        const char* name;
        int32_t x, y;     // the light's centre
        double px, py;    // a view pixel 2 px inside the edge
    };
    static const Edge kEdges[] = {
        {"left", -20, 100, 1, 100},  {"right", 404, 100, 382, 100},
        {"top", 192, -20, 192, 1},   {"bottom", 192, 236, 192, 214},
    };
    std::vector<int32_t> lamps;
    for (const Edge& e : kEdges)
        lamps.push_back(room.Place(obj::parent_Lightpoint, e.x, e.y, {{"light_rad", 40.0}}));
    lamps.push_back(room.Place(obj::parent_Lightpoint, -100, 40, {{"light_rad", 40.0}})); // reaches x = -47 at most
    h.Probe(1, "set", [lamps] {
        Switch("enable", false); // the overlay's picture aside
        for (int32_t lamp : lamps)
            f_variable_instance_set(nullptr, lamp, "visible", false);
        SetG("ROOM_DARK", 0.8);
        return std::string();
    });
    for (const Edge& e : kEdges)
        h.Probe(95, e.name, [e] { return ViewPixel(e.px, e.py); });
    h.Probe(95, "beyond", [] { return ViewPixel(1, 40); });
    const harness::RunResult r = h.Run(95);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
    for (const Edge& e : kEdges)
        EXPECT_NE(r.Text(e.name), "000000") << e.name; // the circles' gradients, far out from their centres
    EXPECT_EQ(r.Text("beyond"), "000000");
}

// A game second every room_speed / TIMESPD steps while a player is in a
// room other than the first; a boost counts down and ends with its value.
TEST(Light, ThePlayClockCountsGameSecondsAtTheTimeSpeed)
{
    for (const double speed : {0.5, 1.0, 2.0}) {
        harness::GameHarness h;
        ASSERT_TRUE(h.Ready()) << h.Error();
        BarePlayer(h); // the clock asks only whether a player is there
        harness::TestRoom& room = LightRoom(h, "r_test_clock");
        room.Place(obj::parent_Player, 50, 50, {{"state", 3.0}, {"yspd", 0.0}});
        h.Probe(1, "set", [speed] {
            SetG("TIMESPD", speed);
            SetG("TIME_PLAYED", 0);
            Value flags = Value::NewArray();
            for (int32_t i = 17; i >= 0; --i)
                flags[i] = 0;
            flags[10] = 5;
            flags[14] = 1;
            SetG("flags_temporal", flags);
            return std::string();
        });
        h.Probe(241, "played", [] { return Show(G("TIME_PLAYED")); });
        h.Probe(241, "boost", [] { return Show(G("flags_temporal").At(10)) + " " + Show(G("flags_temporal").At(14)); });
        const harness::RunResult r = h.Run(241);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        for (const std::string& line : harness::Unexpected(r.errors))
            ADD_FAILURE() << "error line: " << line;
        // 240 steps at 60 steps a second: 2, 4 or 8 game seconds (the count starts with the first step).
        EXPECT_EQ(r.Text("played"), Show(Value(4 * speed))) << speed;
        EXPECT_EQ(r.Text("boost"), "0 0") << speed;
    }
}

// --- ambient effects and light shafts ------------------------------------------------------------

// A room of one colour with its darkness at none, so the screen shows what
// is drawn as it is; at the window's size, so a window pixel is a room pixel.
harness::TestRoom& AmbientRoom(harness::GameHarness& h, const char* name, uint32_t colour)
{
    harness::TestRoom& room = LightRoom(h, name, colour);
    h.Probe(0, "no darkness", [] {
        SetG("ROOM_DARK", 0);
        game::ObjectVar_Set(obj::o_Controller_illumination, v_dark_act, 0);
        return std::string();
    });
    return room;
}

void SetVar(int32_t id, const char* name, const Value& v) { f_variable_instance_set(nullptr, id, name, v); }

// A firefly's phase runs at its speed; it swings amp / 1.5 to each side and
// amp up and down of its start, turning with its phase and pulsing between
// alpha 0.7 and 1; its light radius and colour flicker every step.
TEST(Ambient, FirefliesCircleTheirStartPointAndFlicker)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = AmbientRoom(h, "r_test_firefly", 0);
    const int32_t fly = room.Place(obj::o_env_Firefly_00, 100, 100);
    h.Probe(1, "set", [fly] {
        SetVar(fly, "move_t", 0);
        SetVar(fly, "move_spd", 2);
        SetVar(fly, "move_amp", 12);
        return std::string();
    });
    for (int f = 2; f <= 21; ++f)
        h.Probe(f, "flicker " + std::to_string(f),
                [fly] { return harness::InstanceVar(fly, "light_rad") + " " + harness::InstanceVar(fly, "image_blend"); });
    for (const char* v : {"x", "y", "image_angle", "image_alpha"})
        h.Probe(46, std::string("quarter ") + v, [fly, v] { return harness::InstanceVar(fly, v); });
    h.Probe(181, "cycle y", [fly] { return harness::InstanceVar(fly, "y"); });
    const harness::RunResult r = h.Run(181);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
    // 45 steps of 2 degrees: the phase is 90.
    const double pi = std::acos(-1.0);
    EXPECT_NEAR(r.Number("quarter x"), 100 + 8 * std::cos(90 * 1.33 * pi / 180), 1e-6);
    EXPECT_NEAR(r.Number("quarter y"), 112, 1e-6);
    EXPECT_NEAR(r.Number("quarter image_angle"), 90, 1e-6);
    EXPECT_NEAR(r.Number("quarter image_alpha"), 0.85, 1e-6);
    // 180 steps: one vertical cycle.
    EXPECT_NEAR(r.Number("cycle y"), 100, 1e-6);
    std::set<std::string> blends;
    for (int f = 2; f <= 21; ++f) {
        const std::string text = r.Text("flicker " + std::to_string(f));
        const double rad = std::strtod(text.c_str(), nullptr);
        const std::string blend = text.substr(text.find(' ') + 1);
        EXPECT_TRUE(rad >= 36 && rad <= 44 && rad == std::floor(rad)) << text;
        EXPECT_TRUE(blend == "16777215" || blend == "65535" || blend == "4235519") << text;
        blends.insert(blend);
    }
    EXPECT_GT(blends.size(), 1u);
}

// A spot whose wait is set to 30 drops in the 30th step after, one
// particle, and waits a quarter to one and a quarter seconds again; its
// emitter goes with it.
TEST(Ambient, WaterDropsFallOneAtATimeAfterTheirWait)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = AmbientRoom(h, "r_test_drops", 0);
    const int32_t spot = room.Place(obj::o_env_Waterdrops, 50, 50);
    auto count = [spot] {
        return Show(f_part_particles_count(nullptr,
                                                    f_variable_instance_get(nullptr, spot, "part_system")));
    };
    h.Probe(1, "set", [spot] {
        SetVar(spot, "drop_t", 30);
        return std::string();
    });
    h.Probe(30, "waiting", [=] { return harness::InstanceVar(spot, "drop_t") + " " + count(); });
    h.Probe(31, "dropped", [=] { return count(); });
    h.Probe(31, "next wait", [=] { return harness::InstanceVar(spot, "drop_t"); });
    h.Probe(32, "gone", [spot] {
        const Value system = f_variable_instance_get(nullptr, spot, "part_system");
        const Value emitter = f_variable_instance_get(nullptr, spot, "part_emitter");
        f_instance_destroy(nullptr, spot);
        return Show(f_part_emitter_exists(nullptr, system, emitter));
    });
    const harness::RunResult r = h.Run(32);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
    EXPECT_EQ(r.Text("waiting"), "1 0");
    EXPECT_EQ(r.Text("dropped"), "1");
    EXPECT_GE(r.Number("next wait"), 15);
    EXPECT_LE(r.Number("next wait"), 75);
    EXPECT_EQ(r.Text("gone"), "false");
}

// The mist moves by its speed once a drawn frame, wrapping at its sprite's
// width, and lays its sprite side by side additively from one width left of
// x past the room's right edge, at its own y; in front of the play layers or
// behind them.
TEST(Ambient, MistScrollsAcrossTheWholeRoom)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = AmbientRoom(h, "r_test_mist", 0x404040);
    const int32_t mist = room.Place(obj::o_evn_Mist, 0, 60, {{"spd", 10.0}, {"mist_alpha", 1.0}});
    const int32_t behind = room.Place(obj::o_evn_Mist, 0, 150, {{"is_foreground", false}, {"spd", 0.0}});
    h.Probe(1, "set", [mist] {
        SetVar(mist, "x", 120);
        return std::string();
    });
    h.Probe(2, "x", [mist] { return harness::InstanceVar(mist, "x"); });
    // Row 10 of the sprite: each copy's first and last columns are its outline.
    for (const int x : {0, 1, 2, 3, 129, 130, 383})
        h.Probe(2, "at " + std::to_string(x), [x] { return harness::Pixel(x, 70); });
    h.Probe(2, "below", [] { return harness::Pixel(200, 120); });
    // The sprite's outline and inside at row 10 drawn over black.
    h.Probe(2, "sprite", [] {
        const Value s = Surface(0);
        f_surface_set_target(nullptr, s);
        f_draw_sprite(nullptr, spr::s_mist, 0, 0, 0);
        f_surface_reset_target(nullptr);
        const std::string out = Pixels(s, {{0, 10}, {1, 10}});
        f_surface_free(nullptr, s);
        return out;
    });
    h.Probe(2, "depths", [=] {
        return harness::InstanceVar(mist, "depth") + " " + harness::InstanceVar(behind, "depth");
    });
    const harness::RunResult r = h.Run(2);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
    // 120 + 10 wraps at the width 128.
    EXPECT_EQ(r.Text("x"), "2");
    const std::string edge = r.Text("at 2"), inside = r.Text("at 3");
    EXPECT_NE(edge, inside);
    EXPECT_EQ(r.Text("at 130"), edge);      // the next copy's left edge
    EXPECT_EQ(r.Text("at 1"), edge);        // the copy left of x: its right edge
    EXPECT_EQ(r.Text("at 129"), edge);      // the first copy's right edge
    EXPECT_EQ(r.Text("at 0"), inside);      // and its inside
    EXPECT_EQ(r.Text("at 383"), inside);    // the copies reach the room's right edge
    EXPECT_EQ(r.Text("below"), "404040");
    // Added to the picture: the background plus the sprite's own colour.
    const std::string sprite = r.Text("sprite");
    auto added = [](const std::string& over, const std::string& alone) {
        return alone.size() == 6 &&
               Near(over, std::min(255, 64 + std::stoi(alone.substr(0, 2), nullptr, 16)),
                    std::min(255, 64 + std::stoi(alone.substr(2, 2), nullptr, 16)),
                    std::min(255, 64 + std::stoi(alone.substr(4, 2), nullptr, 16)));
    };
    EXPECT_TRUE(added(edge, sprite.substr(0, 6))) << edge << " " << sprite;
    EXPECT_TRUE(added(inside, sprite.substr(7))) << inside << " " << sprite;
    EXPECT_EQ(r.Text("depths"), "-450 50");
}

// A shaft breathing at rest (offset 0): its upper colour at its alpha added
// to the picture at the top, half of it halfway down, nothing beside it;
// at alpha 0 nothing at all.
TEST(Light, LightShaftsAddTheirColourFadingDownwards)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = AmbientRoom(h, "r_test_shaft", 0x404040);
    const int32_t shaft = room.Place(obj::o_rm_light_volumetric, 100, 20);
    h.Probe(1, "set", [shaft] {
        SetVar(shaft, "alpha_t", -1); // the next step's breath is at 0
        return std::string();
    });
    h.Probe(2, "top", [] { return harness::Pixel(100, 21); });
    h.Probe(2, "middle", [] { return harness::Pixel(100, 128); });
    h.Probe(2, "wedge", [] { return harness::Pixel(90, 21); });
    h.Probe(2, "beside", [shaft] {
        SetVar(shaft, "alpha", 0);
        SetVar(shaft, "alpha_t", 89); // the next breath at its fullest: 0.3 over the alpha
        return harness::Pixel(60, 100);
    });
    h.Probe(3, "off", [] { return harness::Pixel(100, 21); });
    const harness::RunResult r = h.Run(3);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
    // (255, 172, 0) x 0.25 over 64: at the top 1.5 / 216 of the way down, halfway at 108.5 / 216.
    const double top = 1 - 1.5 / 216, mid = 1 - 108.5 / 216;
    EXPECT_TRUE(Near(r.Text("top"), 64 + 63.75 * top, 64 + 43 * top, 64)) << r.Text("top");
    EXPECT_TRUE(Near(r.Text("middle"), 64 + 63.75 * mid, 64 + 43 * mid, 64)) << r.Text("middle");
    EXPECT_NE(r.Text("wedge"), "404040");
    EXPECT_EQ(r.Text("beside"), "404040");
    EXPECT_EQ(r.Text("off"), "404040");
}

}  // namespace

} // namespace light_test
