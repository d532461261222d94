// The dialogue text pipeline and the common helpers in a running game: the
// message rows read from the imported dialogue files, the speakers' lookups
// and the box's character records, wrapping, stat icons, the common
// strings, fonts by role and the small helpers.
#include "game_cases.h"

#include "game_index.h"
#include "state.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <string>

namespace textbox_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

// The game's records imported, the common strings loaded, one player named
// "Ana", event flags 2 and 3 of the last act set.
Value PrepareTextbox()
{
    WriteText("data_external", ReadHostFile(GAME_DATA_EXTERNAL));
    L(ovl_Script_import_data_external);
    L(ovl_Script_default_set_settings);
    L(ovl_Script_default_set_file);
    game::ObjectVar_Set(obj::o_Controller_main, v_items_list, L(ovl_Script_item_set_list));
    game::ObjectVar_Set(obj::o_Controller_main, v_common_strings, L(ovl_Script_init_get_common_strings));
    const Value players = f_ds_list_create(nullptr);
    f_ds_list_add(nullptr, players, Obj({{"OTHER", Obj({{"NAME", "Ana"}})}}));
    game::ObjectVar_Set(obj::o_Controller_main, v_players_list, players);
    Value events = global[v_flags_events].Get();
    Value row = events.At(11);
    row[2] = 7;
    row[3] = 9;
    events[11] = row;
    global[v_flags_events] = events;
    game::ObjectVar_Set(obj::o_textbox, v_text_chars, Value::NewArray());
    f_draw_set_font(nullptr, 1);
    return Value();
}

// What the start-up object makes before the main controller: the grass
// colours its particle table builds the grass type from, and the control
// maps with the input controller, whose pad its camera drives.
void StartUp(TBObjectBase* self, TBObjectBase*)
{
    Value colours = Value::NewArray();
    colours[1] = 0;
    colours[0] = 0;
    Ref(g_pGlobalObject, v_grass_color.Id()).Set(colours);
    CallScript(ovl_Script_default_set_controls, self, self, nullptr, 0);
}

// The box as a plain store of its variables: these cases drive its scripts by hand.
void WithBox(harness::GameHarness& h)
{
    h.BareObject(obj::o_textbox);
    harness::TestRoom& room = h.AddRoom("r_test_textbox", 384, 216);
    room.Place(h.AddObject("o_test_start_up", {{"Create_0", StartUp}}), 0, 0);
    room.Place(obj::o_Controller_main, 0, 0);
    room.Place(obj::o_textbox, 0, 0);
}

// A message row as an array of its four entries.
Value RowOf(const Value& id, int32_t index)
{
    const Value row = L(ovl_Script_textbox_get_ds_list, {id, index});
    Value out = Value::NewArray();
    for (int32_t i = 0; i < f_ds_list_size(nullptr, row).Int(); ++i)
        out[i] = f_ds_list_find_value(nullptr, row, i);
    f_ds_list_destroy(nullptr, row);
    return out;
}

const std::string kHp = "\xEC\x9C\xB8"; // U+C738, the HP icon character
const std::string kMissingRow = "[\"Paco\", 61, 0, \"~Hehehe~ \nHello *Lola*! Got a minute? /c\"]";
const std::string kEndRow = "[\"NONE\", 110, 0, \"|||\"]";

