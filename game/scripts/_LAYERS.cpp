// _LAYERS: a room layer's begin and end scripts, which send the layer's
// drawing into the surface of the save-point menu or the skill window.
#include "state.h"

namespace _LAYERS {

using namespace kit;

namespace {

constexpr int32_t kEventDraw = 8;

// Only the normal Draw event: the other draw passes leave the target alone.
bool InDrawEvent()
{
    return Equal(global[v_event_type].Get(), kEventDraw) && Equal(global[v_event_number].Get(), 0);
}

} // namespace

// The save-point menu's surface first, else the skill window's; cleared to
// transparent black before the layer draws into it.
GAME_SCRIPT(layer_to_surface_start)
{
    if (!InDrawEvent())
        return Value();
    Value target = -4;
    if (f_instance_exists(self, obj::o_sp_menu).Bool())
        target = obj::o_sp_menu;
    else if (f_instance_exists(self, obj::o_GUI_info_skill).Bool())
        target = obj::o_GUI_info_skill;
    if (Equal(target, -4))
        return Value();
    const Value surface = game::ObjectVar_Get(target.Int(), v_surf_seq);
    if (!f_surface_exists(self, surface).Bool())
        return Value();
    f_surface_set_target(self, surface);
    f_draw_clear_alpha(self, 0, 0);
    return Value();
}

GAME_SCRIPT(layer_to_surface_end)
{
    if (InDrawEvent() && !Equal(f_surface_get_target(self), global[v_application_surface].Get()))
        f_surface_reset_target(self);
    return Value();
}

GAME_GLOBAL_SCRIPT(_LAYERS) {}

} // namespace _LAYERS
