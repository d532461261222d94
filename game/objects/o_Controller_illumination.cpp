// o_Controller_illumination: the game's darkness. Each step it renders a
// light map of view 0 (a darkness tint that deepens with the room's level,
// a soft gradient around the player, the light of every lit instance added
// on top) and eases the level; in Draw GUI it multiplies the screen by the
// map. The same Step keeps the play clock: whole game seconds of play time,
// the player's timed status and the temporary stat boosts.
#include "state.h"

#include <cmath>

namespace o_Controller_illumination {

using namespace kit;

namespace {

constexpr double kBaseWidth = 384, kBaseHeight = 216;
constexpr double kWhite = 16777215;
constexpr int32_t kFormatFloat16 = 14, kFormatDefault = 6;
constexpr int32_t kBlendNormal = 0, kBlendAdd = 1, kFactorZero = 1, kFactorSourceColour = 3;
constexpr int32_t kStateOff = 24;
constexpr int32_t kBoosts = 4, kBoostValue = 10, kBoostTime = 14;

// The room's rectangle the light map shows, left, top, right and bottom.
struct Shown {
    double left, top, right, bottom;
    bool known; // false: all of it taken as shown
};

// The pulse of every light: |dsin(rad_time / 2)|, read after rad_time advanced.
struct Light {
    Self self;
    double s; // |pulse|
    Shown shown;
};

// A circle wholly outside the shown rectangle adds to no pixel of the map
// and is left out; every other one is drawn.
void Circle(const Light& l, double x, double y, double r, double colour)
{
    const Shown& v = l.shown;
    const double reach = std::fabs(r) + 1;
    if (v.known && (x + reach < v.left || x - reach > v.right || y + reach < v.top || y - reach > v.bottom))
        return;
    f_draw_circle_colour(l.self, x, y, r, colour, 0, false);
}

// The view the map is drawn through: the camera's rectangle, which it
// applies as its matrices while unturned. A turned camera shows more than
// its rectangle's bounds say: nothing is left out then.
Shown ShownRect(Self self, const Value& camera)
{
    if (!Equal(f_camera_get_view_angle(self, camera), 0))
        return {0, 0, 0, 0, false};
    const double x = f_camera_get_view_x(self, camera).Real(), y = f_camera_get_view_y(self, camera).Real();
    const double w = f_camera_get_view_width(self, camera).Real(), h = f_camera_get_view_height(self, camera).Real();
    if (!(w > 0) || !(h > 0))
        return {0, 0, 0, 0, false};
    return {x, y, x + w, y + h, true};
}

void Player(const Light& l, Self p, double r)
{
    f_draw_set_alpha(l.self, 0.5);
    Circle(l, p[v_x].Real(), p[v_y].Real(), r + std::fabs(24 * l.s), kWhite);
    Circle(l, p[v_x].Real(), p[v_y].Real(), 0.72 * r + std::fabs(24 * l.s), kWhite);
}

void Players(const Light& l)
{
    for (Self p : With(obj::parent_Player))
        if (p[v_visible].Bool())
            Player(l, p, p[v_light_rad].Real() * p[v_light_rad_mult].Real());
}

// A light point's centre is its own x or y where light_x or light_y is -1.
void Lightpoints(const Light& l)
{
    for (Self p : With(obj::parent_Lightpoint)) {
        const double alpha = p[v_image_alpha].Real();
        if (std::floor(p[v_light_rad].Real()) <= 0 || alpha <= 0)
            continue;
        const double r = (p[v_light_rad].Real() + 12 * alpha * l.s) * alpha;
        const double lx = p[v_light_x].Real(), ly = p[v_light_y].Real();
        const double x = lx == -1 ? p[v_x].Real() : lx, y = ly == -1 ? p[v_y].Real() : ly;
        f_draw_set_alpha(l.self, alpha);
        Circle(l, x, y, 0.66 * r, p[v_light_col].Real());
        f_draw_set_alpha(l.self, 0.45 * alpha);
        Circle(l, x, y, r, p[v_light_col_draw].Real());
    }
}

void Npcs(const Light& l)
{
    for (Self n : With(obj::parent_NPC)) {
        const double alpha = n[v_image_alpha].Real(), r = n[v_r].Real();
        if (n[v_is_player].Bool())
            Player(l, n, r);
        else if (alpha > 0 && r > 0) {
            f_draw_set_alpha(l.self, alpha);
            Circle(l, n[v_x].Real(), n[v_y].Real(), (r + 12 * l.s) * alpha, kWhite);
        }
    }
}

// A shaft widened by w / 2 a side at its top and by w at its foot.
void Shafts(const Light& l)
{
    for (Self v : With(obj::o_rm_light_volumetric)) {
        const double w = 8 + 4 * v[v_alpha_offset].Real();
        const Value cx = v[v_corner_x].Get(), cy = v[v_corner_y].Get();
        auto corner = [&](int32_t i, double dx) { return game::Arr({cx.At(i).Real() + dx, cy.At(i)}); };
        script::draw_vol_light(l.self, l.self, corner(0, -w / 2), corner(1, w / 2), corner(2, -w), corner(3, w),
                               v[v_color].Get().At(0), 0, 0.6666666666666666);
    }
}

// The glow fades as the explosion animates.
void Explosions(const Light& l)
{
    for (Self e : With(obj::o_vfx_explotion_fire_small)) {
        const double a = 1 / (e[v_image_index].Real() + 1);
        f_draw_set_alpha(l.self, a);
        Circle(l, e[v_x].Real(), e[v_y].Real(), (std::fabs(4 * l.s) + 80) * a, 44287);
    }
}

void Barriers(const Light& l)
{
    for (Self b : With(obj::o_Block_Barrier)) {
        f_draw_set_alpha(l.self, 0.33 + 0.16 * f_dsin(b, b[v_alpha_t].Get()).Real() / 2);
        const double x = b[v_x].Real(), y = b[v_y].Real();
        f_draw_ellipse_color(l.self, x - 8, y - 8, x + 24, y + 16 * (b[v_image_yscale].Real() + 0.5), 255, 0, false);
    }
}

void TubeCreatures(const Light& l)
{
    for (Self c : With(obj::o_env_watertube_creature)) {
        f_draw_set_alpha(l.self, 0.6);
        const double x = c[v_x].Real(), y = c[v_y].Real(), spread = std::fabs(4 * l.s);
        f_draw_ellipse_color(l.self, x - 10 - spread, y - 24, x + 10 + spread, y + 24, 8421504, 0, false);
    }
}

void Enemies(const Light& l)
{
    for (Self e : With(obj::parent_Enemy)) {
        f_draw_set_alpha(l.self, 0.33);
        const double x = e[v_x].Real(), y = e[v_y].Real();
        if (Equal(e[v_ENEMY_ID].Get(), 5)) {
            Circle(l, x, y, std::fabs(8 * l.s) + 32, 65280);
            if (!Equal(e[v_state].Get(), kStateOff))
                Circle(l, x, y - 32, (std::fabs(4 * l.s) + 48) * e[v_light_mult].Real(), 47);
        } else {
            Circle(l, x + e[v_LIGHT_XOFF].Real(), y + e[v_LIGHT_YOFF].Real(),
                   std::fabs(e[v_sprite_width].Real() / 2) + 32 + std::fabs(8 * l.s), kWhite);
        }
    }
}

// The lights in the order they are added.
void (*const kLights[])(const Light&) = {Players, Lightpoints, Npcs, Shafts, Explosions, Barriers, TubeCreatures, Enemies};

Value Merge(Self self, const Value& a, const Value& b, const Value& t) { return f_merge_colour(self, a, b, t); }

// The light map of view 0, rebuilt whole: the darkness tint, the gradient
// around the player (in the circle precision the last pass left), the lights.
void LightPass(Self self)
{
    const Value dark = self[v_dark_act].Get();
    const Value colours = self[v_dark_colors].Get();
    const Value base = Less(dark, 1) ? colours.At(1) : f_make_colour_rgb(self, 3, 3, 12);
    const Value inner = Merge(self, colours.At(0), base, dark);
    const Value clear = Greater(dark, 0.5) ? Value(0) : Merge(self, colours.At(0), base, Value(2) * dark);

    f_surface_set_target(self, self[v_surf].Get());
    f_draw_set_alpha(self, 1);
    f_camera_apply(self, global[v_view_camera][0].Get());
    f_draw_clear(self, clear);
    if (f_instance_exists(self, obj::parent_Player).Bool()) {
        const Self player(f_instance_find(self, obj::parent_Player, 0).Target());
        f_draw_circle_color(self, player[v_x].Get(), player[v_y].Get(), 0.66 * kBaseWidth, inner, clear, false);
    }
    f_draw_set_circle_precision(self, 12);
    f_gpu_set_blendmode(self, kBlendAdd);
    f_draw_set_colour(self, kWhite);
    self[v_rad_time] += 1;
    const Light light{self, std::fabs(f_dsin(self, self[v_rad_time].Get() / Value(2)).Real()),
                      ShownRect(self, global[v_view_camera][0].Get())};
    for (auto add : kLights)
        add(light);
    f_gpu_set_blendmode(self, kBlendNormal);
    f_draw_set_alpha(self, 1);
    f_surface_reset_target(self);
}

// One game second of play: the play time, the player's timed status and the boosts.
void PlaySecond(Self self)
{
    global[v_TIME_PLAYED] += 1;
    self[v_world_check_time] = 0;

    const Value id = global[v_Player_id].Get();
    const Value players = game::ObjectVar_Get(obj::o_Controller_main, v_players_list);
    const Value group = f_ds_list_find_value(self, players, id).Get(v_OTHER);
    // A status whose time has run out waits for the player's own status handling.
    if (group.IsStruct() && !Equal(group.Get(v_STATUS), 0) &&
        Greater(script::game_get_player_other_stat(self, self, id, "STATUS_TIME"), 0)) {
        Value record = f_ds_list_find_value(self, players, id).Get(v_OTHER);
        record[v_STATUS_TIME] = record.Get(v_STATUS_TIME) - Value(1);
    }

    const Ref flags = global[v_flags_temporal];
    if (!f_instance_exists(self, obj::parent_Player).Bool()) {
        for (int32_t i = kBoostValue; i < kBoostTime + kBoosts; ++i)
            flags[i] = 0;
        return;
    }
    for (int32_t i = 0; i < kBoosts; ++i) {
        const Value value = flags[kBoostValue + i].Get(), time = flags[kBoostTime + i].Get();
        if (Greater(time, 0)) {
            flags[kBoostTime + i] = time - Value(1);
        } else if (Greater(value, 0) && Equal(time, 0)) {
            flags[kBoostValue + i] = 0;
            f_event_user(self, 0);
            if (!f_audio_is_playing(self, snd::snd_boost_end).Bool())
                script::sfx_play(self, self, snd::snd_boost_end, 0.95, 0.85);
        }
    }
}

// The play clock counts only while play time may run: a game second every
// room_speed / TIMESPD steps.
void PlayClock(Self self)
{
    if (!script::room_get_can_add_time(self, self).Bool())
        return;
    self[v_world_check_time] += 1;
    if (Less(self[v_world_check_time].Get(), global[v_room_speed].Get() / global[v_TIMESPD].Get()))
        return;
    PlaySecond(self);
}

} // namespace

GAME_EVENT(o_Controller_illumination, Create_0)
{
    self[v_dark_act] = 0;
    self[v_dark_colors] = game::Arr({kWhite, 1967879});
    self[v_rad_time] = 0;
    self[v_world_check_time] = 0;
    self[v_rgba16float_is_supported] = f_surface_format_is_supported(self, kFormatFloat16);
    self[v_surf] = -1; // none until user event 1 makes one
    f_event_user(self, 1);
    self[v_depth] = -975;
    self[v_alarm][0] = 1;
}

// The light map follows the camera's size, never below the GUI layer's.
GAME_EVENT(o_Controller_illumination, Alarm_0)
{
    const Value surf = self[v_surf].Get();
    if (f_instance_exists(self, obj::o_Controller_camera).Bool() && f_surface_exists(self, surf).Bool()) {
        const Value w = f_max(self, script::camera_get_width(self, other), kBaseWidth);
        const Value h = f_max(self, script::camera_get_height(self, other), kBaseHeight);
        if (!Equal(f_surface_get_height(self, surf), h) || !Equal(f_surface_get_width(self, surf), w))
            f_surface_resize(self, surf, w, h);
    }
    self[v_alarm][0] = 3;
}

GAME_EVENT(o_Controller_illumination, Step_0)
{
    if (f_surface_exists(self, self[v_surf].Get()).Bool())
        LightPass(self);
    else
        f_event_user(self, 1);
    const Value target = global[v_ROOM_DARK].Get();
    if (script::near(self, other, self[v_dark_act].Get(), target, 0.01).Bool())
        self[v_dark_act] = target;
    else
        self[v_dark_act] = f_lerp(self, self[v_dark_act].Get(), target, 0.1);
    PlayClock(self);
}

// A new room is at its darkness at once.
GAME_EVENT(o_Controller_illumination, Other_4)
{
    if (global[v_Settings][v_VISUAL][v_SHADERS][v_enable].Bool())
        script::instance_create_unique(self, other, 0, 0, obj::o_PostProcess_Overlay, -1000, Value());
    self[v_dark_act] = global[v_ROOM_DARK].Get();
    global[v_LAST_CHOICE] = -1;
}

GAME_EVENT(o_Controller_illumination, Other_10)
{
    if (f_instance_exists(self, obj::o_GUI_HUD).Bool())
        script::player_update_stats(self, other);
}

// A new light map at the camera's size, cleared evenly to the current
// darkness. While the camera's size is unknown (no main controller has set
// it) there is none, and the screen is not darkened.
GAME_EVENT(o_Controller_illumination, Other_11)
{
    const Value w = script::camera_get_width(self, other), h = script::camera_get_height(self, other);
    if (!Greater(w, 0) || !Greater(h, 0))
        return;
    const Value colours = self[v_dark_colors].Get();
    const Value colour = Merge(self, colours.At(0), colours.At(1), self[v_dark_act].Get());
    const int32_t format = self[v_rgba16float_is_supported].Bool() ? kFormatFloat16 : kFormatDefault;
    self[v_surf] = f_surface_create(self, w, h, format);
    f_surface_set_target(self, self[v_surf].Get());
    f_draw_clear(self, colour);
    f_surface_reset_target(self);
}

// An empty Draw: the controller has no look of its own.
GAME_EVENT(o_Controller_illumination, Draw_0) {}

// Everything on the GUI layer so far, multiplied by the light map.
GAME_EVENT(o_Controller_illumination, Draw_64)
{
    script::GUI_init(self, other, Value());
    f_draw_set_alpha(self, 1);
    if (f_surface_exists(self, self[v_surf].Get()).Bool() && Greater(self[v_dark_act].Get(), 0)) {
        f_gpu_set_blendmode_ext(self, kFactorZero, kFactorSourceColour);
        f_draw_surface(self, self[v_surf].Get(), 0, 0);
        f_gpu_set_blendmode(self, kBlendNormal);
    }
}

GAME_EVENT(o_Controller_illumination, CleanUp_0)
{
    if (f_surface_exists(self, self[v_surf].Get()).Bool())
        f_surface_free(self, self[v_surf].Get());
}

} // namespace o_Controller_illumination
