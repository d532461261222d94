// The dialogue box in a running game, frame by frame with scripted keys: its
// start, the typewriter with its pauses, the portraits' slides, advancing,
// skipping and the end event; the intro band, the item box, the subtitle
// lines, the cutscene prompts and the credits roll.
#include "game_calls.h"
#include "game_cases.h"

#include "game_index.h"
#include "state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dialogue_box_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

// "jump" and "start" on the default keyboard map; the input controller sees keys from frame 5 on.

// The records imported, a new game's run state with one player named "Ana",
// the input controller, the common strings, the 384 x 216 GUI and the test's
// own dialogues.
void PrepareDialogueBox()
{
    WriteText("data_external", ReadHostFile(GAME_DATA_EXTERNAL));
    L(ovl_Script_import_data_external);
    L(ovl_Script_default_set_settings);
    L(ovl_Script_default_set_file);
    TBObjectBase* caller = f_instance_find(nullptr, obj::o_Controller_main, 0).Target();
    CallScript(ovl_Script_default_set_controls, caller, caller, nullptr, 0);
    game::ObjectVar_Set(obj::o_Controller_main, v_common_strings, L(ovl_Script_init_get_common_strings));
    const Value players = f_ds_list_create(nullptr);
    f_ds_list_add(nullptr, players,
                  Obj({{"OTHER", Obj({{"NAME", "Ana"}})}, {"BASE", Obj({{"HP", 50}})}, {"TOTAL", Obj({{"HP", 100}})}}));
    game::ObjectVar_Set(obj::o_Controller_main, v_players_list, players);
    game::ObjectVar_Set(obj::o_Controller_main, v_items_list, L(ovl_Script_item_set_list));
    game::ObjectVar_Set(obj::o_Controller_main, v_AUDIOCH_NEXT, false);
    global[v___AudioChannel] = Arr({0, 1});
    global[v_Player_id] = 0;
    L(ovl_Script_GUI_init);
    auto message = [](const char* who, const char* side, const char* text) {
        return std::string("{\"CHAR\": \"") + who + "\", \"POS\": \"" + side + "\", \"TEXT\": {\"ENG\": \"" + text +
               "\"}}";
    };
    WriteText("DATA/DIALOGS/DIALOG_T_00.owo", "[" + message("VARAZ", "LEFT", "Hi, you. Go") + "]");
    WriteText("DATA/DIALOGS/DIALOG_T_01.owo",
              "[" + message("VARAZ", "LEFT", "A") + ", " + message("MEKA", "RIGHT", "B") + ", " +
                  message("SAMMY", "RIGHT", "C") + ", " + message("MEKA", "RIGHT", "D") + "]");
}

harness::TestRoom& DialogueBoxRoom(harness::GameHarness& h)
{
    h.BareObject(obj::o_Controller_main);
    harness::TestRoom& room = h.AddRoom("r_test_dialogue_box", 384, 216);
    room.Place(obj::o_Controller_main, 0, 0);
    h.Probe(0, "set up", [] {
        PrepareDialogueBox();
        return "";
    });
    return room;
}

using game_calls::CountText;

// Variables of the object's first instance, blank-separated.
std::string Vars(int32_t object, std::vector<const char*> names)
{
    std::string out;
    for (const char* n : names)
        out += (out.empty() ? "" : " ") + harness::ObjectVar(object, n);
    return out;
}

// The speakers' records of the box: "name state xoff" each, blank-separated.
std::string Roster()
{
    const Value chars = game::ObjectVar_Get(obj::o_textbox, v_text_chars);
    std::string out;
    for (int32_t k = 0; k < chars.Length(); ++k) {
        const Value c = chars.At(k);
        char text[64];
        std::snprintf(text, sizeof text, "%s%s %g %g", k > 0 ? ", " : "", c.Get(v_name).Text().c_str(),
                      c.Get(v_state).Real(), c.Get(v_xoff).Real());
        out += text;
    }
    return out;
}

// How many times the log says the end event's story event was scheduled.
size_t EndEvents(const harness::RunResult& r)
{
    size_t n = 0;
    for (size_t at = 0; (at = r.output.find("CUSTOM ALARM INDEX 8 IN 1 FRAMES", at)) != std::string::npos; ++at)
        ++n;
    return n;
}

