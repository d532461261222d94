// o_textbox: the dialogue box. It shows the messages of one dialogue one at
// a time, types each with the speaker's voice blips and pauses after
// punctuation, lets the player hold "jump" to type faster, press it for the
// next message or press "start" to skip the dialogue. The speakers' portraits
// slide in above the box. At the end mark (or a skip) the box fades out and
// goes; going, it runs the dialogue's end event and gives the player control
// and the music back.
#include "state.h"

#include <cmath>

namespace o_textbox {

using namespace kit;

namespace {

constexpr int32_t kActionStart = 14, kActionJump = 16;
constexpr int32_t kAppear = 27, kDisappear = 28, kAtRest = 3;
constexpr double kBoxAlphaMax = 0.85, kFade = 0.05;
constexpr int32_t kBoxTint = 1967879; // red 7, green 7, blue 30
constexpr int32_t kWhite = 16777215, kDimmed = 4210752;
constexpr int32_t kSurfaceHeight = 216;
constexpr int32_t kPortraitScale = 3;
constexpr int32_t kAlignLeft = 0, kAlignTop = 0, kAlignMiddle = 1;

bool Running(Self self, int32_t alarm) { return !Equal(self[v_alarm][alarm].Get(), -1); }

Value CharAt(Self self, const Value& text, const Value& position) { return f_string_char_at(self, text, position); }

// The box's top edge in the GUI: inside the letterbox band at the bottom or the top.
Value BoxTop(Self self, Other other)
{
    const Value borders = script::instance_create_unique(self, other, 0, 0, obj::o_cutscene_borders, Value());
    const Value size = Self(borders.Target())[v_size_act].Get();
    if (Equal(self[v_box_screen_position].Get(), 1))
        return Value(216) - self[v_box_h].Get() - Value(4) - size;
    return Value(4) + size;
}

// A new surface of the size, cleared to transparent black.
Value ClearSurface(Self self, const Value& w, const Value& h)
{
    const Value surface = f_surface_create(self, w, h);
    f_surface_set_target(self, surface);
    f_draw_clear_alpha(self, 0, 0);
    f_surface_reset_target(self);
    return surface;
}

// A punctuation mark holds the typing `factor` seconds (divided by the text
// speed) unless a pause is already running; the position drops to the mark.
void Pause(Self self, double factor)
{
    if (!Running(self, 0)) {
        self[v_STOP] = true;
        self[v_alarm][0] = global[v_room_speed].Get() * Value(factor) / self[v_text_speed].Get();
    }
    self[v__CHAR_COUNT] = f_floor(self, self[v__CHAR_COUNT].Get());
}

struct Punctuation {
    const char* letter;
    double beforeSpace, otherwise;
};
const Punctuation kPauses[] = {{".", 1, 0.4}, {"?", 1, 0.4}, {"!", 1, 0.4}, {",", 0.75, 0.25}};

void Type(Self self, Other other, const Value& n)
{
    const Value msg = self[v_text_msg].Get();
    Value letter = CharAt(self, msg, n), next = CharAt(self, msg, n + Value(1));
    if (self[v_CAN_FAST_FOW].Bool()) {
        self[v_FAST_FOW] = script::key_get_hold(self, other, kActionJump).Bool();
        int32_t j = 0;
        if (self[v_FAST_FOW].Bool()) {
            while (!self[v_STOP].Bool() && j <= 5 && Less(n + Value(j), self[v_text_lenght].Get())) {
                const Value text = self[v_text_msg].Get();
                letter = CharAt(self, text, n + Value(j));
                next = CharAt(self, text, n + Value(j + 1));
                script::textbox_check_special_chars(self, other, letter, next);
                ++j;
            }
        } else {
            script::textbox_check_special_chars(self, other, letter, next);
        }
        if (self[v_FAST_FOW].Bool())
            self[v__CHAR_COUNT] = n + Value(j);
    } else {
        self[v_CAN_FAST_FOW] = script::key_get_pressed(self, other, kActionJump).Bool();
        script::textbox_check_special_chars(self, other, letter, next);
    }
    self[v__CHAR_COUNT] += self[v_text_speed].Real() * 0.25;
    if (!Running(self, 2))
        self[v_alarm][2] = script::irand(self, other, 3, 6) / self[v_text_speed].Get();
    if (self[v_FAST_FOW].Bool())
        return;
    for (const Punctuation& p : kPauses)
        if (Equal(letter, p.letter)) {
            Pause(self, Equal(next, " ") ? p.beforeSpace : p.otherwise);
            break;
        }
}

} // namespace

GAME_EVENT(o_textbox, Create_0)
{
    game::Log(self, {"Create Textbox"});
    self[v_depth] = -1005;
    self[v_box_w] = 368;
    self[v_box_h] = 48;
    self[v_box_pad] = 8;
    self[v_box_alpha] = 0;
    self[v_box_screen_position] = 1;
    self[v_font_textbox] = script::font_get(self, other, 0);
    self[v_text_id] = "";
    self[v_text_name] = "";
    self[v_text_msg] = "";
    self[v_text_chars] = Value::NewArray();
    self[v_text_chars_active] = 0;
    self[v_text_can_skip] = true;
    self[v_text_name_colour] = kWhite;
    self[v_text_voice] = snd::snd_voice_default;
    self[v_text_lenght] = 0;
    self[v_text_speed] = global[v_Settings][v_GAME][v_text_speed].Get();
    self[v_arrow_index] = 0;
    self[v_ON] = false;
    self[v_STOP] = false;
    self[v_i] = 0;
    self[v_CAN_FAST_FOW] = true;
    self[v_FAST_FOW] = false;
    self[v_CHOICE_SELECTION_MODE] = false;
    self[v_SKIP_MESSAGE] = script::common_get(self, other, "UI_MSG_SKIP");
    f_event_user(self, 1);
    self[v__CHAR_COUNT] = 0;
    self[v__FINAL_STRING] = "";
    self[v__SURF_YOFF] = 0;
    self[v__SURF_W] = self[v_box_w].Get() - Value(20) - self[v_box_pad].Get();
    self[v__TEXT_SURFACE] = ClearSurface(self, self[v__SURF_W].Get(), kSurfaceHeight);
    self[v_alarm][1] = 1;
}

// The end of a pause: typing goes on after the mark that made it.
GAME_EVENT(o_textbox, Alarm_0)
{
    self[v_STOP] = false;
    self[v__CHAR_COUNT] += 1;
    game::Log(self, {"Textbox resumes writting."});
}

GAME_EVENT(o_textbox, Alarm_1)
{
    f_event_user(self, 0);
    self[v_ON] = true;
    game::Log(self, {"Start writting on Textbox"});
}

// The voice blip of the character being typed; punctuation and blanks are silent.
GAME_EVENT(o_textbox, Alarm_2)
{
    const Value c = CharAt(self, self[v_text_msg].Get(), f_floor(self, self[v__CHAR_COUNT].Get()));
    if (Equal(c, ".") || Equal(c, ",") || Equal(c, " "))
        return;
    script::sfx_play(self, other, self[v_text_voice].Get(), 0.95, Value(1) + script::rand(self, other, -0.05, 0.05));
}

// The portraits slide: a speaker in by a tenth of the way a step, a leaving
// one out by a fortieth, to the left edge from the left, else to the right.
GAME_EVENT(o_textbox, Step_1)
{
    const Value chars = self[v_text_chars].Get();
    for (int32_t k = 0; k < chars.Length(); ++k) {
        Value record = chars.At(k);
        const Value state = record.Get(v_state);
        Value target, ratio, near;
        if (Equal(state, kAppear)) {
            target = 0;
            ratio = 0.1;
        } else if (Equal(state, kDisappear)) {
            target = Less(record.Get(v_position), 0) ? -192 : 576;
            ratio = 0.025;
        } else {
            continue;
        }
        record.Set(v_xoff, f_lerp(self, record.Get(v_xoff), target, ratio));
        if (script::near(self, other, record.Get(v_xoff), target, 0.5).Bool()) {
            record.Set(v_xoff, target);
            record.Set(v_state, kAtRest);
        }
    }
}

GAME_EVENT(o_textbox, Step_0)
{
    if (!self[v_ON].Bool()) {
        if (Running(self, 1))
            return;
        self[v_box_alpha] -= kFade;
        if (LessEq(self[v_box_alpha].Get(), 0))
            script::del(self, other);
        return;
    }
    const Value n = f_floor(self, self[v__CHAR_COUNT].Get());
    if (LessEq(n, self[v_text_lenght].Get())) {
        if (!self[v_STOP].Bool())
            Type(self, other, n);
        if (self[v_text_can_skip].Bool() && script::key_get_pressed(self, other, kActionStart).Bool()) {
            script::textbox_exec_skip(self, other, self[v_text_id].Get(), self[v_i].Get());
            script::textbox_set_character_deactivate_all(self, other);
            self[v_ON] = false;
        }
        self[v__FINAL_STRING] = f_string_copy(self, self[v_text_msg].Get(), 1, n);
    } else {
        if (Less(f_floor(self, self[v_arrow_index].Get()), 2))
            self[v_arrow_index] += 0.05;
        else
            self[v_arrow_index] = 0;
        if (script::key_get_pressed(self, other, kActionJump).Bool() &&
            !f_instance_exists(self, obj::o_textbox_questions).Bool()) {
            self[v_i] += 1;
            f_event_user(self, 0);
        }
    }
    // A message taller than the box scrolls up a pixel a step until its last line shows.
    f_draw_set_font(self, self[v_font_textbox].Get());
    f_draw_set_valign(self, kAlignTop);
    const Value h = f_string_height_ext(self, self[v__FINAL_STRING].Get(), -1, self[v__SURF_W].Get());
    const Value over = h + Value(15) - self[v_box_h].Get();
    if (Greater(over, 0) && Less(self[v__SURF_YOFF].Get(), f_abs(self, over)))
        self[v__SURF_YOFF] += 1;
}

// Shows message i of the dialogue from its first character.
GAME_EVENT(o_textbox, Other_10)
{
    const Value box = f_instance_find(self, obj::o_textbox_itembox, 0);
    if (!Equal(box, -4) && Greater(Self(box.Target())[v_image_alpha].Get(), 0.05))
        for (Self item : With(obj::o_textbox_itembox))
            item[v_state] = "out";
    self[v__CHAR_COUNT] = 0;
    self[v__FINAL_STRING] = "";
    const Value id = self[v_text_id].Get(), i = self[v_i].Get();
    game::Log(self, {"Textbox displayed ID:", id, "MESSAGE INDEX:", i, " ***"});
    f_draw_set_font(self, self[v_font_textbox].Get());
    const Value row = script::textbox_get_ds_list(self, other, id, i);
    self[v_text_msg] = script::textbox_fix_message(self, other, f_ds_list_find_value(self, row, 3), Value());
    game::Log(self, {f_string(self, "MESSAGE:\n{0}\n***", self[v_text_msg].Get())});
    if (!Equal(self[v_text_msg].Get(), "|||")) {
        const Value name = f_ds_list_find_value(self, row, 0);
        self[v_text_name] = name;
        self[v_text_name_colour] = script::textbox_get_name_colour(self, other, name);
        const Value chars = self[v_text_chars].Get();
        int32_t speaker = -1;
        for (int32_t k = 0; k < chars.Length() && speaker < 0; ++k)
            if (Equal(chars.At(k).Get(v_name), name))
                speaker = k;
        if (speaker < 0) {
            script::textbox_add_character(self, other, name, f_ds_list_find_value(self, row, 1));
            speaker = self[v_text_chars].Get().Length() - 1;
        }
        script::textbox_set_character_active(self, other, name);
        self[v_text_voice] = self[v_text_chars].Get().At(speaker).Get(v_voice);
        self[v_text_can_skip] = script::textbox_get_skip(self, other, id);
        self[v_text_lenght] = f_string_length(self, self[v_text_msg].Get());
    }
    self[v_FAST_FOW] = false;
    self[v_CAN_FAST_FOW] = false;
    self[v__SURF_YOFF] = 0;
    script::textbox_exec_event_inline(self, other, id, i);
    f_ds_list_destroy(self, row);
}

// The skip hint, with the start action's glyph where "%key%" stands.
GAME_EVENT(o_textbox, Other_11)
{
    f_draw_set_font(self, self[v_font_textbox].Get());
    const Value message = self[v_SKIP_MESSAGE].Get();
    const Value w = f_string_width(self, f_string_replace_all(self, message, "%key%", "   "));
    self[v__SKIP_SURFACE] = f_surface_create(self, w, 16);
    f_surface_set_target(self, self[v__SKIP_SURFACE].Get());
    f_draw_set_colour(self, kWhite);
    f_draw_set_alpha(self, 1);
    f_draw_set_valign(self, kAlignMiddle);
    f_draw_set_halign(self, kAlignLeft);
    script::draw_text_info(self, other, 0, 7, message, game::Arr({kActionStart}), false);
    f_surface_reset_target(self);
}

GAME_EVENT(o_textbox, Draw_64)
{
    script::GUI_init(self, other);
    const Value y = BoxTop(self, other);
    if (self[v_ON].Bool())
        self[v_box_alpha] = Less(self[v_box_alpha].Get(), kBoxAlphaMax) ? self[v_box_alpha].Get() + Value(kFade)
                                                                         : Value(kBoxAlphaMax);
    const Value boxAlpha = self[v_box_alpha].Get();
    const Value a = boxAlpha / Value(kBoxAlphaMax);

    // The portraits, in three times the base size, standing on the box.
    script::GUI_init(self, other, kPortraitScale);
    const Value chars = self[v_text_chars].Get();
    const Value active = self[v_text_chars_active].Get();
    for (int32_t k = 0; k < chars.Length(); ++k) {
        const Value record = chars.At(k);
        const Value sprite = record.Get(v_sprite), position = record.Get(v_position);
        const Value hw = f_sprite_get_width(self, sprite) / Value(6);
        const Value px = Equal(position, 0) ? Value(192)
                         : Less(position, 0) ? hw + Value(8)
                                             : Value(384) - hw - Value(8);
        const bool current = Equal(active, k);
        const Value scale = current ? 1 : 0.9;
        const Value xscale = Equal(position, 0) ? scale : Value(0) - scale;
        f_draw_sprite_ext(self, sprite, record.Get(v_index), (px + record.Get(v_xoff)) * Value(kPortraitScale),
                          (y + Value(2)) * Value(kPortraitScale), xscale, scale, 0, current ? kWhite : kDimmed, a);
    }
    script::GUI_init(self, other);

    f_draw_sprite_stretched_ext(self, spr::s_textbox_bg, 0, 4, y + Value(1), 376, self[v_box_h].Get(), kBoxTint,
                                boxAlpha);
    f_draw_sprite_stretched_ext(self, spr::s_menu_frame, 0, 4, y + Value(1), 376, self[v_box_h].Get(), -1, boxAlpha);
    f_draw_set_font(self, self[v_font_textbox].Get());
    if (self[v_text_can_skip].Bool()) {
        if (!f_surface_exists(self, self[v__SKIP_SURFACE].Get()).Bool())
            f_event_user(self, 1);
        const Value skip = self[v__SKIP_SURFACE].Get();
        f_draw_set_alpha(self, a / Value(2));
        f_draw_surface(self, skip, Value(192) - f_surface_get_width(self, skip) / Value(2),
                       Equal(self[v_box_screen_position].Get(), 1) ? 0 : 200);
    }
    f_draw_set_halign(self, kAlignLeft);
    f_draw_set_valign(self, kAlignTop);
    f_draw_set_alpha(self, a);
    const Value pad = self[v_box_pad].Get();
    const bool choosing = self[v_CHOICE_SELECTION_MODE].Bool();
    if (!Equal(self[v_text_name].Get(), "NONE")) {
        f_draw_set_colour(self, self[v_text_name_colour].Get());
        const Value name = choosing ? script::game_get_player_other_stat(self, other, global[v_Player_id].Get(), "NAME")
                                    : self[v_text_name].Get();
        script::draw_text_fixed(self, other, pad + Value(12), y + Value(3), name);
    }
    if (!choosing) {
        if (!f_surface_exists(self, self[v__TEXT_SURFACE].Get()).Bool())
            self[v__TEXT_SURFACE] = ClearSurface(self, self[v__SURF_W].Get(), kSurfaceHeight);
        f_surface_set_target(self, self[v__TEXT_SURFACE].Get());
        f_draw_clear_alpha(self, 0, 0);
        f_draw_set_colour(self, kWhite);
        script::textbox_draw_colored_text(self, other, 0, 0, self[v__FINAL_STRING].Get(), Value(), Value(), Value(),
                                          false);
        f_surface_reset_target(self);
        f_draw_surface_part_ext(self, self[v__TEXT_SURFACE].Get(), 0, self[v__SURF_YOFF].Get(), self[v__SURF_W].Get(),
                                self[v_box_h].Get() - Value(14), pad + Value(16), y + Value(13), 1, 1, -1, a);
    }
    if (GreaterEq(f_floor(self, self[v__CHAR_COUNT].Get()), self[v_text_lenght].Get()))
        f_draw_sprite(self, spr::s_textbox_arrow, self[v_arrow_index].Get(), 192, y + self[v_box_h].Get() - Value(2));
    f_draw_set_colour(self, kWhite);
    f_draw_set_alpha(self, 1);
}

GAME_EVENT(o_textbox, CleanUp_0)
{
    script::textbox_exec_event_end(self, other, self[v_text_id].Get());
    script::player_set_can_move(self, other, true);
    for (const Var* s : {&v__TEXT_SURFACE, &v__SKIP_SURFACE})
        if (f_surface_exists(self, self[*s].Get()).Bool())
            f_surface_free(self, self[*s].Get());
    const int32_t count = self[v_text_chars].Get().Length();
    for (int32_t k = 0; k < count; ++k)
        self[v_text_chars][k] = Value();
    const Value textures = f_texturegroup_get_textures(self, "Characters");
    for (int32_t k = 0; k < textures.Length(); ++k)
        f_texture_flush(self, textures.At(k));
    script::audio_set_volume(self, other, script::song_get_current_channel(self, other), 1, 500, Value());
    game::Log(self, {"Delete Textbox"});
}

} // namespace o_textbox
