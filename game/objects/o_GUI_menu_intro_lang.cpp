// o_GUI_menu_intro_lang: the language menu of the first start, placed in a
// start-up room. When a language was chosen at an earlier start it sends the
// game on to NEXT_ROOM at once; otherwise it fades in, lists the languages
// (each written in its own language), switches the game's language as the
// highlight moves, and on a choice fades out, records the choice in
// persistent flag 0 and hands NEXT_ROOM to the controls screen.
#include "start_screen.h"

namespace o_GUI_menu_intro_lang {

using namespace kit;
using namespace screen;

namespace {

constexpr int32_t kLanguageChosen = 0; // persistent flag
constexpr double kFadeIn = 0.025, kFadeOut = 0.85, kGone = 0.01;

void Texts_Fetch(Self self)
{
    self[v_titles] = game::Common_Texts(self, {"UI_LANG_TITLE", "UI_LANG_SUBTITLE"});
    self[v_text_ui] = game::Common_Texts(self, {"UI_LABEL_CHOOSE", "UI_LABEL_MOVE"});
}

void Open(Self self)
{
    const bool up = Pressed(self, kUp), down = Pressed(self, kDown), jump = Pressed(self, kJump);
    if (up != down) {
        const Value old = self[v_pos].Get();
        const double d = up ? -1 : 1;
        self[v_pos] = f_clamp(self, old + Value(d), 0, self[v_text].Get().Length() - 1);
        if (!Equal(old, self[v_pos].Get())) {
            Sfx(self, snd::snd_cursor, 0.95, 1 - 0.1 * d);
            global[v_Settings][v_GAME][v_language] = self[v_pos].Get();
            Texts_Fetch(self);
            f_event_user(self, 0);
        }
    }
    if (jump) {
        self[v_state] = kLeaving;
        Sfx(self, snd::snd_confirm, 0.95);
    }
}

void Leaving(Self self, Other other)
{
    self[v_t] += 1;
    self[v_alpha] *= kFadeOut;
    if (!Third_Passed(self) || !LessEq(self[v_alpha].Get(), kGone))
        return;
    script::flag_persistent_set(self, other, kLanguageChosen, 1);
    const Self controls(script::instance_create_unique(self, other, 0, 0, obj::o_GUI_devbuild_controls).Target());
    if (controls)
        controls[v_NEXT_ROOM] = self[v_NEXT_ROOM].Get();
    script::del(self, other);
}

// One row: its highlight band (a bar with a gradient wing each side, added
// to what is below) and its text.
void Row(Self self, int32_t i, int32_t n)
{
    const double offset = 8 + (i - n / 2.0) * 16;
    const bool chosen = Equal(self[v_pos].Get(), i);
    const Value alpha = self[v_alpha].Get();
    if (chosen) {
        const double c = 112 + offset;
        f_gpu_set_blendmode(self, 1);
        f_draw_set_alpha(self, alpha * Value(0.5));
        f_draw_set_colour(self, kOrange);
        f_draw_rectangle(self, 168, c - 5, 216, c + 5, false);
        f_draw_rectangle_colour(self, 144, c - 5, 167, c + 5, 0, kOrange, kOrange, 0, false);
        f_draw_rectangle_colour(self, 217, c - 5, 240, c + 5, kOrange, 0, 0, kOrange, false);
        f_gpu_set_blendmode(self, 0);
    }
    f_draw_set_colour(self, chosen ? kWhite : kGreyViolet);
    f_draw_set_alpha(self, alpha);
    f_draw_set_font(self, Font(self, 0, i == 3));
    script::draw_text_fixed(self, self, 192, 108 + offset, self[v_text].Get().At(i));
}

} // namespace

GAME_EVENT(o_GUI_menu_intro_lang, PreCreate_0)
{
    f_event_inherited(self);
    self[v_NEXT_ROOM] = 15;
}

GAME_EVENT(o_GUI_menu_intro_lang, Create_0)
{
    self[v_depth] = -1000;
    self[v_pos] = script::game_get_settings(self, other, Name(v_GAME), Name(v_language));
    self[v_alpha] = 0;
    self[v_t] = 0;
    Texts_Fetch(self);
    self[v_text] = game::Arr({script::common_get(self, other, "UI_LANG_ENG", "ENG"),
                              script::common_get(self, other, "UI_LANG_ESP", "ESP")});
    self[v_state] = kAppearing;
    self[v_surf_fg] = -1;
    self[v_DRAW] = Less(script::flag_persistent_get(self, other, kLanguageChosen), 1);
    if (!self[v_DRAW].Bool())
        f_room_goto(self, self[v_NEXT_ROOM].Get());
    f_event_user(self, 0);
}

GAME_EVENT(o_GUI_menu_intro_lang, Step_0)
{
    Step_Phases(self, kFadeIn, [&] { Open(self); }, [&] { Leaving(self, other); });
}

// The key hints and the border, painted once per language.
GAME_EVENT(o_GUI_menu_intro_lang, Other_10)
{
    if (!Surface_Ready(self, v_surf_fg))
        return;
    Paint_Start(self, v_surf_fg);
    Move_Choose_Hints(self, self[v_text_ui].Get());
    script::draw_menu_borders(self, other);
    f_surface_reset_target(self);
}

GAME_EVENT(o_GUI_menu_intro_lang, Draw_64)
{
    script::GUI_init(self, other);
    f_draw_set_alpha(self, self[v_alpha].Get());
    script::draw_set_align(self, other, 1, 0);
    script::draw_screen_fill(self, other, kNavy);
    if (self[v_DRAW].Bool()) {
        const bool japanese = Equal(self[v_pos].Get(), 3);
        Titles_Draw(self, self[v_titles].Get(), japanese);
        const int32_t n = self[v_text].Get().Length();
        for (int32_t i = 0; i < n; ++i)
            Row(self, i, n);
        if (Surface_Exists(self, v_surf_fg))
            f_draw_surface(self, self[v_surf_fg].Get(), 0, 0);
        else
            f_event_user(self, 0);
    }
    f_draw_set_alpha(self, 1);
}

GAME_EVENT(o_GUI_menu_intro_lang, CleanUp_0) { f_surface_free(self, self[v_surf_fg].Get()); }

} // namespace o_GUI_menu_intro_lang