TEST(DialogueBox, StartsAfterItsFirstFrameAndTypesWithPauses)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    DialogueBoxRoom(h);
    const std::vector<const char*> typing = {"ON", "STOP", "_CHAR_COUNT", "_FINAL_STRING"};
    h.Probe(0, "created", [] {
        OnController(ovl_Script_textbox_create, {"DIALOG_T_00"});
        Self box(f_instance_find(nullptr, obj::o_textbox, 0).Target());
        return Vars(obj::o_textbox, {"ON", "box_alpha", "text_msg", "depth"}) + " " + box[v_alarm][1].Text() + " " +
               Roster();
    });
    for (int frame : {1, 12, 13, 57, 58, 73, 74, 133, 134, 145, 146})
        h.Probe(frame, "typing " + std::to_string(frame), [typing] { return Vars(obj::o_textbox, typing); });
    h.Probe(1, "alpha 1", [] { return harness::ObjectVar(obj::o_textbox, "box_alpha"); });
    h.Probe(17, "alpha 17", [] { return harness::ObjectVar(obj::o_textbox, "box_alpha"); });
    h.Probe(30, "alpha 30", [] { return harness::ObjectVar(obj::o_textbox, "box_alpha"); });
    const harness::RunResult r = h.Run(146);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Text("created"), "0 0  -1005 1 ");
    // One character every four steps; ", " holds 45 steps and ". " 60.
    EXPECT_EQ(r.Text("typing 1"), "1 0 0.25 ");
    EXPECT_EQ(r.Text("typing 12"), "1 0 3 Hi");
    EXPECT_EQ(r.Text("typing 13"), "1 1 3 Hi,");
    EXPECT_EQ(r.Text("typing 57"), "1 1 3 Hi,");
    EXPECT_EQ(r.Text("typing 58"), "1 0 4.25 Hi, ");
    EXPECT_EQ(r.Text("typing 73"), "1 0 8 Hi, you");
    EXPECT_EQ(r.Text("typing 74"), "1 1 8 Hi, you.");
    EXPECT_EQ(r.Text("typing 133"), "1 1 8 Hi, you.");
    EXPECT_EQ(r.Text("typing 134"), "1 0 9.25 Hi, you. ");
    EXPECT_EQ(r.Text("typing 145"), "1 0 12 Hi, you. Go");
    EXPECT_EQ(r.Text("typing 146"), "1 0 12 Hi, you. Go");
    EXPECT_NEAR(r.Number("alpha 1"), 0.05, 1e-9);
    EXPECT_NEAR(r.Number("alpha 17"), 0.85, 1e-9);
    EXPECT_EQ(r.Number("alpha 30"), 0.85);
}

// Each speaker slides in from where it stands: a new one from 192 units
// off its side, one that slid out from its exit (-192 on the left, 576 on
// the right). The end mark sends everyone away, the box fades out in 17
// steps and its end event runs once.
TEST(DialogueBox, PortraitsSlideAndTheEndEventRunsOnce)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    DialogueBoxRoom(h);
    h.Probe(0, "created", [] {
        OnController(ovl_Script_textbox_create, {"DIALOG_T_01"});
        return "";
    });
    h.Probe(1, "first", Roster);
    h.Press(20, kKeyZ, 1);
    h.Probe(20, "second", Roster);
    h.Press(80, kKeyZ, 1);
    h.Probe(80, "third", Roster);
    h.Probe(81, "sliding", Roster);
    h.Probe(380, "gone right", Roster);
    h.Press(381, kKeyZ, 1);
    h.Probe(381, "back", Roster);
    h.Probe(381, "speaker", [] { return Vars(obj::o_textbox, {"i", "text_name", "text_voice", "text_chars_active"}); });
    h.Press(450, kKeyZ, 1);
    h.Probe(451, "end", [] { return Vars(obj::o_textbox, {"ON", "text_lenght", "text_name"}) + " " + Roster(); });
    h.Probe(467, "fading", [] { return CountText(obj::o_textbox); });
    h.Probe(468, "closed", [] { return CountText(obj::o_textbox); });
    const harness::RunResult r = h.Run(470);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Text("first"), "VARAZ 27 -192");
    EXPECT_EQ(r.Text("second"), "VARAZ 27 -25.9364, MEKA 27 192");
    EXPECT_EQ(r.Text("third"), "VARAZ 3 0, MEKA 28 0, SAMMY 27 192");
    EXPECT_EQ(r.Text("sliding"), "VARAZ 3 0, MEKA 28 14.4, SAMMY 27 172.8");
    EXPECT_EQ(r.Text("gone right"), "VARAZ 3 0, MEKA 3 576, SAMMY 3 0");
    EXPECT_EQ(r.Text("back"), "VARAZ 3 0, MEKA 27 576, SAMMY 28 0");
    EXPECT_EQ(r.Text("speaker"), "3 MEKA " + std::to_string(snd::snd_voice_meka) + " 1");
    // The terminator row changes neither the length nor the speaker.
    EXPECT_EQ(r.Text("end"), "0 1 MEKA VARAZ 28 0, MEKA 28 0, SAMMY 28 478.108");
    EXPECT_EQ(r.Text("fading"), "1");
    EXPECT_EQ(r.Text("closed"), "0");
    EXPECT_EQ(EndEvents(r), 1u);
}

