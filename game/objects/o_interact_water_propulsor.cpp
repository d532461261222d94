// o_interact_water_propulsor: a current in the water: its bounding box,
// turned by image_angle, streams bubbles the way it points every few steps.
// The push itself is the player's: its collision with the propulsor reads
// `force` and the angle.
#include "state.h"

namespace o_interact_water_propulsor {

using namespace kit;

namespace {

constexpr double kBubbleFrom = 16744448, kBubbleTo = 16777088; // deep blue-cyan to pale cyan

// Speed and direction from force and the angle as they are now: later
// changes do not reach the type.
Value BubbleType(Self self)
{
    const Value p = f_part_type_create(self);
    const Value force = self[v_force].Get(), angle = self[v_image_angle].Get();
    f_part_type_sprite(self, p, spr::s_bubble, true, true, true);
    f_part_type_size(self, p, 1, 1, 0, 0);
    f_part_type_scale(self, p, 1, 1);
    f_part_type_color2(self, p, kBubbleFrom, kBubbleTo);
    f_part_type_alpha3(self, p, 0.25, 1, 0);
    f_part_type_blend(self, p, true);
    f_part_type_life(self, p, 30, 60);
    f_part_type_speed(self, p, force / Value(4), force / Value(2), -0.002, 0);
    f_part_type_direction(self, p, angle - Value(5), angle + Value(5), 0, 0);
    return p;
}

} // namespace

GAME_EVENT(o_interact_water_propulsor, PreCreate_0)
{
    f_event_inherited(self);
    self[v_force] = 2;
}

GAME_EVENT(o_interact_water_propulsor, Create_0)
{
    self[v_bubbles_ps] = script::particles_get_system(self, other, 1);
    self[v_bubbles_em] = f_part_emitter_create(self, self[v_bubbles_ps].Get());
    self[v_bubbles_p] = BubbleType(self);
    self[v_alarm][0] = script::irand(self, other, 1, 5);
}

// Twice force bubbles (thinned by the setting) over the area, every 2 to 10 steps.
GAME_EVENT(o_interact_water_propulsor, Alarm_0)
{
    script::particles_emitter_on_self(self, other, self[v_bubbles_ps].Get(), self[v_bubbles_em].Get(),
                                      self[v_bubbles_p].Get(), self[v_force].Get() * Value(2));
    self[v_alarm][0] = script::irand(self, other, 2, 10);
}

GAME_EVENT(o_interact_water_propulsor, Other_5)
{
    f_part_type_clear(self, self[v_bubbles_p].Get());
    f_part_type_destroy(self, self[v_bubbles_p].Get());
}

// After a Room End the type is already gone, and this does nothing; the
// emitter it made in the shared system goes here.
GAME_EVENT(o_interact_water_propulsor, CleanUp_0)
{
    f_part_type_destroy(self, self[v_bubbles_p].Get());
    f_part_emitter_destroy(self, self[v_bubbles_ps].Get(), self[v_bubbles_em].Get());
}

} // namespace o_interact_water_propulsor
