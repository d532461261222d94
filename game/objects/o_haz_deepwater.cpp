// o_haz_deepwater: a body of deep water. Touching it costs the player a
// tenth of its total health and sends it back (the hazard's values); the
// water itself bobs, mirrors the band just above its surface, is tinted
// teal to blue with a faint surface line, and splashes once when the player
// falls through its surface, with a splash sound on every falling step.
#include "state.h"

namespace o_haz_deepwater {

using namespace kit;

namespace {

constexpr double kSplashSound = 75;
constexpr double kTeal = 8421376, kBlue = 16711680, kWhite = 16777215;

double R(Self s, const Var& v) { return s[v].Real(); }
double Wave(Self self) { return 4 * f_dsin(self, self[v_t].Get() / Value(2)).Real(); }
double Surface_Offset(Self self) { return 4 + Wave(self); }

void Splash(Self self, Other other, Self plr, double wave)
{
    const Value system = self[v_part_system].Get(), emitters = self[v_part_emitter].Get(), types = self[v_part_particle].Get();
    const double px = R(plr, v_x), y = R(self, v_y);
    f_part_emitter_region(self, system, emitters.At(0), px - 12, px + 12, y + wave + 4, y + wave + 6, 0, 1);
    f_part_emitter_burst(self, system, emitters.At(0), types.At(0),
                         script::particles_set_value(self, other, script::irand(self, other, 15, 25)));
    f_part_emitter_region(self, system, emitters.At(1), px - 8, px + 8, y + wave + 5, y + wave + 5, 0, 0);
    f_part_emitter_burst(self, system, emitters.At(1), types.At(1), script::particles_set_value(self, other, 4));
}

} // namespace

GAME_EVENT(o_haz_deepwater, PreCreate_0)
{
    f_event_inherited(self);
    self[v_ATK] = 0.1;
}

GAME_EVENT(o_haz_deepwater, Create_0)
{
    f_event_inherited(self);
    self[v_image_speed] = 0;
    self[v_image_index] = 1;
    self[v_depth] = -500;
    self[v_can_splash] = true;
    self[v_water_surf] = -1;
    self[v_t] = 0;
    self[v_part_system] = script::particles_get_system(self, other, 2);
    const Value system = self[v_part_system].Get();
    self[v_part_emitter] = game::Arr({f_part_emitter_create(self, system), f_part_emitter_create(self, system)});
    self[v_part_particle] =
        game::Arr({script::particles_get_particle(self, other, 11), script::particles_get_particle(self, other, 10)});
}

GAME_EVENT(o_haz_deepwater, Step_0)
{
    self[v_t] += 1;
    const double wave = Wave(self);
    const double line = R(self, v_y) + wave - 3;
    const Value found = f_collision_line(self, self[v_x].Get(), line, R(self, v_x) + R(self, v_sprite_width), line,
                                         obj::parent_Player, false, true);
    if (Equal(found, -4)) {
        self[v_can_splash] = true;
        return;
    }
    const Self plr(found.Target());
    if (!Greater(plr[v_yspd].Get(), 0))
        return;
    script::sfx_play(self, other, kSplashSound, 0.55, Value(0.9) + script::rand(self, other, -0.05, 0.05));
    if (self[v_can_splash].Bool()) {
        Splash(self, other, plr, wave);
        self[v_can_splash] = false;
    }
}

// The band of what is already drawn just above the drawn surface line,
// captured for the reflection.
GAME_EVENT(o_haz_deepwater, Other_10)
{
    const Value w = self[v_sprite_width].Get(), h = self[v_sprite_height].Get();
    if (!f_surface_exists(self, self[v_water_surf].Get()).Bool())
        self[v_water_surf] = f_surface_create(self, w, h);
    const double off = Surface_Offset(self);
    f_surface_set_target(self, self[v_water_surf].Get());
    f_draw_clear_alpha(self, kWhite, 0);
    f_draw_set_alpha(self, 1);
    f_draw_surface_part(self, global[v_application_surface].Get(), R(self, v_x) - script::camera_get_x(self, other).Real(),
                        R(self, v_y) - script::camera_get_y(self, other).Real() - h.Real() + off, w, h, 0, 0);
    f_draw_set_alpha(self, 1);
    f_surface_reset_target(self);
}

GAME_EVENT(o_haz_deepwater, Draw_0)
{
    const double off = Surface_Offset(self);
    f_event_user(self, 0);
    const double x = R(self, v_x), y = R(self, v_y), w = R(self, v_sprite_width), h = R(self, v_sprite_height);
    f_draw_surface_ext(self, self[v_water_surf].Get(), x, f_round(self, y + h + off), 1, -1, 0, kWhite, 1);
    const double alpha = 0.24 + 0.08 * f_dsin(self, self[v_t].Get()).Real();
    f_draw_set_alpha(self, alpha);
    f_draw_rectangle_colour(self, x, f_round(self, y + off), x + w, f_round(self, y + h + off), kTeal, kTeal, kBlue, kBlue,
                            false);
    f_draw_set_colour(self, kWhite);
    f_draw_line(self, x, f_round(self, y + off), x + w, f_round(self, y + off));
}

// Its two emitters live in the shared system: they go with the water.
GAME_EVENT(o_haz_deepwater, CleanUp_0)
{
    f_surface_free(self, self[v_water_surf].Get());
    const Value emitters = self[v_part_emitter].Get();
    for (int32_t i = 0; i < emitters.Length(); ++i)
        f_part_emitter_destroy(self, self[v_part_system].Get(), emitters.At(i));
}

} // namespace o_haz_deepwater