// "start" while typing skips: the box closes and its end event runs once.
// A dialogue without a file skips too: its placeholder is its last message.
TEST(DialogueBox, SkippingClosesTheBoxOnce)
{
    for (const char* id : {"DIALOG_T_01", "DIALOG_T_NOWHERE"}) {
        harness::GameHarness h;
        ASSERT_TRUE(h.Ready()) << h.Error();
        DialogueBoxRoom(h);
        h.Probe(0, "created", [id] {
            OnController(ovl_Script_textbox_create, {id});
            return "";
        });
        h.Press(6, kKeyEnter, 1);
        h.Probe(6, "skipped", [] { return Vars(obj::o_textbox, {"ON", "i"}); });
        // Skipped at an opacity of 0.25, the box fades out in 5 steps.
        h.Probe(10, "closing", [] { return CountText(obj::o_textbox); });
        h.Probe(11, "closed", [] { return CountText(obj::o_textbox); });
        const harness::RunResult r = h.Run(26);
        ExpectCleanRun(r);
        EXPECT_EQ(r.Text("skipped"), "0 0") << id;
        EXPECT_EQ(r.Text("closing"), "1") << id;
        EXPECT_EQ(r.Text("closed"), "0") << id;
        EXPECT_EQ(EndEvents(r), 1u) << id;
    }
}

// The band makes the box after 180 steps; with a box already open that
// box takes the dialogue and no second one is made.
TEST(DialogueBox, IntroHandsOverAfterThreeSeconds)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    DialogueBoxRoom(h);
    h.Probe(0, "intro", [] {
        OnController(ovl_Script_textbox_create, {"DIALOG_T_00", true, 2});
        return CountText(obj::o_textbox_intro) + " " + CountText(obj::o_textbox);
    });
    h.Probe(40, "band", [] { return Vars(obj::o_textbox_intro, {"alpha", "state"}); });
    h.Probe(179, "waiting", [] { return CountText(obj::o_textbox); });
    h.Probe(180, "handed over",
            [] { return CountText(obj::o_textbox) + " " + Vars(obj::o_textbox, {"text_id", "box_screen_position"}); });
    h.Probe(262, "first band gone", [] { return CountText(obj::o_textbox_intro); });
    h.Probe(262, "second intro", [] {
        OnController(ovl_Script_textbox_create, {"DIALOG_T_01", true});
        return CountText(obj::o_textbox_intro) + " " + CountText(obj::o_textbox);
    });
    h.Probe(442, "one box", [] { return CountText(obj::o_textbox) + " " + harness::ObjectVar(obj::o_textbox, "text_id"); });
    const harness::RunResult r = h.Run(442);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Text("intro"), "1 0");
    EXPECT_EQ(r.Text("band").substr(0, 4), "1.00");
    EXPECT_EQ(r.Text("waiting"), "0");
    EXPECT_EQ(r.Text("handed over"), "1 DIALOG_T_00 2");
    EXPECT_EQ(r.Text("first band gone"), "0");
    EXPECT_EQ(r.Text("second intro"), "1 1");
    EXPECT_EQ(r.Text("one box"), "1 DIALOG_T_01");
}

