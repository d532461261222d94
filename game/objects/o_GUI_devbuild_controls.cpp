// o_GUI_devbuild_controls: how the game is played, shown after the language
// menu. Over the dark backdrop with its title, subtitle and continue prompt,
// a picture of a gamepad and one of a keyboard, each with the names of its
// buttons' actions, take turns fading in and out. The first press of jump
// after the fade-in sends the game on to NEXT_ROOM a third of a second later.
// The foreground is painted at the GUI's base size; the pictures and their
// labels at the GUI's full resolution.
#include "start_screen.h"

namespace o_GUI_devbuild_controls {

using namespace kit;
using namespace screen;

namespace {

constexpr double kFadeIn = 0.05;

struct LabelPlacement {
    double x, y;
    int32_t halign; // 0 left, 1 centre, 2 right of the anchor
    int32_t color;
};

constexpr int32_t kSkill = 5275647, kInteract = 6306815, kJumpColour = 4899723, kAttack = 13941760;

// The labels' keys and their places on the gamepad and on the keyboard, in picture pixels.
struct LabelRow {
    const char* key;
    LabelPlacement gamepad, keyboard;
};
const LabelRow kLabels[] = {
    {"UI_LABEL_KEY_MOVE", {38, 69, 2, kWhite}, {190, 95, 1, kWhite}},
    {"UI_LABEL_KEY_MAP", {94, 93, 2, kWhite}, {107, 89, 0, kWhite}},
    {"UI_LABEL_KEY_PAUSE", {102, 104, 2, kWhite}, {194, 22, 0, kWhite}},
    {"UI_LABEL_KEY_ITEM_USE", {55, 33, 2, kWhite}, {59, 12, 0, kWhite}},
    {"UI_LABEL_KEY_ITEM_PREV", {68, 14, 2, kWhite}, {59, 1, 0, kWhite}},
    {"UI_LABEL_KEY_ITEM_NEXT", {141, 14, 0, kWhite}, {59, 24, 0, kWhite}},
    {"UI_LABEL_KEY_SKILL", {163, 31, 0, kSkill}, {60, 90, 0, kSkill}},
    {"UI_LABEL_KEY_INTERACT_CANCEL", {163, 44, 0, kInteract}, {194, 46, 0, kInteract}},
    {"UI_LABEL_KEY_JUMP_CONFIRM", {163, 57, 0, kJumpColour}, {50, 107, 0, kJumpColour}},
    {"UI_LABEL_KEY_ATTACK", {163, 70, 0, kAttack}, {50, 98, 0, kAttack}},
};

Value Placement(const LabelPlacement& p)
{
    return game::Struct_Of({{&v_halign, p.halign}, {&v_color, p.color}, {&v_x, p.x}, {&v_y, p.y}});
}

// One picture surface: frame `frame` of the controls picture at F times its
// size in the middle, its labels at their places.
void Paint_Picture(Self self, Other other, const Var& surface, int32_t frame)
{
    const Value g = self[v__GUI_SIZE].Get(), f = f_floor(self, g);
    if (!Surface_Ready(self, surface, Value(kGuiW) * g, Value(kGuiH) * g))
        return;
    f_surface_set_target(self, self[surface].Get());
    f_draw_set_alpha(self, 1);
    f_draw_sprite_ext(self, spr::s_controls, frame, Value(kGuiW) * g / Value(2), Value(kGuiH) * g / Value(2), f, f, 0,
                      kWhite, 1);
    f_draw_set_font(self, Font(self, 0));
    f_draw_set_valign(self, 1);
    const Value x0 = Cell(self, v_text_init_pos, 0), y0 = Cell(self, v_text_init_pos, 1);
    const Value texts = self[v_text_ui].Get(), places = Cell(self, v_text_labels, frame);
    for (int32_t i = 0; Less(i, script::get_size(self, other, texts)); ++i) {
        const Value p = places.At(i);
        f_draw_set_halign(self, p.Get(v_halign));
        script::draw_text_shadow(self, other, x0 + p.Get(v_x) * f + g / Value(2), y0 + p.Get(v_y) * f + g, texts.At(i),
                                 p.Get(v_color), 1, kNavy);
    }
    f_draw_point(self, x0, y0);
    f_surface_reset_target(self);
}

} // namespace

GAME_EVENT(o_GUI_devbuild_controls, Create_0)
{
    self[v_depth] = -1000;
    self[v__GUI_SIZE] = script::GUI_get_size_fullscreen(self, other);
    const Value g = self[v__GUI_SIZE].Get(), f = f_floor(self, g);
    self[v_state] = kAppearing;
    self[v_label] = 0;
    self[v_alpha] = 0;
    self[v_alpha_surf] = 0;
    self[v_t] = 0;
    self[v_surf_gamepad] = -1;
    self[v_surf_keyboard] = -1;
    self[v_surf_fg] = -1;
    self[v_title] = game::Common_Texts(self, {"UI_TITLE_SETTINGS_2", "UI_CONTROLS_SUBTITLE"});
    Value keys = Value::NewArray();
    Value gamepad = Value::NewArray(), keyboard = Value::NewArray();
    for (int32_t i = 0; i < int32_t(std::size(kLabels)); ++i) {
        keys[i] = kLabels[i].key;
        gamepad[i] = Placement(kLabels[i].gamepad);
        keyboard[i] = Placement(kLabels[i].keyboard);
    }
    self[v_text_ui] = script::common_get_array(self, other, keys);
    self[v_text_confirm] = script::common_get(self, other, "UI_LABEL_CONTINUE");
    const Value w = f_sprite_get_width(self, spr::s_controls), h = f_sprite_get_height(self, spr::s_controls);
    self[v_text_init_pos] = game::Arr({Value(192) * g - f * w / Value(2), Value(108) * g - f * h / Value(2)});
    self[v_text_labels] = game::Arr({gamepad, keyboard});
}

GAME_EVENT(o_GUI_devbuild_controls, Step_0)
{
    auto open = [&] {
        self[v_t] += 1;
        self[v_alpha_surf] = f_dsin(self, self[v_t].Get() * Value(0.5));
        if (Less(self[v_alpha_surf].Get(), 0)) {
            self[v_label] = !self[v_label].Bool();
            self[v_t] = 0;
        }
        if (Pressed(self, kJump)) {
            self[v_state] = kLeaving;
            self[v_t] = 0;
            Sfx(self, snd::snd_confirm, 0.95);
        }
    };
    Step_Phases(self, kFadeIn, open, [&] { Leave_For_Next_Room(self, other); });
}

// The surfaces that do not exist: the foreground, then the two pictures.
GAME_EVENT(o_GUI_devbuild_controls, Other_10)
{
    if (!Surface_Exists(self, v_surf_fg) && Surface_Ready(self, v_surf_fg)) {
        f_surface_set_target(self, self[v_surf_fg].Get());
        f_draw_clear_alpha(self, kNavy, 0);
        f_draw_set_alpha(self, 1);
        script::draw_menu_borders(self, other);
        script::draw_set_align(self, other, 1, 0);
        Titles_Draw(self, self[v_title].Get());
        script::draw_key_label(self, other, 28, 200, kJump, self[v_text_confirm].Get());
        f_surface_reset_target(self);
    }
    if (!Surface_Exists(self, v_surf_gamepad))
        Paint_Picture(self, other, v_surf_gamepad, 0);
    if (!Surface_Exists(self, v_surf_keyboard))
        Paint_Picture(self, other, v_surf_keyboard, 1);
}

GAME_EVENT(o_GUI_devbuild_controls, Draw_64)
{
    const Value alpha = self[v_alpha].Get();
    f_draw_set_alpha(self, alpha);
    script::draw_screen_fill(self, other, kNavy);
    if (!Surface_Exists(self, v_surf_gamepad) || !Surface_Exists(self, v_surf_keyboard) ||
        !Surface_Exists(self, v_surf_fg)) {
        f_event_user(self, 0);
        f_draw_set_alpha(self, alpha);
    }
    if (Surface_Exists(self, v_surf_fg))
        f_draw_surface(self, self[v_surf_fg].Get(), 0, 0);
    script::GUI_init(self, other, self[v__GUI_SIZE].Get());
    f_draw_set_alpha(self, f_max(self, 0, self[v_alpha_surf].Get() * alpha));
    const Var& picture = self[v_label].Bool() ? v_surf_keyboard : v_surf_gamepad;
    if (Surface_Exists(self, picture))
        f_draw_surface(self, self[picture].Get(), 0, 0);
    script::GUI_init(self, other, 1);
    f_draw_set_alpha(self, 1);
}

GAME_EVENT(o_GUI_devbuild_controls, CleanUp_0)
{
    f_surface_free(self, self[v_surf_gamepad].Get());
    f_surface_free(self, self[v_surf_keyboard].Get());
    f_surface_free(self, self[v_surf_fg].Get());
}

} // namespace o_GUI_devbuild_controls
