// o_textbox_questions: the choice box. One to four options in the GUI
// layer, one highlighted; "up" and "down" move the highlight and "jump"
// confirms. The box fades in, waits, fades out, records the index, lets
// the dialogue box it held go on, runs the choice's outcome and goes.
#include "state.h"

#include <algorithm>

namespace o_textbox_questions {

using namespace kit;

namespace {

constexpr int32_t kAppear = 27, kWaiting = 3, kDisappear = 28;
constexpr int32_t kActionUp = 3, kActionDown = 4, kActionJump = 16;
constexpr int32_t kBarColour = 5275647; // red 255, green 127, blue 80
constexpr int32_t kBlendNormal = 0, kBlendAdd = 1;

} // namespace

GAME_EVENT(o_textbox_questions, Create_0)
{
    game::Log(self, {"Create Textbox Questions"});
    self[v_image_alpha] = 0;
    self[v_depth] = -1010;
    self[v__GUI_SIZE] = 1;
    self[v__TEXTBOX_EXISTS] = true;
    if (!f_instance_exists(self, obj::o_textbox).Bool()) {
        self[v__TEXTBOX_EXISTS] = false;
        self[v__GUI_SIZE] = script::GUI_get_size_fullscreen(self, other);
    }
    self[v_CHOICE_ID] = "";
    self[v_CHOICE_FLAG_ID] = -1;
    self[v_state] = kAppear;
    self[v_text_alpha] = 0;
    self[v_text_color_selected] = game::Arr({16777215, 6306815});
    self[v_text_color_unselected] = game::Arr({16761538, 1967879});
    self[v_text_color_prevselected] = game::Arr({6769487, 460574});
    self[v_selector_alpha] = 0;
    self[v_selector_index] = 0;
    self[v_t_selector_alpha] = 0;
    self[v_ypos_offset] = game::Arr({32, 37, 39, 41});
    self[v_yseparation] = game::Arr({0, 10, 10, 8});
    self[v_choices] = script::textbox_choice_get_choices(self, other, "CHOICE_0");
}

GAME_EVENT(o_textbox_questions, Step_0)
{
    const Value state = self[v_state].Get();
    if (Equal(state, kAppear)) {
        // Exact comparisons: the text is opaque in the 11th step (ten
        // additions of 0.1 fall short of 1) and input is read from the 27th.
        self[v_text_alpha] += 0.1;
        if (self[v_text_alpha].Real() >= 1) {
            self[v_text_alpha] = 1;
            self[v_selector_alpha] += 0.02;
            if (self[v_selector_alpha].Real() > 0.3)
                self[v_state] = kWaiting;
        }
    } else if (Equal(state, kWaiting)) {
        self[v_t_selector_alpha] += 1;
        self[v_text_alpha] = 1;
        self[v_selector_alpha] = Value(0.3) + Value(0.16) * f_dcos(self, self[v_t_selector_alpha].Get());
        const bool up = script::key_get_pressed(self, other, kActionUp).Bool();
        const bool down = script::key_get_pressed(self, other, kActionDown).Bool();
        const bool confirm = script::key_get_pressed(self, other, kActionJump).Bool();
        if (up != down) {
            const Value count = script::get_size(self, other, self[v_choices].Get());
            if (Greater(count, 0))
                self[v_selector_index] = f_clamp(self, self[v_selector_index].Get() + Value(int(down) - int(up)), 0,
                                                 count - Value(1));
            script::sfx_play(self, other, snd::snd_cursor, 0.95, up ? 1.1 : 0.9);
        }
        if (confirm) {
            self[v_state] = kDisappear;
            script::sfx_play(self, other, snd::snd_confirm, 0.95);
            const Value index = self[v_selector_index].Get();
            if (!Equal(self[v_CHOICE_FLAG_ID], -1))
                global[v_flags_choices][self[v_CHOICE_FLAG_ID].Int()] = index;
            global[v_LAST_CHOICE] = index;
        }
    } else if (Equal(state, kDisappear)) {
        self[v_text_alpha] *= 0.75;
        self[v_selector_alpha] *= 0.8;
        if (!(LessEq(self[v_text_alpha].Get(), 0.01) && LessEq(self[v_selector_alpha].Get(), 0.01)))
            return;
        // A dialogue box held for this choice goes on typing after its "/c"
        // one step later; shown again from its start, it would meet the same
        // "/c" and open the box again without end.
        for (Self box : With(obj::o_textbox)) {
            if (!box[v_CHOICE_SELECTION_MODE].Bool())
                continue;
            box[v_alarm][0] = 1;
            box[v_CHOICE_SELECTION_MODE] = false;
        }
        script::textbox_choice_exec_event(self, other, self[v_CHOICE_ID].Get(), self[v_selector_index].Get());
        script::del(self, other);
    }
}

GAME_EVENT(o_textbox_questions, Draw_64)
{
    const Value choices = self[v_choices].Get();
    const int32_t count = script::get_size(self, other, choices).Int();
    if (count == 0)
        return;
    // More options than the layout's four rows are laid out as four.
    const int32_t row = std::min(count, 4) - 1;
    const bool inBox = self[v__TEXTBOX_EXISTS].Bool();
    const Value gui = self[v__GUI_SIZE].Get();
    const Value borders = f_instance_find(self, obj::o_cutscene_borders, 0);
    const Value size = Equal(borders, -4) ? Value(0) : Self(borders.Target())[v_size_act].Get();
    const Value offset = self[v_ypos_offset].Get().At(row), separation = self[v_yseparation].Get().At(row);
    const Value x = inBox ? Value(24) : Value(192) * gui;
    const Value y = inBox ? Value(216) - offset - size : gui * (Value(216) - offset) - size + Value(30);
    script::GUI_init(self, other, gui);
    f_draw_set_font(self, script::font_get(self, other, 0));
    script::draw_set_align(self, other, inBox ? 0 : 1, 0);
    const Value textAlpha = self[v_text_alpha].Get();
    for (int32_t k = 0; k < count; ++k) {
        const Value option = choices.At(k);
        const Value message = option.Get(v_message);
        const Value dy = separation * Value(k);
        Value colours = option.Get(v_prevSelected).Bool() ? self[v_text_color_prevselected].Get()
                                                          : self[v_text_color_unselected].Get();
        if (Equal(self[v_selector_index], k)) {
            colours = self[v_text_color_selected].Get();
            const Value w = f_string_width(self, message);
            const Value y1 = y + dy + Value(2), y2 = y + dy + Value(9);
            const Value x0 = inBox ? Value(16) : x - w / Value(2) - Value(16);
            const Value x2 = inBox ? x + x0 + w : x + w / Value(2);
            f_draw_set_alpha(self, self[v_selector_alpha].Get());
            f_draw_set_colour(self, kBarColour);
            f_gpu_set_blendmode(self, kBlendAdd);
            f_draw_rectangle(self, x, y1, x2, y2, false);
            f_draw_rectangle_colour(self, x2 + Value(1), y1, x2 + Value(16), y2, kBarColour, 0, 0, kBarColour, false);
            f_draw_rectangle_colour(self, x0, y1, x - Value(1), y2, 0, kBarColour, kBarColour, 0, false);
            f_gpu_set_blendmode(self, kBlendNormal);
        }
        f_draw_sprite_ext(self, option.Get(v_icon), 0, x - Value(6), y + dy + Value(5), 1, 1, 0, colours.At(0),
                          Value(0.66) * textAlpha);
        f_draw_set_alpha(self, textAlpha);
        script::draw_text_shadow(self, other, x, y + dy, message, colours.At(0), 1, colours.At(1));
    }
    f_draw_set_alpha(self, 1);
}

// The option records go with the box.
GAME_EVENT(o_textbox_questions, CleanUp_0)
{
    const int32_t count = self[v_choices].Get().Length();
    for (int32_t k = 0; k < count; ++k)
        self[v_choices][k] = Value();
}

} // namespace o_textbox_questions