TEST(Textbox, MessageRows)
{
    RunCases(
        {
            {"set up", PrepareTextbox, "undefined"},
            {"tags", [] { return RowOf("DIALOG_A0_01", 0); },
             "[\"VARAZ\", -1, 1, \"Hello, *Ana*.\nTake this <Root Bow>.\"]"},
            {"event flags and skip", [] { return RowOf("DIALOG_A0_01", 1); },
             "[\"MEKA\", 1, 2, \"Flags 7 and 9.|\"]"},
            {"lower-case side, stat icon, end", [] { return RowOf("DIALOG_A0_01", 2); },
             "[\"SILHOUETTE\", 0, 5, \"" + kHp + " HP* is low. Go.|||\"]"},
            {"past the end", [] { return Arr({RowOf("DIALOG_A0_01", 3), RowOf("DIALOG_A0_01", 40)}); },
             "[" + kEndRow + ", " + kEndRow + "]"},
            {"no tags, no side", [] { return RowOf("DIALOG_A1_01", 0); },
             "[\"ZIZEVIV\", 0, 3, \"No tags here.\"]"},
            {"missing file", [] { return Arr({RowOf("DIALOG_A9_99", 0), RowOf("DIALOG_A9_99", 5)}); },
             "[" + kMissingRow + ", " + kMissingRow + "]"},
            {"message alone", [] { return L(ovl_Script_textbox_get_message, {"DIALOG_A1_01", 0}); },
             "\"No tags here.\""},
            {"id that is a path", [] { return Arr({RowOf("../DIALOGS/DIALOG_A0_01", 0), RowOf(5, 0)}); },
             "[" + kEndRow + ", " + kEndRow + "]"},
            {"malformed event tags end",
             [] {
                 WriteText("DATA/DIALOGS/DIALOG_A1_99.owo",
                           "[{\"CHAR\": \"X\", \"TEXT\": {\"ENG\": \"A<EVENT x>B<EVENT 3>C<EVENT 2\"}}]");
                 return L(ovl_Script_textbox_get_message, {"DIALOG_A1_99", 0});
             },
             "\"AB9C\""},
            {"skip", [] { return Arr({L(ovl_Script_textbox_get_skip, {"DIALOG_A0_01"}),
                                      L(ovl_Script_textbox_get_skip, {"nothing"})}); },
             "[true, true]"},
        },
        {}, WithBox, {"Dialogue id ../DIALOGS/DIALOG_A0_01 is not a plain id: refused.",
                      "Dialogue id 5 is not a plain id: refused."});
}

TEST(Textbox, OpeningReusesTheBox)
{
    RunCases(
        {
            {"reused", [] {
                 const Value box = L(ovl_Script_textbox_create, {"DIALOG_A0_01"});
                 return Arr({f_instance_number(nullptr, obj::o_textbox),
                             Equal(box, f_instance_find(nullptr, obj::o_textbox, 0)),
                             game::ObjectVar_Get(obj::o_textbox, v_text_id),
                             game::ObjectVar_Get(obj::o_textbox, v_box_screen_position)});
             }, "[1, true, \"DIALOG_A0_01\", 1]"},
        },
        {},
        [](harness::GameHarness& h) {
            h.BareObject(obj::o_textbox);
            harness::TestRoom& room = h.AddRoom("r_test_textbox", 384, 216);
            room.Place(obj::o_textbox, 0, 0);
        });
}

std::string Num(int32_t n) { return std::to_string(n); }

