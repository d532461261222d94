// Post-processing and light in a running game: the full-screen passes read
// back against their formulas, the field of view's records and centre, the
// glitch wrapper's noise and setters, the effect scripts on the overlay and
// its easing, the overlay's chain on the screen, light points fading, the
// darkness pass and the play clock.
//
// The console's shader routine is written with its own piece of the game;
// until then these tests stand in for it (selecting the shader and setting
// its float uniforms, as it is to), and the written one takes its place.
#include "game_cases.h"

#include "game_index.h"
#include "state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace kit;

namespace {

using namespace cases;
using namespace code;

Builtin f_surface_create{"surface_create"}, f_surface_free{"surface_free"}, f_surface_set_target{"surface_set_target"},
    f_surface_reset_target{"surface_reset_target"}, f_draw_clear{"draw_clear"}, f_surface_getpixel{"surface_getpixel"},
    f_draw_rectangle_colour{"draw_rectangle_colour"}, f_variable_global_set{"variable_global_set"},
    f_instance_find{"instance_find"}, f_variable_instance_get{"variable_instance_get"},
    f_variable_instance_set{"variable_instance_set"}, f_sprite_create_from_surface{"sprite_create_from_surface"},
    f_sprite_get_texture{"sprite_get_texture"}, f_draw_get_alpha{"draw_get_alpha"}, f_shader_set{"shader_set"},
    f_shader_get_uniform{"shader_get_uniform"}, f_shader_set_uniform_f{"shader_set_uniform_f"},
    f_shader_set_uniform_f_array{"shader_set_uniform_f_array"}, f_variable_struct_get_names{"variable_struct_get_names"},
    f_random_set_seed{"random_set_seed"}, f_buffer_create{"buffer_create"}, f_buffer_get_surface{"buffer_get_surface"},
    f_buffer_peek{"buffer_peek"}, f_buffer_delete{"buffer_delete"}, f_draw_sprite{"draw_sprite"},
    f_gpu_set_blendenable{"gpu_set_blendenable"}, f_instance_create_depth{"instance_create_depth"},
    f_draw_set_colour{"draw_set_colour"}, f_ds_list_find_value{"ds_list_find_value"}, f_draw_set_alpha{"draw_set_alpha"},
    f_shader_reset{"shader_reset"};

constexpr int kSize = 16;
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;

// --- stand-ins ---------------------------------------------------------------------------------

Value G(const char* name) { return f_variable_global_get(nullptr, name); }
void SetG(const char* name, const Value& v) { f_variable_global_set(nullptr, name, v); }


// The console's routine: selects the shader, sets each float uniform of the
// record, and notes "shader: name=value ..." in the global test_records.
RValue* ShaderSetExt(TBObjectBase*, TBObjectBase*, RValue* result, int argc, RValue** args)
{
    const Value shader = Value::CopyOf(args[0]);
    const Value floats = argc > 1 ? Member(Value::CopyOf(args[1]), "u_float") : Value();
    f_shader_set(nullptr, shader);
    std::string note = G("test_records").IsString() ? G("test_records").Text() : "";
    note += std::to_string(shader.Int()) + ":";
    const Value names = f_variable_struct_get_names(nullptr, floats);
    std::vector<std::string> sorted;
    for (int32_t i = 0; i < names.Length(); ++i)
        sorted.push_back(names.At(i).Text());
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& name : sorted) {
        const Value v = Member(floats, name.c_str());
        const Value handle = f_shader_get_uniform(nullptr, shader, name);
        v.IsArray() ? f_shader_set_uniform_f_array(nullptr, handle, v) : f_shader_set_uniform_f(nullptr, handle, v);
        note += " " + name + "=" + Show(v);
    }
    SetG("test_records", note + ";");
    RValue_FreeIfRef(result);
    RValue_Set(result, KIND_UNDEFINED, 0);
    return result;
}

void StandIns(harness::GameHarness& h)
{
    h.StandIn("ovl_Script___ziDevorav_dep_shader_set_ext", ShaderSetExt);
}

// --- pictures -----------------------------------------------------------------------------------

