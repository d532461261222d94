// The story's screens in a running game, frame by frame: the cutscene
// borders, the event popup, the choice box with scripted input and its
// sounds, the dialogue box a "/c" held, the info trigger's fade and the
// delayed story events.
#include "game_cases.h"

#include "game_index.h"
#include "state.h"
#include "builtin_handles.h"
#include "game_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dialogue_screens_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

Var v_shown_again{"shown_again"}, v_resumed{"resumed"};


// The records imported, the run state of a new game, the input controller,
// the common strings and the 384 x 216 GUI.
void PrepareScreens()
{
    WriteText("data_external", ReadHostFile(GAME_DATA_EXTERNAL));
    L(ovl_Script_import_data_external);
    L(ovl_Script_default_set_settings);
    L(ovl_Script_default_set_file);
    TBObjectBase* caller = f_instance_find(nullptr, obj::o_Controller_main, 0).Target();
    CallScript(ovl_Script_default_set_controls, caller, caller, nullptr, 0);
    game::ObjectVar_Set(obj::o_Controller_main, v_common_strings, L(ovl_Script_init_get_common_strings));
    L(ovl_Script_GUI_init);
}

harness::TestRoom& ScreensRoom(harness::GameHarness& h)
{
    h.BareObject(obj::o_Controller_main);
    harness::TestRoom& room = h.AddRoom("r_test_screens", 384, 216);
    room.Place(obj::o_Controller_main, 0, 0);
    h.Probe(0, "set up", [] {
        PrepareScreens();
        return "";
    });
    return room;
}


using game_calls::CountText;

// For each blank-separated pixel of a probe, "1" when it is the colour, else "0".
std::string Matches(std::string pixels, const std::string& colour)
{
    std::string out;
    for (pixels += " "; !pixels.empty(); pixels.erase(0, pixels.find(' ') + 1))
        out += pixels.substr(0, pixels.find(' ')) == colour ? "1" : "0";
    return out;
}

TEST(DialogueScreens, BordersSlideInAndOut)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    ScreensRoom(h);
    auto size = [] { return harness::ObjectVar(obj::o_cutscene_borders, "size_act"); };
    auto show = [](std::vector<Value> args) {
        return [args] {
            OnController(ovl_Script_cutscene_set_borders, args);
            return CountText(obj::o_cutscene_borders);
        };
    };
    h.Probe(0, "shown", show({}));
    for (int frame : {1, 27, 28, 29})
        h.Probe(frame, "size " + std::to_string(frame), size);
    h.Probe(28, "bands", [] {
        return ViewPixel(10, 2) + " " + ViewPixel(10, 12) + " " + ViewPixel(10, 16) + " " + ViewPixel(10, 100) + " " +
               ViewPixel(10, 213);
    });
    h.Probe(29, "shown twice", show({}));
    h.Probe(30, "hidden", show({0, false}));
    h.Probe(31, "closing", size);
    h.Probe(70, "after 40 steps", [] { return CountText(obj::o_cutscene_borders); });
    h.Probe(71, "after 41 steps", [] { return CountText(obj::o_cutscene_borders); });
    // Hidden while still opening: closing from the height reached; shown again
    // while closing: the same bands open on.
    h.Probe(75, "shown again", show({}));
    h.Probe(80, "hidden early", show({0}));
    h.Probe(81, "closing early", size);
    h.Probe(81, "reopened", [] {
        const Value before = f_instance_find(nullptr, obj::o_cutscene_borders, 0);
        OnController(ovl_Script_cutscene_set_borders, {20});
        return std::to_string(Equal(before, f_instance_find(nullptr, obj::o_cutscene_borders, 0)));
    });
    h.Probe(82, "opening on", size);
    const harness::RunResult r = h.Run(82);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Text("shown"), "1");
    EXPECT_EQ(r.Number("size 1"), 0.5);
    EXPECT_EQ(r.Number("size 27"), 13.5);
    EXPECT_EQ(r.Number("size 28"), 14);
    EXPECT_EQ(r.Number("size 29"), 14);
    EXPECT_EQ(Matches(r.Text("bands"), "07071e"), "11001"); // 1967879: the top band's rows, the bottom band's
    EXPECT_EQ(r.Text("shown twice"), "1");
    EXPECT_NEAR(r.Number("closing"), 13.65, 1e-9);
    EXPECT_EQ(r.Text("after 40 steps"), "1");
    EXPECT_EQ(r.Text("after 41 steps"), "0");
    EXPECT_EQ(r.Text("hidden early"), "1");
    EXPECT_NEAR(r.Number("closing early"), 2.5 - 0.35, 1e-9);
    EXPECT_EQ(r.Text("reopened"), "1");
    EXPECT_NEAR(r.Number("opening on"), 2.65, 1e-9);
    // The bands hide the HUD through the HUD's own script, which is written: no placeholder reports it.
    EXPECT_EQ(r.output.find("ovl_Script_HUD_set_visible is not written yet"), std::string::npos);
}

