// o_cutscene_credits_roll: the build's credits, six pages over a darkened
// screen. Each page is rendered once into a surface, fades in, shows for six
// seconds and fades out; after the last the dark fades away and the roll goes.
#include "state.h"

#include <initializer_list>

namespace o_cutscene_credits_roll {

using namespace kit;

namespace {

constexpr int32_t kDarkBlue = 1967879; // red 7, green 7, blue 30
constexpr int32_t kTitleColour = 5275647; // red 255, green 127, blue 80
constexpr double kPageSeconds = 6;
constexpr int32_t kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2, kAlignTop = 0;

Value Lines(std::initializer_list<const char*> lines)
{
    Value out = Value::NewArray();
    int32_t i = 0;
    for (const char* line : lines)
        out[i++] = line;
    return out;
}

// One page: its title, its three columns and the y of their first line.
Value CreditsPage(const char* title, const Value& left, const Value& centre, const Value& right, double ystart)
{
    return game::Struct_Of({{&v_page_title, title},
                            {&v_text_left, left},
                            {&v_text_center, centre},
                            {&v_text_right, right},
                            {&v_text_ystart, ystart}});
}

Value Pages()
{
    const Value none = Value::NewArray();
    return game::Arr({
        CreditsPage("", none, Lines({"OV-ZiDevorav, development build", "A game by the OV team"}), none, 144),
        CreditsPage("Artists", none,
                    Lines({"Environment art: the OV team", "Enemy sprites: the OV team",
                           "Portraits: the OV team", "Additional help: our testers"}),
                    none, 72),
        CreditsPage("Music", none,
                    Lines({"Music: the OV team", "Additional music: our friends", "Sound effects: the OV team"}),
                    none, 72),
        CreditsPage("Special Thanks",
                    Lines({"Ana", "Bruno", "Carla", "Dario", "Elena", "Fede", "Gala"}), none,
                    Lines({"playtesting", "level ideas", "translations", "bug reports", "art feedback",
                           "music feedback", "moral support"}),
                    43.2),
        CreditsPage("Special Thanks", none,
                    Lines({"To everyone who follows the game,", "to the community that plays every build,",
                           "and to you, for playing."}),
                    none, 72),
        CreditsPage("", none, Lines({"Thank you for playing!", "See you in the next build."}), none, 72),
    });
}

void Column(Self self, Other other, const Value& lines, int32_t align, double x, const Value& ystart)
{
    f_draw_set_halign(self, align);
    for (int32_t i = 0; Less(i, script::get_size(self, other, lines)); ++i)
        script::draw_text_fixed(self, other, x, ystart + Value(16 * i), lines.At(i));
}

} // namespace

GAME_EVENT(o_cutscene_credits_roll, Create_0)
{
    self[v_depth] = -1100;
    self[v_bg_alpha] = 0;
    self[v_text_col] = 16777215;
    self[v_text_col_titles] = kTitleColour;
    self[v_text_font_titles] = script::font_get(self, other, 1);
    self[v_text_font] = script::font_get(self, other, 0);
    self[v_text_alpha] = 0;
    self[v_text_label] = 0;
    self[v_t_change_label] = global[v_room_speed].Get() * Value(kPageSeconds);
    self[v_change_label] = false;
    self[v_surf_text] = -1;
    self[v_texts] = Pages();
}

GAME_EVENT(o_cutscene_credits_roll, Step_0)
{
    self[v_t_change_label] -= 1;
    if (Greater(self[v_t_change_label].Get(), 0)) {
        self[v_bg_alpha] = f_lerp(self, self[v_bg_alpha].Get(), 0.66, 0.1);
        self[v_text_alpha] = f_lerp(self, self[v_text_alpha].Get(), 1, 0.025);
        self[v_change_label] = false;
    } else {
        self[v_text_alpha] *= 0.925;
        if (LessEq(self[v_text_alpha].Get(), 0)) {
            self[v_t_change_label] = global[v_room_speed].Get() * Value(kPageSeconds);
            self[v_change_label] = true;
            self[v_text_label] += 1;
        }
    }
    if (!self[v_change_label].Bool())
        return;
    if (Less(self[v_text_label].Get(), self[v_texts].Get().Length())) {
        f_event_user(self, 0);
    } else {
        self[v_t_change_label] = -1;
        self[v_bg_alpha] *= 0.95;
    }
    if (LessEq(self[v_bg_alpha].Get(), 0))
        script::del(self, other);
}

// Renders page text_label; past the last page (the surface lost during the
// final fade) the surface stays clear.
GAME_EVENT(o_cutscene_credits_roll, Other_10)
{
    f_surface_set_target(self, self[v_surf_text].Get());
    f_draw_clear_alpha(self, 0, 0);
    f_draw_set_alpha(self, 1);
    const Value label = self[v_text_label].Get();
    const Value pages = self[v_texts].Get();
    if (Less(label, pages.Length())) {
        const Value page = pages.At(label.Int());
        f_draw_set_font(self, self[v_text_font_titles].Get());
        f_draw_set_colour(self, self[v_text_col_titles].Get());
        script::draw_set_align(self, other, kAlignCentre, kAlignTop);
        script::draw_text_fixed(self, other, 192, 16, page.Get(v_page_title));
        if (Equal(label, 0))
            f_draw_sprite(self, spr::s_credits_logo, 0, 192, 92);
        f_draw_set_font(self, self[v_text_font].Get());
        f_draw_set_colour(self, self[v_text_col].Get());
        const Value ystart = page.Get(v_text_ystart);
        Column(self, other, page.Get(v_text_left), kAlignRight, 180, ystart);
        Column(self, other, page.Get(v_text_center), kAlignCentre, 192, ystart);
        Column(self, other, page.Get(v_text_right), kAlignLeft, 204, ystart);
    }
    f_surface_reset_target(self);
}

GAME_EVENT(o_cutscene_credits_roll, Draw_64)
{
    script::GUI_init(self, other);
    script::draw_screen_fill(self, other, kDarkBlue, self[v_bg_alpha].Get());
    if (!f_surface_exists(self, self[v_surf_text].Get()).Bool()) {
        self[v_surf_text] = f_surface_create(self, 384, 216);
        f_event_user(self, 0);
    }
    f_draw_surface_ext(self, self[v_surf_text].Get(), 0, 0, 1, 1, 0, -1, self[v_text_alpha].Get());
}

// The page surface goes with the roll.
GAME_EVENT(o_cutscene_credits_roll, CleanUp_0)
{
    if (f_surface_exists(self, self[v_surf_text].Get()).Bool())
        f_surface_free(self, self[v_surf_text].Get());
}

} // namespace o_cutscene_credits_roll