// An item box whose item was never set shows item 0; it fades in over 40
// steps and folds away in 20 when the dialogue box shows its next message.
TEST(DialogueBox, ItemBoxShowsItsItemAndGoesWithTheNextMessage)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    DialogueBoxRoom(h);
    h.Probe(0, "made", [] {
        OnController(ovl_Script_instance_create, {100, 100, obj::o_textbox_itembox});
        return Vars(obj::o_textbox_itembox, {"item_sprite", "state", "depth"});
    });
    h.Probe(1, "resolved", [] {
        return std::to_string(Equal(game::ObjectVar_Get(obj::o_textbox_itembox, v_item_sprite),
                                    L(ovl_Script_item_get_sprite, {0})));
    });
    h.Probe(39, "fading in", [] { return harness::ObjectVar(obj::o_textbox_itembox, "state"); });
    h.Probe(40, "shown", [] { return harness::ObjectVar(obj::o_textbox_itembox, "state"); });
    h.Probe(40, "dialogue", [] {
        OnController(ovl_Script_textbox_create, {"DIALOG_T_00"});
        return "";
    });
    h.Probe(41, "told", [] { return harness::ObjectVar(obj::o_textbox_itembox, "state"); });
    h.Probe(59, "leaving", [] { return CountText(obj::o_textbox_itembox); });
    h.Probe(60, "gone", [] { return CountText(obj::o_textbox_itembox); });
    const harness::RunResult r = h.Run(61);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Text("made"), std::to_string(spr::s_mask_passable) + " in -995");
    EXPECT_EQ(r.Text("resolved"), "1");
    EXPECT_EQ(r.Text("fading in"), "in");
    EXPECT_EQ(r.Text("shown"), "wait");
    EXPECT_EQ(r.Text("told"), "out");
    EXPECT_EQ(r.Text("leaving"), "1");
    EXPECT_EQ(r.Text("gone"), "0");
}

// Subtitle lines dismissed with "start" fade out and go, with one end
// event; lines of a dialogue without a file show the placeholder once and end.
TEST(DialogueBox, SubtitlesDismissAndEnd)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    DialogueBoxRoom(h);
    h.Probe(0, "started", [] {
        const Value lines = OnController(ovl_Script_textbox_subt_create, {"DIALOG_T_00"});
        Self(lines.Target())[v_can_skip] = true;
        return Vars(obj::o_cutscene_ingame_dialogs, {"i", "text_name", "text_lenght", "depth"});
    });
    h.Press(30, kKeyEnter, 1);
    h.Probe(30, "dismissed", [] { return harness::ObjectVar(obj::o_cutscene_ingame_dialogs, "disappear"); });
    h.Probe(60, "fading", [] { return CountText(obj::o_cutscene_ingame_dialogs); });
    h.Probe(80, "gone", [] { return CountText(obj::o_cutscene_ingame_dialogs); });
    h.Probe(80, "missing", [] {
        OnController(ovl_Script_textbox_subt_create, {"DIALOG_T_NOWHERE"});
        return harness::ObjectVar(obj::o_cutscene_ingame_dialogs, "text_name");
    });
    h.Probe(900, "missing ended", [] { return CountText(obj::o_cutscene_ingame_dialogs); });
    const harness::RunResult r = h.Run(900);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Text("started"), "0 VARAZ 11 -1005");
    EXPECT_EQ(r.Text("dismissed"), "1");
    EXPECT_EQ(r.Text("fading"), "1");
    EXPECT_EQ(r.Text("gone"), "0");
    EXPECT_EQ(r.Text("missing"), "Paco");
    EXPECT_EQ(r.Text("missing ended"), "0");
    EXPECT_EQ(EndEvents(r), 2u);
}

