// o_Player_Zode: the playable character: parent_Player's logic with a look.
// After the player's own step it picks the sprite, mask and frame of the
// state and plays footsteps (by the floor's surface, or a splash while
// wading). It draws itself: a stamina outline flash, the body, the level-up
// overlay and the body again through the cloak colour swap, tinted while
// thrown through the air; with shader drawing off, the body alone. It keeps
// an after-image trail and, on request, a 16 x 16 surface of the held item.
#include "player.h"

#include <algorithm>
#include <cmath>

namespace o_Player_Zode {

using namespace kit;
using namespace game::player_state;

namespace {

constexpr int32_t kEventOther = 7, kRoomStart = 4;
constexpr double kWhite = 16777215, kHitTint = 14185438;

double R(Self s, const Var& v) { return s[v].Real(); }
double RoomSpeed() { return global[v_room_speed].Real(); }
bool Is_State(Self s, int64_t state) { return Equal(s[v_state].Get(), Value(state)); }

// --- frames ---------------------------------------------------------------------------------------

void Sprite(Self s, int32_t sprite) { s[v_sprite_index] = sprite; }
double Frames(Self s) { return R(s, v_image_number); }
// image_index + speed, or first once its whole part reaches end.
void Loop(Self s, double first, double end, double speed)
{
    s[v_image_index] = script::image_loop_index(s, s, first, end, speed);
}
// On to the last frame and stay there.
void Hold(Self s, double speed)
{
    const double i = R(s, v_image_index), last = Frames(s) - 1;
    s[v_image_index] = Less(i, last) ? i + speed : last;
}
void Clamp_Frame(Self s, double value) { s[v_image_index] = std::clamp(value, 0.0, Frames(s) - 1); }
void Mask(Self s, const Var& mask) { s[v_mask_index] = s[mask].Get(); }

// --- footsteps ------------------------------------------------------------------------------------

// A wading step stirs the water's surface under the player.
void Splash(Self s, Self water)
{
    const Value system = water[v_part_system].Get(), emitter = water[v_part_emitter].Get().At(1);
    const double x = R(s, v_x), line = R(water, v_y) + R(water, v_y_off) + 5;
    f_part_emitter_region(water, system, emitter, x - 4, x + 4, line, line, 0, 0);
    f_part_emitter_burst(water, system, emitter, water[v_part_particle].Get().At(1),
                         script::particles_set_value(water, water, 2));
}

// On frames 1 and 5 of the walk, once enough moving steps have passed: the
// floor's own footstep (or a splash, or nothing while swimming).
void Footstep(Self s)
{
    const bool running = s[v_is_running].Bool();
    const int32_t frame = int32_t(std::floor(R(s, v_image_index)));
    if ((frame != 1 && frame != 5) || !GreaterEq(s[v_footstep_t].Get(), running ? 5 : 10))
        return;
    const Value floor = f_collision_point(s, s[v_x].Get(), R(s, v_bbox_bottom) + 1, obj::parent_Floor, false, true);
    if (Equal(floor, -4)) {
        s[v_footstep_t] = 0;
        return;
    }
    const Value water = f_collision_point(s, s[v_x].Get(), R(s, v_bbox_bottom) - 1, obj::o_Block_Water, false, true);
    std::string name;
    if (const Self w{Equal(water, -4) ? nullptr : water.Target()}) {
        if (!Equal(s[v_main_state].Get(), Value(kInWater))) {
            name = "snd_water_splash";
            Splash(s, w);
            s[v_footstep_t] = running ? 2 : 5;
        } else {
            name = "snd_Null";
            s[v_footstep_t] = 0;
        }
    } else {
        name = "snd_footsteps_" + Self(floor.Target())[v_FOOTSTEP_SOUND].Text() + "_0" +
               f_string(s, script::irand(s, s, 1, 6)).Text();
        s[v_footstep_t] = 0;
    }
    script::audio_emit_play_sfx(s, s, s[v_player_audio_emitter].Get(), f_asset_get_index(s, name), 0.33,
                                Value(0.9) + script::rand(s, s, -0.1, 0.1), 0);
}

// --- the rows of the animation ----------------------------------------------------------------------

void Idle(Self s)
{
    Mask(s, v_mask_normal);
    if (Less(s[v_unable_t].Get(), RoomSpeed() * 10)) {
        Sprite(s, spr::s_player_idle);
        s[v_image_index] = 0;
        return;
    }
    // After ten seconds standing still the idle plays through once.
    Hold(s, 0.15);
    if (GreaterEq(s[v_image_index].Get(), Frames(s) - 1)) {
        s[v_unable_t] = 0;
        s[v_image_index] = 0;
    }
}

void Duck(Self s)
{
    if (!Equal(s[v_sprite_index].Get(), spr::s_player_duck) && !Equal(s[v_image_index].Get(), 0))
        s[v_image_index] = 0;
    Sprite(s, spr::s_player_duck);
    const double last = Frames(s) - 1;
    if (s[v_dkey].Bool()) {
        Clamp_Frame(s, R(s, v_image_index) + 0.4);
        if (Equal(s[v_image_index].Get(), last))
            Mask(s, v_mask_duck);
    } else {
        Clamp_Frame(s, R(s, v_image_index) - 0.5);
        if (Equal(s[v_image_index].Get(), 0))
            s[v_state] = Value(kIdle);
    }
}

void Walk(Self s, double spd)
{
    Mask(s, v_mask_normal);
    if (GreaterEq(f_abs(s, s[v_xspd].Get()), 0.05)) {
        Sprite(s, spr::s_player_walk);
        s[v_footstep_t] += 1;
        Loop(s, 0, Frames(s), 0.1 * spd / 100);
        Footstep(s);
        return;
    }
    Sprite(s, spr::s_player_stop);
    s[v_footstep_t] = 0;
    s[v_image_index] = 0;
    if (Equal(s[v_alarm][5].Get(), -1) && GreaterEq(std::floor(R(s, v_image_index) + R(s, v_image_speed)), Frames(s) - 1))
        s[v_alarm][5] = RoomSpeed() * 0.2;
}

// Rising and falling: the take-off frames, then a loop from frame 5.
void Air(Self s, int32_t sprite, double takeOff)
{
    Sprite(s, sprite);
    Mask(s, v_mask_normal);
    if (Less(s[v_image_index].Get(), 5))
        s[v_image_index] = R(s, v_image_index) + takeOff;
    else
        Loop(s, 5, Frames(s) - 1, 0.2);
}

void Interact(Self s)
{
    Sprite(s, spr::s_player_interact);
    Mask(s, v_mask_normal);
    s[v_image_index] = 0;
    s[v_xspd] = 0;
}

void Backdash_Or_Settle(Self s)
{
    Sprite(s, spr::s_player_backdash);
    if (Is_State(s, kBackdash)) {
        if (Less(R(s, v_image_index) + 0.25, 3))
            s[v_image_index] = R(s, v_image_index) + 0.25;
        else
            Loop(s, 3, Frames(s), 0.25);
    }
    if (Is_State(s, kSettle) && Equal(s[v_alarm][5].Get(), -1)) {
        s[v_alarm][5] = RoomSpeed() * 0.45;
        s[v_image_index] = 0;
        s[v_xspd] = 0;
        s[v_yspd] = 0;
        Mask(s, v_mask_normal);
    }
}

void Air_Backdash(Self s)
{
    Sprite(s, spr::s_player_air_backdash);
    Loop(s, 0, 6, 0.15);
}

// The signed speed: a dash that has slowed to 1.75 runs to its last frame.
void Dash(Self s)
{
    Sprite(s, spr::s_player_dash);
    Mask(s, v_mask_duck);
    if (Less(s[v_image_index].Get(), 1))
        s[v_image_index] = R(s, v_image_index) + 0.25;
    else if (Greater(s[v_xspd].Get(), 1.75))
        Loop(s, 1, 4, 0.075);
    else
        Hold(s, 0.1);
}

void Slide(Self s)
{
    Sprite(s, spr::s_player_slide);
    Mask(s, v_mask_normal);
}

// The facing flips on the step the turn reaches its last frame; the
// player's step then ends the turn.
void Turn(Self s)
{
    Sprite(s, spr::s_player_turn);
    Clamp_Frame(s, R(s, v_image_index) + 0.66);
    if (GreaterEq(s[v_image_index].Get(), Frames(s) - 1))
        s[v_image_xscale] = -R(s, v_image_xscale);
}

void Knock_Air(Self s)
{
    Sprite(s, spr::s_player_knock_air);
    Loop(s, 0, 6, 0.25);
}

// The character's trail: two shades of the player's colour, fading.
void Trail(Self s)
{
    const Value colours = game::Arr({script::GUI_get_bg_colour(s, s, 3), script::GUI_get_bg_colour(s, s, 2)});
    const Value interval = Value(6) / global[v_Settings][v_VISUAL][v_particles].Get();
    const Value trail = script::trail_add(s, s, s[v_id].Get(), colours, game::Arr({0.25, 0}), 0.95, interval, Value());
    // The player's run changes the interval of the trail it keeps (a second
    // request for the same character adds nothing and answers -1).
    if (trail.IsStruct())
        s[v_trail_id] = trail;
}

} // namespace

GAME_EVENT(o_Player_Zode, Create_0)
{
    f_event_inherited(self);
    self[v_hand_surf] = -1;
    self[v_mask_normal] = spr::s_player_mask_normal;
    self[v_mask_duck] = spr::s_player_mask_duck;
    self[v_lvl_up_shader] = sh::sh_level_up;
    self[v_lvl_up_shader_t] = 0;
    static const struct { const Var* handle; const char* uniform; } kLevelUp[] = {
        {&v_lvl_up_u_uv, "u_uv"},           {&v_lvl_up_u_time, "u_time"},          {&v_lvl_up_u_spd, "u_speed"},
        {&v_lvl_up_u_section, "u_section"}, {&v_lvl_up_u_sat, "u_saturation"},    {&v_lvl_up_u_bright, "u_brightness"},
        {&v_lvl_up_u_mix, "u_mix"}};
    for (const auto& u : kLevelUp)
        self[*u.handle] = f_shader_get_uniform(self, sh::sh_level_up, u.uniform);
    self[v_cloak_shader] = sh::sh_colour_swap;
    self[v_cloak_old_col] = game::Arr({game::Arr({133, 139, 249}), game::Arr({78, 94, 206}), game::Arr({39, 39, 89})});
    self[v_cloak_new_col] = global[v_PLAYER_CLOAK].Get();
    auto handles = [&](const char* prefix) {
        Value out = Value::NewArray();
        for (int32_t i = 2; i >= 0; --i)
            out[i] = f_shader_get_uniform(self, sh::sh_colour_swap, prefix + std::to_string(i));
        return out;
    };
    self[v_cloak_u_old_cols] = handles("u_oldColour_");
    self[v_cloak_u_new_cols] = handles("u_newColour_");
    self[v_cloak_u_tolerance] = f_shader_get_uniform(self, sh::sh_colour_swap, "f_tolerance");
    self[v_cloak_tolerance] = 0.01;
    Trail(self);
    self[v_footstep_t] = 0;
    f_event_perform(self, kEventOther, kRoomStart);
}

GAME_EVENT(o_Player_Zode, Step_0)
{
    f_event_inherited(self);
    const double spd = game::Player_Stat(self, v_TOTAL, v_SPD).Real();
    switch (self[v_state].Get().Int64()) {
    case kDuck: Duck(self); break;
    case kWalk:
    case kRun:
    case kDoorWalk: Walk(self, spd); break;
    case kRising: Air(self, spr::s_player_jump, 0.25); break;
    case kFalling: Air(self, spr::s_player_fall, 0.2); break;
    case kInteract: Interact(self); break;
    case kSettle:
    case kBackdash: Backdash_Or_Settle(self); break;
    case kAirBackdash: Air_Backdash(self); break;
    case kDash: Dash(self); break;
    case kKnockSlide:
    case kSurface: Slide(self); break;
    case kTurn: Turn(self); break;
    case kKnockAir: Knock_Air(self); break;
    case kEdgeWalk: break; // the walk out keeps what the player's step left
    default: Idle(self); break;
    }
}

GAME_EVENT(o_Player_Zode, Other_4)
{
    f_event_inherited(self);
    self[v_unable_t] = 0;
    self[v_image_angle] = 0;
    Trail(self);
}

GAME_EVENT(o_Player_Zode, CleanUp_0)
{
    f_event_inherited(self);
    if (f_surface_exists(self, self[v_hand_surf].Get()).Bool())
        f_surface_free(self, self[v_hand_surf].Get());
}

namespace {

void Outline(Self s)
{
    f_shader_set(s, sh::sh_outline);
    const Value colour = f_shader_get_uniform(s, sh::sh_outline, "u_newColour");
    const Value alpha = f_shader_get_uniform(s, sh::sh_outline, "f_newColour_alpha");
    const double t = R(s, v_show_outline_t) / (RoomSpeed() * 2);
    f_shader_set_uniform_f(s, colour, 0, t, 0.75);
    f_shader_set_uniform_f(s, alpha, std::clamp(t * 2, 0.0, 1.0));
    script::draw_sprite_cross(s, s, s[v_sprite_index].Get(), s[v_image_index].Get(), s[v_x].Get(), s[v_y].Get());
    s[v_show_outline_t] = R(s, v_show_outline_t) - 1;
    f_shader_reset(s);
}

void Level_Up_Overlay(Self s)
{
    const double t = R(s, v_lvl_up_shader_t);
    const double mix = std::clamp(t / (RoomSpeed() * 2.5), 0.0, 0.65);
    f_draw_set_alpha(s, mix);
    f_shader_set(s, s[v_lvl_up_shader].Get());
    const Value uvs = f_sprite_get_uvs(s, s[v_sprite_index].Get(), s[v_image_index].Get());
    f_shader_set_uniform_f(s, s[v_lvl_up_u_uv].Get(), uvs.At(0), uvs.At(2));
    static const struct { const Var* handle; double value; } kFixed[] = {
        {&v_lvl_up_u_spd, 0.85}, {&v_lvl_up_u_section, 0.8}, {&v_lvl_up_u_sat, 0.95}, {&v_lvl_up_u_bright, 0.8}};
    f_shader_set_uniform_f(s, s[v_lvl_up_u_time].Get(), t / RoomSpeed());
    for (const auto& u : kFixed)
        f_shader_set_uniform_f(s, s[*u.handle].Get(), u.value);
    f_shader_set_uniform_f(s, s[v_lvl_up_u_mix].Get(), mix);
    f_draw_self(s);
    f_shader_reset(s);
    f_draw_set_alpha(s, 1);
    s[v_lvl_up_shader_t] = t - 1;
}

void Cloak(Self s)
{
    f_shader_set(s, s[v_cloak_shader].Get());
    const Value oldCols = s[v_cloak_old_col].Get(), newCols = s[v_cloak_new_col].Get();
    const Value oldHandles = s[v_cloak_u_old_cols].Get(), newHandles = s[v_cloak_u_new_cols].Get();
    for (int32_t i = 0; i < 3; ++i) {
        const Value o = oldCols.At(i), n = newCols.At(i);
        f_shader_set_uniform_f(s, oldHandles.At(i), o.At(0), o.At(1), o.At(2));
        f_shader_set_uniform_f(s, newHandles.At(i), n.At(0), n.At(1), n.At(2));
    }
    f_shader_set_uniform_f(s, s[v_cloak_u_tolerance].Get(), s[v_cloak_tolerance].Get());
    f_draw_self(s);
    f_shader_reset(s);
}

} // namespace

GAME_EVENT(o_Player_Zode, Draw_0)
{
    f_gpu_set_blendmode(self, 0);
    f_draw_set_alpha(self, 1);
    if (!self[v_player_recolor].Bool()) {
        f_draw_self(self);
    } else {
        if (Greater(self[v_show_outline_t].Get(), 0))
            Outline(self);
        f_draw_self(self);
        if (Greater(self[v_lvl_up_shader_t].Get(), 0))
            Level_Up_Overlay(self);
        Cloak(self);
    }
    // Set after drawing: the tint shows from the next frame on.
    self[v_image_blend] = Is_State(self, kKnockAir) ? kHitTint : kWhite;
}

// The held item with the hand over it, on a surface of its own.
GAME_EVENT(o_Player_Zode, Other_10)
{
    if (!f_surface_exists(self, self[v_hand_surf].Get()).Bool())
        self[v_hand_surf] = f_surface_create(self, 16, 16);
    f_surface_set_target(self, self[v_hand_surf].Get());
    f_draw_clear_alpha(self, 0, 0);
    f_draw_set_alpha(self, 1);
    const Value item = game::Element_Or(global[v_HUD_items].Get(), global[v_HUD_item_selected].Get().Int());
    script::draw_item_sprite(self, other, item.IsStruct() ? item.Get(v_ID) : Value(), 0, 0, 1, 1);
    f_draw_sprite_ext(self, spr::s_player_hand, 0, 2, 4, 1, -1, 0, kWhite, 1);
    f_surface_reset_target(self);
}

} // namespace o_Player_Zode
