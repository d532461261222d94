// o_rm_light_volumetric: a shaft of light falling from its upper edge, drawn
// additively as a trapezoid whose corners and brightness breathe slowly,
// with glowing motes rising from its lower edge. Rooms shape each shaft
// through its variable definitions.
#include "state.h"

namespace o_rm_light_volumetric {

using namespace kit;

namespace {

constexpr int32_t kMote = spr::s_mote;
constexpr int32_t kBlendNormal = 0, kBlendAdd = 1;
constexpr int32_t kRegionRectangle = 0, kDistributionLinear = 0;

// The corners (upper-left, upper-right, lower-left, lower-right) and the two edge colours.
void Geometry(Self self)
{
    const double x = self[v_x].Real(), y = self[v_y].Real();
    const double top = self[v_top_width].Real() / 2, bottom = self[v_bottom_width].Real() / 2;
    const double off = self[v_bottom_xoff].Real(), length = self[v_light_length].Real();
    self[v_corner_x] = game::Arr({x - top, x + top, x - bottom + off, x + bottom + off});
    self[v_corner_y] = game::Arr({y, y, y + length, y + length});
    self[v_color] = game::Arr({self[v_light_color].Get(), 0});
}

// Orange motes at birth, pale yellow at mid-life and red at death, fading in and out, drifting upwards.
Value MoteType(Self self)
{
    const Value p = f_part_type_create(self);
    f_part_type_sprite(self, p, kMote, false, false, true);
    f_part_type_size(self, p, 0.16, 0.5, 0, 0);
    f_part_type_color3(self, p, f_make_colour_rgb(self, 255, 128, 0), f_make_colour_rgb(self, 255, 255, 128),
                       f_make_colour_rgb(self, 255, 0, 0));
    f_part_type_alpha3(self, p, 0, 0.75, 0);
    f_part_type_speed(self, p, 0.05, 0.25, 0.0025, 0);
    f_part_type_direction(self, p, 70, 110, 0, 0.1);
    f_part_type_orientation(self, p, 0, 359, 0.33, 0, true);
    f_part_type_blend(self, p, true);
    f_part_type_life(self, p, 75, 120);
    return p;
}

// The particle system comes from the particle scripts; while they are not
// written yet it is unknown, and no motes rise.
bool HasEmitter(Self self) { return !self[v_light_e].Get().IsUndefined(); }

} // namespace

GAME_EVENT(o_rm_light_volumetric, PreCreate_0)
{
    f_event_inherited(self);
    self[v_top_width] = 16;
    self[v_bottom_width] = 48;
    self[v_bottom_xoff] = 0;
    self[v_light_length] = 216;
    self[v_light_color] = int64_t(0xFF00ACFF);
    self[v_alpha] = 0.25;
    self[v_is_foreground] = true;
}

GAME_EVENT(o_rm_light_volumetric, Create_0)
{
    f_event_inherited(self);
    self[v_depth] = self[v_is_foreground].Bool() ? -500 : -1;
    Geometry(self);
    self[v_view_lock] = false;
    self[v_alpha_offset] = 0;
    self[v_alpha_t] = script::rand(self, other, 360);
    self[v_light_ps] = script::particles_get_system(self, other, 2);
    self[v_light_p] = MoteType(self);
    const Value system = self[v_light_ps].Get();
    self[v_light_e] = system.IsUndefined() ? Value() : f_part_emitter_create(self, system);
    self[v_alarm][0] = 1;
    // The in-game room editor would offer the shape (whole numbers), the alpha (a real) and the colour.
    game::Not_Written("ezRoomEditor_add_editable_variables");
}

// Two motes (scaled by the particle setting) from a strip just below the
// lower edge, every quarter to three quarters of a second.
GAME_EVENT(o_rm_light_volumetric, Alarm_0)
{
    if (HasEmitter(self)) {
        const Value cx = self[v_corner_x].Get(), cy = self[v_corner_y].Get();
        f_part_emitter_region(self, self[v_light_ps].Get(), self[v_light_e].Get(), cx.At(2), cx.At(3), cy.At(2),
                              cy.At(3) + Value(4), kRegionRectangle, kDistributionLinear);
        f_part_emitter_burst(self, self[v_light_ps].Get(), self[v_light_e].Get(), self[v_light_p].Get(),
                             script::particles_set_value(self, other, 2));
    }
    self[v_alarm][0] = global[v_room_speed].Get() * script::rand(self, other, 0.25, 0.75);
}

// One breath every 360 steps.
GAME_EVENT(o_rm_light_volumetric, Step_0)
{
    self[v_alpha_t] += 1;
    self[v_alpha_offset] = Value(0.3) * f_dsin(self, self[v_alpha_t].Get());
}

GAME_EVENT(o_rm_light_volumetric, Draw_0)
{
    // The editor's live reshaping waits for the in-game room editor.
    if (!Greater(self[v_alpha].Get(), 0))
        return;
    f_gpu_set_blendmode(self, kBlendAdd);
    const double off = 8 * self[v_alpha_offset].Real();
    const Value cx = self[v_corner_x].Get(), cy = self[v_corner_y].Get();
    double dx = 0, dy = 0;
    if (self[v_view_lock].Bool()) {
        dx = script::camera_get_x(self, other).Real();
        dy = script::camera_get_y(self, other).Real();
    }
    auto corner = [&](int32_t i, double ox, double oy) {
        return game::Arr({cx.At(i).Real() + ox + dx, cy.At(i).Real() + oy + dy});
    };
    const Value colours = self[v_color].Get();
    script::draw_vol_light(self, other, corner(0, -off, 0), corner(1, off, 0), corner(2, -off, off),
                           corner(3, off, off), colours.At(0), colours.At(1),
                           self[v_alpha].Real() + self[v_alpha_offset].Real() / 3);
    f_gpu_set_blendmode(self, kBlendNormal);
}

// The motes' type is the instance's own: it goes with the emitter, or every
// room with a shaft would leave one type behind.
GAME_EVENT(o_rm_light_volumetric, CleanUp_0)
{
    if (HasEmitter(self))
        f_part_emitter_destroy(self, self[v_light_ps].Get(), self[v_light_e].Get());
    f_part_type_destroy(self, self[v_light_p].Get());
}

} // namespace o_rm_light_volumetric
