// o_Platform_Moving: a one-way platform that travels in a straight line,
// halts where its top meets an armed stop marker, settles there along
// channel "hard" of the platform curve, rests, and goes back the way it
// came, carrying the player who stands on it. It may wait for a rider
// before its first trip. It draws itself as a strip of the platform tiles.
#include "platform_strip.h"

namespace o_Platform_Moving {

using namespace kit;

namespace {

enum : int64_t { kResting = 3, kTravelling = 5, kSettling = 12, kWaiting = 23 };
constexpr int32_t kRetry = 6;

bool Is_State(Self self, int64_t state) { return Equal(self[v_state].Get(), Value(state)); }

// The value of a channel of the platform curve at position t (clamped to 0 ... 1).
Value Curve(Self self, const char* channel, const Value& t)
{
    const Value c = f_animcurve_get_channel(self, f_animcurve_get(self, ac::ac_platform_soft), channel);
    return f_animcurve_channel_evaluate(self, c, t);
}

// Moves the rider with the platform, unless that would put it into a block:
// then the platform lets it through until it is clear.
void Carry(Self self)
{
    const Value xspd = self[v_xspd].Get(), yspd = self[v_yspd].Get();
    const Value top = self[v_bbox_top].Get();
    const Value rider = f_collision_rectangle(self, self[v_bbox_left].Get(),
                                              top - Value(1) - f_abs(self, f_ceil(self, Value(2) * yspd)),
                                              self[v_bbox_right].Get(), top + Value(1), obj::parent_Player, true, true);
    if (Equal(rider, -4))
        return;
    const Self p(rider.Target());
    const Value block = f_collision_rectangle(self, p[v_bbox_left].Get() + xspd, p[v_bbox_top].Get() - Value(1) + yspd,
                                              p[v_bbox_right].Get() + xspd, p[v_bbox_bottom].Get() + yspd,
                                              obj::o_Block, true, true);
    if (!Equal(block, -4)) {
        self[v_mask_index] = spr::s_mask_passable;
        self[v_alarm][1] = kRetry;
        return;
    }
    p[v_y] += yspd.Real();
    if (LessEq(p[v_bbox_bottom].Get(), self[v_bbox_top].Get()))
        p[v_x] += xspd.Real();
}

void Travel(Self self)
{
    self[v_x] += self[v_xspd].Real();
    self[v_y] += self[v_yspd].Real();
    const Value stop = f_collision_point(self, self[v_x].Get() + Value(8) * self[v_image_xscale].Get(), self[v_y].Get(),
                                         obj::o_Platform_Moving_Gizmos, false, true);
    if (const Self marker{Equal(stop, -4) ? nullptr : stop.Target()}) {
        if (marker[v_active].Bool()) {
            self[v_state] = Value(int64_t(kSettling));
            self[v_last_stop] = game::Arr({self[v_x].Get(), self[v_y].Get()});
            marker[v_active] = false;
        }
    }
    Carry(self);
}

// Past the stop point and back along the curve, in the direction of the trip just ended.
void Settle(Self self)
{
    const Value v = Curve(self, "hard", self[v_recoil_t].Get());
    if (!Equal(v, 0)) {
        const Value stop = self[v_last_stop].Get();
        if (!Equal(self[v_xspd_max].Get(), 0))
            self[v_x] = stop.At(0) + f_sign(self, self[v_xspd_max].Get()) * Value(4) * v;
        if (!Equal(self[v_yspd_max].Get(), 0))
            self[v_y] = stop.At(1) + f_sign(self, self[v_yspd_max].Get()) * Value(4) * v;
    } else {
        self[v_state] = Value(int64_t(kResting));
        self[v_recoil_t] = 0;
    }
    self[v_recoil_t] += 0.02;
}

void Depart(Self self)
{
    self[v_state] = Value(int64_t(kTravelling));
    self[v_xspd] = self[v_xspd_max].Get();
    self[v_yspd] = self[v_yspd_max].Get();
    self[v_wait_t] = 0;
}

// Counts while a rider stands on top; the count starts again when it steps off.
void Wait_For_Rider(Self self)
{
    const Value top = self[v_bbox_top].Get();
    const Value rider = f_collision_rectangle(self, self[v_bbox_left].Get(), top - Value(1), self[v_bbox_right].Get(), top,
                                              obj::parent_Player, false, false);
    if (Equal(rider, -4)) {
        self[v_wait_t] = 0;
        return;
    }
    if (!LessEq(Self(rider.Target())[v_bbox_bottom].Get(), top))
        return;
    self[v_wait_t] += 1;
    if (GreaterEq(self[v_wait_t].Get(), global[v_room_speed].Get() * Value(0.33)))
        Depart(self);
}

void Rest(Self self)
{
    self[v_wait_t] += 1;
    if (!GreaterEq(self[v_wait_t].Get(), global[v_room_speed].Get() * Value(0.75)))
        return;
    self[v_xspd_max] = Value(0) - self[v_xspd_max].Get();
    self[v_yspd_max] = Value(0) - self[v_yspd_max].Get();
    Depart(self);
}

} // namespace

GAME_EVENT(o_Platform_Moving, PreCreate_0)
{
    f_event_inherited(self);
    self[v_xspd_max] = 0;
    self[v_yspd_max] = 0;
    self[v_start_on_ride] = false;
    self[v_create_tile] = false;
    self[v_DRAW_TILE] = false;
}

GAME_EVENT(o_Platform_Moving, Create_0)
{
    self[v_depth] = -40;
    self[v_stuck_check] = false;
    self[v_create_tile] = false;
    self[v_t_debris_create] = global[v_room_speed].Get() * script::irand(self, other, 5);
    self[v_room_tileset_offset] = game::Arr({-1, -1});
    self[v_state] = Value(int64_t(self[v_start_on_ride].Bool() ? kWaiting : kTravelling));
    self[v_wait_t] = 0;
    self[v_recoil_t] = 0;
    self[v_xspd] = self[v_xspd_max].Get();
    self[v_yspd] = self[v_yspd_max].Get();
    self[v_last_stop] = game::Arr({self[v_xstart].Get(), self[v_ystart].Get()});
    self[v_alarm][0] = 1;
}

GAME_EVENT(o_Platform_Moving, Alarm_0)
{
    self[v_room_tileset_offset] = platform_strip::Variant(self, other, self[v_room_tileset_offset].Get());
}

GAME_EVENT(o_Platform_Moving, Step_0)
{
    f_event_inherited(self);
    if (Is_State(self, kTravelling))
        Travel(self);
    else if (Is_State(self, kSettling))
        Settle(self);
    else if (Is_State(self, kWaiting))
        Wait_For_Rider(self);
    else
        Rest(self);
}

GAME_EVENT(o_Platform_Moving, Draw_0)
{
    const Value variant = self[v_room_tileset_offset].Get();
    if (Equal(variant.At(0), -1))
        return;
    platform_strip::Draw(self, variant.At(0).Real(), variant.At(1).Real());
}

} // namespace o_Platform_Moving
