// o_GUI_menu_name: the player names the character, early in the story. A
// pulsing box moves over a grid of the letters A to Z and a space; jump adds
// the letter under it, cancel takes the last one back, special (or down from
// the last row) goes to DONE, where jump checks the name. A name of fewer
// than three characters or a reserved one is refused with a message in the
// prompt line; an accepted one goes into the first player record, story
// event 29 follows a step later and the menu fades out.
#include "gui.h"
#include "start_screen.h"

#include <algorithm>
#include <string>

namespace o_GUI_menu_name {

using namespace kit;
using namespace screen;

namespace {

constexpr double kFadeIn = 0.05, kFadeOut = 0.1, kOpenAlpha = 0.75, kEase = 0.33;
constexpr double kGridX = 96, kGridY = 96, kCell = 24, kDoneX = 192, kDoneY = 168;
constexpr int32_t kNameAccepted = 29; // story event

// The reserved names; name i is refused with "UI_LABEL_NAME_ENTRY_TITLE_<i + 1>".
const char* const kForbidden[] = {"VARAZ", "ZIZEVIV", "WHITE BODY", "SAMMY", "HOUNDFOX",
                                  "NOBODY", "PLAYER", "HERO", "NAME", "NONE"};

int32_t Column(Self self) { return Cell(self, v_MENU_SELECTOR_POSITION, 0).Int(); }
int32_t Row(Self self) { return Cell(self, v_MENU_SELECTOR_POSITION, 1).Int(); }
int32_t Columns(Self self) { return Cell(self, v_MENU_SELECTOR_LIMITS, 0).Int() + 1; }
int32_t Last_Row(Self self) { return Cell(self, v_MENU_SELECTOR_LIMITS, 1).Int(); }
bool On_Done(Self self) { return self[v_MENU_SELECTOR_IN_DONE_POS].Bool(); }

void Cursor_Sound(Self self, bool first)
{
    // 1.05 - 0.05 for right and up, 1.05 + 0.05 for left and down.
    Sfx(self, snd::snd_cursor, 0.65, first ? 1.0 : 1.1);
}

void Go_To_Done(Self self)
{
    self[v_MENU_SELECTOR_IN_DONE_POS] = true;
    Cell_Set(self, v_MENU_SELECTOR_POSITION, 1, Last_Row(self) + 1);
    self[v_MENU_SELECTOR_DRAW_POS_TO] = game::Arr({kDoneX, kDoneY});
    f_event_user(self, 0);
}

void Refuse(Self self, const Value& message)
{
    self[v_MENU_TITLE] = message;
    f_event_user(self, 1);
    Sfx(self, snd::snd_menu_back, 0.75);
}

void Check(Self self, Other other)
{
    const Value name = self[v_MENU_NAME].Get();
    const int32_t n = f_string_length(self, name).Int();
    if (n < 3) {
        Refuse(self, script::common_get(self, other, n == 1 ? "UI_LABEL_NAME_ENTRY_TITLE_11"
                                                            : "UI_LABEL_NAME_ENTRY_TITLE_12"));
        return;
    }
    const Value forbidden = self[v_MENU_NAME_FORBIDDEN].Get();
    for (int32_t i = 0; Less(i, script::get_size(self, other, forbidden)); ++i)
        if (Equal(name, forbidden.At(i))) {
            Refuse(self, Cell(self, v_MENU_NAME_FORBIDDEN_MESSAGES, i));
            return;
        }
    self[v_MENU_STATE] = kLeaving;
    const Value players = game::ObjectVar_Get(obj::o_Controller_main, v_players_list);
    const Value record = f_ds_list_find_value(self, players, 0);
    f_variable_struct_set(self, record.Get(v_OTHER), Name(v_NAME), name);
    Sfx(self, snd::snd_confirm, 0.8, 1.1);
    script::event_set_alarm(self, other, kNameAccepted, 1.33, Value());
}

void Input(Self self, Other other)
{
    const bool up = Pressed(self, kUp), down = Pressed(self, kDown), left = Pressed(self, kLeft),
               right = Pressed(self, kRight), jump = Pressed(self, kJump), cancel = Pressed(self, kCancel),
               special = Pressed(self, kSpecial);
    self[v_selector_alpha] = Value(0.66) + Value(0.16) * f_dsin(self, global[v_current_time].Get() / Value(5));
    if (!On_Done(self) && (left || right)) {
        const int32_t old = Column(self);
        const int32_t column = std::clamp(old + (left ? -1 : 1), 0, Columns(self) - 1);
        if (column != old) {
            Cell_Set(self, v_MENU_SELECTOR_POSITION, 0, column);
            Cell_Set(self, v_MENU_SELECTOR_DRAW_POS_TO, 0, column * kCell + kGridX);
            Cursor_Sound(self, right);
            f_event_user(self, 0);
        }
    }
    if (up || down) {
        const int32_t old = Row(self);
        const int32_t row = std::clamp(old + (up ? -1 : 1), 0, Last_Row(self));
        Cell_Set(self, v_MENU_SELECTOR_POSITION, 1, row);
        if (On_Done(self) && up) {
            self[v_MENU_SELECTOR_IN_DONE_POS] = false;
            Cell_Set(self, v_MENU_SELECTOR_DRAW_POS_TO, 0, Column(self) * kCell + kGridX);
        }
        if (!On_Done(self) && old == Last_Row(self) && down) {
            Go_To_Done(self);
        }
        if (Row(self) != old) {
            Cell_Set(self, v_MENU_SELECTOR_DRAW_POS_TO, 1, On_Done(self) ? kDoneY : Row(self) * kCell + kGridY);
            Cursor_Sound(self, up);
            f_event_user(self, 0);
        }
    }
    if (jump && !On_Done(self)) {
        const Value name = self[v_MENU_NAME].Get();
        if (Less(f_string_length(self, name), self[v_MENU_NAME_MAX_LEN].Get()))
            self[v_MENU_NAME] = name + Cell(self, v_MENU_NAME_KEYMAP, Column(self) + Row(self) * Columns(self));
        else
            Sfx(self, snd::snd_menu_back, 0.75);
        f_event_user(self, 0);
    }
    if (cancel) {
        const Value name = self[v_MENU_NAME].Get();
        self[v_MENU_NAME] = f_string_copy(self, name, 1, f_string_length(self, name) - Value(1));
        Sfx(self, snd::snd_menu_back, 0.75, 0.7);
        f_event_user(self, 0);
    }
    if (special)
        Go_To_Done(self);
    if (jump && On_Done(self))
        Check(self, other);
}

// A text drawn twice its size with a one-pixel shadow.
void Big_Text(Self self, double x, double y, const Value& text, bool lit)
{
    script::draw_text_shadow(self, self, x, y, text, lit ? kWhite : kPale, 1, kNavy, 2, 2);
}

} // namespace

GAME_EVENT(o_GUI_menu_name, Create_0)
{
    self[v_depth] = -1000;
    self[v_MENU_STATE] = kAppearing;
    self[v_MENU_TITLE] = script::common_get(self, other, "UI_LABEL_NAME_ENTRY_TITLE_0");
    self[v_MENU_NAME_DONE] = "DONE";
    self[v_MENU_NAME] = "";
    self[v_MENU_NAME_MAX_LEN] = 12;
    self[v_MENU_NAME_CHARS] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ";
    const Value chars = self[v_MENU_NAME_CHARS].Get();
    Value keymap = f_array_create(self, script::get_size(self, other, chars), "");
    Value forbidden = Value::NewArray(), keys = Value::NewArray();
    for (int32_t i = 0; i < int32_t(std::size(kForbidden)); ++i) {
        forbidden[i] = kForbidden[i];
        keys[i] = "UI_LABEL_NAME_ENTRY_TITLE_" + std::to_string(i + 1);
    }
    self[v_MENU_NAME_FORBIDDEN] = forbidden;
    self[v_MENU_NAME_FORBIDDEN_MESSAGES] = script::common_get_array(self, other, keys);
    for (int32_t i = 1; LessEq(i, f_string_length(self, chars)); ++i)
        keymap[i - 1] = f_string_copy(self, chars, i, 1);
    self[v_MENU_NAME_KEYMAP] = keymap;
    self[v_MENU_SELECTOR_POSITION] = game::Arr({0, 0});
    self[v_MENU_SELECTOR_LIMITS] = game::Arr({8, 2});
    self[v_MENU_SELECTOR_DRAW_POS] = game::Arr({kGridX, kGridY});
    self[v_MENU_SELECTOR_DRAW_POS_TO] = game::Arr({kGridX, kGridY});
    self[v_MENU_SELECTOR_IN_DONE_POS] = false;
    self[v_MENU_INFO_KEYS_LABEL] = game::Common_Texts(self, {"UI_LABEL_CHOOSE", "UI_LABEL_CANCEL", "UI_LABEL_DONE"});
    self[v_vw_w] = script::camera_get_width(self, other);
    self[v_vw_h] = script::camera_get_height(self, other);
    self[v_selector_alpha] = 0.66;
    self[v_bg_alpha] = 0;
    self[v_bg_colour] = game::Arr({script::GUI_get_bg_colour(self, other), script::GUI_get_bg_colour(self, other, 0.5)});
    self[v_bg_tex_yoff] = 0;
    self[v_surf_text] = -1;
    f_event_user(self, 0);
    self[v_surf_foreground] = -1;
    f_event_user(self, 1);
}

GAME_EVENT(o_GUI_menu_name, Step_0)
{
    for (int32_t i : {0, 1})
        Cell_Set(self, v_MENU_SELECTOR_DRAW_POS, i,
                 f_lerp(self, Cell(self, v_MENU_SELECTOR_DRAW_POS, i), Cell(self, v_MENU_SELECTOR_DRAW_POS_TO, i), kEase));
    const Value state = self[v_MENU_STATE].Get();
    if (Equal(state, kAppearing)) {
        self[v_bg_alpha] = f_min(self, self[v_bg_alpha].Get() + Value(kFadeIn), kOpenAlpha);
        if (GreaterEq(self[v_bg_alpha].Get(), kOpenAlpha))
            self[v_MENU_STATE] = kOpen;
    } else if (Equal(state, kLeaving)) {
        self[v_bg_alpha] = f_max(self, self[v_bg_alpha].Get() - Value(kFadeOut), 0);
        if (LessEq(self[v_bg_alpha].Get(), 0))
            script::del(self, other);
    } else if (Equal(state, kOpen)) {
        Input(self, other);
    }
}

// The name line, the grid and DONE.
GAME_EVENT(o_GUI_menu_name, Other_10)
{
    if (!Surface_Ready(self, v_surf_text))
        return;
    Paint_Start(self, v_surf_text);
    f_draw_set_font(self, Font(self, 0));
    script::draw_set_align(self, other, 1, 1);
    f_draw_set_colour(self, kWhite);
    script::draw_text_fixed(self, other, self[v_vw_w].Get() / Value(2), 64,
                            Value("< ") + self[v_MENU_NAME].Get() + Value(" >"), 2, 2);
    const bool done = On_Done(self);
    const int32_t columns = Columns(self);
    for (int32_t c = 0; c < columns; ++c)
        for (int32_t r = 0; r <= Last_Row(self); ++r) {
            Value ch = Cell(self, v_MENU_NAME_KEYMAP, c + r * columns);
            if (Equal(ch, " "))
                ch = "_";
            Big_Text(self, c * kCell + kGridX, r * kCell + kGridY, ch, !done && c == Column(self) && r == Row(self));
        }
    Big_Text(self, kDoneX, kDoneY, self[v_MENU_NAME_DONE].Get(), done);
    f_surface_reset_target(self);
}

// The prompt line, the key hints and the border.
GAME_EVENT(o_GUI_menu_name, Other_11)
{
    if (!Surface_Ready(self, v_surf_foreground))
        return;
    Paint_Start(self, v_surf_foreground);
    f_draw_set_font(self, Font(self, 1));
    script::draw_set_align(self, other, 1, 0);
    script::draw_text_shadow(self, other, self[v_vw_w].Get() / Value(2), 16, self[v_MENU_TITLE].Get(), kOrange, 1,
                             kDarkRed);
    const Value labels = self[v_MENU_INFO_KEYS_LABEL].Get();
    script::draw_key_label(self, other, 108, 200, kJump, labels.At(0));
    script::draw_key_label(self, other, 172, 200, kCancel, labels.At(1));
    script::draw_key_label(self, other, 236, 200, kSpecial, labels.At(2));
    script::draw_menu_borders(self, other);
    f_surface_reset_target(self);
}

GAME_EVENT(o_GUI_menu_name, Draw_64)
{
    const Value fade = self[v_bg_alpha].Get() / Value(kOpenAlpha);
    game::Menu_Backdrop(self);
    f_draw_set_alpha(self, fade * Value(30.0 / 255));
    f_draw_sprite_tiled(self, spr::s_menu_pattern, 0, 0, self[v_bg_tex_yoff].Get());
    // The selector box, widened at once on DONE while its centre eases.
    const double x = Cell(self, v_MENU_SELECTOR_DRAW_POS, 0).Real(),
                 y = Cell(self, v_MENU_SELECTOR_DRAW_POS, 1).Real() + 0.5;
    const double bw = On_Done(self) ? 20 : 6, bh = 6;
    f_draw_set_alpha(self, fade * self[v_selector_alpha].Get());
    f_gpu_set_blendmode(self, 1);
    f_draw_set_colour(self, kDarkRed);
    f_draw_rectangle(self, x - bw - 2, y - bh - 1, x + bw - 1, y + bh, false);
    f_gpu_set_blendmode(self, 0);
    if (!Surface_Exists(self, v_surf_text))
        f_event_user(self, 0);
    if (!Surface_Exists(self, v_surf_foreground))
        f_event_user(self, 1);
    f_draw_set_alpha(self, fade);
    for (const Var* surface : {&v_surf_text, &v_surf_foreground})
        if (Surface_Exists(self, *surface))
            f_draw_surface(self, self[*surface].Get(), 0, 0);
    f_draw_set_alpha(self, 1);
}

GAME_EVENT(o_GUI_menu_name, CleanUp_0)
{
    f_surface_free(self, self[v_surf_text].Get());
    f_surface_free(self, self[v_surf_foreground].Get());
}

} // namespace o_GUI_menu_name