TEST(Textbox, Speakers)
{
    RunCases(
        {
            {"set up", PrepareTextbox, "undefined"},
            {"name colours",
             [] {
                 return Arr({L(ovl_Script_textbox_get_name_colour, {"VARAZ"}),
                             L(ovl_Script_textbox_get_name_colour, {"Varaz"}),
                             L(ovl_Script_textbox_get_name_colour, {"SILHOUETTE"})});
             },
             "[" + Num(0 + 149 * 256 + 233 * 65536) + ", " + Num(222 + 185 * 256 + 67 * 65536) + ", " +
                 Num(32 + 241 * 256) + "]"},
            {"voices and portraits",
             [] {
                 return Arr({L(ovl_Script_textbox_get_voice, {"SILHOUETTE"}), L(ovl_Script_textbox_get_voice, {"NONE"}),
                             L(ovl_Script_textbox_get_voice, {"MEKA"}),
                             L(ovl_Script_textbox_get_character_sprite, {"SILHOUETTE"}),
                             L(ovl_Script_textbox_get_character_sprite, {"nobody"})});
             },
             "[" + Num(snd::snd_voice_default) + ", " + Num(snd::snd_voice_default) + ", " +
                 Num(snd::snd_voice_meka) + ", " + Num(spr::s_portrait_silhouette) + ", " +
                 Num(spr::s_portrait_default) + "]"},
            {"emotions",
             [] {
                 return Arr({L(ovl_Script_textbox_get_emotion_index, {Value()}),
                             L(ovl_Script_textbox_get_emotion_index, {"SURPRISED"}),
                             L(ovl_Script_textbox_get_emotion_index, {"happy"})});
             },
             "[0, 4, 0]"},
            {"records",
             [] {
                 L(ovl_Script_textbox_add_character, {"MEKA"});
                 L(ovl_Script_textbox_add_character, {"B", -1});
                 L(ovl_Script_textbox_add_character, {"C", 1});
                 L(ovl_Script_textbox_add_character, {"D", 0});
                 return game::ObjectVar_Get(obj::o_textbox, v_text_chars);
             },
             "[{index: 0, name: \"MEKA\", position: -1, sprite: " + Num(spr::s_portrait_meka) +
                 ", state: 27, voice: " + Num(snd::snd_voice_meka) + ", xoff: -192}, {index: 0, name: \"B\", "
                 "position: -1, sprite: " + Num(spr::s_portrait_default) + ", state: 27, voice: " +
                 Num(snd::snd_voice_default) + ", xoff: -192}, {index: 0, name: \"C\", position: 1, sprite: " +
                 Num(spr::s_portrait_default) + ", state: 27, voice: " + Num(snd::snd_voice_default) +
                 ", xoff: 192}, {index: 0, name: \"D\", position: 0, sprite: " + Num(spr::s_portrait_default) +
                 ", state: 27, voice: " + Num(snd::snd_voice_default) + ", xoff: 0}]"},
            {"states",
             [] {
                 auto states = [] {
                     const Value chars = game::ObjectVar_Get(obj::o_textbox, v_text_chars);
                     Value out = Value::NewArray();
                     for (int32_t i = 0; i < chars.Length(); ++i)
                         out[i] = chars.At(i).Get(v_state);
                     out[chars.Length()] = game::ObjectVar_Get(obj::o_textbox, v_text_chars_active);
                     return out;
                 };
                 game::ObjectVar_Set(obj::o_textbox, v_text_chars_active, -1);
                 L(ovl_Script_textbox_set_character_active, {"nobody"});
                 const Value none = states();
                 L(ovl_Script_textbox_set_character_active, {"B"});
                 const Value b = states();
                 L(ovl_Script_textbox_set_character_deactivate_all);
                 return Arr({none, b, states()});
             },
             "[[27, 27, 27, 27, -1], [28, 27, 27, 27, 1], [28, 28, 28, 28, 1]]"},
            {"deactivating none",
             [] {
                 game::ObjectVar_Set(obj::o_textbox, v_text_chars, Value::NewArray());
                 L(ovl_Script_textbox_set_character_deactivate_all);
                 return game::ObjectVar_Get(obj::o_textbox, v_text_chars);
             },
             "[]"},
        },
        {}, WithBox);
}

// Wrapping is measured in the current font: each case's width is the width
// of a piece of its text, so the table holds for any font.
struct Wrap {
    const char* what;
    const char* text;
    const char* measure; // the width is this piece's width (plus `extra`)
    double extra;
    const char* expect;
};
const Wrap kWraps[] = {
    {"no blank", "abcdefghijklmnop", "a", 0, "abcdefghijklmnop"},
    {"overflow on the last blank", "aaaa bbbb cccc", "aaaa bbbb c", 0, "aaaa bbbb\ncccc"},
    {"widest measured piece", "aaaa bbbb cccc", "aaaa bbbb cc", 0, "aaaa bbbb\ncccc"},
    {"last two never measured", "aaaa bbbb cccc", "aaaa bbbb cc", 1, "aaaa bbbb cccc"},
    {"every blank breaks", "aa bb cc", "", 1, "aa\nbb\ncc"},
    {"first word stays whole", "aaaaaaaa bb", "aaa", 0, "aaaaaaaa\nbb"},
    {"no stat pass", "<HP> and <hp>", "", 1000, "<HP> and <hp>"},
};

