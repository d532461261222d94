// o_tgr_info: an information trigger. While the player stands in its area
// a localised hint fades in at the bottom centre of the screen, on a panel
// in the GUI colour with the glyphs of the keys it names; when the player
// leaves it fades out. Tied to a story flag that is already set, the
// trigger removes itself as it is created.
#include "state.h"

namespace o_tgr_info {

using namespace kit;

namespace {

constexpr int32_t kWhite = 16777215;
constexpr double kPanelMaxWidth = 368;
constexpr double kPanelAlpha = 0.85;

} // namespace

GAME_EVENT(o_tgr_info, PreCreate_0)
{
    f_event_inherited(self);
    self[v_msg_id] = "";
    self[v_msg_keys] = game::Arr({0});
    self[v_del_act] = 1;
    self[v_del_flag] = -1;
}

GAME_EVENT(o_tgr_info, Create_0)
{
    self[v_depth] = -1000;
    f_draw_set_font(self, script::font_get(self, other, 0));
    self[v__GUI_SIZE] = script::GUI_get_size_fullscreen(self, other) / Value(2);
    const Value text = script::common_get(self, other, self[v_msg_id].Get());
    self[v_msg_text] = text;
    self[v_msg_alpha_t] = 0;
    self[v_msg_alpha] = 0;
    self[v_surf_msg] = -1;
    const Value keysAsBlanks = f_string_replace_all(self, text, "%key%", "   ");
    self[v_surf_w] = f_min(self, kPanelMaxWidth, f_string_width(self, keysAsBlanks) + Value(24));
    self[v_surf_h] = f_string_height(self, text) + Value(16);
    // The area is the instance's mask; its box as a hitbox record is for the debug view.
    self[v_hitbox] = script::hitbox_set_default(self, other);
    if (!Equal(self[v_del_act], -1) && !Equal(self[v_del_flag], -1))
        script::flag_destroy_instance(self, other, self[v_del_act].Get(), self[v_del_flag].Get(), true);
}

// The fade: in by 2 degrees a step while the player overlaps, out by 4.
GAME_EVENT(o_tgr_info, Step_0)
{
    const bool inside = !Equal(f_instance_place(self, self[v_x].Get(), self[v_y].Get(), obj::parent_Player), -4);
    if (inside && Less(self[v_msg_alpha_t].Get(), 90))
        self[v_msg_alpha_t] += 2;
    else if (!inside && Greater(self[v_msg_alpha_t].Get(), 0))
        self[v_msg_alpha_t] -= 4;
    self[v_msg_alpha] = f_dsin(self, f_max(self, 0, self[v_msg_alpha_t].Get()));
}

// The panel: background in the GUI colour, the message with its key glyphs, the frame.
GAME_EVENT(o_tgr_info, Other_10)
{
    const Value w = self[v_surf_w].Get(), h = self[v_surf_h].Get();
    const Value panel = f_surface_create(self, w, h);
    self[v_surf_msg] = panel;
    f_surface_set_target(self, panel);
    f_draw_clear_alpha(self, 0, 0);
    f_draw_sprite_stretched_ext(self, spr::s_info_panel, 0, 0, 0, w, h, script::GUI_get_bg_colour(self, other),
                                kPanelAlpha);
    f_draw_set_colour(self, kWhite);
    f_draw_set_alpha(self, 1);
    script::draw_set_align(self, other, 0, 1);
    f_draw_set_font(self, script::font_get(self, other, 0));
    script::draw_text_info(self, other, 12, h / Value(2) - Value(1), self[v_msg_text].Get(), self[v_msg_keys].Get(),
                           false);
    f_draw_sprite_stretched_ext(self, spr::s_info_frame, 0, 0, 0, w, h, kWhite, 1);
    f_surface_reset_target(self);
}

// The panel centred at the bottom of the GUI, 4 pixels above its edge.
GAME_EVENT(o_tgr_info, Draw_75)
{
    if (!f_surface_exists(self, self[v_surf_msg].Get()).Bool())
        f_event_user(self, 0);
    const Value size = self[v__GUI_SIZE].Get();
    const Value width = Value(384) * size, height = Value(216) * size;
    script::GUI_init(self, other, size);
    const Value alpha = self[v_msg_alpha].Get();
    if (Greater(alpha, 0))
        f_draw_surface_ext(self, self[v_surf_msg].Get(), (width - self[v_surf_w].Get()) / Value(2),
                           height - self[v_surf_h].Get() - Value(4), 1, 1, 0, f_merge_colour(self, 0, kWhite, alpha),
                           alpha);
    script::GUI_init(self, other, 1);
}

// Its area alone: the trigger draws nothing in the room.
GAME_EVENT(o_tgr_info, Draw_0) {}

GAME_EVENT(o_tgr_info, CleanUp_0)
{
    f_surface_free(self, self[v_surf_msg].Get());
}

} // namespace o_tgr_info