TEST(DialogueScreens, PopupAppearsStaysAndGoes)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    ScreensRoom(h);
    h.Probe(0, "created", [] {
        OnController(ovl_Script_event_create_alert, {"Game *saved*"});
        return harness::ObjectVar(obj::o_popup_event_box, "t");
    });
    auto state = [] { return harness::ObjectVar(obj::o_popup_event_box, "state"); };
    for (int frame : {39, 40, 159, 160})
        h.Probe(frame, "state " + std::to_string(frame), state);
    h.Probe(6, "line 6", [] { return harness::ObjectVar(obj::o_popup_event_box, "line_size"); });
    h.Probe(7, "line 7", [] { return harness::ObjectVar(obj::o_popup_event_box, "line_size"); });
    h.Probe(2, "widths", [] {
        const Value widths = game::ObjectVar_Get(obj::o_popup_event_box, v_text_width);
        f_draw_set_font(nullptr, L(ovl_Script_font_get, {0}));
        return Show(Arr({widths.Length(), Equal(widths.At(0), f_string_width(nullptr, "Game saved"))}));
    });
    // The banner in the panel colour, its two ends cut away.
    h.Probe(100, "banner", [] {
        return ViewPixel(100, 57) + " " + ViewPixel(300, 66) + " " + ViewPixel(1, 55) + " " + ViewPixel(382, 55) + " " +
               ViewPixel(100, 90);
    });
    h.Probe(259, "after 100 steps out", [] { return CountText(obj::o_popup_event_box); });
    h.Probe(260, "gone", [] { return CountText(obj::o_popup_event_box); });
    const harness::RunResult r = h.Run(260);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Number("created"), 120); // two seconds at 60 steps
    EXPECT_EQ(r.Number("state 39"), 27);
    EXPECT_EQ(r.Number("state 40"), 3);
    EXPECT_EQ(r.Number("state 159"), 3);
    EXPECT_EQ(r.Number("state 160"), 28);
    EXPECT_LT(r.Number("line 6"), 32); // the decorative lines grow out of the centre from the seventh step
    EXPECT_GT(r.Number("line 7"), 32);
    EXPECT_EQ(r.Text("widths"), "[1, true]");
    // The new game's panel colour [7, 7, 50] inside the banner, not at its cut ends nor below it.
    EXPECT_EQ(Matches(r.Text("banner"), "070732"), "11000");
    EXPECT_EQ(r.Text("after 100 steps out"), "1");
    EXPECT_EQ(r.Text("gone"), "0");
}

