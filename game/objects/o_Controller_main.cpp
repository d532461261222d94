// o_Controller_main: the one persistent main controller. Its variables are
// the game's shared store (the record lists, the player records, the HUD
// slot lists, the fonts, the autotiling record, the particle systems, the
// view values). Each step it refreshes the view values and runs its
// periodic duties on step counters; at room boundaries it tidies up, on
// request it paints the room's tile layers, and it draws the glowing
// effects and the front waterfalls in one additive pass.
#include "state.h"

namespace o_Controller_main {

using namespace kit;

namespace {


// The six sprite fonts, in the order they are made.
struct SpriteFont {
    const Var* member;
    int32_t sprite;
    const char* glyphs;
    int32_t separation;
};
const SpriteFont kFonts[] = {
    {&v_UI_HIT, spr::s_font_ui_hit, "0123456789mis!", 0},
    {&v_UI_HUD, spr::s_font_ui_hud, "0123456789/x%", 1},
    {&v_UI_SCORE, spr::s_font_ui_score, "0123456789x", 1},
    {&v_UI_CLASSIC, spr::s_font_ui_classic, "0123456789", 1},
    {&v_UI_KEYS, spr::s_font_ui_keys, "\u2190\u2192\u2191\u2193\u2B66\u2B67\u2B69\u2B68+zxsi", 1},
    {&v_UI_LVL, spr::s_font_ui_lvl, "12345", 1},
};

constexpr double kNewGameMode = 100;
constexpr int32_t kFarBackground = 4;
constexpr int32_t kBlendAdd = 1, kBlendNormal = 0;
constexpr int32_t kCursorNone = -1;


Value Autotile(Self self) { return self[v_room_autotile].Get(); }
Value Layers(Self self) { return Autotile(self).Get(v_layers); }

Value AutotileRecord(Self self)
{
    const Value grid = f_ds_grid_create(self, 24, 13);
    const Value layers = game::Struct_Of({
        {&v_name, game::Arr({"TILES_MAIN", "TILES_FG_DECORATION", "TILES_BG_DECORATION", "TILES_BG", "TILES_BG_BACK"})},
        {&v_depth, game::Arr({-50, -100, 0, 50, 75})},
        {&v_layer_id, game::Array_Filled(5, -1)},
        {&v_tilemap_layer_id, game::Array_Filled(5, -1)},
        {&v_tilemap, game::Arr({7, -1, -1, -1, -1})},
        {&v_tilemap_alt_rate, game::Arr({0.2, 0, 0, 0, 0})},
        {&v_deco_list, game::Arr({game::Arr({game::Arr({0}), game::Arr({0})}),
                                  game::Arr({game::Arr({0}), game::Arr({0})})})},
    });
    return game::Struct_Of({{&v_active, true}, {&v_tilemap_alt_grid, grid}, {&v_layers, layers}, {&v_timer, -1}});
}

// --- step duties ----------------------------------------------------------------------------------

void DiscoverMap(Self self)
{
    const Value speed = global[v_room_speed].Get();
    if (Less(self[v_varcheck_map_discover_t].Get(), speed / Value(3))) {
        self[v_varcheck_map_discover_t] += 1;
        return;
    }
    const Value player = f_instance_find(self, obj::parent_Player, 0);
    const Self who(player.Target());
    if (who && !self[v_map_lock_position].Bool() && !Equal(who[v_state].Get(), 7) && !Equal(who[v_state].Get(), 8)) {
        game::Map_Discover(self, script::player_get_postion_in_map(self, self, player));
    }
    self[v_varcheck_map_discover_t] = 0;
}

// A faded-out track is stopped.
void EndFadedTrack(Self self)
{
    self[v_varcheck_music_t] += 1;
    if (!GreaterEq(self[v_varcheck_music_t].Get(), global[v_room_speed].Get() * Value(0.1)))
        return;
    const Value last = global[v_ROOM_MUSIC_LAST].Get();
    if (LessEq(f_audio_sound_get_gain(self, last), 0.05)) {
        f_audio_stop_sound(self, last);
        global[v_ROOM_MUSIC_LAST] = 6;
    }
    self[v_varcheck_music_t] = 0;
}

// The drawn cursor hides while the mouse rests between two checks.
void IdleCursor(Self self)
{
    self[v_varcheck_mouse_t] += 1;
    if (!GreaterEq(self[v_varcheck_mouse_t].Get(), global[v_room_speed].Get() * Value(1.5)))
        return;
    const Value now = game::Arr({f_window_mouse_get_x(self), f_window_mouse_get_y(self)});
    const Value before = self[v_MOUSE_POS].Get();
    const bool rests = Equal(now.At(0), before.At(0)) && Equal(now.At(1), before.At(1));
    global[v_cursor_sprite] = rests ? spr::s_mask_passable : spr::s_cursor_idle;
    self[v_MOUSE_POS] = now;
    self[v_varcheck_mouse_t] = 0;
}

// In the background the game plays at a quarter of the music volume.
void WindowFocus(Self self)
{
    self[v_varcheck_global_music_t] += 1;
    if (!GreaterEq(self[v_varcheck_global_music_t].Get(), global[v_room_speed].Get() / Value(2)))
        return;
    const Value gain = f_window_has_focus(self).Bool()
                           ? Value(1)
                           : script::game_get_settings(self, self, Name(v_GAME), Name(v_music_vol)) * Value(0.25);
    f_audio_master_gain(self, gain);
    self[v_varcheck_global_music_t] = 0;
}

struct Region {
    Value x1, y1, x2, y2;
};

bool OutsideBox(Self i, const Region& r)
{
    return Less(i[v_bbox_right].Get(), r.x1) || Greater(i[v_bbox_left].Get(), r.x2) ||
           Less(i[v_bbox_bottom].Get(), r.y1) || Greater(i[v_bbox_top].Get(), r.y2);
}

bool OutsidePoint(Self i, const Region& r)
{
    return Less(i[v_x].Get(), r.x1) || Greater(i[v_x].Get(), r.x2) || Less(i[v_y].Get(), r.y1) ||
           Greater(i[v_y].Get(), r.y2);
}

// A light shaft keeps its quad's corners in `corner_x` and `corner_y` (top
// left, top right, bottom left, bottom right).
bool OutsideCorners(Self i, const Region& r)
{
    const Value xx = i[v_corner_x].Get(), yy = i[v_corner_y].Get();
    return Less(xx.At(3), r.x1) || Greater(xx.At(2), r.x2) || Less(yy.At(0), r.y1) || Greater(yy.At(2), r.y2);
}

bool FloorOutside(Self i, const Region& r)
{
    if (Equal(i[v_mask_index].Get(), spr::s_mask_passable) || Equal(i[v_object_index].Get(), obj::o_Platform_Moving))
        return false;
    return OutsideBox(i, r);
}

struct Family {
    int32_t object;
    bool (*outside)(Self, const Region&);
};
const Family kDeactivated[] = {
    {obj::parent_Enemy, OutsidePoint},        {obj::parent_Floor, FloorOutside},
    {obj::o_Block_Water, OutsideBox},          {obj::parent_Interactive, OutsideBox},
    {obj::parent_Lightpoint, OutsideBox},      {obj::parent_Environment, OutsideBox},
    {obj::o_env_Waterdrops, OutsideBox},       {obj::o_rm_light_volumetric, OutsideCorners},
};

// Activates what lies within the camera's reach around its region and
// deactivates the listed families far outside it. The camera controller
// gives the region's borders once its own set-up has run.
void ActivationPass(Self self)
{
    if (!self[v_varcheck_deactivate].Bool())
        return;
    self[v_varcheck_deactivate] = false;
    if (script::room_get_in_cutscene(self, self).Bool())
        return;
    const Value camera = f_instance_find(self, obj::o_Controller_camera, 0);
    if (!f_variable_instance_exists(self, camera, Name(v_xborder_final)).Bool())
        return;
    const Self cam(camera.Target());
    const Value xb = cam[v_xborder_final].Get(), yb = cam[v_yborder_final].Get();
    const Value w = self[v_CAMERA_W].Get(), h = self[v_CAMERA_H].Get();
    const Region r{xb.At(0) - w / Value(4), yb.At(0) - h / Value(4), xb.At(1) + w * Value(1.25),
                   yb.At(1) + h * Value(1.25)};
    f_instance_activate_region(self, r.x1, r.y1, r.x2, r.y2, true);
    for (const Family& family : kDeactivated) {
        std::vector<Value> out;
        for (Self i : With(family.object))
            if (family.outside(i, r))
                out.push_back(i[v_id].Get());
        for (const Value& id : out)
            f_instance_deactivate_object(self, id);
    }
}

void FarBackgroundParallax(Self self)
{
    const Value layer = Layers(self).Get(v_layer_id).At(kFarBackground);
    if (!Greater(layer, -1))
        return;
    f_layer_x(self, layer, self[v_VW_X].Get() * Value(-0.016));
    f_layer_y(self, layer, self[v_VW_Y].Get() * Value(-0.025) - Value(8));
}

// A missing post-processing overlay comes back within a sixth of a second.
// The countdown restarts at 0 or below: at a room speed that is no multiple
// of 6 it never lands on 0 exactly.
void KeepOverlay(Self self)
{
    self[v_varcheck_pp_overlay_t] -= 1;
    if (Greater(self[v_varcheck_pp_overlay_t].Get(), 0))
        return;
    if (global[v_Settings][v_VISUAL][v_SHADERS][v_enable].Bool() &&
        !f_instance_exists(self, obj::o_PostProcess_Overlay).Bool() &&
        !f_instance_exists(self, obj::o_GUI_menu_pause).Bool())
        f_instance_create_depth(self, 0, 0, -900, obj::o_PostProcess_Overlay);
    self[v_varcheck_pp_overlay_t] = global[v_room_speed].Get() / Value(6);
}

// --- glow and waterfalls ----------------------------------------------------------------------------

Value Pulse(Self w) { return Value(0.56) + Value(0.1) * f_dsin(w, w[v_t].Get() / Value(2)); }

void DrawWaterfalls()
{
    const bool fancy = global[v_Settings][v_VISUAL][v_ENVIRONMENT][v_fancy_water].Bool();
    for (Self w : With(obj::o_env_Waterfall_front)) {
        f_draw_set_alpha(w, Pulse(w));
        f_draw_sprite_stretched(w, w[v_sprite_index].Get(), 0, w[v_x].Get(), w[v_y].Get() - Value(32) + w[v_yoff].Get(),
                                w[v_sprite_width].Get(), w[v_sprite_height].Get());
        if (fancy) {
            f_draw_set_alpha(w, 0.16);
            f_draw_sprite_stretched(w, spr::s_water_texture, 0, w[v_x].Get(),
                                    w[v_y].Get() - Value(32) + w[v_yoff_tex].Get(), w[v_sprite_width].Get(),
                                    w[v_sprite_height].Get());
        }
        f_draw_set_alpha(w, 1);
    }
    for (Self w : With(obj::o_env_Waterfall_front_water)) {
        if (!w[v_visible].Bool())
            continue;
        const Value top = w[v_y].Get() + w[v_yoff].Get() - Value(32);
        const Value height = w[v_sprite_height].Get() + Value(32) - w[v_yoff].Get();
        f_draw_set_alpha(w, Pulse(w));
        f_draw_sprite_stretched(w, w[v_sprite_index].Get(), 0, w[v_x].Get(), top + w[v_yoff_water].Get(),
                                w[v_sprite_width].Get(), height);
        if (fancy) {
            f_draw_set_alpha(w, 0.16);
            f_draw_sprite_stretched(w, spr::s_water_texture, 0, w[v_x].Get(), top + w[v_yoff_tex].Get(),
                                    w[v_sprite_width].Get(), height - w[v_yoff_tex].Get());
        }
        f_draw_set_alpha(w, 1);
    }
}

} // namespace

GAME_EVENT(o_Controller_main, Create_0)
{
    f_surface_depth_disable(self, true);
    self[v_depth] = -2000;
    game::Log(self, {"CONTROLLER_MAIN object created!"});
    self[v_items_list] = script::item_set_list(self, other);
    self[v_artifacts_list] = script::artifact_init(self, other);
    self[v_common_strings] = script::init_get_common_strings(self, other);
    const Value none = script::item_get_data(self, other, 0);
    self[v_items_in_hud] = script::ds_list_fill(self, other, 4, none);
    self[v_equips_in_hud] = script::ds_list_fill(self, other, 3, none);
    self[v_players_list] = f_ds_list_create(self);
    self[v_quests_list] = script::quests_set_list(self, other);
    self[v_skills_list] = script::skills_set_list(self, other);
    self[v_enemy_list] = f_ds_list_create(self);
    self[v_particles_list] = script::particles_set_list(self, other);
    self[v_player_xp_grid] = script::init_set_player_xp(self, other, Value());
    std::vector<Value> fonts;
    for (const SpriteFont& f : kFonts)
        fonts.push_back(f_font_add_sprite_ext(self, f.sprite, f.glyphs, true, f.separation));
    Value custom = Value::NewStruct();
    for (size_t i = 0; i < fonts.size(); ++i)
        f_variable_struct_set(self, custom, Name(*kFonts[i].member), fonts[i]);
    self[v_CUSTOM_FONTS] = custom;
    self[v_room_autotile] = AutotileRecord(self);
    self[v_ROOM_PREVIOUS] = -4;
    self[v_ROOM_IS_MENU] = true;
    f_instance_create_depth(self, 0, 0, 0, obj::o_Controller_camera);
    f_event_user(self, 0);
    f_instance_create_depth(self, 0, 0, 0, obj::o_Controller_illumination);
    script::default_set_file(self, other);
    script::game_set_newgame(self, other, kNewGameMode);
    script::game_set_player(self, other, 1, "Zizeviv",
         game::Struct_Of({{&v_HP, 550}, {&v_STA, 200}, {&v_STR, 20}, {&v_DEF, 10}, {&v_CON, 33}, {&v_LCK, 10},
                          {&v_SPD, 115}}));
    self[v_MOUSE_POS] = game::Arr({f_window_mouse_get_x(self), f_window_mouse_get_y(self)});
    self[v_AUDIOCH_NEXT] = 0;
    self[v_NOISECH_NEXT] = 2;
    self[v_P_SYSTEM_FG] = f_part_system_create(self);
    self[v_P_SYSTEM] = f_part_system_create(self);
    self[v_P_SYSTEM_BG] = f_part_system_create(self);
    f_part_system_depth(self, self[v_P_SYSTEM_FG].Get(), -500);
    f_part_system_depth(self, self[v_P_SYSTEM].Get(), -5);
    f_part_system_depth(self, self[v_P_SYSTEM_BG].Get(), -5);
    self[v_map_lock_position] = false;
    const Value speed = global[v_room_speed].Get();
    self[v_varcheck_music_t] = speed * Value(0.1);
    self[v_varcheck_mouse_t] = speed * Value(1.5);
    self[v_varcheck_global_music_t] = speed / Value(2);
    self[v_varcheck_deactivate] = true;
    self[v_varcheck_map_discover_t] = speed / Value(4);
    self[v_varcheck_pp_overlay_t] = speed / Value(6);
    f_window_set_cursor(self, kCursorNone);
    global[v_cursor_sprite] = spr::s_cursor_idle;
}

GAME_EVENT(o_Controller_main, Step_0)
{
    f_event_user(self, 0);
    DiscoverMap(self);
    EndFadedTrack(self);
    IdleCursor(self);
    WindowFocus(self);
    ActivationPass(self);
    FarBackgroundParallax(self);
    KeepOverlay(self);
}

// View values from the camera controller, once it has its camera.
GAME_EVENT(o_Controller_main, Other_10)
{
    if (!f_instance_exists(self, obj::o_Controller_camera).Bool())
        return;
    const Value camera = f_instance_find(self, obj::o_Controller_camera, 0);
    if (!f_variable_instance_exists(self, camera, Name(v_camera_id)).Bool())
        return;
    const Self cam(camera.Target());
    self[v_CAMERA] = cam[v_camera_id].Get();
    self[v_CAMERA_W] = cam[v_screen_ratio].Get() * Value(384);
    self[v_CAMERA_H] = cam[v_screen_ratio].Get() * Value(216);
    self[v_VW_X] = f_camera_get_view_x(self, self[v_CAMERA].Get());
    self[v_VW_Y] = f_camera_get_view_y(self, self[v_CAMERA].Get());
}

// Room 0 with a HUD: a new start. The border layer never shows.
GAME_EVENT(o_Controller_main, Other_4)
{
    if (Equal(global[v_room].Get(), 0) && f_instance_exists(self, obj::o_GUI_HUD).Bool()) {
        script::del(self, other, obj::o_GUI_HUD);
        const Value none = script::item_get_data(self, other, 0);
        for (const Var* list : {&v_items_in_hud, &v_equips_in_hud}) {
            const Value l = self[*list].Get();
            for (int32_t i = 0; Less(i, f_ds_list_size(self, l)); ++i)
                f_ds_list_set(self, l, i, none);
        }
        f_ds_list_clear(self, self[v_players_list].Get());
    }
    const Value borders = f_layer_get_id(self, "ROOM_BORDERS");
    if (!Equal(borders, -1))
        f_layer_set_visible(self, borders, false);
}

GAME_EVENT(o_Controller_main, Other_5)
{
    self[v_ROOM_PREVIOUS] = global[v_room].Get();
    for (const Var* system : {&v_P_SYSTEM_FG, &v_P_SYSTEM, &v_P_SYSTEM_BG})
        f_part_particles_clear(self, self[*system].Get());
}

// The room's tile layers: loaded from the room's data file when it has one,
// else painted from the room's blocks and markers (and then saved).
GAME_EVENT(o_Controller_main, Other_11)
{
    Value autotile = Autotile(self);
    autotile.Set(v_timer, f_get_timer(self));
    const Value layers = autotile.Get(v_layers);
    const Value names = layers.Get(v_name), depths = layers.Get(v_depth), tilemaps = layers.Get(v_tilemap);
    for (int32_t i = 0; Less(i, f_array_length(self, names)); ++i) {
        script::autotile_set_layer(self, other, i, names.At(i), depths.At(i), tilemaps.At(i));
        if (i > 3) {
            const Value fill = f_instance_create_depth(self, 0, 0, depths.At(i) + Value(5), obj::o_vfx_screen_fill);
            Self(fill.Target())[v_alpha] = 0.05;
        }
    }
    const Value file = global[v_working_directory].Get() + Value("DATA/") + Value("ROOMS/") +
                       f_room_get_name(self, global[v_room].Get()) + Value(".rm");
    bool loaded = false;
    if (f_file_exists(self, file).Bool()) {
        game::Log(self, {"Loading previously saved tiles..."});
        script::autotile_load_room(self, other, names, global[v_room].Get());
        script::autotile_load_props(self, other, global[v_room].Get(), obj::parent_Environment);
        loaded = true;
    }
    script::event_user_exec(self, other, obj::o_rm_generator_vegetation, 0);
    if (loaded) {
        script::autotile_room_paint(self, other, true);
        script::event_start(self, other, 14, Value());
        return;
    }
    f_instance_activate_all(self);
    script::autotile_room_paint(self, other);
    script::autotile_layer_background_create_blur(self, other);
    script::autotile_layer_background_randomize_borders(self, other, "TILES_BG", Value());
    script::autotile_layer_background_randomize(self, other, "TILES_BG", Value(), Value(), Value());
    script::autotile_layer_background_randomize_borders(self, other, "TILES_BG_BACK", Value());
    script::autotile_layer_background_randomize(self, other, "TILES_BG_BACK", Value(), Value(),
         Value());
    script::event_start(self, other, 13, Value());
}

// Frees what the controller and the start-up made; the audio extension
// closes last, after every channel and stream is released.
GAME_EVENT(o_Controller_main, Other_3)
{
    for (const Var* list : {&v_items_list, &v_enemy_list, &v_items_in_hud, &v_equips_in_hud, &v_players_list,
                            &v_particles_list}) {
        const Value made = self[*list].Get();
        if (!made.IsUndefined()) // a list never made
            f_ds_list_destroy(self, made);
    }
    const Value fonts = self[v_CUSTOM_FONTS].Get();
    for (const SpriteFont& f : kFonts)
        f_font_delete(self, f_variable_struct_get(self, fonts, Name(*f.member)));
    if (f_file_exists(self, "AUTOSAVE").Bool())
        f_file_delete(self, "AUTOSAVE");
    const Value channels = global[v___AudioChannel].Get();
    for (int32_t i = 0; i < channels.Length(); ++i) {
        f_FMODOVS_Chan_StopChannel(self, channels.At(i));
        f_FMODOVS_Chan_RemoveChannel(self, channels.At(i));
    }
    for (const Var* streams : {&v___SongLoad, &v___NoiseLoad}) {
        const Value list = global[*streams].Get();
        for (int32_t i = 0; Less(i, f_ds_list_size(self, list)); ++i)
            f_FMODOVS_Snd_Unload(self, f_ds_list_find_value(self, list, i));
    }
    for (const Var* list : {&v___SongLoad, &v___SongList, &v___NoiseLoad, &v___NoiseList})
        f_ds_list_destroy(self, global[*list].Get());
    f_ds_grid_destroy(self, Autotile(self).Get(v_tilemap_alt_grid));
    f_FMODOVS_Sys_Close(self);
}

// The glowing effects and the front waterfalls, added over everything of
// greater depth.
GAME_EVENT(o_Controller_main, Draw_0)
{
    f_gpu_set_blendmode(self, kBlendAdd);
    for (Self i : With(obj::o_vfx_soul_stamina))
        f_draw_self(i);
    for (Self i : With(obj::o_vfx_soul_particle_A))
        f_draw_self(i);
    for (Self i : With(obj::o_vfx_save_particle))
        f_draw_sprite_ext(i, i[v_sprite_index].Get(), i[v_image_index].Get(), i[v_x].Get(), i[v_y].Get(),
                          i[v_scale].Get(), i[v_scale].Get(), i[v_dir].Get(), i[v_image_blend].Get(),
                          i[v_image_alpha].Get());
    for (Self i : With(obj::o_vfx_bubble))
        f_draw_self(i);
    for (Self i : With(obj::o_vfx_levelup_particle))
        f_draw_sprite_ext(i, i[v_sprite_index].Get(), i[v_image_index].Get(), i[v_x].Get(), i[v_y].Get(),
                          i[v_image_xscale].Get() / Value(2), i[v_image_yscale].Get() / Value(2), 0,
                          i[v_image_blend].Get(), i[v_image_alpha].Get());
    DrawWaterfalls();
    f_gpu_set_blendmode(self, kBlendNormal);
}

} // namespace o_Controller_main
