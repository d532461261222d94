// o_textbox_intro: the band a dialogue with an intro opens with. For three
// seconds 48 one-pixel lines shoot out from the left edge while the band
// fades in from dark blue to crimson; then it makes the dialogue box, hands
// it the dialogue and fades away. A box already open takes the dialogue
// instead: there is never a second one.
#include "state.h"

namespace o_textbox_intro {

using namespace kit;

namespace {

constexpr int32_t kLines = 48;
constexpr double kFullLength = 368;
constexpr int32_t kDarkBlue = 1967879; // red 7, green 7, blue 30

} // namespace

GAME_EVENT(o_textbox_intro, Create_0)
{
    self[v_state] = "in";
    self[v_alpha] = 0;
    self[v_out_t] = global[v_room_speed].Get() * Value(3);
    self[v_box_h] = kLines;
    self[v_xx] = game::Array_Filled(kLines, 0);
    Value speeds = Value::NewArray();
    for (int32_t i = 0; i < kLines; ++i)
        speeds[i] = script::rand(self, other, 3, 5);
    self[v_spd] = speeds;
    self[v_colours] = game::Arr({kDarkBlue, f_make_colour_hsv(self, 248, 255, 200)});
}

GAME_EVENT(o_textbox_intro, Step_0)
{
    const Value state = self[v_state].Get();
    if (Equal(state, "in")) {
        self[v_out_t] -= 1;
        const Value speeds = self[v_spd].Get();
        for (int32_t i = 0; i < kLines; ++i) {
            const Value grown = self[v_xx].Get().At(i) + speeds.At(i);
            self[v_xx][i] = Greater(grown, kFullLength) ? Value(kFullLength) : grown;
        }
        if (Less(self[v_alpha].Get(), 1))
            self[v_alpha] += 0.025;
        else
            self[v_alpha] = 1;
        if (LessEq(self[v_out_t].Get(), 0)) {
            self[v_state] = "out";
            // One dialogue box at a time: a box already open takes the dialogue.
            const Self box(script::instance_create_unique(self, other, 0, 0, obj::o_textbox,
                                                          self[v_depth].Get() + Value(5))
                               .Target());
            box[v_text_id] = self[v_text_id].Get();
            box[v_box_screen_position] = self[v_box_screen_position].Get();
        }
    } else if (Equal(state, "out")) {
        if (Greater(self[v_alpha].Get(), 0))
            self[v_alpha] -= 0.0125;
        else
            self[v_alpha] = 0;
        if (LessEq(self[v_alpha].Get(), 0))
            script::del(self, other);
    }
}

GAME_EVENT(o_textbox_intro, Draw_64)
{
    script::GUI_init(self, other);
    const Value borders = f_instance_find(self, obj::o_cutscene_borders, 0);
    const Value size = Equal(borders, -4) ? Value(0) : Self(borders.Target())[v_size_act].Get();
    const Value top = Equal(self[v_box_screen_position].Get(), 1) ? Value(216) - self[v_box_h].Get() - Value(4) - size
                                                                  : size + Value(4);
    const Value alpha = self[v_alpha].Get();
    const Value colours = self[v_colours].Get();
    f_draw_set_alpha(self, alpha);
    f_draw_set_colour(self, f_merge_colour(self, colours.At(0), colours.At(1), alpha));
    const Value lengths = self[v_xx].Get();
    for (int32_t i = 0; i < kLines; ++i)
        f_draw_rectangle(self, 8, top + Value(i), Value(8) + lengths.At(i), top + Value(i), false);
    f_draw_set_alpha(self, 1);
    f_draw_set_colour(self, 16777215);
}

} // namespace o_textbox_intro