TEST(DialogueScreens, ChoiceBoxMovesConfirmsAndRecords)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.RecordAudio();
    ScreensRoom(h);
    // One option: up and down keep index 0 and still sound.
    h.Probe(0, "one option", [] {
        WriteText("DATA/CHOICES/CHOICE_ONE.owo", "[{\"TEXT\": {\"ENG\": \"Only this\"}, \"ICON\": \"SAD\"}]");
        OnController(ovl_Script_textbox_choice_create, {"CHOICE_ONE"});
        Self box(f_instance_find(nullptr, obj::o_textbox_questions, 0).Target());
        box[v_CHOICE_FLAG_ID] = 5;
        return Show(Arr({box[v__TEXTBOX_EXISTS].Get(), box[v_depth].Get(), box[v_state].Get()}));
    });
    h.Probe(25, "state 25", [] { return harness::ObjectVar(obj::o_textbox_questions, "state"); });
    h.Probe(26, "state 26", [] { return harness::ObjectVar(obj::o_textbox_questions, "state"); });
    h.Press(20, kKeyZ, 1); // before the box waits for input: ignored
    h.Press(28, kVkUp, 1);
    h.Press(30, kVkDown, 1);
    h.KeyDown(32, kVkUp); // both at once: nothing moves, nothing sounds
    h.KeyDown(32, kVkDown);
    h.KeyUp(33, kVkUp);
    h.KeyUp(33, kVkDown);
    h.Probe(33, "index held", [] { return harness::ObjectVar(obj::o_textbox_questions, "selector_index"); });
    h.Probe(30, "waiting alpha", [] {
        return Show(Arr({game::ObjectVar_Get(obj::o_textbox_questions, v_text_alpha),
                         GreaterEq(game::ObjectVar_Get(obj::o_textbox_questions, v_selector_alpha), 0.14) &&
                             LessEq(game::ObjectVar_Get(obj::o_textbox_questions, v_selector_alpha), 0.46)}));
    });
    h.Press(35, kKeyZ, 1);
    h.Probe(35, "confirmed", [] {
        return Show(Arr({game::ObjectVar_Get(obj::o_textbox_questions, v_state), global[v_LAST_CHOICE].Get(),
                         global[v_flags_choices].Get().At(5)}));
    });
    h.Probe(70, "first gone", [] { return CountText(obj::o_textbox_questions); });
    // Three options: down stops at the end, up comes back.
    h.Probe(70, "three options", [] {
        global[v_flags_choices] = game::Array_Filled(8, -1);
        OnController(ovl_Script_textbox_choice_create, {"CHOICE_1"});
        return CountText(obj::o_textbox_questions);
    });
    for (int frame : {100, 103, 106, 109})
        h.Press(frame, kVkDown, 1);
    h.Press(112, kVkUp, 1);
    h.Probe(109, "at the end", [] { return harness::ObjectVar(obj::o_textbox_questions, "selector_index"); });
    h.Press(115, kKeyZ, 1);
    h.Probe(115, "second confirmed", [] {
        return Show(Arr({global[v_LAST_CHOICE].Get(), global[v_flags_choices].Get().At(5)}));
    });
    h.Probe(150, "second gone", [] { return CountText(obj::o_textbox_questions); });
    h.Probe(150, "subtitles", [] { return CountText(obj::o_cutscene_ingame_dialogs); });
    const harness::RunResult r = h.Run(150);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Text("one option"), "[false, -1010, 27]");
    EXPECT_EQ(r.Number("state 25"), 27);
    EXPECT_EQ(r.Number("state 26"), 3);
    EXPECT_EQ(r.Number("index held"), 0);
    EXPECT_EQ(r.Text("waiting alpha"), "[1, true]");
    EXPECT_EQ(r.Text("confirmed"), "[28, 0, 0]");
    EXPECT_EQ(r.Text("first gone"), "0");
    EXPECT_EQ(r.Text("three options"), "1");
    EXPECT_EQ(r.Number("at the end"), 2);
    EXPECT_EQ(r.Text("second confirmed"), "[1, -1]");
    EXPECT_EQ(r.Text("second gone"), "0");
    // The choice's sounds (the voice blips of the subtitle lines it starts are not menu sounds).
    const std::vector<std::string> sounds = Menu_Sounds(r);
    const std::vector<std::string> expected = {"cursor 1.1", "cursor 0.9", "confirm 1", "cursor 0.9", "cursor 0.9",
                                               "cursor 0.9", "cursor 0.9", "cursor 1.1", "confirm 1"};
    EXPECT_EQ(sounds, expected);
    // The outcomes: "CHOICE_1" starts its subtitle dialogue.
    EXPECT_EQ(r.Text("subtitles"), "1");
}

