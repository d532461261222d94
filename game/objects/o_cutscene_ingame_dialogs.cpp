// o_cutscene_ingame_dialogs: subtitle lines. The lines of one dialogue are
// typed one after another in a band near the bottom of the screen, with the
// speaker's name above, voice blips and pauses after punctuation, and go on
// by themselves. The player cannot answer; the start action dismisses them
// when the creator allows it. After the last line (or a dismissal) they
// fade out and go, and the dialogue's end event runs.
#include "dialogue.h"
#include "state.h"

namespace o_cutscene_ingame_dialogs {

using namespace kit;

namespace {

constexpr int32_t kActionStart = 14;
constexpr int32_t kWhite = 16777215;

bool Running(Self self, int32_t alarm) { return !Equal(self[v_alarm][alarm].Get(), -1); }

bool Blank(const Value& c) { return Equal(c, " ") || Equal(c, "\n"); }

void Hold(Self self, double seconds)
{
    self[v_STOP] = true;
    self[v_alarm][0] = global[v_room_speed].Get() * Value(seconds);
}

// The pause a punctuation mark at p makes, by the character after it.
void Punctuate(Self self, const Value& c, const Value& next)
{
    if (Equal(c, ".") || Equal(c, ":") || Equal(c, "?")) {
        if (Blank(next))
            Hold(self, 1.33);
        else if (Equal(next, "."))
            Hold(self, 0.66);
    } else if (Equal(c, "!") || Equal(c, ",")) {
        Hold(self, Blank(next) ? 0.66 : 0.33);
    }
}

} // namespace

GAME_EVENT(o_cutscene_ingame_dialogs, PreCreate_0)
{
    f_event_inherited(self);
    self[v_text_id] = "";
}

GAME_EVENT(o_cutscene_ingame_dialogs, Create_0)
{
    self[v_draw_background] = true;
    self[v_can_skip] = false;
    self[v_i] = -1;
    self[v_text_name] = "";
    self[v_text_msg] = "";
    self[v_text_lenght] = 0;
    self[v_text_lines_width] = Value::NewArray();
    self[v_text_name_colour] = kWhite;
    self[v_text_voice] = snd::snd_voice_default;
    self[v_text_speed] = global[v_Settings][v_GAME][v_text_speed].Get();
    self[v_text_alpha] = 0;
    self[v_text_font] = script::font_get(self, other, 0);
    self[v__GUI_SIZE] = script::GUI_get_size_fullscreen(self, other);
    self[v_text_width] = Value(384) * self[v__GUI_SIZE].Get() * Value(0.4);
    self[v__CHAR_COUNT] = 0;
    self[v__FINAL_STRING] = "";
    self[v_STOP] = false;
    self[v__NEXT_TIME] = global[v_room_speed].Get() * Value(1.66);
    self[v_disappear] = false;
    self[v__TEXT_SURFACE] = -1;
    self[v__SKIP_SURFACE] = -1;
    self[v_SKIP_MESSAGE] = script::common_get(self, other, "UI_MSG_SKIP");
    self[v_depth] = -1005;
}

// The end of a punctuation pause: typing goes on at the next whole character.
GAME_EVENT(o_cutscene_ingame_dialogs, Alarm_0)
{
    self[v_STOP] = false;
    self[v__CHAR_COUNT] = f_floor(self, self[v__CHAR_COUNT].Get() + Value(1));
}

GAME_EVENT(o_cutscene_ingame_dialogs, Alarm_1)
{
    const Value c = f_string_char_at(self, self[v_text_msg].Get(), f_floor(self, self[v__CHAR_COUNT].Get()));
    if (Equal(c, ".") || Equal(c, ",") || Equal(c, " "))
        return;
    script::sfx_play(self, other, self[v_text_voice].Get(), 0.95, Value(1) + script::rand(self, other, -0.05, 0.05));
}

GAME_EVENT(o_cutscene_ingame_dialogs, Step_0)
{
    const bool disappear = self[v_disappear].Bool();
    self[v_text_alpha] = f_lerp(self, self[v_text_alpha].Get(), disappear ? 0 : 1, disappear ? 0.25 : 0.075);
    if (self[v_can_skip].Bool() && script::key_get_pressed(self, other, kActionStart).Bool())
        self[v_disappear] = true;
    if (GreaterEq(self[v_i].Get(), 0) && !self[v_STOP].Bool()) {
        const Value p = f_floor(self, self[v__CHAR_COUNT].Get());
        if (Greater(p, self[v_text_lenght].Get())) {
            self[v__NEXT_TIME] -= 1;
            if (LessEq(self[v__NEXT_TIME].Get(), 0))
                f_event_user(self, 0);
        } else {
            self[v__CHAR_COUNT] += self[v_text_speed].Real() * 0.25;
            if (!Running(self, 1))
                self[v_alarm][1] = script::irand(self, other, 3, 6) / self[v_text_speed].Get();
            const Value msg = self[v_text_msg].Get();
            const Value c = f_string_copy(self, msg, p, 1);
            if (Equal(c, "|"))
                f_event_user(self, 0);
            else
                Punctuate(self, c, f_string_copy(self, msg, p + Value(1), 1));
            self[v__FINAL_STRING] = f_string_copy(self, self[v_text_msg].Get(), 1, p);
        }
    }
    if (self[v_disappear].Bool() && Equal(self[v_text_alpha].Get(), 0))
        script::del(self, other);
}

// The next line. A dialogue without a file shows its placeholder once and ends.
GAME_EVENT(o_cutscene_ingame_dialogs, Other_10)
{
    self[v_i] += 1;
    self[v__CHAR_COUNT] = 0;
    self[v__FINAL_STRING] = "";
    f_draw_set_font(self, script::font_get(self, other, 0));
    const Value id = self[v_text_id].Get(), i = self[v_i].Get();
    const Value row = script::textbox_get_ds_list(self, other, id, i);
    Value text = f_ds_list_find_value(self, row, 3);
    if (Greater(i, 0) && !game::Dialogue_Exists(self, id))
        text = "|||";
    self[v_text_msg] = script::textbox_fix_message(self, other, text, self[v_text_width].Get() - Value(8));
    self[v_text_lines_width] = script::textbox_get_lines_width(self, other, self[v_text_msg].Get());
    if (!Equal(self[v_text_msg].Get(), "|||")) {
        const Value name = f_ds_list_find_value(self, row, 0);
        self[v_text_name] = name;
        self[v_text_name_colour] = script::textbox_get_name_colour(self, other, name);
        self[v_text_voice] = script::textbox_get_voice(self, other, name);
        self[v_text_lenght] = f_string_length(self, self[v_text_msg].Get());
    } else {
        self[v_STOP] = true;
        self[v_disappear] = true;
    }
    script::textbox_exec_event_inline(self, other, id, i);
    f_ds_list_destroy(self, row);
    self[v__NEXT_TIME] = global[v_room_speed].Get() * Value(1.66);
}

// The skip hint, with the start action's glyph where "%key%" stands.
GAME_EVENT(o_cutscene_ingame_dialogs, Other_11)
{
    f_draw_set_font(self, self[v_text_font].Get());
    const Value message = self[v_SKIP_MESSAGE].Get();
    const Value w = f_string_width(self, f_string_replace_all(self, message, "%key%", "%"));
    const Value h = 16;
    self[v__SKIP_SURFACE] = f_surface_create(self, w, h);
    f_surface_set_target(self, self[v__SKIP_SURFACE].Get());
    f_draw_set_colour(self, kWhite);
    f_draw_set_alpha(self, 1);
    script::draw_set_align(self, other, 0, 1);
    script::draw_text_info(self, other, 0, h / Value(2) - Value(1), message, game::Arr({kActionStart}));
    f_surface_reset_target(self);
}

GAME_EVENT(o_cutscene_ingame_dialogs, Draw_64)
{
    const Value gs = self[v__GUI_SIZE].Get();
    script::GUI_init(self, other, gs);
    const Value borders = f_instance_find(self, obj::o_cutscene_borders, 0);
    const Value b = Equal(borders, -4) ? Value(0) : Self(borders.Target())[v_size_act].Get() + Value(4);
    const Value cx = Value(192) * gs, y = Value(188) * gs - b;
    const Value alpha = self[v_text_alpha].Get();
    if (self[v_draw_background].Bool()) {
        const Value colour = script::player_get_color_dec(self, other);
        f_draw_set_alpha(self, Value(0.45) * alpha);
        f_draw_set_colour(self, colour);
        f_draw_rectangle(self, 0, y - Value(12), Value(384) * gs, y + script::GUI_get_scaled_value(self, other, 48),
                         false);
        f_draw_sprite_stretched_ext(self, spr::s_band, 0, 0, y - Value(12), Value(384) * gs,
                                    script::GUI_get_scaled_value(self, other, 60), colour, Value(0.16) * alpha);
    }
    if (self[v_can_skip].Bool()) {
        if (!f_surface_exists(self, self[v__SKIP_SURFACE].Get()).Bool())
            f_event_user(self, 1);
        const Value skip = self[v__SKIP_SURFACE].Get();
        const Value sx = (Value(384) - f_surface_get_width(self, skip) / Value(2)) / Value(2);
        f_draw_surface(self, skip, sx * gs, Value(4) * gs);
    }
    f_draw_set_alpha(self, alpha);
    f_draw_set_font(self, self[v_text_font].Get());
    f_draw_set_colour(self, self[v_text_name_colour].Get());
    script::draw_set_align(self, other, 1, 2);
    script::draw_text_fixed(self, other, cx, y, self[v_text_name].Get() + Value(":"));
    const Value width = self[v_text_width].Get();
    if (!f_surface_exists(self, self[v__TEXT_SURFACE].Get()).Bool())
        self[v__TEXT_SURFACE] = f_surface_create(self, width, 48);
    f_draw_set_valign(self, 0);
    f_draw_set_halign(self, 1);
    f_surface_set_target(self, self[v__TEXT_SURFACE].Get());
    f_draw_clear_alpha(self, 0, 0);
    f_draw_set_colour(self, kWhite);
    script::textbox_draw_colored_text(self, other, width / Value(2), 0, self[v__FINAL_STRING].Get(),
                                      self[v_text_lines_width].Get());
    f_surface_reset_target(self);
    f_draw_surface_part_ext(self, self[v__TEXT_SURFACE].Get(), 0, 0, width, 48, cx - width / Value(2), y, 1, 1, -1,
                            alpha);
    script::GUI_init(self, other);
}

GAME_EVENT(o_cutscene_ingame_dialogs, CleanUp_0)
{
    for (const Var* s : {&v__TEXT_SURFACE, &v__SKIP_SURFACE})
        if (f_surface_exists(self, self[*s].Get()).Bool())
            f_surface_free(self, self[*s].Get());
    script::textbox_exec_event_end(self, other, self[v_text_id].Get());
}

} // namespace o_cutscene_ingame_dialogs
