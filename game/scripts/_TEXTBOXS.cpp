// _TEXTBOXS: the dialogue text pipeline. Message rows read from the dialogue
// files with their markup turned into the renderer's characters, the
// speakers' colours, voices and portraits, the dialogue box's list of
// speaking characters, the two text passes (stat icons, wrapping), the
// coloured text renderer and the choices.
#include "dialogue.h"
#include "state.h"

#include <cctype>

#include <string>

namespace _TEXTBOXS {

using namespace kit;

namespace {

// --- speakers ----------------------------------------------------------------------------------------

struct Speaker {
    const char* id;
    int32_t r, g, b;
    int32_t voice;
    int32_t portrait;
};

// Looked up in order; the last row is every other id.
const Speaker kSpeakers[] = {
    {"VARAZ", 0, 149, 233, snd::snd_voice_varaz, spr::s_portrait_varaz},
    {"ZIZEVIV", 18, 78, 137, snd::snd_voice_zizeviv, spr::s_portrait_zizeviv},
    {"MR.E", 250, 212, 62, snd::snd_voice_mr_e, spr::s_portrait_mr_e},
    {"WHITE BODY", 246, 57, 113, snd::snd_voice_white_body, spr::s_portrait_white_body},
    {"MEKA", 250, 212, 62, snd::snd_voice_meka, spr::s_portrait_meka},
    {"SAMMY", 186, 230, 82, snd::snd_voice_sammy, spr::s_portrait_sammy},
    {"HOUNDFOX", 32, 241, 0, snd::snd_voice_houndfox, spr::s_portrait_houndfox},
    {"SILHOUETTE", 32, 241, 0, snd::snd_voice_default, spr::s_portrait_silhouette},
    {nullptr, 222, 185, 67, snd::snd_voice_default, spr::s_portrait_default},
};

const Speaker& SpeakerOf(const Value& id)
{
    const Speaker* s = kSpeakers;
    for (; s->id != nullptr; ++s)
        if (Equal(id, s->id))
            break;
    return *s;
}

const char* const kEmotions[] = {"HAPPY", "SAD", "ANGRY", "SURPRISED", "CONFUSED"};

// Shared state numbers of a portrait record.
constexpr int32_t kAppear = 27;
constexpr int32_t kDisappear = 28;

Value Characters() { return game::ObjectVar_Get(obj::o_textbox, v_text_chars); }

// --- message rows ------------------------------------------------------------------------------------

constexpr int32_t kEndSide = 110;
constexpr int32_t kMissingSide = 61;
const char* const kMissingSpeaker = "Paco";
const char* const kMissingText = "~Hehehe~ \nHello *Lola*! Got a minute? /c";

// A dialogue or choice id names a file of its folder: letters, digits, "_"
// and "-" only, so no id reaches outside it.
bool PlainId(const Value& id)
{
    if (!id.IsString())
        return false;
    const std::string text = id.Text();
    if (text.empty())
        return false;
    for (const char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    return true;
}

Value DialoguePath(const Value& id)
{
    return global[v_working_directory].Get() + Value("DATA/DIALOGS/") + id + Value(".owo");
}

Value Row(Self self, const Value& speaker, const Value& side, const Value& emotion, const Value& text)
{
    const Value row = f_ds_list_create(self);
    for (const Value* v : {&speaker, &side, &emotion, &text})
        f_ds_list_add(self, row, *v);
    return row;
}

Value Side(const Value& pos)
{
    if (Equal(pos, "LEFT"))
        return -1;
    if (Equal(pos, "RIGHT"))
        return 1;
    return 0;
}

std::string Text(Self self, const Value& v) { return f_string(self, v).Text(); }

// Each tag "<NAME n>" (the tag's name, a blank, n, ">") becomes what `value`
// makes of n, first occurrence first. A tag that does not rebuild into
// itself (no ">", anything but what `part` keeps between blank and ">")
// would be found again and again: it is removed up to its ">" (or the end).
template <class Part, class Replace>
Value NumberedTags(Self self, Value text, const char* name, Part part, Replace value)
{
    const std::string open = std::string("<") + name;
    const int32_t skip = int32_t(open.size()) + 1;
    for (;;) {
        const int32_t at = f_string_pos(self, open, text).Int();
        if (at == 0)
            return text;
        const int32_t start = at + skip;
        const int32_t close = f_string_pos_ext(self, ">", text, start - 1).Int();
        const Value n = close > 0 ? part(f_string_copy(self, text, start, close - start)) : Value("");
        const Value tag = f_string(self, open + " {0}>", n);
        if (close > 0 && f_string_pos(self, tag, text).Int() == at) {
            text = f_string_replace(self, text, tag, value(n));
        } else {
            const int32_t end = close > 0 ? close : f_string_length(self, text).Int();
            text = f_string_delete(self, text, at, end - at + 1);
        }
    }
}

Value PlayerName(Self self)
{
    const Value players = game::ObjectVar_Get(obj::o_Controller_main, v_players_list);
    return f_ds_list_find_value(self, players, global[v_Player_id].Get()).Get(v_OTHER).Get(v_NAME);
}

Value Prepared(Self self, Other other, Value text)
{
    if (f_string_pos(self, "<PLAYER NAME>", text).Int() > 0)
        text = f_string_replace_all(self, text, "<PLAYER NAME>", f_string(self, "*{0}*", PlayerName(self)));
    text = f_string_replace_all(self, text, "<LINE>", "\n");
    text = f_string_replace_all(self, text, "<CHOICE>", "\\q");
    text = f_string_replace_all(self, text, "<CHOICE TIME>", "\\c");
    text = f_string_replace_all(self, text, "<SKIP>", "|");
    text = f_string_replace_all(self, text, "<END>", "|||");
    text = script::textbox_get_message_with_stats_icons(self, other, text);
    text = NumberedTags(self, text, "EVENT", [&](const Value& n) { return f_string_digits(self, n); },
                        [&](const Value& n) {
                            const Value row = f_array_get(self, global[v_flags_events].Get(), 11);
                            return f_string(self, f_array_get(self, row, f_real(self, n)));
                        });
    text = NumberedTags(self, text, "ITEM", [](const Value& n) { return n; }, [&](const Value& n) {
        return f_string(self, "<{0}>", script::item_get_stat(self, other, f_real(self, n), "NAME"));
    });
    return text;
}

// --- stat icons --------------------------------------------------------------------------------------

struct StatTag {
    const char* tag;
    int32_t codePoint;
    const char* label;
};
const StatTag kStatTags[] = {
    {"<HP>", 0xC738, "UI_STATS_HP"},   {"<STA>", 0xC739, "UI_STATS_STA"}, {"<XP>", 0xC73A, "UI_STATS_EXP"},
    {"<STR>", 0xC73B, "UI_STATS_STR"}, {"<DEF>", 0xC73C, "UI_STATS_DEF"}, {"<CON>", 0xC73D, "UI_STATS_CON"},
    {"<LCK>", 0xC73E, "UI_STATS_LCK"}, {"<SPD>", 0xC73F, "UI_STATS_SPD"},
};

// --- the coloured text renderer ------------------------------------------------------------------------

constexpr int32_t kDefaultShadow = 1967879; // red 7, green 7, blue 30
const char* const kKeyGlyph = "\xEC\x8D\x90"; // U+C350
constexpr int32_t kFirstStatIcon = 0xC738, kLastStatIcon = 0xC73F;
// The stat-icon sprite's frame by code point from U+C738 (HP, STA, XP, STR, DEF, CON, LCK, SPD).
constexpr int32_t kStatIconFrames[] = {5, 6, 7, 0, 1, 2, 3, 4};

// What opens a span: its colour, and the shadow colour the stat icons give theirs.
struct SpanOpener {
    const char* character;
    int32_t colour, shadow;
};
const SpanOpener kOpeners[] = {
    {"*", 46076, kDefaultShadow},          {"<", 4899723, kDefaultShadow},  {"[", 5275647, kDefaultShadow},
    {"{", 6306815, kDefaultShadow},        {"(", 6769487, kDefaultShadow},
    {"\xEC\x9C\xB8", 5046527, 2887050},    // U+C738, HP
    {"\xEC\x9C\xB9", 16317201, 16008743},  // U+C739, STA
    {"\xEC\x9C\xBA", 3466240, 798732},     // U+C73A, XP
};
const char* const kRainbow = "^";
const char* const kClosers[] = {"*", ">", "]", "}", ")", "^"};
// Removed from the text as they are met; "~" also switches the wave.
const char* const kRemoved[] = {"{", "}", "~", "^", "*"};

struct Spacing {
    const char* character; // upper case
    double shift;
};
const Spacing kSpacing[] = {{"T", -0.5},  {"V", -0.5}, {"Y", -0.5},          {"I", -0.5}, {"\xC3\x8D", -0.5},
                            {"[", -0.5},  {"\xC2\xBF", -0.5}, {"'", -1},      {"(", -1},   {"\xC2\xA1", -2},
                            {"M", 0.5},   {"W", 0.5},  {")", 0.5}};

template <class List>
bool OneOf(const std::string& c, const List& list)
{
    for (const char* item : list)
        if (c == item)
            return true;
    return false;
}

// --- choices ---------------------------------------------------------------------------------------

struct ChoiceIcon {
    const char* name;
    int32_t sprite;
};
// Looked up in order; the last row is every other name.
const ChoiceIcon kChoiceIcons[] = {
    {"HAPPY", spr::s_choice_happy},     {"SAD", spr::s_choice_sad}, {"NEUTRAL", spr::s_choice_neutral},
    {"ANGRY", spr::s_choice_angry},     {nullptr, spr::s_choice_default},
};

// The choice ids whose outcome is a subtitle dialogue; any other id starts story event 8.
struct ChoiceOutcome {
    const char* choice;
    const char* dialogue;
};
const ChoiceOutcome kChoiceOutcomes[] = {
    {"CHOICE_0", "DIALOG_A0_04"}, {"CHOICE_1", "DIALOG_A0_05"}, {"CHOICE_2", "DIALOG_A0_06"}};

} // namespace

// --- opening a dialogue ------------------------------------------------------------------------------

GAME_SCRIPT(textbox_create)
{
    const bool intro = Or(args[1], false).Bool();
    const Value position = Or(args[2], 1);
    const Value box = script::instance_create_unique(self, other, 0, 0,
                                                     intro ? obj::o_textbox_intro : obj::o_textbox, -1000);
    if (TBObjectBase* b = box.Target()) {
        Ref(b, v_text_id.Id()).Set(args[0]);
        Ref(b, v_box_screen_position.Id()).Set(position);
    }
    return box;
}

// --- what a dialogue sets moving -------------------------------------------------------------------

// No dialogue has inline events.
GAME_SCRIPT(textbox_exec_event_inline) { return true; }

// The inline events of the skipped messages, from the one on screen up to
// the end mark. A dialogue without a file has no end mark: its placeholder
// counts as its last message.
GAME_SCRIPT(textbox_exec_skip)
{
    const Value id = args[0];
    Value index = args[1];
    const bool exists = game::Dialogue_Exists(self, id);
    Value message = script::textbox_get_message(self, other, id, index);
    do {
        script::textbox_exec_event_inline(self, other, id, index);
        index = index + Value(1);
        if (!exists)
            break;
        message = script::textbox_get_message(self, other, id, index);
    } while (!script::string_contains(self, other, message, "|||").Bool());
    return Value();
}

namespace {

// Story events a dialogue's end starts, room_speed x delay frames later.
struct EndAlarm {
    const char* dialogue;
    int32_t event;
    double delay;
};
const EndAlarm kEndAlarms[] = {
    {"DIALOG_A0_01", 23, 0.66},   {"DIALOG_A0_02", 23, 0.66},   {"DIALOG_A1_00_A", 45, 0.33},
    {"DIALOG_A1_00_B", 45, 0.33}, {"DIALOG_A1_00_C", 45, 0.33},
};
// Dialogues that end in a choice box.
const ChoiceOutcome kEndChoices[] = {
    {"CHOICE_0", "DIALOG_A0_03"}, {"CHOICE_1", "DIALOG_A0_04"}, {"CHOICE_2", "DIALOG_A0_05"}};
// Dialogues that end in a new instance.
struct EndInstance {
    const char* dialogue;
    int32_t object;
};
const EndInstance kEndInstances[] = {{"DIALOG_A0_06", obj::o_GUI_menu_name},
                                     {"DIALOG_A0_07", obj::o_vfx_threshold_souls_realm}};
constexpr int32_t kOtherDialoguesEvent = 8;

// The end of the first dialogue: the player's double rises from the intro
// effect, or the double already in the room stands up.
void PlayerArrives(Self self, Other other)
{
    const Value intro = f_instance_find(self, obj::o_vfx_player_intro, 0);
    if (!Equal(intro, -4)) {
        const Self effect(intro.Target());
        const Value npc =
            script::instance_create(self, other, effect[v_xstart].Get(), effect[v_ystart].Get(), obj::o_NPC_Varaz);
        Self(npc.Target())[v_is_player] = true;
        for (Self e : With(obj::o_vfx_player_intro))
            script::del(e, self);
        return;
    }
    for (Self npc : With(obj::o_NPC_Varaz))
        npc[v_duck_to_idle] = true;
}

} // namespace

GAME_SCRIPT(textbox_exec_event_end)
{
    const Value id = args[0];
    const Value speed = global[v_room_speed].Get();
    if (Equal(id, "DIALOG_A0_00")) {
        PlayerArrives(self, other);
        script::cutscene_end(self, other);
        script::event_set_alarm(self, other, 21, speed * Value(0.66), Value());
        return Value();
    }
    for (const EndAlarm& a : kEndAlarms)
        if (Equal(id, a.dialogue)) {
            script::event_set_alarm(self, other, a.event, speed * Value(a.delay), Value());
            return Value();
        }
    for (const ChoiceOutcome& c : kEndChoices)
        if (Equal(id, c.dialogue)) {
            script::textbox_choice_create(self, other, c.choice);
            return Value();
        }
    for (const EndInstance& e : kEndInstances)
        if (Equal(id, e.dialogue)) {
            script::instance_create(self, other, 0, 0, e.object);
            return Value();
        }
    script::event_set_alarm(self, other, kOtherDialoguesEvent, 1, Value());
    return Value();
}

GAME_SCRIPT(textbox_get_message)
{
    const Value row = script::textbox_get_ds_list(self, other, args[0], args[1]);
    const Value text = f_ds_list_find_value(self, row, 3);
    f_ds_list_destroy(self, row);
    return text;
}

// --- speakers ----------------------------------------------------------------------------------------

GAME_SCRIPT(textbox_get_emotion_index)
{
    for (int32_t i = 0; i < 5; ++i)
        if (Equal(args[0], kEmotions[i]))
            return i + 1;
    return 0;
}

GAME_SCRIPT(textbox_get_name_colour)
{
    const Speaker& s = SpeakerOf(args[0]);
    return double(s.r + (s.g << 8) + (s.b << 16));
}

GAME_SCRIPT(textbox_get_voice) { return SpeakerOf(args[0]).voice; }

// --- message rows ------------------------------------------------------------------------------------

GAME_SCRIPT(textbox_get_ds_list)
{
    const Value id = args[0];
    if (!PlainId(id)) {
        game::Log_Line(code::ovl_Script_log_error, self, {"Dialogue id", id, "is not a plain id: refused."});
        return Row(self, "NONE", kEndSide, 0, "|||");
    }
    const Value path = DialoguePath(id);
    if (!f_file_exists(self, path).Bool())
        return Row(self, kMissingSpeaker, kMissingSide, 0, kMissingText);
    const Value file = f_file_text_open_read(self, path);
    const Value messages = script::file_json_read(self, other, file);
    Value message;
    const bool found = LessEq(args[1], script::get_size(self, other, messages) - Value(1));
    if (found)
        message = f_array_get(self, messages, args[1]);
    f_file_text_close(self, file);
    if (!found)
        return Row(self, "NONE", kEndSide, 0, "|||");
    const Value texts = f_variable_struct_get(self, message, Name(v_TEXT));
    const Value text = f_variable_struct_get(self, texts, script::language_get_prefix(self, other));
    return Row(self, f_variable_struct_get(self, message, Name(v_CHAR)), Side(f_variable_struct_get(self, message, Name(v_POS))),
               script::textbox_get_emotion_index(self, other, f_variable_struct_get(self, message, Name(v_EMO))),
               Prepared(self, other, Text(self, text)));
}

// Every dialogue may be skipped.
GAME_SCRIPT(textbox_get_skip) { return true; }

GAME_SCRIPT(textbox_get_character_sprite) { return SpeakerOf(args[0]).portrait; }

GAME_SCRIPT(textbox_add_character)
{
    const Value name = args[0];
    const Value position = Or(args[1], -1);
    const Value record = game::Struct_Of({
        {&v_name, name},
        {&v_sprite, script::textbox_get_character_sprite(self, other, name)},
        {&v_voice, script::textbox_get_voice(self, other, name)},
        {&v_index, 0},
        {&v_position, position},
        {&v_state, kAppear},
        {&v_xoff, Value(192) * position},
    });
    f_array_push(self, Characters(), record);
    return Value();
}

GAME_SCRIPT(textbox_set_character_active)
{
    const Value chars = Characters();
    const int32_t n = chars.Length();
    for (int32_t i = 0; i < n; ++i) {
        Value record = chars.At(i);
        if (!Equal(record.Get(v_name), args[0]))
            continue;
        record.Set(v_state, kAppear);
        game::ObjectVar_Set(obj::o_textbox, v_text_chars_active, i);
        for (int32_t j = 0; j < n; ++j) {
            Value otherRecord = chars.At(j);
            if (j != i && Equal(otherRecord.Get(v_position), record.Get(v_position)))
                otherRecord.Set(v_state, kDisappear);
        }
    }
    return Value();
}

GAME_SCRIPT(textbox_set_character_deactivate_all)
{
    const Value chars = Characters();
    for (int32_t i = 0; i < chars.Length(); ++i) {
        Value record = chars.At(i);
        record.Set(v_state, kDisappear);
    }
    return Value();
}

// --- text passes -------------------------------------------------------------------------------------

// Blanks become line breaks where the line so far reaches the width; the
// last character is never examined and a word is never split.
GAME_SCRIPT(textbox_fix_message)
{
    Value text = args[0];
    const Value width = Or(args[1], 340);
    const int32_t length = f_string_length(self, text).Int();
    int32_t space = 0, lineStart = 1;
    for (int32_t i = 1; i < length; ++i) {
        if (Equal(f_string_char_at(self, text, i), " ")) {
            space = i;
            continue;
        }
        const Value segment = f_string_copy(self, text, lineStart, i - lineStart);
        if (GreaterEq(f_string_width(self, segment), width) && space > 0) {
            text = f_string_insert(self, "\n", f_string_delete(self, text, space, 1), space);
            lineStart = space;
        }
    }
    return text;
}

GAME_SCRIPT(textbox_get_message_with_stats_icons)
{
    Value text = args[0];
    for (const StatTag& t : kStatTags)
        if (f_string_pos(self, t.tag, text).Int() > 0)
            text = f_string_replace_all(self, text, t.tag,
                                        f_string(self, "{0} {1}*", f_chr(self, t.codePoint),
                                                 script::common_get(self, other, t.label)));
    return text;
}

GAME_SCRIPT(textbox_get_lines_width)
{
    const Value lines =
        f_string_split(self, script::textbox_get_message_without_special_chars(self, other, args[0]), "\n");
    Value widths = Value::NewArray();
    for (int32_t i = 0; i < lines.Length(); ++i)
        widths[i] = f_string_width(self, lines.At(i));
    return widths;
}

GAME_SCRIPT(textbox_get_message_without_special_chars)
{
    Value text = args[0];
    for (const char* mark : {"{", "}", "~", "^", "*"})
        text = f_string_replace_all(self, text, mark, "");
    return text;
}

// --- the coloured text renderer ------------------------------------------------------------------------

// Draws the message one character at a time in the caller's font, alpha and
// alignment: markup characters colour spans of letters (spans do not nest;
// any closer ends the open one), switch the wave, hide skip and command
// marks with the character after them, and put key glyphs and stat icons in
// the line. The drawing colour is left at the last one set.
GAME_SCRIPT(textbox_draw_colored_text)
{
    const Value x = args[0], y = args[1];
    Value text = args[2];
    const Value widths = Or(args[3], Value::NewArray());
    const bool shadow = Or(args[4], true).Bool();
    const Value keys = Or(args[5], Value::NewArray());
    const bool spacingFix = Or(args[6], true).Bool();
    const Value lineHeight = Or(args[7], 11);

    const int32_t length = f_string_length(self, text).Int();
    const Value base = f_draw_get_colour(self);
    Value spanColour = base, spanShadow = kDefaultShadow;
    int32_t line = 0, lineStart = 1, skip = 0, glyphs = 0;
    bool wave = false;
    const bool centred = Equal(f_draw_get_halign(self), 1);
    for (int32_t position = 1; position <= length;) {
        if (skip > 0) {
            --skip;
            ++position;
            continue;
        }
        Value colour = spanColour, shadowColour = spanShadow;
        const std::string c = f_string_char_at(self, text, position).Text();
        if (!Equal(colour, base)) {
            if (OneOf(c, kClosers)) {
                spanColour = base;
                spanShadow = kDefaultShadow;
            }
        } else {
            for (const SpanOpener& o : kOpeners)
                if (c == o.character) {
                    colour = o.colour;
                    shadowColour = o.shadow;
                }
            if (c == kRainbow) {
                const Value hue = script::wrap(self, other, global[v_current_time].Get() / Value(15) +
                                                                Value(25 * position), 255, Value());
                colour = f_make_colour_hsv(self, hue, 200, 220);
            }
            spanColour = colour;
            spanShadow = shadowColour;
        }
        f_draw_set_colour(self, colour);
        if (c == "\n") {
            ++line;
            lineStart = position;
        } else if (OneOf(c, kRemoved)) {
            text = f_string_delete(self, text, position, 1);
            wave = wave != (c == "~");
            continue;
        } else if (c == "|" || c == "/") {
            skip = 1;
            ++position;
            continue;
        }
        Value penX = x + f_string_width(self, f_string_copy(self, text, lineStart, position - lineStart));
        if (centred)
            penX = penX - widths.At(line) / Value(2);
        Value penY = y + lineHeight * Value(line);
        if (wave)
            penY = penY + Value(2) * f_dsin(self, global[v_current_time].Get() / Value(4) + Value(12.5 * position));
        if (c == kKeyGlyph) {
            script::draw_key_mini(self, other, keys.At(glyphs), 0, penX - Value(line > 0 ? 3 : 0),
                                  penY + Value(5 * line));
            ++glyphs;
            ++position;
            continue;
        }
        const int32_t code = static_cast<unsigned char>(c.empty() ? 0 : c[0]) >= 0x80 ? f_ord(self, c).Int() : 0;
        if (code >= kFirstStatIcon && code <= kLastStatIcon) {
            const double v = Equal(f_draw_get_valign(self), 0) ? 5.5 : 0;
            f_draw_sprite(self, spr::s_stat_icons, kStatIconFrames[code - kFirstStatIcon], penX + Value(1),
                          penY + Value(v - 0.5));
            ++glyphs;
            ++position;
            continue;
        }
        double shift = 0;
        if (spacingFix) {
            const std::string upper = f_string_upper(self, c).Text();
            for (const Spacing& s : kSpacing)
                if (upper == s.character)
                    shift = s.shift;
        }
        if (shadow) {
            f_draw_set_colour(self, shadowColour);
            script::draw_text_fixed(self, other, penX + Value(shift), penY + Value(1), c);
        }
        f_draw_set_colour(self, colour);
        script::draw_text_fixed(self, other, penX + Value(shift), penY, c);
        ++position;
    }
    return Value();
}

// --- choices ---------------------------------------------------------------------------------------

// The typing position's markup: "||" ends the dialogue, "|" goes on to the
// next message, "/c" holds typing behind a choice box.
GAME_SCRIPT(textbox_check_special_chars)
{
    const Value c = args[0], next = args[1];
    if (Equal(c, "|")) {
        if (Equal(next, "|")) {
            script::textbox_set_character_deactivate_all(self, other);
            self[v_ON] = false;
        } else {
            self[v_i] += 1;
            f_event_user(self, 0);
        }
    } else if (Equal(c, "/") && Equal(next, "c")) {
        script::instance_create(self, other, 0, 0, obj::o_textbox_questions);
        self[v_CHOICE_SELECTION_MODE] = true;
        self[v_STOP] = true;
    }
    return Value();
}

// Without options (no choice file) no box opens: the message has said why.
GAME_SCRIPT(textbox_choice_create)
{
    const Value selector = Or(args[1], 0);
    const Value choices = script::textbox_choice_get_choices(self, other, args[0]);
    if (choices.Length() == 0)
        return Value();
    const Value box = script::instance_create(self, other, 0, 0, obj::o_textbox_questions);
    if (TBObjectBase* b = box.Target()) {
        Ref(b, v_CHOICE_ID.Id()).Set(args[0]);
        Ref(b, v_choices.Id()).Set(choices);
        Ref(b, v_selector_index.Id()).Set(selector);
    }
    return Value();
}

// A choice id that is no plain name, or that has no file, gives no options
// and an error line instead of parsing nothing.
GAME_SCRIPT(textbox_choice_get_choices)
{
    const Value id = args[0];
    Value out = Value::NewArray();
    if (!PlainId(id)) {
        game::Log_Line(code::ovl_Script_log_error, self, {"Choice id", id, "is not a plain id: refused."});
        return out;
    }
    const Value path = global[v_working_directory].Get() + Value("DATA/CHOICES/") + id + Value(".owo");
    if (!f_file_exists(self, path).Bool()) {
        game::Log_Line(code::ovl_Script_log_error, self, {"Choice file", path, "does not exist: no options."});
        return out;
    }
    const Value file = f_file_text_open_read(self, path);
    const Value entries = script::file_json_read(self, other, file);
    f_file_text_close(self, file);
    const Value language = script::language_get_prefix(self, other);
    for (Value i = 0; Less(i, script::get_size(self, other, entries)); i = i + Value(1)) {
        const Value entry = f_array_get(self, entries, i);
        const Value record = game::Struct_Of({
            {&v_message, f_variable_struct_get(self, f_variable_struct_get(self, entry, Name(v_TEXT)), language)},
            {&v_icon, script::textbox_choice_get_icon(self, other, f_variable_struct_get(self, entry, Name(v_ICON)))},
            {&v_prevSelected, false},
        });
        f_array_push(self, out, record);
    }
    return out;
}

GAME_SCRIPT(textbox_choice_get_icon)
{
    const ChoiceIcon* icon = kChoiceIcons;
    for (; icon->name != nullptr; ++icon)
        if (Equal(args[0], icon->name))
            break;
    return icon->sprite;
}

GAME_SCRIPT(textbox_choice_exec_event)
{
    for (const ChoiceOutcome& o : kChoiceOutcomes)
        if (Equal(args[0], o.choice))
            return script::textbox_subt_create(self, other, o.dialogue, false);
    return script::event_set_alarm(self, other, 8, 1, game::Arr({args[1]}));
}

// --- subtitles ---------------------------------------------------------------------------------------

// The running subtitle lines take the new dialogue and go on to their next line.
GAME_SCRIPT(textbox_subt_create)
{
    const Value lines = script::instance_create_unique(self, other, 0, 0, obj::o_cutscene_ingame_dialogs, -1000);
    if (TBObjectBase* l = lines.Target()) {
        Ref(l, v_text_id.Id()).Set(args[0]);
        Ref(l, v_draw_background.Id()).Set(Or(args[1], true));
        script::event_user_exec(self, other, lines, 0);
    }
    return lines;
}

} // namespace _TEXTBOXS

// Asked by other files: outside the file's namespace, with its helpers.
bool game::Dialogue_Exists(kit::Self self, const kit::Value& id)
{
    using namespace _TEXTBOXS;
    return PlainId(id) && f_file_exists(self, DialoguePath(id)).Bool();
}

namespace _TEXTBOXS {

GAME_GLOBAL_SCRIPT(_TEXTBOXS) {}

} // namespace _TEXTBOXS