// A dialogue box of the test's own (an o_textbox child): it counts the
// times its message is shown again and its typing is resumed.
KIT_EVENT(o_test_dialogue, Create_0)
{
    self[v_shown_again] = 0;
    self[v_resumed] = 0;
    self[v_STOP] = false;
    self[v_CHOICE_SELECTION_MODE] = false;
}
KIT_EVENT(o_test_dialogue, Other_10) { self[v_shown_again] += 1; }
KIT_EVENT(o_test_dialogue, Alarm_0)
{
    self[v_resumed] += 1;
    self[v_STOP] = false;
}

TEST(DialogueScreens, AChoiceOpenedByItsMarkLetsTheDialogueGoOn)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.BareObject(obj::o_textbox); // the test's child has only the events below
    const int32_t dialogue = h.AddObject("o_test_dialogue",
                                         {{"Create_0", ovl_Object_o_test_dialogue_Create_0},
                                          {"Other_10", ovl_Object_o_test_dialogue_Other_10},
                                          {"Alarm_0", ovl_Object_o_test_dialogue_Alarm_0}},
                                         -1, obj::o_textbox);
    const int32_t id = ScreensRoom(h).Place(dialogue, 0, 0);
    auto state = [id] {
        std::string out;
        for (const char* v : {"STOP", "CHOICE_SELECTION_MODE", "shown_again", "resumed"})
            out += harness::InstanceVar(id, v) + " ";
        return out + CountText(obj::o_textbox_questions);
    };
    h.Probe(0, "held", [id, state] {
        TBObjectBase* box = f_instance_find(nullptr, id, 0).Target();
        const Value args[] = {"/", "c"};
        CallScript(ovl_Script_textbox_check_special_chars, box, box, args, 2);
        const Value choice = f_instance_find(nullptr, obj::o_textbox_questions, 0);
        return state() + " " + f_variable_instance_get(nullptr, choice, "_TEXTBOX_EXISTS").Text() + " " +
               std::to_string(f_array_length(nullptr, f_variable_instance_get(nullptr, choice, "choices")).Int());
    });
    h.Press(30, kKeyZ, 1);
    h.Probe(80, "released", state);
    h.Probe(80, "story event 8", [] { return CountText(obj::o_setter_alarm); });
    const harness::RunResult r = h.Run(80);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Text("held"), "1 1 0 0 1 1 2"); // held, a box of CHOICE_0's two options
    // Typing goes on after the mark: the message is not shown again, so its "/c" opens no second box.
    EXPECT_EQ(r.Text("released"), "0 0 0 1 0");
}

// The player of the info trigger's tests: any parent_Player instance.
KIT_EVENT(o_test_player, Create_0) {}