TEST(Textbox, TextPasses)
{
    std::vector<Case> cases = {{"set up", PrepareTextbox, "undefined"}};
    for (const Wrap& w : kWraps)
        cases.push_back({w.what, [w] {
                             const Value width = f_string_width(nullptr, w.measure) + Value(w.extra);
                             const Value out = L(ovl_Script_textbox_fix_message, {w.text, width});
                             return Arr({out, Equal(f_string_length(nullptr, out), f_string_length(nullptr, w.text))});
                         },
                         "[\"" + std::string(w.expect) + "\", true]"});
    cases.push_back({"default width", [] { return L(ovl_Script_textbox_fix_message, {"a b"}); }, "\"a b\""});
    cases.push_back({"stat icons",
                     [] {
                         return Arr({L(ovl_Script_textbox_get_message_with_stats_icons, {"<HP><HP> <xp> <XP><SPD>"}),
                                     L(ovl_Script_textbox_get_message_with_stats_icons, {"plain"})});
                     },
                     "[\"" + kHp + " HP*" + kHp + " HP* <xp> \xEC\x9C\xBA EXP*\xEC\x9C\xBF Speed*\", \"plain\"]"});
    cases.push_back({"without special characters",
                     [] { return L(ovl_Script_textbox_get_message_without_special_chars, {"{a}~b^*c*[d]|e/c"}); },
                     "\"abc[d]|e/c\""});
    cases.push_back({"lines width",
                     [] {
                         const Value widths = L(ovl_Script_textbox_get_lines_width, {"*ab*\n\n{abc}"});
                         return Arr({Equal(widths.At(0), f_string_width(nullptr, "ab")), widths.At(1),
                                     Equal(widths.At(2), f_string_width(nullptr, "abc")), widths.Length()});
                     },
                     "[true, 0, true, 3]"});
    RunCases(cases, {}, WithBox);
}

TEST(Textbox, CommonStringsAndFonts)
{
    RunCases(
        {
            {"set up", PrepareTextbox, "undefined"},
            {"common strings",
             [] {
                 return Arr({L(ovl_Script_common_get, {"UI_QUEST_END"}), L(ovl_Script_common_get, {"UI_STATS_HP"}),
                             L(ovl_Script_common_get, {"UI_HINT_HEAL"}), L(ovl_Script_common_get, {"NO_SUCH_KEY"}),
                             L(ovl_Script_common_get, {"UI_STATS_STA", "ESP"})});
             },
             "[\"Quest done\", \"HP\", \"Rest to restore " + kHp + " HP*.\", "
             "\"KEY_VALUE_UNEXISTENT_PLEASE_CONTACT_DEVS\", \"Aguante\"]"},
            {"common arrays",
             [] {
                 return Arr({L(ovl_Script_common_get_array, {Value::NewArray()}),
                             L(ovl_Script_common_get_array, {Arr({"UI_STATS_LCK", "UI_STATS_DEF"}), "ESP"})});
             },
             "[[], [\"Suerte\", \"Defensa\"]]"},
            {"fonts",
             [] {
                 Value out = Value::NewArray();
                 int32_t i = 0;
                 for (const Value role : {0, 7, -1, 1, 2, 3, 4})
                     out[i++] = Arr({L(ovl_Script_font_get, {role}), L(ovl_Script_font_get, {role, true})});
                 out[i++] = L(ovl_Script_font_get, {1, false});
                 return out;
             },
             "[[1, 2], [1, 2], [1, 2], [4, 3], [5, 2], [0, 2], [9, 2], 4]"},
        },
        {}, WithBox);
}

