// o_vfx_threshold_souls_realm: the passage into the souls realm, placed in
// its room. After a moment the player becomes its falling double; a white
// glow rises from the bottom of the screen until all is white, and the
// story goes on with event 31.
#include "state.h"

namespace o_vfx_threshold_souls_realm {

using namespace kit;

namespace {
constexpr int64_t kWaiting = 24, kRising = 27, kDone = 3;
constexpr int32_t kNpcFalling = 10;
constexpr int32_t kPassageEvent = 31;
constexpr int32_t kBlendAdd = 1, kBlendNormal = 0;
} // namespace

GAME_EVENT(o_vfx_threshold_souls_realm, Create_0)
{
    self[v_depth] = -980;
    self[v_state] = kWaiting;
    self[v_gradient_col] = 16777215;
    self[v_gradient_yoff] = 0;
    self[v_base_yoff] = 0;
    self[v_t_gradient] = 0;
}

GAME_EVENT(o_vfx_threshold_souls_realm, Step_0)
{
    self[v_t_gradient] += 1;
    const Value state = self[v_state].Get();
    if (Equal(state, kWaiting)) {
        if (!Greater(self[v_t_gradient].Get(), global[v_room_speed].Get() * Value(1.33)))
            return;
        const Value npc = script::player_set_npc(self, other, kNpcFalling, Value(), Value(), true);
        // The double is the player's to make; until it does, nothing falls.
        if (const Self double_(npc.Target()); double_)
            double_[v_grav] = 0.2;
        self[v_state] = kRising;
        self[v_t_gradient] = 0;
        return;
    }
    if (!Equal(state, kRising))
        return;
    self[v_gradient_yoff] -= 8;
    if (Less(self[v_gradient_yoff].Get(), -576))
        self[v_base_yoff] -= 4;
    if (Less(self[v_base_yoff].Get(), -384)) {
        script::event_start(self, other, kPassageEvent, Value());
        self[v_state] = kDone;
        self[v_t_gradient] = 0;
    }
}

// A band brightening from nothing to white, white below it, added over the GUI.
GAME_EVENT(o_vfx_threshold_souls_realm, Draw_75)
{
    const Value colour = self[v_gradient_col].Get();
    const Value bottom = Value(216) + self[v_base_yoff].Get();
    f_draw_set_alpha(self, 1);
    f_draw_set_colour(self, colour);
    f_gpu_set_blendmode(self, kBlendAdd);
    f_draw_rectangle_color(self, 0, bottom + self[v_gradient_yoff].Get(), 384, bottom, 0, 0, colour, colour, false);
    f_draw_rectangle(self, 0, bottom, 384, 217, false);
    f_gpu_set_blendmode(self, kBlendNormal);
}

} // namespace o_vfx_threshold_souls_realm
