// o_Platform_Water: a one-way platform floating on water. At rest it bobs
// around its rest line; a landing sends it down along channel "soft" of the
// platform curve, then it eases back and bobs again. It keeps its rider's
// feet on its top. It draws the platform strip through the room's palette
// shader once the tile-recolouring controller has handed it the settings.
#include "platform_strip.h"

#include <cmath>

namespace o_Platform_Water {

using namespace kit;

namespace {

enum : int64_t { kFloating = 3, kResponding = 5, kReturning = 12 };

bool Is_State(Self self, int64_t state) { return Equal(self[v_state].Get(), Value(state)); }
void Set_State(Self self, int64_t state) { self[v_state] = Value(state); }

// The rider was found within 2 pixels of the top before the platform moved
// (by less than a pixel a step) and is pulled down a pixel at a time. A
// rider whose mask never meets the platform's (beside its top, or with an
// empty mask) would be pulled for ever: past half a cell the pull stops.
constexpr int32_t kMaxPull = 8;

void Hold_Rider(Self self, Self p)
{
    if (!GreaterEq(p[v_yspd].Get(), 0) || !LessEq(p[v_bbox_bottom].Get(), self[v_bbox_top].Get() + Value(3)))
        return;
    const Value x = self[v_x].Get();
    for (int32_t i = 0; i < kMaxPull && !f_place_meeting(self, x, self[v_y].Real() - 1, p).Bool(); ++i)
        p[v_y] += 1;
    // Each lift takes the rider a whole pixel up, out of the top it sank into.
    while (f_place_meeting(self, x, self[v_y].Real() + 1, p).Bool())
        p[v_y] = std::ceil(p[v_y].Real() - 1);
}

} // namespace

GAME_EVENT(o_Platform_Water, PreCreate_0)
{
    f_event_inherited(self);
    self[v_create_tile] = false;
    self[v_DRAW_TILE] = false;
}

GAME_EVENT(o_Platform_Water, Create_0)
{
    self[v_depth] = -35;
    self[v_ystart] = self[v_ystart].Get() + script::rand(self, other, -1, 3);
    self[v_create_tile] = false;
    self[v_offset_y] = 0;
    self[v_offset_t] = 0;
    self[v_stuck_check] = false;
    self[v_t] = 0;
    Set_State(self, kFloating);
    self[v_room_tileset_offset] = game::Arr({0, 0});
    self[v_DRAW] = false;
}

GAME_EVENT(o_Platform_Water, Step_0)
{
    self[v_offset_t] += 1;
    const Value top = self[v_bbox_top].Get();
    const Value rider = f_collision_rectangle(self, self[v_bbox_left].Get(), top - Value(2), self[v_bbox_right].Get(),
                                              top + Value(2), obj::parent_Player, false, true);
    const Self p(Equal(rider, -4) ? nullptr : rider.Target());
    if (p && Is_State(self, kFloating) && Greater(p[v_yspd].Get(), 0) && LessEq(p[v_y].Get(), top + Value(2))) {
        Set_State(self, kResponding);
        self[v_t] = 0;
    }
    if (Is_State(self, kResponding)) {
        const Value channel = f_animcurve_get_channel(self, f_animcurve_get(self, ac::ac_platform_soft), "soft");
        const Value v = f_animcurve_channel_evaluate(self, channel, self[v_t].Get());
        if (!Equal(v, 0))
            self[v_offset_y] = Value(-8) * v;
        else
            Set_State(self, kReturning);
        self[v_t] += 0.02;
    } else if (Is_State(self, kReturning)) {
        self[v_offset_y] = f_lerp(self, self[v_offset_y].Get(), 0, 0.25);
        if (script::near(self, other, self[v_offset_y].Get(), 0, 0.05).Bool()) {
            self[v_offset_t] = 0;
            Set_State(self, kFloating);
        }
    } else {
        self[v_offset_y] = Value(2) * f_dsin(self, self[v_offset_t].Get() / Value(2));
    }
    self[v_y] = self[v_ystart].Get() + self[v_offset_y].Get();
    if (p)
        Hold_Rider(self, p);
}

// Nothing in the game sets this alarm: it would send the platform back to its rest line.
GAME_EVENT(o_Platform_Water, Alarm_0) { Set_State(self, kReturning); }

// The tile-recolouring controller has handed over the shader settings.
GAME_EVENT(o_Platform_Water, Alarm_1)
{
    self[v_room_tileset_offset] = platform_strip::Variant(self, other, self[v_room_tileset_offset].Get());
    self[v_DRAW] = true;
}

GAME_EVENT(o_Platform_Water, Draw_0)
{
    if (!self[v_DRAW].Bool())
        return;
    f_shader_set(self, sh::sh_palette);
    f_texture_set_stage(self, self[v_SAMPLER].Get(), self[v_TEX].Get());
    f_shader_set_uniform_f(self, self[v_u_offset].Get(), self[v_u_normal].Get());
    f_shader_set_uniform_f_array(self, self[v_u_color].Get(), self[v_color].Get());
    f_shader_set_uniform_f(self, self[v_u_blend].Get(), self[v_blend].Get());
    const Value variant = self[v_room_tileset_offset].Get();
    platform_strip::Draw(self, variant.At(0).Real(), variant.At(1).Real());
    f_shader_reset(self);
}

} // namespace o_Platform_Water