// A hold prompt fills one unit a held step, drops four a released one,
// and completes 30 held steps after it is full.
TEST(DialogueBox, HoldPromptFillsAndCompletes)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    DialogueBoxRoom(h).Place(obj::o_Controller_cutscenes, 0, 0);
    h.Probe(0, "prompt", [] {
        OnController(ovl_Script_cutscene_start, {});
        OnController(ovl_Script_cutscene_set_key, {16, 2, 8});
        OnController(ovl_Script_cutscene_set_timer, {10, 9});
        return Vars(obj::o_Controller_cutscenes, {"ON", "TIMER", "KEY_HOLD_VALUE"});
    });
    h.KeyDown(10, kKeyZ);
    h.Probe(20, "held 10", [] { return harness::ObjectVar(obj::o_Controller_cutscenes, "KEY_HOLD_VALUE"); });
    h.KeyUp(21, kKeyZ);
    h.Probe(21, "released", [] { return harness::ObjectVar(obj::o_Controller_cutscenes, "KEY_HOLD_VALUE"); });
    h.Probe(23, "emptied", [] { return harness::ObjectVar(obj::o_Controller_cutscenes, "KEY_HOLD_VALUE"); });
    h.KeyDown(30, kKeyZ);
    h.Probe(130, "full", [] { return harness::ObjectVar(obj::o_Controller_cutscenes, "KEY_HOLD_VALUE"); });
    h.Probe(160, "almost", [] { return Vars(obj::o_Controller_cutscenes, {"TIMER_ON", "KEY_HOLD_VALUE"}); });
    h.Probe(161, "complete", [] { return Vars(obj::o_Controller_cutscenes, {"TIMER_ON", "KEY_HOLD_VALUE"}); });
    const harness::RunResult r = h.Run(162);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Text("prompt"), "1 600 0");
    EXPECT_EQ(r.Number("held 10"), 10);
    EXPECT_EQ(r.Number("released"), 6); // held from the step after the press; a released step takes 4
    EXPECT_EQ(r.Number("emptied"), 0);
    EXPECT_EQ(r.Number("full"), 100);
    // Thirty additions of 1/30 fall short of 101 by less than the comparison's tolerance.
    EXPECT_EQ(r.Text("almost"), "1 100.99999999999994");
    EXPECT_EQ(r.Text("complete"), "0 101");
}

// The story events a custom alarm waits to start.
std::string Alarms()
{
    std::string out;
    for (int32_t i = 0; i < harness::InstanceCount(obj::o_setter_alarm); ++i)
        out += (out.empty() ? "" : " ") +
               Show(f_variable_instance_get(nullptr, f_instance_find(nullptr, obj::o_setter_alarm, i), "ev_id"));
    return out;
}

