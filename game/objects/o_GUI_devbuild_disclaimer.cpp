// o_GUI_devbuild_disclaimer: the last screen of the first-start set-up, made
// by the picture set-up. Over the dark backdrop it shows a title, the
// development-build message and a continue prompt; it fades in, takes the
// first press of jump, and a third of a second later sends the game on to
// NEXT_ROOM through the fade. It draws at the end of the room's drawing, its
// foreground painted once into a surface.
#include "start_screen.h"

namespace o_GUI_devbuild_disclaimer {

using namespace kit;
using namespace screen;

namespace {

constexpr double kFadeIn = 0.025, kBodyWidth = 256;

} // namespace

GAME_EVENT(o_GUI_devbuild_disclaimer, Create_0)
{
    self[v_depth] = -1000;
    self[v_alpha] = 0;
    self[v_t] = 0;
    self[v_title] = script::common_get(self, other, "UI_LABEL_DISCLAIMER");
    self[v_text_ui] = script::common_get(self, other, "UI_LABEL_CONTINUE");
    f_draw_set_font(self, Font(self, 0));
    const Value list = script::textbox_get_ds_list(self, other, "MESSAGE_DEVBUILD", 0);
    self[v_text] = script::textbox_fix_message(self, other, f_ds_list_find_value(self, list, 3), kBodyWidth);
    self[v_text_lines] = script::textbox_get_lines_width(self, other, self[v_text].Get());
    f_ds_list_destroy(self, list);
    self[v_state] = kAppearing;
    self[v_surf_fg] = -1;
}

GAME_EVENT(o_GUI_devbuild_disclaimer, Step_0)
{
    auto open = [&] {
        if (Pressed(self, kJump)) {
            self[v_state] = kLeaving;
            Sfx(self, snd::snd_confirm, 0.95);
        }
    };
    Step_Phases(self, kFadeIn, open, [&] { Leave_For_Next_Room(self, other); });
}

// The title, the message, the prompt and the border.
GAME_EVENT(o_GUI_devbuild_disclaimer, Other_10)
{
    if (!Surface_Ready(self, v_surf_fg))
        return;
    Paint_Start(self, v_surf_fg);
    script::draw_set_align(self, other, 1, 0);
    f_draw_set_font(self, Font(self, 1));
    script::draw_text_shadow(self, other, 192, 8, self[v_title].Get(), kOrange, 1, kDarkRed);
    f_draw_set_font(self, Font(self, 0));
    f_draw_set_colour(self, kWhite);
    script::textbox_draw_colored_text(self, other, 192, 48, self[v_text].Get(), self[v_text_lines].Get());
    script::draw_key_label(self, other, 28, 200, kJump, self[v_text_ui].Get());
    script::draw_menu_borders(self, other);
    f_surface_reset_target(self);
}

GAME_EVENT(o_GUI_devbuild_disclaimer, Draw_73)
{
    script::GUI_init(self, other);
    const Value alpha = self[v_alpha].Get();
    f_draw_set_alpha(self, alpha);
    script::draw_screen_fill(self, other, kNavy);
    if (!Surface_Exists(self, v_surf_fg)) {
        f_event_user(self, 0);
        f_draw_set_alpha(self, alpha);
    }
    if (Surface_Exists(self, v_surf_fg))
        f_draw_surface(self, self[v_surf_fg].Get(), 0, 0);
    f_draw_set_alpha(self, 1);
}

GAME_EVENT(o_GUI_devbuild_disclaimer, CleanUp_0) { f_surface_free(self, self[v_surf_fg].Get()); }

} // namespace o_GUI_devbuild_disclaimer
