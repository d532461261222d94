// o_interact_elevator: a platform that carries the player up and down a
// shaft between its stops (o_interact_elevator_gizmo). Standing on it, the
// player presses up or down where the stop it rests at allows; it takes the
// player's control, moves at its speed carrying the player, and at the next
// active stop settles with a short bounce and gives control back. It leaves
// only towards a stop: sent where no stop lies ahead it stays where it is.
// A chain is drawn from it up to a fixed height.
#include "player.h"

#include <cmath>

namespace o_interact_elevator {

using namespace kit;

namespace {

constexpr int64_t kRest = 3, kMoving = 5, kArriving = 12;
constexpr int32_t kUp = 3, kDown = 4;
constexpr double kChainTop = 53, kChainLink = 16;
constexpr int32_t kChainSprite = 158;
static_assert(spr::s_elevator_chain == kChainSprite, "the elevator's chain is sprite 158");
constexpr double kStartSound = 26, kRunSounds[] = {18, 19};

double R(Self s, const Var& v) { return s[v].Real(); }

void Sound(Self self, double sound, double range, double gain, double pitch)
{
    script::sfx_play_at(self, self, sound, self[v_x].Get(), R(self, v_y) - kChainTop, 64, range, gain, pitch);
}

Value Rider(Self self, double left, double top, double right, bool precise)
{
    return f_collision_rectangle(self, left, top, right, R(self, v_bbox_top) + 1, obj::parent_Player, precise, precise);
}

// Whether a stop lies in the elevator's column beyond the one it is at: the
// stop it rests at touches its stop zone (its top +- 1) and counts for
// neither way, or up at the top stop (or down at the bottom one) would
// hop to that same stop again once it is active.
bool Stop_Ahead(Self self, bool up)
{
    const double top = R(self, v_bbox_top), left = R(self, v_bbox_left), right = R(self, v_bbox_right);
    for (Self stop : With(obj::o_interact_elevator_gizmo)) {
        if (R(stop, v_bbox_right) < left || R(stop, v_bbox_left) > right)
            continue;
        if (up ? R(stop, v_bbox_bottom) < top - 1 : R(stop, v_bbox_top) > top + 1)
            return true;
    }
    return false;
}

void Rest(Self self, Other other)
{
    const bool up = script::key_get_pressed(self, other, kUp).Bool(), down = script::key_get_pressed(self, other, kDown).Bool();
    const Value allowed = self[v_can_go].Get();
    const bool goUp = up && allowed.At(0).Bool(), goDown = down && allowed.At(1).Bool();
    if (!allowed.At(0).Bool() && !allowed.At(1).Bool())
        return;
    // A player's landing leaves its feet up to a pixel over the top (whole
    // pixels down to it, the last step short of it): it stands on the lift all the same.
    const Self rider(Rider(self, R(self, v_bbox_left) + 9, R(self, v_bbox_top) - 2, R(self, v_bbox_right) - 9, false).Target());
    if (goUp == goDown || !rider || !LessEq(rider[v_bbox_bottom].Get(), self[v_bbox_top].Get()) ||
        !Equal(rider[v_yspd].Get(), 0))
        return;
    if (!Stop_Ahead(self, goUp))
        return;
    rider[v_xspd] = 0;
    rider[v_state] = Value(kRest);
    script::player_set_can_move(self, other, false);
    self[v_state] = Value(kMoving);
    self[v_go_up] = goUp;
    self[v_image_index] = 1;
    Sound(self, kStartSound, 400, 0.95, 0.85);
}

void Arrive(Self self, Self stop, Self rider)
{
    self[v_state] = Value(kArriving);
    self[v_last_stop] = game::Arr({self[v_x].Get(), self[v_y].Get()});
    stop[v_active] = false;
    self[v_can_go] = game::Arr({stop[v_go_up].Get(), stop[v_go_down].Get()});
    if (GreaterEq(self[v_spd].Get(), 4) && rider && !Equal(rider[v_state].Get(), Value(kArriving)))
        rider[v_state] = Value(kArriving);
    Sound(self, kStartSound, 432, 0.95, 0.8);
}

void Move(Self self, Other other)
{
    const bool up = self[v_go_up].Bool();
    if (!Stop_Ahead(self, up)) {
        // Nothing further that way: it stays where it is, and the ride ends.
        self[v_state] = Value(kRest);
        self[v_image_index] = 0;
        script::player_set_can_move(self, other, true);
        return;
    }
    self[v_varcheck_sound_t] += 1;
    const double d = R(self, v_spd) * (up ? -1 : 1);
    self[v_y] += d;
    const Self rider(Rider(self, R(self, v_bbox_left), R(self, v_bbox_top) - 1 - std::fabs(d), R(self, v_bbox_right), true).Target());
    if (rider)
        rider[v_y] += d;
    const Self stop(f_collision_rectangle(self, self[v_bbox_left].Get(), R(self, v_bbox_top) - 1, self[v_bbox_right].Get(),
                                          R(self, v_bbox_top) + 1, obj::o_interact_elevator_gizmo, false, false).Target());
    if (stop && stop[v_active].Bool())
        Arrive(self, stop, rider);
    if (GreaterEq(self[v_varcheck_sound_t].Get(), 3)) {
        Sound(self, f_choose(self, kRunSounds[0], kRunSounds[1]).Real(), 432, 0.85, up ? 0.5 : 1.5);
        self[v_varcheck_sound_t] = 0;
    }
}

void Settle(Self self, Other other)
{
    const Value curve = f_animcurve_get_channel(self, f_animcurve_get(self, ac::ac_platform_soft), "soft");
    const Value v = f_animcurve_channel_evaluate(self, curve, self[v_recoil_t].Get());
    if (!Equal(v, 0)) {
        self[v_y] = self[v_last_stop].Get().At(1) + self[v_spd].Get() * v;
        const Self rider(Rider(self, R(self, v_bbox_left), R(self, v_bbox_top) - 1 - R(self, v_spd), R(self, v_bbox_right), true).Target());
        if (rider) {
            // The rider's feet onto the top in one move (bounding boxes are
            // whole pixels), then a whole y: a stepwise approach could wait
            // forever on a box that is not refreshed between the steps.
            const Value gap = self[v_bbox_top].Get() - rider[v_bbox_bottom].Get();
            if (!Equal(gap, 0))
                rider[v_y] += gap.Real();
            rider[v_y] = f_floor(self, rider[v_y].Get());
        }
    } else {
        self[v_state] = Value(kRest);
        self[v_recoil_t] = 0;
        self[v_image_index] = 0;
        script::player_set_can_move(self, other, true);
        self[v_y] = f_round(self, self[v_y].Get());
    }
    self[v_recoil_t] += 0.02;
}

} // namespace

GAME_EVENT(o_interact_elevator, PreCreate_0)
{
    f_event_inherited(self);
    self[v_elevator_id] = -1;
    self[v_spd] = 0;
    self[v_can_go_up] = false;
    self[v_can_go_down] = false;
    self[v_chain_top_y] = -16;
}

GAME_EVENT(o_interact_elevator, Create_0)
{
    self[v_depth] = -45;
    self[v_image_speed] = 0;
    self[v_image_index] = 0;
    self[v_create_tile] = false;
    self[v_stuck_check] = false;
    self[v_last_stop] = game::Arr({self[v_xstart].Get(), self[v_ystart].Get()});
    self[v_state] = Value(kRest);
    self[v_recoil_t] = 0;
    self[v_can_go] = game::Arr({self[v_can_go_up].Get(), self[v_can_go_down].Get()});
    self[v_varcheck_sound_t] = 0;
}

GAME_EVENT(o_interact_elevator, Step_0)
{
    const Value state = self[v_state].Get();
    if (Equal(state, Value(kMoving)))
        Move(self, other);
    else if (Equal(state, Value(kArriving)))
        Settle(self, other);
    else
        Rest(self, other);
}

GAME_EVENT(o_interact_elevator, Draw_0)
{
    for (double cy = R(self, v_y) - kChainTop; GreaterEq(cy, self[v_chain_top_y].Get()); cy -= kChainLink)
        f_draw_sprite(self, kChainSprite, 0, self[v_x].Get(), cy);
    f_draw_self(self);
}

} // namespace o_interact_elevator
