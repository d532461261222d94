// o_textbox_itembox: the small box beside a dialogue that shows the item the
// player receives. It unfolds and fades in, waits, and folds away when the
// dialogue box shows its next message.
#include "state.h"

namespace o_textbox_itembox {

using namespace kit;

GAME_EVENT(o_textbox_itembox, Create_0)
{
    self[v_item_id] = 0;
    self[v_item_sprite] = spr::s_mask_passable;
    self[v_y_off] = -16;
    self[v_state] = "in";
    self[v_depth] = -995;
    self[v_image_alpha] = 0;
    self[v_alarm][0] = 1;
}

// The item's sprite, once the creator has set the item in its first step.
GAME_EVENT(o_textbox_itembox, Alarm_0)
{
    self[v_item_sprite] = script::item_get_sprite(self, other, self[v_item_id].Get());
}

GAME_EVENT(o_textbox_itembox, Step_0)
{
    const Value state = self[v_state].Get();
    if (Equal(state, "in")) {
        self[v_y_off] = f_lerp(self, self[v_y_off].Get(), 0, 0.025);
        if (Less(self[v_image_alpha].Get(), 1))
            self[v_image_alpha] += 0.025;
        if (GreaterEq(self[v_image_alpha].Get(), 1))
            self[v_state] = "wait";
    } else if (Equal(state, "out")) {
        self[v_y_off] = f_lerp(self, self[v_y_off].Get(), -16, 0.05);
        if (Greater(self[v_image_alpha].Get(), 0))
            self[v_image_alpha] -= 0.05;
        if (LessEq(self[v_image_alpha].Get(), 0))
            script::del(self, other);
    }
}

// The frame and the item unfold sideways with the box's opacity.
GAME_EVENT(o_textbox_itembox, Draw_64)
{
    script::GUI_init(self, other);
    const Value alpha = self[v_image_alpha].Get();
    const Value x = self[v_x].Get(), y = self[v_y].Get() + self[v_y_off].Get();
    for (const Value& sprite : {self[v_sprite_index].Get(), self[v_item_sprite].Get()})
        f_draw_sprite_ext(self, sprite, 0, x, y, alpha, 1, 0, 16777215, alpha);
}

} // namespace o_textbox_itembox
