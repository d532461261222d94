// o_popup_event_box: a short notice across the GUI at height 54. A banner
// in the panel colour with its ends cut away, the message centred on it,
// two lines growing out from the centre and, when given, an item's icon in
// a frame below. It fades in, stays for `t` steps, fades out and goes.
#include "state.h"

namespace o_popup_event_box {

using namespace kit;

namespace {

constexpr int32_t kAppear = 27, kShown = 3, kDisappear = 28;
constexpr int32_t kBannerWidth = 384, kBannerHeight = 16;
constexpr int32_t kBannerY = 54;
constexpr int32_t kWhite = 16777215;
constexpr int32_t kBlendNormal = 0, kBlendAdd = 1, kBlendSubtract = 3;

} // namespace

GAME_EVENT(o_popup_event_box, Create_0)
{
    self[v_depth] = -995;
    self[v_t] = global[v_room_speed].Get() * Value(2.5);
    self[v_item] = -1;
    self[v_box_yoff] = 0;
    self[v_text] = "...";
    self[v_text_width] = game::Arr({0});
    self[v_alpha] = 0;
    self[v_line_size] = 0;
    self[v_state] = kAppear;
    self[v_surf_text] = -1;
    f_event_user(self, 0);
    self[v_alarm][0] = 1;
}

// The creator has set the text by now: its lines are measured in the font it is drawn in.
GAME_EVENT(o_popup_event_box, Alarm_0)
{
    f_draw_set_font(self, script::font_get(self, other, 0));
    self[v_text_width] = script::textbox_get_lines_width(self, other, self[v_text].Get());
}

GAME_EVENT(o_popup_event_box, Step_0)
{
    const Value state = self[v_state].Get();
    const bool item = !Equal(self[v_item], -1);
    if (Equal(state, kAppear)) {
        self[v_alpha] += 0.025;
        self[v_line_size] += 4.8;
        if (item)
            self[v_box_yoff] += 0.1;
        if (GreaterEq(self[v_alpha].Get(), 1) && GreaterEq(self[v_line_size].Get(), 192)) {
            self[v_alpha] = 1;
            self[v_state] = kShown;
        }
    } else if (Equal(state, kDisappear)) {
        self[v_alpha] -= 0.01;
        self[v_line_size] -= 1.6;
        if (item)
            self[v_box_yoff] -= 0.05;
        if (LessEq(self[v_alpha].Get(), 0)) {
            script::del(self, other);
            return;
        }
    } else {
        self[v_t] -= 1;
        if (LessEq(self[v_t].Get(), 0))
            self[v_state] = kDisappear;
    }
    self[v_image_alpha] = self[v_alpha].Get();
}

// The banner: a filled band in the panel colour whose two ends a mirrored
// edge sprite cuts away (drawn subtractively, its alpha removes the band's).
GAME_EVENT(o_popup_event_box, Other_10)
{
    const Value colour = script::GUI_get_bg_colour(self, other);
    f_draw_set_alpha(self, 1);
    const Value banner = f_surface_create(self, kBannerWidth, kBannerHeight);
    self[v_surf_text] = banner;
    f_surface_set_target(self, banner);
    f_draw_clear_alpha(self, 0, 0);
    f_draw_rectangle_colour(self, 0, 0, kBannerWidth, kBannerHeight, colour, colour, colour, colour, false);
    f_surface_reset_target(self);
    const Value mask = f_surface_create(self, kBannerWidth, kBannerHeight);
    f_surface_set_target(self, mask);
    f_draw_clear_alpha(self, 0, 0);
    f_draw_sprite_ext(self, spr::s_popup_edge, 0, 0, 0, 2, 1, 0, 0, 1);
    f_draw_sprite_ext(self, spr::s_popup_edge, 0, kBannerWidth, 0, -2, 1, 0, 0, 1);
    f_surface_reset_target(self);
    f_surface_set_target(self, banner);
    f_gpu_set_blendmode(self, kBlendSubtract);
    f_draw_surface(self, mask, 0, 0);
    f_gpu_set_blendmode(self, kBlendNormal);
    f_surface_reset_target(self);
    f_surface_free(self, mask);
}

GAME_EVENT(o_popup_event_box, Draw_64)
{
    if (!f_surface_exists(self, self[v_surf_text].Get()).Bool())
        f_event_user(self, 0);
    const Value alpha = self[v_alpha].Get();
    f_draw_set_alpha(self, alpha);
    f_draw_surface(self, self[v_surf_text].Get(), 0, kBannerY);
    if (Greater(self[v_item].Get(), -1))
        script::draw_item_boxed(self, other, self[v_item].Get(),
                                192, Value(86) + Value(8) * self[v_box_yoff].Get() / Value(6), 16);
    f_draw_set_font(self, script::font_get(self, other, 0));
    f_draw_set_colour(self, kWhite);
    script::draw_set_align(self, other, 1, 1);
    script::textbox_draw_colored_text(self, other, 192, 62, self[v_text].Get(), self[v_text_width].Get(), false);
    f_gpu_set_blendmode(self, kBlendAdd);
    const Value reach = self[v_line_size].Get() - Value(32);
    for (const int32_t y : {kBannerY, kBannerY + 14}) {
        f_draw_line_width_colour(self, Value(192) - reach, y, 192, y, 1, 0, kWhite);
        f_draw_line_width_colour(self, 192, y, Value(192) + reach, y, 1, kWhite, 0);
    }
    f_gpu_set_blendmode(self, kBlendNormal);
    f_draw_set_alpha(self, 1);
}

GAME_EVENT(o_popup_event_box, CleanUp_0)
{
    f_surface_free(self, self[v_surf_text].Get());
}

} // namespace o_popup_event_box