TEST(DialogueScreens, InfoTriggerFadesWithThePlayer)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    BarePlayer(h); // the trigger reads only where a player stands
    const int32_t player = h.AddObject("o_test_player", {{"Create_0", ovl_Object_o_test_player_Create_0}},
                                       spr::s_block, obj::parent_Player);
    harness::TestRoom& room = ScreensRoom(h);
    const int32_t who = room.Place(player, 104, 104);
    static int32_t trigger = 0;
    auto phase = [] { return harness::InstanceVar(trigger, "msg_alpha_t"); };
    // Made after the common strings are loaded, its message set before its Create.
    h.Probe(0, "message", [] {
        global[v_Settings][v_VISUAL][v_fullscreen] = false; // windowed: the panel at GUI size 1
        const Value made = OnController(ovl_Script_instance_create,
                                        {100, 100, obj::o_tgr_info, -1000,
                                         Obj({{"msg_id", "UI_TUTORIAL_01"}, {"msg_keys", Arr({8})}})});
        trigger = int32_t(f_real(nullptr, made).Real());
        return f_variable_instance_get(nullptr, made, "msg_text").Text();
    });
    for (int frame : {1, 44, 45, 46})
        h.Probe(frame, "in " + std::to_string(frame), phase);
    h.Probe(45, "alpha", [] { return harness::InstanceVar(trigger, "msg_alpha"); });
    h.Probe(50, "leave", [who] {
        Self(f_instance_find(nullptr, who, 0).Target())[v_x] = 300;
        return "";
    });
    for (int frame : {51, 72, 73, 74})
        h.Probe(frame, "out " + std::to_string(frame), phase);
    h.Probe(74, "panel", [] {
        Self t(f_instance_find(nullptr, trigger, 0).Target());
        return Show(Arr({f_surface_exists(nullptr, t[v_surf_msg].Get()), t[v__GUI_SIZE].Get()}));
    });
    // Its hitbox: its 16 x 16 mask's box at (100, 100), in the hitbox colour.
    h.Probe(74, "hitbox", [] { return Show(Self(f_instance_find(nullptr, trigger, 0).Target())[v_hitbox].Get()); });
    // A trigger tied to a flag already set is gone as it is made; with flag -1 it stays.
    h.Probe(75, "flagged", [] {
        Value flags = global[v_flags_events].Get();
        Value act = flags.At(1);
        act[0] = true;
        flags[1] = act;
        global[v_flags_events] = flags;
        const Value kept = OnController(ovl_Script_instance_create, {0, 0, obj::o_tgr_info, -1000, Obj({{"del_flag", -1}})});
        const Value gone = OnController(ovl_Script_instance_create, {0, 0, obj::o_tgr_info, -1000, Obj({{"del_flag", 0}})});
        return Show(Arr({f_instance_exists(nullptr, kept), f_instance_exists(nullptr, gone)}));
    });
    const harness::RunResult r = h.Run(75);
    ExpectCleanRun(r);
    EXPECT_NE(r.Text("message").find("%key%"), std::string::npos) << r.Text("message");
    EXPECT_EQ(r.Number("in 1"), 2);
    EXPECT_EQ(r.Number("in 44"), 88);
    EXPECT_EQ(r.Number("in 45"), 90);
    EXPECT_EQ(r.Number("in 46"), 90);
    EXPECT_EQ(r.Number("alpha"), 1);
    EXPECT_EQ(r.Number("out 51"), 86);
    EXPECT_EQ(r.Number("out 72"), 2);
    EXPECT_EQ(r.Number("out 73"), -2);
    EXPECT_EQ(r.Number("out 74"), -2);
    EXPECT_EQ(r.Text("panel"), "[1, 1]");
    EXPECT_EQ(r.Text("hitbox"), "[100, 100, 116, 116, 65280]");
    EXPECT_TRUE(harness::SplitPlaceholders(r.errors).unwritten.empty()) << r.output;
    EXPECT_EQ(r.Text("flagged"), "[1, 0]");
}

// A story event scheduled with no delay starts on the next step.
TEST(DialogueScreens, DelayedEventsFire)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    ScreensRoom(h);
    h.Probe(0, "scheduled", [] {
        OnController(ovl_Script_cutscene_set_borders, {});
        OnController(ovl_Script_event_set_alarm, {8, 0});
        return CountText(obj::o_setter_alarm) + " " + CountText(obj::o_cutscene_borders);
    });
    // Story event 8 moves the borders out: at a height of 0 they are gone in the same step.
    h.Probe(1, "fired", [] { return CountText(obj::o_setter_alarm) + " " + CountText(obj::o_cutscene_borders); });
    const harness::RunResult r = h.Run(1);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Text("scheduled"), "1 1");
    EXPECT_EQ(r.Text("fired"), "0 0");
}

} // namespace

} // namespace dialogue_screens_test
