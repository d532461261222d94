// o_rm_init: sets its room up. Its variables describe the room (zone and
// area, song and ambience with their pitch and effect, light and
// post-processing strengths, footsteps, first camera region, map cell,
// autotiling, colour lookup, menu room, autosave); the room's creation code
// overrides the defaults. Room Start hands all of it to the game's state,
// the music, the autotiler, the post-processing and the map and logs a
// summary; one step later the first camera region is applied and the
// instance goes.
#include "camera_regions.h"

namespace o_rm_init {

using namespace kit;

namespace {

constexpr double kNoZone = -1, kNoCamera = -1, kNoEffect = -4, kKeepPitch = 1;
constexpr int32_t kBackTiles = 9;        // layer 4 always takes this tile set
constexpr int32_t kGrassParticle = 13;   // the grass particle, coloured from grass_color
constexpr int32_t kPadding = 12;

// The defaults, in the order they are set.
struct Default {
    const Var* variable;
    Value value;
};

const std::vector<Default>& Defaults()
{
    static const std::vector<Default> defaults = {
        {&v_auto_save, false},
        {&v_zone_id, -1},
        {&v_area_id, -1},
        {&v_area_song, snd::msc_none},
        {&v_area_noise, snd::msc_ns_none},
        {&v_area_darkness, 22.5},
        {&v_area_bloom, 33},
        {&v_area_blur, 13},
        {&v_area_darken, 0},
        {&v_area_saturation, 0.5},
        {&v_area_threshold, 0.04},
        {&v_area_range, 0.12},
        {&v_area_depth, 1},
        {&v_area_footstep_snd, "gravel"},
        {&v_first_camera, -1},
        {&v_map_cell_x, 0},
        {&v_map_cell_y, 0},
        {&v_map_lock_position, false},
        {&v_tl_autotile, true},
        {&v_tl_main, 7},
        {&v_tl_fg_decor, -4},
        {&v_tl_bg_decor, -4},
        {&v_tl_main_alt_rate, 0.2},
        {&v_tl_decor_bg_preset, 0},
        {&v_tl_decor_fg_preset, 1},
        {&v_tl_colormap_base, int64_t(0)},
        {&v_tl_colormap_index, int64_t(0)},
        {&v_room_is_menu, false},
        {&v_song_speed, 1},
        {&v_song_effect, -4},
        {&v_LUT_index, int64_t(0)},
        {&v_LUT_mix, 1},
    };
    return defaults;
}

// The light and post-processing globals: each from its variable, some in percent.
struct Strength {
    const Var* global;
    const Var* source;
    double scale;
};
const Strength kStrengths[] = {
    {&v_ROOM_DARK, &v_area_darkness, 100},   {&v_ROOM_DARK_ITERS, &v_area_depth, 1},
    {&v_ROOM_BLOOM, &v_area_bloom, 100},     {&v_ROOM_BLUR, &v_area_blur, 100},
    {&v_ROOM_DARKEN, &v_area_darken, 100},   {&v_ROOM_SATURATION, &v_area_saturation, 1},
    {&v_ROOM_THRESHOLD, &v_area_threshold, 1}, {&v_ROOM_RANGE, &v_area_range, 1},
};

// Paints the room's tile layers once every instance of the room has started.
// It is bound to a note of the room that scheduled it: when the game has
// left that room before the frame came, the paint is dropped (the room
// entered has set the autotiler up for itself, or not at all).
KIT_FUNCTION(PaintRoom, "rm_init_paint_room")
{
    if (!Equal(self[v_paint_room].Get(), global[v_room].Get()))
        return Value();
    script::event_user_exec(self, other, obj::o_Controller_main, 1);
    return Value();
}

void Music(Self self)
{
    script::song_play(self, self, self[v_area_song].Get());
    if (!Equal(self[v_song_speed].Get(), kKeepPitch))
        script::audio_set_pitch(self, self, script::song_get_current_channel(self, self), self[v_song_speed].Get(), false);
    const Value channel = script::song_get_current_channel(self, self);
    if (!Equal(self[v_song_effect].Get(), kNoEffect))
        script::audio_set_effect(self, self, channel, self[v_song_effect].Get());
    else
        script::audio_reset_effect(self, self, channel);
    script::noise_play(self, self, self[v_area_noise].Get());
}

void Autotiler(Self self)
{
    script::autotile_set_active(self, self, self[v_tl_autotile].Get());
    script::autotile_set_tilemap(self, self, 0, self[v_tl_main].Get());
    script::autotile_set_tilemap(self, self, 1, self[v_tl_fg_decor].Get());
    script::autotile_set_tilemap(self, self, 2, self[v_tl_bg_decor].Get());
    script::autotile_set_tilemap(self, self, 4, kBackTiles);
    script::autotile_set_deco_list_from_preset(self, self, 0, self[v_tl_decor_bg_preset].Get());
    script::autotile_set_deco_list_from_preset(self, self, 1, self[v_tl_decor_fg_preset].Get());
    script::autotile_set_tilemap_alt_grid_rate(self, self, 0, self[v_tl_main_alt_rate].Get());
    script::autotile_room_set_alt_grid(self, self, self[v_tl_main_alt_rate].Get());
    if (self[v_tl_autotile].Bool()) {
        Value note = Value::NewStruct();
        note.Set(v_paint_room, global[v_room].Get());
        script::event_set_alarm(self, self, 0, 1, game::Arr({Method_Of(PaintRoom, note.Object())}));
    }
}

// With the shaders on: the overlay, the colour lookup, the tile recolouring
// (one palette index per autotile layer) and the grass colours.
void PostProcessing(Self self)
{
    if (!global[v_Settings][v_VISUAL][v_SHADERS][v_enable].Bool())
        return;
    script::instance_create_unique(self, self, 0, 0, obj::o_PostProcess_Overlay, -900);
    script::shaders_lut_set_index(self, self, self[v_LUT_index].Get());
    script::shaders_lut_set_mix(self, self, self[v_LUT_mix].Get());
    game::ObjectVar_Set(obj::o_PostProcess_Overlay, v_tile_cmap_base, self[v_tl_colormap_base].Get());
    const Value index = self[v_tl_colormap_index].Get();
    Value perLayer = index;
    if (!f_is_array(self, index).Bool()) {
        const Value layers = game::ObjectVar_Get(obj::o_Controller_main, v_room_autotile).Get(v_layers);
        perLayer = f_array_create(self, f_array_length(self, layers.Get(v_layer_id)), index);
    }
    game::ObjectVar_Set(obj::o_PostProcess_Overlay, v_tile_cmap_index, perLayer);
    script::room_set_grass_particle_color(self, self, index);
    // The grass type is built anew in each room's colours; the last room's goes.
    const Value particles = game::ObjectVar_Get(obj::o_Controller_main, v_particles_list);
    if (particles.IsUndefined()) // a list never made
        return;
    f_part_type_destroy(self, f_ds_list_find_value(self, particles, kGrassParticle));
    f_ds_list_set(self, particles, kGrassParticle, script::particles_setup(self, self, kGrassParticle));
}

void LogSummary(Self self)
{
    auto line = [self](const char* label, const Value& value) {
        game::Log(self, {script::__ziDevorav_dep_string_pad(self, self, label, kPadding), value});
    };
    game::Log(self, {"*** ROOM INITIALIZATION ***"});
    line("Room name:", f_room_get_name(self, global[v_room].Get()));
    line("Darkness:", global[v_ROOM_DARK].Get());
    line("Bloom:", global[v_ROOM_BLOOM].Get());
    line("Depth:", global[v_ROOM_DARK_ITERS].Get());
    line("Music:", f_audio_get_name(self, global[v_ROOM_MUSIC].Get()));
    line("Noise:", f_audio_get_name(self, global[v_ROOM_NOISE].Get()));
    game::Log(self, {"*** *** ***"});
}

} // namespace

GAME_EVENT(o_rm_init, PreCreate_0)
{
    f_event_inherited(self);
    for (const Default& d : Defaults())
        self[*d.variable] = d.value;
}

GAME_EVENT(o_rm_init, Other_4)
{
    if (Greater(self[v_zone_id].Get(), kNoZone) && Greater(self[v_area_id].Get(), kNoZone))
        script::room_set_zone(self, other, self[v_zone_id].Get(), self[v_area_id].Get());
    Music(self);
    const Value footsteps = self[v_area_footstep_snd].Get();
    if (!Equal(footsteps, "gravel"))
        for (Self floor : With(obj::parent_Floor))
            floor[v_FOOTSTEP_SOUND] = footsteps;
    for (const Strength& s : kStrengths)
        global[*s.global] = s.scale == 1 ? self[*s.source].Get() : self[*s.source].Get() / Value(s.scale);
    game::ObjectVar_Set(obj::o_Controller_main, v_ROOM_IS_MENU, self[v_room_is_menu].Get());
    Autotiler(self);
    PostProcessing(self);
    script::room_set_map_position(self, other, self[v_map_cell_x].Get(), self[v_map_cell_y].Get());
    script::room_set_map_position_locked(self, other, self[v_map_lock_position].Get());
    if (self[v_auto_save].Bool())
        f_instance_create_depth(self, 0, 0, -1000, obj::o_sp_autosave);
    self[v_alarm][0] = 1;
    LogSummary(self);
}

GAME_EVENT(o_rm_init, Alarm_0)
{
    if (!Equal(self[v_first_camera].Get(), kNoCamera))
        game::CameraRegion_Apply(self, self[v_first_camera].Get());
    script::del(self, other);
}

} // namespace o_rm_init