TBObjectBase* MainSelf() { return f_instance_find(nullptr, obj::o_Controller_main, 0).Target(); }
Value M(int32_t code, std::vector<Value> args = {})
{
    TBObjectBase* self = MainSelf();
    return CallScript(code, self, self, args.data(), int32_t(args.size()));
}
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
std::string Hex(double colour)
{
    char text[8];
    const uint32_t c = uint32_t(colour);
    std::snprintf(text, sizeof text, "%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return text;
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

// A channel within 3 of the reference (the driver rounds the shaders' maths).
bool Near(const std::string& got, double r, double g, double b)
{
    if (got.size() != 6)
        return false;
    const double want[] = {r, g, b};
    for (int i = 0; i < 3; ++i)
        if (std::fabs(std::stoi(got.substr(size_t(i) * 2, 2), nullptr, 16) - want[i]) > 3)
            return false;
    return true;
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
                             bool overlay = false)
{
    h.BareObject(obj::o_Controller_main);
    harness::TestRoom& room = h.AddRoom(name, 384, 216);
    room.Background("Back", 100, -1, colour);
    room.View(0, 0, 0, 384, 216, 384, 216);
    // The view as the main controller mirrors it from the camera.
    room.Place(obj::o_Controller_main, 0, 0, {{"CAMERA_W", 384.0}, {"CAMERA_H", 216.0}, {"VW_X", 0.0}, {"VW_Y", 0.0}});
    room.Place(obj::o_Controller_camera, 0, 0);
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
        StandIns(h);
        LightRoom(h, "r_test_passes");
    });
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
    };
    RunCases(cases, {}, [](harness::GameHarness& h) {
        StandIns(h);
        LightRoom(h, "r_test_bloom");
    });
}

// The blur's and the field of view's uniform records, and the centre rule
// with the camera's offset scaled by the zoom.
TEST(PostProcessing, TheFieldOfViewCentresOnTheFollowedPointInTheView)
{
    auto fov = [](const char* setup, int x1, int y1, int x2, int y2) {
        return [=] {
            SetG("test_records", "");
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
            return Value(G("test_records").Text() + " " + pixels);
        };
    };
    std::vector<Case> cases = {
        {"no candidate", fov("", 8, 8, 0, 0),
         "\"23: u_size=[384, 216, 1.25];22: u_posX=192 u_posY=108 u_rad=0.16; c86432 000000\""},
        {"blur record",
         [] {
             SetG("test_records", "");
             const Value s = Surface(0);
             M(ovl_Script_draw_surface_blur, {s, Value(), Value(), 2});
             f_surface_free(nullptr, s);
             return G("test_records");
         },
         "\"23: u_size=[384, 216, 30];\""},
        {"camera follows nothing", fov("camera", 4, 3, 15, 15),
         "\"23: u_size=[384, 216, 1.25];22: u_posX=100 u_posY=50 u_rad=0.16; c86432 000000\""},
        {"menu room", [] {
             f_variable_instance_set(nullptr, f_instance_find(nullptr, obj::o_Controller_main, 0), "ROOM_IS_MENU", true);
             SetG("test_records", "");
             const Value a = Surface(0), b = Surface(0), e = Surface(0);
             M(ovl_Script_draw_surface_fov, {a, b, e});
             f_variable_instance_set(nullptr, f_instance_find(nullptr, obj::o_Controller_main, 0), "ROOM_IS_MENU", false);
             return G("test_records");
         }, "\"\""},
    };
    RunCases(cases, {}, [](harness::GameHarness& h) {
        StandIns(h);
        LightRoom(h, "r_test_fov");
    });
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
    StandIns(h);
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
    StandIns(h);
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

// The darkness pass at two points: under a light point the light's core and
// halo add up over the black of a darkness above 0.5; away from it the screen
// is black. A room without darkness is left as it is.
TEST(Light, TheDarknessPassMultipliesTheScreenByTheLightMap)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    StandIns(h);
    harness::TestRoom& room = LightRoom(h, "r_test_dark");
    room.Place(obj::parent_Lightpoint, 100, 100, {{"light_rad", 40.0}});
    h.Probe(1, "set", [] {
        Switch("enable", false); // the overlay's picture aside
        SetG("ROOM_DARK", 0);
        return std::string();
    });
    h.Probe(45, "light", [] {
        SetG("ROOM_DARK", 0.8);
        return harness::Pixel(300, 150);
    });
    h.Probe(95, "under the light", [] { return harness::Pixel(100, 100); });
    h.Probe(95, "away", [] { return harness::Pixel(300, 150); });
    const harness::RunResult r = h.Run(95);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
    // Core (255, 172, 0) at alpha 1, halo merge(core, white, 0.75) = (255, 234, 191) at 0.45.
    EXPECT_TRUE(Near(r.Text("under the light"), 255, 255, 86)) << r.Text("under the light");
    EXPECT_EQ(r.Text("away"), "000000");
    EXPECT_EQ(r.Text("light"), "ffffff");
}

// A game second every room_speed / TIMESPD steps while a player is in a
// room other than the first; a boost counts down and ends with its value.
TEST(Light, ThePlayClockCountsGameSecondsAtTheTimeSpeed)
{
    for (const double speed : {0.5, 1.0, 2.0}) {
        harness::GameHarness h;
        ASSERT_TRUE(h.Ready()) << h.Error();
        harness::TestRoom& room = LightRoom(h, "r_test_clock");
        room.Place(obj::parent_Player, 50, 50, {{"state", 3.0}, {"yspd", 0.0}}); // the camera follows it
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

}  // namespace
