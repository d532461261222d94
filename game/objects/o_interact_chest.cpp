// o_interact_chest: a chest the player opens with the action key. Closed, it
// wobbles for 20 steps and then gives its item (an alert names it and the
// quantity), releases souls worth 500 in all, shakes the camera and sounds.
// A chest with a story flag records its opening there and stays open for
// good; an open chest only says it is empty.
#include "player.h"

namespace o_interact_chest {

using namespace kit;

namespace {

constexpr int64_t kIdle = 3, kOpening = 5;
constexpr double kWobbleSteps = 20, kSoulColour = 14052448, kSoulsWorth = 500;
constexpr double kCreakSound = 45, kOpenSound = 22, kFanfareSound = 43;

// The flag table's entry of the chest, or undefined without a flag.
Value Flag(Self self)
{
    if (Equal(self[v_ev_flag].Get(), -1))
        return Value();
    return game::Element_Or(game::Element_Or(global[v_flags_events].Get(), self[v_act_flag].Int()), self[v_ev_flag].Int());
}

} // namespace

GAME_EVENT(o_interact_chest, PreCreate_0)
{
    f_event_inherited(self);
    self[v_ITEM_ID] = -1;
    self[v_ITEM_AMOUNT] = 1;
    self[v_ev_flag] = -1;
    self[v_act_flag] = Value(int64_t(10));
}

GAME_EVENT(o_interact_chest, Create_0)
{
    f_event_inherited(self);
    const Value flag = Flag(self);
    self[v_open] = !flag.IsUndefined() && Greater(flag, -1);
    self[v_state] = Value(kIdle);
    self[v_depth] = 0;
    self[v_image_index] = self[v_open].Bool() ? 1 : 0;
    self[v_image_speed] = 0;
    self[v_xdir] = f_sign(self, self[v_image_xscale].Get());
    self[v_xscale] = 1;
    self[v_amp_t] = 0;
}

GAME_EVENT(o_interact_chest, Step_0)
{
    f_event_inherited(self);
    if (!Equal(self[v_state].Get(), Value(kOpening)))
        return;
    self[v_xscale] = self[v_xdir].Real() + f_dsin(self, self[v_amp_t].Real() * 9).Real() * 0.33;
    self[v_amp_t] -= 1;
    self[v_image_xscale] = self[v_xscale].Get();
    self[v_image_yscale] = Value(1) - (f_abs(self, self[v_xscale].Get()) - Value(1));
    if (LessEq(self[v_amp_t].Get(), 0)) {
        f_event_user(self, 1);
        self[v_state] = Value(kIdle);
    }
}

// The interaction: a closed chest starts to wobble, an open one says it is
// empty (unless an alert is up). Errors here are logged and the game goes on.
GAME_EVENT(o_interact_chest, Other_10)
{
    std::string message;
    const bool ran = game::Script_Try([&] {
        if (!self[v_open].Bool()) {
            if (Equal(self[v_amp_t].Get(), 0)) {
                self[v_amp_t] = kWobbleSteps;
                self[v_state] = Value(kOpening);
                script::sfx_play(self, other, kCreakSound, 1, 1.33);
            }
        } else if (!f_instance_exists(self, obj::o_popup_event_box).Bool()) {
            script::event_create_alert(self, other, script::common_get(self, other, "UI_MSG_CHEST_EMPTY"));
        }
    }, &message);
    if (!ran) {
        script::log_error(self, other, "Chest tried to use item ID: ", self[v_ITEM_ID].Get());
        script::log_error(self, other, message);
    }
}

GAME_EVENT(o_interact_chest, Other_11)
{
    const Value id = self[v_ITEM_ID].Get(), amount = self[v_ITEM_AMOUNT].Get();
    Value text = script::common_get(self, other, Greater(amount, 1) ? "UI_MSG_CHEST_OPEN_2" : "UI_MSG_CHEST_OPEN_1");
    text = f_string_replace(self, text, "<ITEM ID>", Value("<") + script::item_get_stat(self, other, id, "NAME") + Value(">"));
    text = f_string_replace(self, text, "<ITEM QTY>", Value("(") + f_string(self, amount) + Value(")"));
    if (const Self alert{script::event_create_alert(self, other, text).Target()})
        alert[v_item] = id;
    if (Greater(self[v_ev_flag].Get(), -1))
        script::flag_set(self, other, self[v_act_flag].Get(), self[v_ev_flag].Get(), 1);
    self[v_open] = true;
    self[v_image_index] = 1;
    script::player_add_item(self, other, id, amount);
    const Value n = script::irand(self, other, 5, 10);
    for (int32_t i = 0; i < n.Int(); ++i)
        if (const Self soul{script::vfx_create(self, other, self[v_x].Get(), self[v_y].Real() - 10, obj::o_vfx_soul_stamina).Target()}) {
            soul[v_col] = kSoulColour;
            soul[v_soul_val] = f_round(self, Value(kSoulsWorth) / n);
        }
    script::camera_set_shake(self, other, n * Value(3));
    script::sfx_play(self, other, kOpenSound, 0.75, 1.33);
    script::sfx_play(self, other, kFanfareSound, 0.85, 1.05);
}

GAME_EVENT(o_interact_chest, Draw_0)
{
    if (!self[v_open].Bool())
        f_event_inherited(self);
    script::draw_sprite_outline(self, other, self[v_sprite_index].Get(), self[v_image_index].Get(), self[v_x].Get(),
                                self[v_y].Get(), self[v_image_xscale].Get(), self[v_image_yscale].Get(), 16777215,
                                self[v_image_alpha].Get(), self[v_can_interact].Bool() ? 0.75 : 0.0);
}

} // namespace o_interact_chest