// A mash prompt loses 0.3 a step and gains 4 a press: pressed every other
// step it is won when its second runs out, left alone it is lost. A choice
// highlights the slot of a lone direction that has an event (left and up
// together change nothing, down's slot has none), takes it on jump and
// schedules its event 1.25 seconds later, then ignores the keys; one whose
// time runs out takes the highlighted slot, records it and schedules its
// event 1.5 seconds later. (The events are ids the story lacks: the log
// names each one started.)
TEST(DialogueBox, MashAndChoicePromptsResolve)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    DialogueBoxRoom(h).Place(obj::o_Controller_cutscenes, 0, 0);
    constexpr int32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40;
    auto mash = [](double won, double lost) {
        OnController(ovl_Script_cutscene_start, {});
        OnController(ovl_Script_cutscene_set_key, {16, 4, won});
        OnController(ovl_Script_cutscene_set_mash, {50, 60, 1});
        OnController(ovl_Script_cutscene_set_timer, {1, lost});
        return std::string();
    };
    h.Probe(1, "mash", [mash] { return mash(901, 902); });
    h.Probe(2, "fell", [] { return harness::ObjectVar(obj::o_Controller_cutscenes, "KEY_MASH_VALUE"); });
    for (int f = 4; f < 62; f += 2)
        h.Press(f, kKeyZ, 1);
    h.Probe(70, "mash won", [] { return harness::ObjectVar(obj::o_Controller_cutscenes, "TIMER_ON"); });
    h.Probe(80, "mash again", [mash] { return mash(903, 904); });
    h.Probe(150, "mash lost", [] { return harness::ObjectVar(obj::o_Controller_cutscenes, "TIMER_ON"); });
    h.Probe(160, "choice", [] {
        OnController(ovl_Script_cutscene_start, {});
        OnController(ovl_Script_cutscene_set_key, {16, 1, -1});
        OnController(ovl_Script_cutscene_set_selection, {7, Arr({"a", "b", "c", ""}), Arr({911, 912, 913, -4})});
        OnController(ovl_Script_cutscene_set_timer, {2, 915});
        return std::string();
    });
    auto picked = [] { return Vars(obj::o_Controller_cutscenes, {"CHOICE_KEY_SELECTED", "CHOICE_LOCK"}) + " |" + Alarms(); };
    h.Press(165, kLeft, 1);
    h.Press(165, kUp, 1);
    h.Probe(167, "left and up", picked);
    h.Press(170, kDown, 1);
    h.Probe(172, "down", picked);
    h.Press(175, kRight, 1);
    h.Probe(177, "right", picked);
    h.Press(180, kKeyZ, 1);
    h.Probe(182, "taken", picked);
    h.Probe(182, "timer at lock", [] { return harness::ObjectVar(obj::o_Controller_cutscenes, "TIMER"); });
    h.Press(185, kLeft, 1);
    h.Probe(187, "locked", [] { return Vars(obj::o_Controller_cutscenes, {"CHOICE_KEY_SELECTED", "TIMER"}); });
    h.Probe(270, "timed choice", [] {
        OnController(ovl_Script_cutscene_start, {});
        OnController(ovl_Script_cutscene_set_key, {16, 1, -1});
        OnController(ovl_Script_cutscene_set_selection, {8, Arr({"a", "b", "", ""}), Arr({921, 922, -4, -4})});
        OnController(ovl_Script_cutscene_set_timer, {0.5, 925});
        return std::string();
    });
    h.Press(275, kUp, 1);
    h.Probe(305, "timed out", [] {
        return Vars(obj::o_Controller_cutscenes, {"CHOICE_KEY_SELECTED", "CHOICE_LOCK", "TIMER_ON"}) + " " +
               Show(global[v_LAST_CHOICE].Get()) + " |" + Alarms();
    });
    const harness::RunResult r = h.Run(305);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Number("fell"), 49.7);
    EXPECT_EQ(r.Text("mash won"), "0");
    EXPECT_EQ(r.Text("mash lost"), "0");
    for (const char* event : {"901", "904", "913"})
        EXPECT_NE(r.output.find(std::string("Event ") + event + " not found"), std::string::npos) << event;
    for (const char* event : {"902", "903", "911", "912", "915", "922", "925"})
        EXPECT_EQ(r.output.find(std::string("Event ") + event + " not found"), std::string::npos) << event;
    EXPECT_EQ(r.Text("left and up"), "-1 0 |");
    EXPECT_EQ(r.Text("down"), "-1 0 |");
    EXPECT_EQ(r.Text("right"), "2 0 |");
    EXPECT_EQ(r.Text("taken"), "2 1 |913");
    EXPECT_EQ(r.Text("locked"), "2 " + r.Text("timer at lock"));
    EXPECT_EQ(r.Text("timed out"), "1 1 0 1 |922");
}

// The credits show six pages, 507 steps each, and go when the dark has faded.
TEST(DialogueBox, CreditsEndAtTheirStep)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    DialogueBoxRoom(h).Place(obj::o_cutscene_credits_roll, 0, 0);
    for (int frame : {506, 507, 2535})
        h.Probe(frame, "page " + std::to_string(frame),
                [] { return harness::ObjectVar(obj::o_cutscene_credits_roll, "text_label"); });
    h.Probe(3257, "last step", [] { return CountText(obj::o_cutscene_credits_roll); });
    h.Probe(3258, "ended", [] { return CountText(obj::o_cutscene_credits_roll); });
    const harness::RunResult r = h.Run(3258);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Number("page 506"), 0);
    EXPECT_EQ(r.Number("page 507"), 1);
    EXPECT_EQ(r.Number("page 2535"), 5);
    EXPECT_EQ(r.Text("last step"), "1");
    EXPECT_EQ(r.Text("ended"), "0");
}

} // namespace

} // namespace dialogue_box_test