TEST(Textbox, Helpers)
{
    RunCases({
        {"rand bounds in either order",
         [] {
             f_random_set_seed(nullptr, 11);
             const Value a = L(ovl_Script_rand, {7, 2});
             f_random_set_seed(nullptr, 11);
             const Value b = L(ovl_Script_rand, {2, 7});
             return Arr({Equal(a, b), GreaterEq(a, 2) && Less(a, 7), L(ovl_Script_rand, {3, 3})});
         },
         "[true, true, 3]"},
        {"irand rounds its bounds",
         [] {
             bool inside = true;
             for (int i = 0; i < 200; ++i) {
                 const Value v = L(ovl_Script_irand, {2.5});
                 const Value w = L(ovl_Script_irand, {-1.5, 1.5});
                 inside = inside && GreaterEq(v, 0) && LessEq(v, 2) && GreaterEq(w, -2) && LessEq(w, 2);
             }
             return inside;
         },
         "true"},
        {"is_between",
         [] {
             return Arr({L(ovl_Script_is_between, {5, 5, 5}), L(ovl_Script_is_between, {5, 6, 1}),
                         L(ovl_Script_is_between, {"a", 0, 9})});
         },
         "[true, false, false]"},
        {"choose_rate",
         [] {
             return Arr({L(ovl_Script_choose_rate, {Arr({"a", 0.5}), Arr({"b", 1}), Arr({"c", 0.2})}),
                         L(ovl_Script_choose_rate, {Arr({"a", 0.5}), Arr({"c", 0.2})})});
         },
         "[\"b\", \"c\"]"},
        {"ds_list_fill",
         [] {
             const Value list = L(ovl_Script_ds_list_fill, {3});
             const Value empty = L(ovl_Script_ds_list_fill, {-2, 1});
             return Arr({f_ds_list_size(nullptr, list), f_ds_list_find_value(nullptr, list, 2),
                         f_ds_list_size(nullptr, empty)});
         },
         "[3, undefined, 0]"},
        // The wait is the runner's own: the game's clock moves on by it (the
        // harness's stepped clock at once, without waiting out the time).
        {"sleep waits its time on the game's clock",
         [] {
             const Value start = f_get_timer(nullptr);
             L(ovl_Script_sleep, {0});
             L(ovl_Script_sleep, {-5});
             const Value none = f_get_timer(nullptr) - start;
             L(ovl_Script_sleep, {8});
             return Arr({none, GreaterEq(f_get_timer(nullptr) - start, 8000)});
         },
         "[0, true]"},
    });
}

} // namespace

