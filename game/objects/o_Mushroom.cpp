// o_Mushroom: a bouncing mushroom the player stands on as on a one-way
// platform; a jump from it becomes a high bounce (the player's own jump
// sets the squash), after which it wobbles in a damped oscillation. Each
// frame has its own mask, chosen one step after creation and whenever the
// player has left the area above it. The glowing-mushroom generator draws
// its glow from is_glowing, glow_col and glow_t.
#include "state.h"

#include <cmath>

namespace o_Mushroom {

using namespace kit;

namespace {

constexpr int32_t kRetry = 6;
// The mask of each frame.
constexpr int32_t kMasks[] = {spr::s_mushroom_mask_1, spr::s_mushroom_mask_4, spr::s_mushroom_mask_0,
                              spr::s_mushroom_mask_1, spr::s_mushroom_mask_0, spr::s_mushroom_mask_2,
                              spr::s_mushroom_mask_3, spr::s_mushroom_mask_4};

} // namespace

GAME_EVENT(o_Mushroom, PreCreate_0)
{
    f_event_inherited(self);
    self[v_is_glowing] = true;
}

GAME_EVENT(o_Mushroom, Create_0)
{
    self[v_image_speed] = 0;
    self[v_t_debris_create] = 0;
    self[v_yscale] = 1;
    self[v_xscale] = 1;
    self[v_scale_dif] = 1;
    self[v_squish_f] = 0;
    self[v_squish_t] = -1;
    self[v_is_glowing] = false;
    self[v_glow_t] = script::irand(self, other, 360);
    self[v_glow_col] = game::Arr({0, 255, 200});
    self[v_stuck_check] = true;
    self[v_alarm][1] = 1;
}

// The frame's mask, once no player is in the area above the mushroom.
GAME_EVENT(o_Mushroom, Alarm_1)
{
    const Value x = self[v_x].Get(), y = self[v_y].Get();
    if (!Equal(f_collision_rectangle(self, x - Value(24), y - Value(32), x + Value(24), y, obj::parent_Player, true, true), -4)) {
        self[v_alarm][1] = kRetry;
        return;
    }
    const Value frame = self[v_image_index].Get();
    const double f = frame.Real();
    if (f >= 0 && f <= 7 && Equal(frame, std::round(f)))
        self[v_mask_index] = kMasks[int32_t(std::round(f))];
}

// Narrower and taller by the same amount, mirrored or not; then the
// one-way platform's own step.
GAME_EVENT(o_Mushroom, Step_0)
{
    if (GreaterEq(self[v_squish_t].Get(), 0) || Greater(f_abs(self, self[v_squish_f].Get()), 0.01)) {
        const Value dif = self[v_squish_f].Get() * f_dsin(self, self[v_squish_t].Get() * Value(8));
        self[v_scale_dif] = dif;
        const Value xs = self[v_xscale].Get(), ys = self[v_yscale].Get();
        self[v_image_xscale] = Greater(xs, 0) ? xs - dif : xs + dif;
        self[v_image_yscale] = Greater(ys, 0) ? ys + dif : ys - dif;
        self[v_squish_t] -= 1;
        self[v_squish_f] = f_lerp(self, self[v_squish_f].Get(), 0, 0.025);
    } else {
        self[v_image_xscale] = self[v_xscale].Get();
        self[v_image_yscale] = self[v_yscale].Get();
    }
    f_event_inherited(self);
}

} // namespace o_Mushroom
