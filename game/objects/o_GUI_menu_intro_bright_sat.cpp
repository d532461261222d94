// o_GUI_menu_intro_bright_sat: the picture set-up of the first start, placed
// in a room. Two sliders in turn, brightness then saturation, each with
// reference swatches; moving a slider writes the setting at once, so the
// post-processing pass shows it while the player adjusts. Confirming the
// second fades the menu out and saves the settings; in the first-start room
// it also records the set-up in persistent flag 1, saves the persistent
// flags and hands NEXT_ROOM to the disclaimer. When the set-up was done at
// an earlier start it shows only its backdrop and goes on to NEXT_ROOM.
#include "start_screen.h"

#include <algorithm>

namespace o_GUI_menu_intro_bright_sat {

using namespace kit;
using namespace screen;

namespace {

constexpr int32_t kPictureSetUp = 1; // persistent flag
constexpr int64_t kFirstStartRoom = 2;
constexpr int32_t kSettingsFile = 4, kPersistentFlagsFile = 5;
constexpr double kFadeIn = 0.025, kFadeOut = 0.05, kSlide = 0.005;
constexpr double kTrackLeft = 64, kTrackRight = 320, kTrackY = 156;

const Var& Setting_Of(int32_t label) { return label == 0 ? v_brightness : v_saturation; }
Value Setting(int32_t label) { return global[v_Settings][v_VISUAL][Setting_Of(label)].Get(); }
int32_t Label(Self self) { return self[v_label].Int(); }

void Titles(Self self, int32_t label)
{
    self[v_titles] = label == 0 ? game::Common_Texts(self, {"UI_BRIGHT_TITLE", "UI_BRIGHT_SUBTITLE"})
                                : game::Common_Texts(self, {"UI_SAT_TITLE", "UI_SAT_SUBTITLE"});
}

void Leaving(Self self, Other other)
{
    self[v_alpha] -= kFadeOut;
    if (LessEq(self[v_alpha].Get(), 0))
        self[v_t] += 1;
    if (!Third_Passed(self))
        return;
    script::game_save_file(self, other, kSettingsFile);
    if (Equal(global[v_room].Get(), kFirstStartRoom)) {
        script::flag_persistent_set(self, other, kPictureSetUp, 1);
        script::game_save_file(self, other, kPersistentFlagsFile);
        const Self disclaimer(script::instance_create(self, other, 0, 0, obj::o_GUI_devbuild_disclaimer).Target());
        if (disclaimer)
            disclaimer[v_NEXT_ROOM] = self[v_NEXT_ROOM].Get();
    }
    script::del(self, other);
}

void Editing(Self self)
{
    const bool left = Held(self, kLeft), right = Held(self, kRight);
    const bool jump = Pressed(self, kJump), cancel = Pressed(self, kCancel);
    const int32_t label = Label(self);
    if (left != right) {
        self[v_sfx_t] += 1;
        const Value value = f_clamp(self, Cell(self, v_pos, label) + Value(left ? -kSlide : kSlide), 0, 1);
        Cell_Set(self, v_pos, label, value);
        if (self[v_sfx_t].Int() % 4 == 0 && Greater(value, 0) && Less(value, 1))
            Sfx(self, snd::snd_cursor, 0.95, left ? 0.9 : 1.1);
        global[v_Settings][v_VISUAL][Setting_Of(label)] = value;
    }
    if (jump) {
        if (label == 0) {
            self[v_label] = 1;
            Titles(self, 1);
        } else {
            self[v_state] = kLeaving;
        }
        f_event_user(self, 0);
        Sfx(self, snd::snd_confirm);
    }
    if (cancel) {
        self[v_label] = std::max(Label(self) - 1, 0);
        if (Label(self) == 0)
            Titles(self, 0);
        f_event_user(self, 0);
        Sfx(self, snd::snd_menu_back);
    }
}

// The four reference swatches: greys for brightness, red, green, blue and white for saturation.
void Swatches(Self self, int32_t label, const Value& alpha)
{
    static const int32_t kColours[] = {255, 32768, 16711680, kWhite};
    static const double kGreys[] = {0.16, 0.33, 0.66, 1};
    for (int32_t i = 0; i < 4; ++i) {
        const Value tint = label == 0 ? f_merge_colour(self, kNavy, kWhite, kGreys[i]) : Value(kColours[i]);
        f_draw_sprite_ext(self, spr::s_menu_swatch, 0, kGuiW / 5 * (i + 1), 108, 1, 1, 0, tint, alpha);
    }
}

void Slider(Self self, int32_t label)
{
    const Value value = Setting(label);
    const Value x = f_lerp(self, kTrackLeft, kTrackRight, value);
    f_draw_set_colour(self, kWhite);
    script::draw_set_align(self, self, 1, 0);
    f_draw_line_width(self, kTrackLeft, kTrackY, kTrackRight, kTrackY, 1);
    for (int32_t i = 0; i <= 10; ++i) {
        const Value tx = f_lerp(self, kTrackLeft, kTrackRight, i / 10.0);
        f_draw_line_width(self, tx, 154, tx, 157, 1);
    }
    f_draw_line_width(self, x, 153, x, 158, 1);
    script::draw_text_fixed(self, self, x, 160, f_string_format(self, value * Value(200), 3, 0) + Value("%"));
}

} // namespace

GAME_EVENT(o_GUI_menu_intro_bright_sat, PreCreate_0)
{
    f_event_inherited(self);
    self[v_NEXT_ROOM] = 15;
}

GAME_EVENT(o_GUI_menu_intro_bright_sat, Create_0)
{
    self[v_depth] = -1000;
    self[v_label] = 0;
    self[v_pos] = game::Arr({Setting(0), Setting(1)});
    self[v_alpha] = 0;
    self[v_t] = 0;
    Titles(self, 0);
    self[v_text_ui] = game::Common_Texts(self, {"UI_LABEL_CHOOSE", "UI_LABEL_MOVE", "UI_LABEL_BACK"});
    self[v_state] = kAppearing;
    self[v_surf_fg] = -1;
    self[v_sfx_t] = 0;
    self[v_DRAW] = Less(script::flag_persistent_get(self, other, kPictureSetUp), 1);
    if (!self[v_DRAW].Bool())
        script::room_goto_ext(self, other, "FADE", self[v_NEXT_ROOM].Get());
    f_event_user(self, 0);
}

GAME_EVENT(o_GUI_menu_intro_bright_sat, Step_0)
{
    Step_Phases(self, kFadeIn, [&] { Editing(self); }, [&] { Leaving(self, other); });
}

// The key hints (back only on the second row) and the border.
GAME_EVENT(o_GUI_menu_intro_bright_sat, Other_10)
{
    if (!Surface_Ready(self, v_surf_fg))
        return;
    Paint_Start(self, v_surf_fg);
    const Value hints = self[v_text_ui].Get();
    Move_Choose_Hints(self, hints);
    if (Label(self) == 1)
        script::draw_key_label(self, other, 156, 200, kCancel, hints.At(2));
    script::draw_menu_borders(self, other);
    f_surface_reset_target(self);
}

GAME_EVENT(o_GUI_menu_intro_bright_sat, Draw_64)
{
    const Value alpha = self[v_alpha].Get();
    f_draw_set_alpha(self, alpha);
    script::draw_set_align(self, other, 1, 0);
    script::draw_screen_fill(self, other, kNavy);
    if (self[v_DRAW].Bool()) {
        const int32_t label = Label(self);
        const bool japanese = Equal(global[v_Settings][v_GAME][v_language].Get(), 3);
        Titles_Draw(self, self[v_titles].Get(), japanese);
        Swatches(self, label, alpha);
        Slider(self, label);
        if (Surface_Exists(self, v_surf_fg))
            f_draw_surface(self, self[v_surf_fg].Get(), 0, 0);
        else
            f_event_user(self, 0);
    }
    f_draw_set_alpha(self, 1);
}

GAME_EVENT(o_GUI_menu_intro_bright_sat, CleanUp_0) { f_surface_free(self, self[v_surf_fg].Get()); }

} // namespace o_GUI_menu_intro_bright_sat
