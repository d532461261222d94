// o_GUI_info_artifact: the window that presents an artifact just obtained:
// its name on a plate and its long description in a framed box below, over
// a darkened screen. It fades in, waits for the jump action, fades out and
// goes; after artifact 0 the story goes on a third of a second later. The
// window is painted once into a surface at the screen's own resolution.
// The opener writes ART_ID after Create, so the texts are read a step later.
#include "state.h"

namespace o_GUI_info_artifact {

using namespace kit;

namespace {

constexpr int64_t kWaiting = 24, kAppearing = 27, kOpen = 3, kClosing = 28;
constexpr int32_t kNavy = 1967879, kAmber = 46076, kWhite = 16777215, kUntinted = -1;
constexpr int32_t kActionJump = 16, kStoryAfterFirst = 36;

} // namespace

GAME_EVENT(o_GUI_info_artifact, PreCreate_0)
{
    f_event_inherited(self);
    self[v_ART_ID] = 0;
}

GAME_EVENT(o_GUI_info_artifact, Create_0)
{
    self[v_depth] = -1000;
    self[v_image_alpha] = 0;
    self[v_state] = Value(kWaiting);
    self[v_surf] = -1;
    self[v_GUI_SIZE] = script::GUI_get_size_fullscreen(self, other);
    self[v_alarm][0] = 1;
}

GAME_EVENT(o_GUI_info_artifact, Alarm_0)
{
    self[v_text_name] = script::artifact_get_name(self, other, self[v_ART_ID].Get());
    self[v_text_desc] = script::artifact_get_desc_long(self, other, self[v_ART_ID].Get());
    self[v_state] = Value(kAppearing);
}

GAME_EVENT(o_GUI_info_artifact, Step_0)
{
    const Value state = self[v_state].Get();
    if (Equal(state, kAppearing)) {
        self[v_image_alpha] = f_lerp(self, self[v_image_alpha].Get(), 1, 0.05);
        if (script::near(self, other, self[v_image_alpha].Get(), 1, 0.01).Bool()) {
            self[v_state] = Value(kOpen);
            self[v_image_alpha] = 1;
        }
    } else if (Equal(state, kOpen)) {
        if (script::key_get_pressed(self, other, kActionJump).Bool()) {
            script::sfx_play(self, other, snd::snd_confirm, 0.66, 1.25);
            self[v_state] = Value(kClosing);
        }
    } else if (Equal(state, kClosing)) {
        self[v_image_alpha] *= 0.91;
        if (script::near(self, other, self[v_image_alpha].Get(), 0, 0.01).Bool()) {
            if (Equal(self[v_ART_ID].Get(), 0))
                script::event_set_alarm(self, other, kStoryAfterFirst, global[v_room_speed].Get() * Value(0.33),
                                        Value());
            script::del(self, other);
        }
    }
}

// The window at the surface's resolution: the plate 16 wider than the name
// on each side, the box below it 16 wider than the wrapped description.
GAME_EVENT(o_GUI_info_artifact, Other_10)
{
    const Value w = Value(384) * self[v_GUI_SIZE].Get(), h = Value(216) * self[v_GUI_SIZE].Get();
    const Value name = self[v_text_name].Get(), desc = self[v_text_desc].Get();
    if (!f_surface_exists(self, self[v_surf].Get()).Bool())
        self[v_surf] = f_surface_create(self, w, h);
    f_surface_set_target(self, self[v_surf].Get());
    f_draw_clear_alpha(self, kNavy, 0.33);
    f_draw_set_alpha(self, 1);
    f_draw_set_font(self, script::font_get(self, other, 0));
    f_draw_sprite_stretched_ext(self, spr::s_band, 0, 0, 0, w, h, kNavy, 0.5);

    const Value plateW = f_round(self, f_string_width(self, name) + Value(32));
    const Value plateX = (w - plateW) / Value(2), plateY = h / Value(4) + Value(8);
    f_draw_sprite_stretched_ext(self, spr::s_preview_box, 0, plateX, plateY, plateW, 24, kNavy, 0.85);
    f_draw_sprite_stretched_ext(self, spr::s_preview_frame, 0, plateX, plateY, plateW, 24, kUntinted, 1);
    f_draw_set_colour(self, kAmber);
    f_draw_set_halign(self, 1);
    f_draw_set_valign(self, 1);
    script::draw_text_fixed(self, other, w / Value(2), plateY + Value(12), name);

    const Value wrap = w * Value(0.5);
    const Value textW = f_string_width_ext(self, desc, -1, wrap);
    const Value boxH = f_string_height_ext(self, desc, -1, wrap) + Value(24);
    const Value textX = (w - textW) / Value(2), boxY = h / Value(4) + Value(32);
    f_draw_sprite_stretched_ext(self, spr::s_textbox_bg, 0, textX - Value(16), boxY, textW + Value(32), boxH, kNavy,
                                0.85);
    f_draw_sprite_stretched_ext(self, spr::s_menu_frame, 0, textX - Value(16), boxY, textW + Value(32), boxH,
                                kUntinted, 1);
    f_draw_set_valign(self, 0);
    f_draw_set_colour(self, kNavy);
    f_draw_text_ext(self, w / Value(2), boxY + Value(13), desc, -1, wrap);
    f_draw_set_colour(self, kWhite);
    f_draw_text_ext(self, w / Value(2), boxY + Value(12), desc, -1, wrap);
    f_surface_reset_target(self);
}

// A surface the display lost is painted again here.
GAME_EVENT(o_GUI_info_artifact, Draw_64)
{
    if (Equal(self[v_state].Get(), kWaiting))
        return;
    if (!f_surface_exists(self, self[v_surf].Get()).Bool())
        f_event_user(self, 0);
    script::GUI_init(self, other, self[v_GUI_SIZE].Get());
    f_draw_set_alpha(self, self[v_image_alpha].Get());
    f_draw_surface(self, self[v_surf].Get(), 0, 0);
    script::GUI_init(self, other);
}

GAME_EVENT(o_GUI_info_artifact, CleanUp_0)
{
    if (f_surface_exists(self, self[v_surf].Get()).Bool())
        f_surface_free(self, self[v_surf].Get());
}

} // namespace o_GUI_info_artifact