namespace {

// A script of the dialogue file run with the dialogue box as self, as the box calls it.
Value OnBox(int32_t code, std::vector<Value> args)
{
    TBObjectBase* box = f_instance_find(nullptr, obj::o_textbox, 0).Target();
    return CallScript(code, box, box, args.data(), int32_t(args.size()));
}

Value BoxState()
{
    return Arr({game::ObjectVar_Get(obj::o_textbox, v_ON), game::ObjectVar_Get(obj::o_textbox, v_i),
                game::ObjectVar_Get(obj::o_textbox, v_STOP),
                game::ObjectVar_Get(obj::o_textbox, v_CHOICE_SELECTION_MODE),
                f_instance_number(nullptr, obj::o_textbox_questions)});
}

std::string Option(const char* message, int32_t icon)
{
    return std::string("{icon: ") + std::to_string(icon) + ", message: \"" + message + "\", prevSelected: false}";
}

TEST(Textbox, Choices)
{
    RunCases(
        {
            {"set up", PrepareTextbox, "undefined"},
            {"options", [] { return L(ovl_Script_textbox_choice_get_choices, {"CHOICE_1"}); },
             "[" + Option("Who are you?", spr::s_choice_neutral) + ", " + Option("Leave me alone.", spr::s_choice_angry) +
                 ", " + Option("...", spr::s_choice_default) + "]"},
            {"no options without a plain id or a file",
             [] {
                 return Arr({L(ovl_Script_textbox_choice_get_choices, {"CHOICE_9"}),
                             L(ovl_Script_textbox_choice_get_choices, {"../CHOICES/CHOICE_0"}),
                             L(ovl_Script_textbox_choice_get_icon, {"OTHER"})});
             },
             "[[], [], " + Num(spr::s_choice_default) + "]"},
            // Opened from the dialogue box (the new box takes its depth); the newest instance is found first.
            {"opening",
             [] {
                 OnBox(ovl_Script_textbox_choice_create, {"CHOICE_9"});
                 const Value none = f_instance_number(nullptr, obj::o_textbox_questions);
                 OnBox(ovl_Script_textbox_choice_create, {"CHOICE_1"});
                 OnBox(ovl_Script_textbox_choice_create, {"CHOICE_2", 2});
                 Value boxes = Value::NewArray();
                 for (int32_t n = 0; n < 2; ++n) {
                     const Value box = f_instance_find(nullptr, obj::o_textbox_questions, n);
                     boxes[n] = Arr({f_variable_instance_get(nullptr, box, "CHOICE_ID"),
                                     f_variable_instance_get(nullptr, box, "selector_index"),
                                     f_array_length(nullptr, f_variable_instance_get(nullptr, box, "choices"))});
                 }
                 const Value counted = f_instance_number(nullptr, obj::o_textbox_questions);
                 f_instance_destroy(nullptr, obj::o_textbox_questions);
                 return Arr({none, counted, boxes});
             },
             "[0, 2, [[\"CHOICE_2\", 2, 4], [\"CHOICE_1\", 0, 3]]]"},
            {"typing marks",
             [] {
                 for (const Var* v : {&v_ON, &v_STOP, &v_CHOICE_SELECTION_MODE})
                     game::ObjectVar_Set(obj::o_textbox, *v, v == &v_ON);
                 game::ObjectVar_Set(obj::o_textbox, v_i, 0);
                 Value out = Value::NewArray();
                 int32_t n = 0;
                 for (const char* pair : {"/q", "a|", "|a", "| ", "|", "/c", "||"}) {
                     const std::string p = pair;
                     OnBox(ovl_Script_textbox_check_special_chars, {p.substr(0, 1), p.substr(1)});
                     out[n++] = BoxState();
                 }
                 return out;
             },
             "[[true, 0, false, false, 0], [true, 0, false, false, 0], [true, 1, false, false, 0], "
             "[true, 2, false, false, 0], [true, 3, false, false, 0], [true, 3, true, true, 1], "
             "[false, 3, true, true, 1]]"},
            // A choice with a dialogue of its own starts it as subtitle lines without a backdrop;
            // any other sets story event 8's alarm with the option.
            {"outcomes",
             [] {
                 const Value lines = OnBox(ovl_Script_textbox_choice_exec_event, {"CHOICE_2", 1});
                 const Value alarm = OnBox(ovl_Script_textbox_choice_exec_event, {"CHOICE_7", 3});
                 return Arr({f_instance_number(nullptr, obj::o_cutscene_ingame_dialogs),
                             f_variable_instance_get(nullptr, lines, "text_id"),
                             f_variable_instance_get(nullptr, lines, "draw_background"),
                             f_variable_instance_get(nullptr, alarm, "ev_id"),
                             f_variable_instance_get(nullptr, alarm, "tgr_data")});
             },
             "[1, \"DIALOG_A0_06\", false, 8, [3]]"},
        },
        {}, WithBox,
        {"CHOICE_9.owo does not exist: no options.", "Choice id ../CHOICES/CHOICE_0 is not a plain id: refused."});
}

} // namespace

} // namespace textbox_test
