// o_PostProcess_Overlay: the room's post-processing stage. Other code moves
// the targets of its effect values; its Step eases the values towards them,
// and its Draw GUI Begin copies the application surface and runs the pass
// chain over the copy (glitch, brightness and saturation, chromatic
// aberration, bloom, field of view, colour lookup, radial blur) before
// drawing the result over the window.
#include "state.h"

namespace o_PostProcess_Overlay {

using namespace kit;

namespace {

constexpr int32_t kLut = spr::s_colour_lookup;
constexpr int32_t kKeyF2 = 113;
constexpr double kBaseWidth = 384, kBaseHeight = 216;

// Each bloom pair, the room global it follows and its easing rate, in the easing order.
struct BloomPair {
    const Var* pair;
    const Var* global;
    double rate;
};
const BloomPair kBloom[] = {
    {&v_BM_intensity, &v_ROOM_BLOOM, 0.1},       {&v_BM_blur, &v_ROOM_BLUR, 0.1},
    {&v_BM_darken, &v_ROOM_DARKEN, 0.1},         {&v_BM_saturation, &v_ROOM_SATURATION, 0.1},
    {&v_BM_threshold, &v_ROOM_THRESHOLD, 0.25},  {&v_BM_range, &v_ROOM_RANGE, 0.25},
};

Value Pair(const Value& v) { return game::Arr({v, v}); }

// Element 0 of a pair eased towards element 1 when they differ.
void Ease(Self self, const Var& pair, const Value& rate)
{
    const Value now = self[pair][0].Get(), target = self[pair][1].Get();
    if (!Equal(now, target))
        self[pair][0] = f_lerp(self, now, target, rate);
}

Value Visual(const Var& member) { return global[v_Settings][v_VISUAL][member].Get(); }

void ResetBloom(Self self)
{
    for (const BloomPair& b : kBloom)
        self[*b.pair] = Pair(global[*b.global].Get());
}

// The glitch drawn from the application surface onto the copy: preset 0 with
// a stronger jumble, changing each frame, and the current intensity.
void DrawGlitch(Self self, Other other)
{
    f_surface_set_target(self, self[v_surfA].Get());
    script::qrnglitch_activate(self, other, kBaseWidth, kBaseHeight);
    script::qrnglitch_config_preset(self, other, 0);
    script::qrnglitch_set_jumbleness(self, other, 0.5);
    script::qrnglitch_set_jumble_speed(self, other, 2.5);
    script::qrnglitch_set_jumble_resolution(self, other, f_random_range(self, 0.2, 0.4));
    script::qrnglitch_set_jumble_shift(self, other, f_random_range(self, 0.2, 0.4));
    script::qrnglitch_set_channel_shift(self, other, 0.01);
    script::qrnglitch_set_channel_dispersion(self, other, 0.05);
    script::qrnglitch_set_intensity(self, other, self[v_G_intensity].Get());
    f_draw_surface(self, global[v_application_surface].Get(), 0, 0);
    f_shader_reset(self);
    f_surface_reset_target(self);
}

void RunChain(Self self, Other other)
{
    const Value a = self[v_surfA].Get(), b = self[v_surfB].Get();
    f_draw_set_alpha(self, 1);
    f_surface_copy(self, a, 0, 0, global[v_application_surface].Get());
    if (Greater(self[v_G_intensity].Get(), 0))
        DrawGlitch(self, other);
    script::draw_surface_bright_sat(self, other, a, b, self[v_AC_bright_diff][0].Get(),
                                    self[v_AC_saturation_mix][0].Get());
    if (Greater(f_abs(self, self[v_CA_dis].Get()), 0))
        script::draw_surface_chroma_aberration(self, other, a, b, self[v_CA_dis].Get());
    script::draw_surface_bloom(self, other, a, b, self[v_BM_threshold][0].Get(), self[v_BM_range][0].Get(),
                               self[v_BM_intensity][0].Get(), self[v_BM_blur][0].Get(), self[v_BM_darken][0].Get(),
                               self[v_BM_saturation][0].Get());
    script::draw_surface_fov(self, other, a, b, self[v_surfFOV].Get());
    if (Greater(self[v_LUT_index].Get(), 0))
        script::draw_surface_recolorize_LUT(self, other, a, b, self[v_LUT_mix].Get(), self[v_LUT_tex].Get());
    if (Greater(self[v_RB_time].Get(), 0))
        script::draw_surface_radial_blur(self, other, a, b, self[v_RB_pos_actual].Get(), self[v_RB_strong][0].Get(),
                                         self[v_RB_zoom][0].Get());
    f_draw_surface(self, a, 0, 0);
}

// The missing working surfaces at the camera's size. While the camera's size
// is unknown (no main controller has set it) none is made and the chain waits.
void MakeSurfaces(Self self, Other other)
{
    const Value w = script::camera_get_width(self, other), h = script::camera_get_height(self, other);
    if (!Greater(w, 0) || !Greater(h, 0))
        return;
    for (const Var* s : {&v_surfA, &v_surfB, &v_surfFOV})
        if (!f_surface_exists(self, self[*s].Get()).Bool())
            self[*s] = f_surface_create(self, w, h);
}

} // namespace

GAME_EVENT(o_PostProcess_Overlay, Create_0)
{
    self[v_depth] = -900;
    self[v_AC_bright_diff] = Pair(Visual(v_brightness));
    self[v_AC_saturation_mix] = Pair(Visual(v_saturation));
    ResetBloom(self);
    self[v_CA_dis] = 0;
    self[v_CA_stable] = 0;
    self[v_RB_active] = false;
    self[v_RB_time] = 0;
    self[v_RB_pos_actual] = game::Arr({kBaseWidth / 2, kBaseHeight / 2});
    self[v_RB_pos_final] = game::Arr({kBaseWidth / 2, kBaseHeight / 2});
    self[v_RB_strong] = Pair(0);
    self[v_RB_zoom] = Pair(1);
    self[v_RB_lerp_ratio] = 0.01;
    self[v_LUT_index] = 0;
    self[v_LUT_mix] = 1;
    self[v_LUT_tex] = f_sprite_get_texture(self, kLut, self[v_LUT_index].Get());
    self[v_G_intensity] = 0;
    self[v_G_base] = 0;
    self[v_G_decay] = 0.9;
    self[v_room_overlay_layer_col] = game::Arr({50, 15, 50});
    const Value names = game::ObjectVar_Get(obj::o_Controller_main, v_room_autotile).Get(v_layers).Get(v_name);
    self[v_tile_cmap_index] = game::Array_Filled(f_array_length(self, names).Int(), 0);
    self[v_surfA] = -1;
    self[v_surfB] = -1;
    self[v_surfFOV] = -1;
    self[v_varcheck_t] = 0;
    self[v_alarm][0] = 2;
}

// A new room's bloom starts at its values, without a fade.
GAME_EVENT(o_PostProcess_Overlay, Other_4)
{
    ResetBloom(self);
    self[v_alarm][0] = 2;
}

// Every autotile layer (while the autotiler is on) and the breakable walls'
// layer is hidden and drawn instead by a recolouring instance at its depth,
// with the layer's palette row; the foreground grass takes the main row.
// Without the main tile layer yet, the set-up is tried again later.
namespace {

void Recolour_Layer(Self self, const Value& layer, const Value& row, const Value* base, double blend)
{
    const Self r(f_instance_create_depth(self, 0, 0, 0, obj::o_PostProcess_Tilemaps).Target());
    r[v_LAYER_ID] = layer;
    r[v_TMAP_ID] = script::layer_tilemap_get_id_fixed(self, self, layer);
    r[v_cmap_row_index] = row;
    if (base != nullptr)
        r[v_cmap_original] = *base;
    if (blend != 0)
        r[v_blend] = blend;
    f_layer_set_visible(self, layer, false);
}

void Recolour_Layers(Self self)
{
    if (Equal(f_layer_get_id(self, "TILES_MAIN"), -1)) {
        self[v_alarm][0] = global[v_room_speed].Get() / Value(3);
        return;
    }
    const Value rows = self[v_tile_cmap_index].Get();
    // An overlay made later in a room (shaders switched on in play) has no base row: row 0.
    const Value base = f_variable_instance_exists(self, self, Name(v_tile_cmap_base)).Bool() ? self[v_tile_cmap_base].Get() : Value(0);
    const Value names = game::ObjectVar_Get(obj::o_Controller_main, v_room_autotile).Get(v_layers).Get(v_name);
    for (int32_t i = 0; i < f_array_length(self, names).Int(); ++i) {
        const Value autotile = game::ObjectVar_Get(obj::o_Controller_main, v_room_autotile);
        if (!autotile.Get(v_active).Bool())
            continue;
        const Value layer = f_layer_get_id(self, names.At(i));
        if (Equal(layer, -1))
            continue;
        const bool back = Equal(layer, autotile.Get(v_layers).Get(v_layer_id).At(4));
        Recolour_Layer(self, layer, f_array_get(self, rows, i), &base, back ? 0.25 : 0);
    }
    const Value fake = f_layer_get_id(self, "TILES_MAIN_FAKE");
    if (!Equal(fake, -1))
        Recolour_Layer(self, fake, f_array_get(self, rows, 0), nullptr, 0);
    for (Self grass : With(obj::o_env_fg_grass)) {
        grass[v_cmap_row_index] = f_array_get(self, rows, 0);
        grass[v_alarm][0] = 1;
    }
}

} // namespace

GAME_EVENT(o_PostProcess_Overlay, Alarm_0)
{
    self[v_LUT_tex] = f_sprite_get_texture(self, kLut, self[v_LUT_index].Get());
    Recolour_Layers(self);
}

GAME_EVENT(o_PostProcess_Overlay, Step_0)
{
    self[v_varcheck_t] += 1;
    if (GreaterEq(self[v_varcheck_t].Get(), global[v_room_speed].Get() * Value(0.5))) {
        for (const BloomPair& b : kBloom)
            self[*b.pair][1] = global[*b.global].Get();
        if (!global[v_Settings][v_VISUAL][v_SHADERS][v_enable].Bool() ||
            Greater(f_instance_number(self, obj::o_PostProcess_Overlay), 1))
            script::del(self, other);
        self[v_varcheck_t] = 0;
    }
    self[v_AC_bright_diff][1] = Visual(v_brightness);
    self[v_AC_saturation_mix][1] = Visual(v_saturation);
    for (const Var* pair : {&v_AC_bright_diff, &v_AC_saturation_mix})
        self[*pair][0] = f_lerp(self, self[*pair][0].Get(), self[*pair][1].Get(), 0.1);

    // An aberration kick decays and snaps to its resting distance.
    const Value stable = self[v_CA_stable].Get();
    if (Greater(f_abs(self, self[v_CA_dis].Get()) - f_abs(self, stable), 0)) {
        self[v_CA_dis] *= 0.91;
        if (script::near(self, other, self[v_CA_dis].Get(), stable, 0.01).Bool())
            self[v_CA_dis] = stable;
    }
    for (const BloomPair& b : kBloom)
        Ease(self, *b.pair, b.rate);

    // The radial blur holds while active and runs out over its steps once released.
    if (Greater(self[v_RB_time].Get(), 0)) {
        if (!self[v_RB_active].Bool())
            self[v_RB_time] -= 1;
        for (int32_t i = 0; i < 2; ++i) {
            const Value now = self[v_RB_pos_actual][i].Get(), target = self[v_RB_pos_final].Get().At(i);
            if (!Equal(now, target))
                self[v_RB_pos_actual][i] = f_lerp(self, now, target, 0.05);
        }
        Ease(self, v_RB_strong, self[v_RB_lerp_ratio].Get());
        Ease(self, v_RB_zoom, self[v_RB_lerp_ratio].Get());
    }
    if (f_keyboard_check_pressed(self, kKeyF2).Bool())
        game::ObjectVar_Set(obj::o_Controller_camera, v_screenshot_mode, true);
    self[v_G_intensity] = f_max(self, self[v_G_intensity].Get() * self[v_G_decay].Get(), self[v_G_base].Get());
}

GAME_EVENT(o_PostProcess_Overlay, Draw_74)
{
    script::GUI_init(self, other);
    if (f_surface_exists(self, self[v_surfA].Get()).Bool() && f_surface_exists(self, self[v_surfB].Get()).Bool())
        RunChain(self, other);
    else
        MakeSurfaces(self, other);
}

GAME_EVENT(o_PostProcess_Overlay, CleanUp_0)
{
    for (const Var* s : {&v_surfA, &v_surfB, &v_surfFOV})
        if (f_surface_exists(self, self[*s].Get()).Bool())
            f_surface_free(self, self[*s].Get());
}

} // namespace o_PostProcess_Overlay
