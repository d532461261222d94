// o_Block_Water: a body of water, image_xscale cells wide and image_yscale
// deep, its top row the surface. It draws itself additively over what lies
// behind it (a drifting light texture, the surface row and body, a rippled
// mirror of the scene above the surface, two gradients), bobs its surface
// line 2 pixels, moves its level when a story event asks (foreground bodies),
// places dripping spots under the ceilings above it, splashes when the
// player, an enemy or a falling piece enters it, drowns the enemies that can
// drown and lets bubbles rise over the part of it the camera sees.
//
// A foreground body lies in front of the play layers and sends its particles
// to the foreground system; a filler body has no surface of its own: no
// surface row, no entry splash, no drips and no level changes.
#include "state.h"

#include <cmath>

namespace o_Block_Water {

using namespace kit;

namespace {

constexpr int32_t kBlendNormal = 0, kBlendAdd = 1;
constexpr double kTeal = 8421376, kBlue = 16711680, kBlack = 0, kWhite = 16777215;
constexpr int32_t kSpray = 0, kCrown = 1, kBubbles = 2;
constexpr int32_t kSprayType = 12, kCrownType = 10, kBubbleType = 11;
constexpr int32_t kRectangle = 0, kLinear = 0, kGaussian = 1;
constexpr int32_t kSwimming = 1;
constexpr int32_t kCheckCycle = 3;
constexpr int32_t kReflectionEvent = 0, kTextureEvent = 1;

Value Environment(const Var& v) { return global[v_Settings][v_VISUAL][v_ENVIRONMENT][v].Get(); }

// Where everything that touches the water measures from.
Value SurfaceLine(Self self) { return self[v_y].Get() + self[v_y_off].Get(); }
Value Width(Self self) { return Value(16) * self[v_image_xscale].Get(); }
Value Height(Self self) { return Value(16) * self[v_image_yscale].Get(); }
Value Emitter(Self self, int32_t slot) { return self[v_part_emitter].Get().At(slot); }
Value Particle(Self self, int32_t slot) { return self[v_part_particle].Get().At(slot); }

void Settings_Read(Self self)
{
    self[v_water_texture] = Environment(v_fancy_water);
    self[v_water_reflex] = Environment(v_water_reflex);
}

// --- splashes -----------------------------------------------------------------------------------

struct SplashKind {
    double volume;
    double pitchFrom, pitchTo; // added to 0.9 at random; none when both are 0
    int32_t sprayFrom, sprayTo;
    int32_t crown;
    bool crownScaled;
};
const SplashKind kPlayerSplash{0.55, -0.05, 0.05, 15, 25, 4, true};
const SplashKind kEnemySplash{0.55, 0, 0, 10, 20, 4, true};
const SplashKind kDebrisSplash{0.33, -0.1, 0, 10, 20, 1, false};

// The sound, then the spray over 24 pixels just under the surface line and
// the crown over 16 pixels along it, at px.
void Splash(Self self, Other other, const SplashKind& kind, const Value& px)
{
    Value pitch = 0.9;
    if (kind.pitchFrom != 0 || kind.pitchTo != 0)
        pitch = pitch + script::rand(self, other, kind.pitchFrom, kind.pitchTo);
    script::sfx_play(self, other, snd::snd_water_splash, kind.volume, pitch);
    const Value s = SurfaceLine(self), system = self[v_part_system].Get();
    f_part_emitter_region(self, system, Emitter(self, kSpray), px - Value(12), px + Value(12), s + Value(4),
                          s + Value(6), kRectangle, kGaussian);
    f_part_emitter_burst(self, system, Emitter(self, kSpray), Particle(self, kSpray),
                         script::particles_set_value(self, other,
                                                     script::irand(self, other, kind.sprayFrom, kind.sprayTo)));
    f_part_emitter_region(self, system, Emitter(self, kCrown), px - Value(8), px + Value(8), s + Value(5),
                          s + Value(5), kRectangle, kLinear);
    const Value crown = kind.crownScaled ? script::particles_set_value(self, other, kind.crown) : Value(kind.crown);
    f_part_emitter_burst(self, system, Emitter(self, kCrown), Particle(self, kCrown), crown);
}

Value Player() { return f_instance_find(nullptr, obj::parent_Player, 0); }
bool Exists(const Value& instance) { return f_instance_exists(nullptr, instance).Bool(); }

// A player in the 4-pixel band under the surface line splashes once per
// entry; a falling one is slowed by a quarter.
void EntryTest(Self self, Other other)
{
    if (self[v_is_filler].Bool() || !f_instance_exists(self, obj::parent_Player).Bool())
        return;
    const Value s = SurfaceLine(self);
    const Value found = f_collision_rectangle(self, self[v_bbox_left].Get(), s, self[v_bbox_right].Get(), s + Value(4),
                                              obj::parent_Player, false, true);
    if (!Exists(found)) {
        self[v_can_splash] = true;
        return;
    }
    if (!self[v_can_splash].Bool())
        return;
    const Self player(found.Target());
    if (Greater(player[v_yspd].Get(), 0))
        player[v_yspd] *= 0.75;
    self[v_can_splash] = false;
    Splash(self, other, kPlayerSplash, player[v_x].Get());
}

// Bubbles over the part of the body from the view's left edge on, more of
// them while the player swims; the settings are read again at each burst.
void Bubbles(Self self, Other other)
{
    self[v_bubble_time] += 1;
    const Value wait = global[v_room_speed].Get() * script::rand(self, other, 0.45, 0.75) / global[v_TIMESPD].Get();
    if (!GreaterEq(self[v_bubble_time].Get(), wait))
        return;
    const Value s = SurfaceLine(self);
    const Value x1 = f_max(self, self[v_x].Get(), script::camera_get_x(self, other));
    const Value x2 = f_min(self, self[v_x].Get() + Width(self), x1 + script::camera_get_width(self, other));
    const Value y1 = f_max(self, s + Value(21), script::camera_get_y(self, other));
    const Value y2 = s + Value(21) + Value(16) * (self[v_image_yscale].Get() - Value(1));
    Value n = script::irand(self, other, 4, 12);
    const Value player = Player();
    if (Exists(player) && Equal(Self(player.Target())[v_main_state].Get(), kSwimming))
        n = n * Value(2);
    const Value system = self[v_part_system].Get();
    f_part_emitter_region(self, system, Emitter(self, kBubbles), x1, x2, y1, y2, kRectangle, kLinear);
    f_part_emitter_burst(self, system, Emitter(self, kBubbles), Particle(self, kBubbles),
                         script::particles_set_value(self, other, n));
    self[v_bubble_time] = 0;
    Settings_Read(self);
}

// A level change moves y by ySpeed towards yTo and keeps the body one cell
// past the room's bottom; it ends once y is within ySpeed of yTo.
void LevelMotion(Self self, Other other)
{
    if (!self[v_in_move].Bool())
        return;
    const Value speed = self[v_ySpeed].Get();
    if (script::near(self, other, self[v_y].Get(), self[v_yTo].Get(), speed).Bool()) {
        self[v_in_move] = false;
        return;
    }
    self[v_y] = self[v_y].Get() - speed * f_sign(self, self[v_y].Get() - self[v_yTo].Get());
    self[v_image_yscale] = Value(1) + (global[v_room_height].Get() - self[v_y].Get()) / Value(16);
}

// --- drawing ------------------------------------------------------------------------------------

void Gradient(Self self, const Value& x1, const Value& y1, const Value& x2, const Value& y2, double top, double bottom)
{
    f_draw_rectangle_colour(self, x1, y1, x2, y2, top, top, bottom, bottom, false);
}

// Two copies of the texture drifting against each other, 16 pixels to either
// side and 32 down the surface's margins.
void Texture(Self self)
{
    if (!self[v_water_texture].Bool())
        return;
    const Value surface = self[v_water_tex_surf].Get();
    if (!f_surface_exists(self, surface).Bool()) {
        f_event_user(self, kTextureEvent);
        return;
    }
    f_draw_set_alpha(self, 0.066);
    const Value t = self[v_y_time].Get();
    const Value ox = Value(16) * f_dcos(self, t / Value(2));
    const Value oy = std::fmod(t.Real() / 8, 32); // y_time never falls below 0
    const Value top = self[v_is_filler].Bool() ? Value(-4) : Value(4) + self[v_y_off].Get();
    const Value x = self[v_x].Get(), y = self[v_y].Get() + top, w = Width(self), h = Height(self);
    f_draw_surface_part(self, surface, Value(16) + ox, Value(32) - oy, w, h, x, y);
    f_draw_surface_part(self, surface, Value(16) - ox / Value(2), Value(32) + oy, w, h, x, y);
    f_draw_set_alpha(self, 1);
}

void Filler(Self self)
{
    const Value x = self[v_x].Get(), top = self[v_ystart].Get() - Value(4);
    f_draw_sprite_ext(self, self[v_sprite_index].Get(), 0, x, top, self[v_image_xscale].Get(),
                      self[v_image_yscale].Get() + Value(0.25), 0, kWhite, 0.75);
    f_draw_set_alpha(self, 0.35);
    Gradient(self, x, top, x + Width(self), self[v_ystart].Get() + Height(self) + Value(4), kBlue, kBlack);
}

void Body(Self self)
{
    const Value x = self[v_x].Get(), y = self[v_y].Get(), yo = self[v_y_off].Get();
    const Value xs = self[v_image_xscale].Get(), ys = self[v_image_yscale].Get();
    const Value sprite = self[v_sprite_index].Get();
    const bool deep = Greater(ys, 1);
    f_draw_sprite_ext(self, sprite, 1, x, y + yo, xs, 1, 0, kWhite, 0.75);
    if (deep)
        f_draw_sprite_ext(self, sprite, 0, x, y + Value(16) + yo, xs, ys, 0, kWhite, 0.75);
    if (self[v_water_reflex].Bool())
        f_event_user(self, kReflectionEvent);
    f_draw_set_alpha(self, 0.45);
    const Value right = x + Width(self) - Value(1);
    Gradient(self, x, y + Value(4) + yo, right, y + Value(16) + yo, kTeal, kBlue);
    if (deep)
        Gradient(self, x, y + Value(17) + yo, right, y + Value(17) + Height(self) + yo, kBlue, kBlack);
}

// The three emitters, once: the Destroy event frees them, and so does the
// Clean Up that follows it or that a room's end runs alone.
void FreeEmitters(Self self)
{
    const Value system = self[v_part_system].Get(), emitters = self[v_part_emitter].Get();
    if (!emitters.IsArray())
        return;
    for (int32_t i = 0; i < emitters.Length(); ++i)
        f_part_emitter_destroy(self, system, emitters.At(i));
    self[v_part_emitter] = Value();
}

} // namespace

GAME_EVENT(o_Block_Water, PreCreate_0)
{
    f_event_inherited(self);
    self[v_is_foreground] = false;
    self[v_is_filler] = false;
    self[v_yTo] = -1;
    self[v_ySpeed] = 0.1;
    self[v_in_move] = false;
}

GAME_EVENT(o_Block_Water, Create_0)
{
    const bool foreground = self[v_is_foreground].Bool();
    self[v_image_speed] = 0;
    self[v_y] = self[v_ystart].Get() + Value(2);
    self[v_depth] = foreground ? -505 : -45;
    self[v_can_splash] = true;
    self[v_can_splash_enemy] = true;
    for (const Var* v : {&v_check_time, &v_y_time, &v_bubble_time, &v_y_off, &v_wave_t})
        self[*v] = 0;
    Settings_Read(self);
    self[v_water_surf] = -1;
    self[v_water_tex_surf] = -1;
    f_event_user(self, kReflectionEvent); // finds no surface: only makes it
    f_event_user(self, kTextureEvent);
    self[v_u_Time_x] = f_shader_get_uniform(self, sh::sh_reflection, "Time");
    self[v_u_Size] = f_shader_get_uniform(self, sh::sh_reflection, "Size");
    const Value system = script::particles_get_system(self, other, foreground ? -1 : 1);
    self[v_part_system] = system;
    self[v_part_emitter] = game::Arr({f_part_emitter_create(self, system), f_part_emitter_create(self, system),
                                      f_part_emitter_create(self, system)});
    self[v_part_particle] = game::Arr({script::particles_get_particle(self, other, kSprayType),
                                       script::particles_get_particle(self, other, kCrownType),
                                       script::particles_get_particle(self, other, kBubbleType)});
    self[v_alarm][0] = 1;
}

GAME_EVENT(o_Block_Water, Destroy_0) { FreeEmitters(self); }

// The ceiling drips: in each inner column, the first block 24 to 136 pixels
// above the body; a run of columns under one flat ceiling shares one spot
// that widens by a cell for each.
GAME_EVENT(o_Block_Water, Alarm_0)
{
    if (self[v_is_filler].Bool() || self[v_is_foreground].Bool())
        return;
    Value last = -4, lastX = -1, lastY = -1;
    const Value x = self[v_x].Get(), y = self[v_y].Get();
    for (int32_t i = 1; Less(Value(i), self[v_image_xscale].Get() - Value(1)); ++i) {
        const Value cx = x + Value(16 * i);
        for (int32_t d = 24; d <= 144; d += 16) {
            const Value py = y - Value(1 + d);
            const Value hit = f_collision_point(self, cx + Value(8), py, obj::o_Block, true, true);
            if (!Exists(hit))
                continue;
            if (Exists(last) && Equal(cx, lastX + Value(16)) && Equal(py, lastY))
                Self(last.Target())[v_image_xscale] += 1;
            else
                last = f_instance_create_depth(self, cx, py, -45, obj::o_env_Waterdrops);
            lastX = cx;
            lastY = py;
            break;
        }
    }
}

GAME_EVENT(o_Block_Water, Step_0)
{
    self[v_check_time] += 1;
    self[v_wave_t] += 0.2;
    if (GreaterEq(self[v_check_time].Get(), kCheckCycle)) {
        EntryTest(self, other);
        Bubbles(self, other);
        self[v_check_time] = 0;
    }
    self[v_y_time] += 1;
    self[v_y_off] = Value(2) * f_dsin(self, self[v_y_time].Get() / Value(2));
    LevelMotion(self, other);
}

// An enemy splashes as its feet reach 4 to 8 pixels under the surface line
// (the body's flag is shared by every enemy); one that can drown dies deeper
// down, splashing on every step it stays there.
GAME_EVENT(o_Block_Water, Collision_parent_Enemy)
{
    const Value s = SurfaceLine(self), feet = other[v_bbox_bottom].Get();
    if (GreaterEq(feet, s + Value(4)) && LessEq(feet, s + Value(8))) {
        if (self[v_can_splash_enemy].Bool() && other[v_can_splash].Bool()) {
            self[v_can_splash_enemy] = false;
            other[v_can_splash] = false;
            Splash(self, other, kEnemySplash, other[v_x].Get());
        }
    } else {
        self[v_can_splash_enemy] = true;
        other[v_can_splash] = true;
    }
    if (other[v_can_die_by_water].Bool() && Greater(feet - Value(4), s + Value(4))) {
        other[v_HP] = 0;
        Splash(self, other, kEnemySplash, other[v_x].Get());
    }
}

GAME_EVENT(o_Block_Water, Collision_o_vfx_debris)
{
    if (!Greater(f_abs(self, other[v_yspd].Get()), 0.25) || !other[v_can_splash].Bool())
        return;
    Splash(self, other, kDebrisSplash, other[v_x].Get());
    other[v_can_splash] = false;
}

// The reflection: the scene just above the surface line as drawn so far this
// frame, masked, flipped about the line and added through the ripple shader.
// A missing surface is made, and nothing drawn that time.
GAME_EVENT(o_Block_Water, Other_10)
{
    const Value w = f_min(self, Width(self), global[v_room_width].Get());
    const Value h = f_min(self, Height(self), 32);
    if (!f_surface_exists(self, self[v_water_surf].Get()).Bool()) {
        self[v_water_surf] = f_surface_create(self, w, h);
        return;
    }
    const Value surface = self[v_water_surf].Get();
    const Value cx = script::camera_get_x(self, other), cy = script::camera_get_y(self, other);
    const Value yo = self[v_y_off].Get() + Value(4);
    const Value x = self[v_x].Get(), y = self[v_y].Get();
    f_gpu_set_blendmode(self, kBlendNormal);
    f_surface_set_target(self, surface);
    f_draw_clear_alpha(self, 0, 0);
    f_draw_set_alpha(self, 1);
    f_surface_copy_part(self, surface, 0, 0, global[v_application_surface].Get(), x - cx, y - cy - h + yo, w, h);
    f_draw_sprite_ext(self, spr::s_reflection_mask, 0, 0, 0, w / Value(16), 1, 0, kWhite, 1);
    f_surface_reset_target(self);
    f_shader_set(self, sh::sh_reflection);
    f_shader_set_uniform_f(self, self[v_u_Time_x].Get(), self[v_wave_t].Get());
    f_shader_set_uniform_f(self, self[v_u_Size].Get(), w, h);
    f_gpu_set_blendmode(self, kBlendAdd);
    f_draw_surface_ext(self, surface, x, y + h + yo, 1, -1, 0, kWhite, 0.33);
    f_shader_reset(self);
}

// The texture surface: the water texture over the body and its margins,
// blurred when the bloom is on.
GAME_EVENT(o_Block_Water, Other_11)
{
    const Value tw = Width(self) + Value(32), th = Height(self) + Value(64);
    if (!f_surface_exists(self, self[v_water_tex_surf].Get()).Bool())
        self[v_water_tex_surf] = f_surface_create(self, tw, th);
    const Value surface = self[v_water_tex_surf].Get();
    f_gpu_set_blendmode(self, kBlendNormal);
    f_surface_set_target(self, surface);
    f_draw_clear_alpha(self, 0, 0);
    f_draw_set_alpha(self, 1);
    f_draw_sprite_stretched(self, spr::s_water_texture, 0, 0, 0, tw, th);
    f_surface_reset_target(self);
    if (global[v_Settings][v_VISUAL][v_SHADERS][v_bloom].Bool())
        script::draw_surface_blur(self, other, surface, tw, th, 0.66);
}

GAME_EVENT(o_Block_Water, Draw_0)
{
    f_gpu_set_blendmode(self, kBlendAdd);
    Texture(self);
    if (self[v_is_filler].Bool())
        Filler(self);
    else
        Body(self);
    f_draw_set_alpha(self, 1);
    f_gpu_set_blendmode(self, kBlendNormal);
}

// A room's end destroys no instance: its water frees the emitters here.
GAME_EVENT(o_Block_Water, CleanUp_0)
{
    FreeEmitters(self);
    f_surface_free(self, self[v_water_surf].Get());
    f_surface_free(self, self[v_water_tex_surf].Get());
}

} // namespace o_Block_Water
