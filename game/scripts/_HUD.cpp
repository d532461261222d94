// _HUD: how the rest of the game reaches the HUD: show or hide it, copy the
// definitions of the in-hand and equipment slots into the main controller's
// lists, ask for a new panel colour or fresh cached values, read a slot's
// stat, and the scale the HUD draws at. With no HUD the calls change no HUD.
#include "state.h"

namespace _HUD {

using namespace kit;

namespace {

constexpr double kPanelFactor = 0.75;
constexpr double kFullscreenHeight = 432; // the height at which the HUD draws at 1
constexpr int32_t kInHand = 4, kInHandWithoutPlayer = 2, kEquipment = 3;

// Slot i of the list takes the definition of the slot's item.
void Slots_Copy(Self self, const Value& list, const Var& slots, int32_t count, bool logged)
{
    for (int32_t i = 0; i < count; ++i) {
        const Value id = global[slots].Get().At(i).Get(v_ID);
        if (logged)
            game::Log(self, {"ITEM ID TO UPDATE IN HUD: ", id});
        f_ds_list_set(self, list, i, script::item_get_data(self, self, id));
    }
}

} // namespace

GAME_SCRIPT(HUD_set_visible)
{
    const Value visible = args[0];
    for (Self hud : With(obj::o_GUI_HUD)) {
        hud[v_visible] = visible;
        hud[v_hud_alpha_to] = visible;
        f_event_user(hud, 1);
    }
    return visible;
}

GAME_SCRIPT(HUD_item_get_stat)
{
    const Var& slots = Or(args[2], false).Bool() ? v_HUD_equip : v_HUD_items;
    const Value id = global[slots].Get().At(args[0].Int()).Get(v_ID);
    return script::item_get_stat(self, other, id, args[1]);
}

// Without the player (a menu, a cutscene room) only the first two slots are refreshed.
GAME_SCRIPT(HUD_update_items)
{
    const Value list = game::ObjectVar_Get(obj::o_Controller_main, v_items_in_hud);
    const bool player = f_instance_exists(self, obj::o_Player_Zode).Bool();
    Slots_Copy(self, list, v_HUD_items, player ? kInHand : kInHandWithoutPlayer, true);
    game::ObjectVar_Set(obj::o_Controller_main, v_items_in_hud, list);
    script::HUD_update_values(self, other);
    return list;
}

GAME_SCRIPT(HUD_update_equip)
{
    const Value list = game::ObjectVar_Get(obj::o_Controller_main, v_equips_in_hud);
    Slots_Copy(self, list, v_HUD_equip, kEquipment, false);
    game::ObjectVar_Set(obj::o_Controller_main, v_equips_in_hud, list);
    return list;
}

GAME_SCRIPT(HUD_update_colour)
{
    if (!f_instance_exists(self, obj::o_GUI_HUD).Bool())
        return Value();
    const Value colour = script::GUI_get_bg_colour(self, other, kPanelFactor);
    for (Self hud : With(obj::o_GUI_HUD))
        hud[v_bg_colour] = colour;
    return Value();
}

GAME_SCRIPT(HUD_update_values)
{
    for (Self hud : With(obj::o_GUI_HUD))
        hud[v_update_hud_values] = true;
    return Value();
}

// Windowed, the HUD follows the window's height only with the HUD-size option at 1.
GAME_SCRIPT(HUD_get_scale)
{
    const Ref visual = global[v_Settings][v_VISUAL];
    if (!visual[v_fullscreen].Bool() && !Equal(visual[v_hud_size].Get(), 1))
        return 1;
    return f_window_get_height(self) / Value(kFullscreenHeight);
}

GAME_GLOBAL_SCRIPT(_HUD) {}

} // namespace _HUD
