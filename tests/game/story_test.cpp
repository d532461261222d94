// The story of acts 0 and 1 in a running game: the act logo's phases, the
// quick-time chain under scripted keys (met, then run out), the new-area
// banner once per zone (and for a zone the names table lacks), the skill
// window opened and closed with the jump key, the story-event table, and
// act 0's end carried through the game's own rooms into act 1.
#include "boot_room.h"
#include "game_calls.h"
#include "game_cases.h"
#include "game_index.h"
#include "state.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace story_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;
using boot_room::kArrive;


std::string CurrentRoomName() { return f_room_get_name(nullptr, std::stoi(harness::CurrentRoom())).Text(); }

using game_calls::G;
using game_calls::MainSelf;
using game_calls::M;
using game_calls::First;
std::string ObjectV(int32_t object, const char* name) { return Show(f_variable_instance_get(nullptr, First(object), name)); }
using game_calls::CountText;
std::string Prompt()
{
    return ObjectV(obj::o_Controller_cutscenes, "ON") + " " + ObjectV(obj::o_Controller_cutscenes, "KEY") + " " +
           ObjectV(obj::o_Controller_cutscenes, "NEXT_EVENT_ID");
}

// The story events a custom alarm waits to start, in creation order.
std::string Alarms()
{
    std::string out;
    for (int32_t i = 0; i < f_instance_number(nullptr, obj::o_setter_alarm).Int(); ++i)
        out += (out.empty() ? "" : " ") +
               Show(f_variable_instance_get(nullptr, f_instance_find(nullptr, obj::o_setter_alarm, i), "ev_id"));
    return out;
}

// The player's health in its record.
// A placed player's variables that the camera reads as it follows it.
std::vector<std::pair<std::string, harness::Scalar>> StandingStill()
{
    return {{"state", 3.0}, {"yspd", 0.0}, {"image_xscale", 1.0}};
}

std::string Hp()
{
    const Value list = game::ObjectVar_Get(obj::o_Controller_main, v_players_list);
    return Show(Member(Member(f_ds_list_find_value(nullptr, list, G("Player_id")), "BASE"), "HP"));
}

TEST(Story, TheActLogoAppearsHoldsAndLeavesIn165And200And100Steps)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    boot_room::Add(h, "r_test_act_logo", 384, 216);
    // The banner then goes on to a plain room of the test's in place of act 1's first.
    const int32_t next = h.AddRoom("r_test_act_one", 384, 216, false).Index();
    h.Probe(kArrive, "made", [next] {
        f_variable_global_set(nullptr, "ACT", 1);
        M(ovl_Script_event_start, {42});
        const std::string made = ObjectV(obj::o_vfx_act_logo, "ROOM_NEXT") + " " + ObjectV(obj::o_vfx_act_logo, "depth") + " " +
                                 ObjectV(obj::o_vfx_act_logo, "text_act");
        f_variable_instance_set(nullptr, First(obj::o_vfx_act_logo), "ROOM_NEXT", next);
        return made;
    });
    auto state = [] { return ObjectV(obj::o_vfx_act_logo, "state"); };
    for (int step : {164, 165, 364, 365})
        h.Probe(kArrive + step, std::to_string(step), state);
    auto full = [] {
        const Value alpha = f_variable_instance_get(nullptr, First(obj::o_vfx_act_logo), "image_alpha");
        return Show(Value(alpha.Real() > 0.99999));
    };
    h.Probe(kArrive + 99, "alpha 99", full);
    h.Probe(kArrive + 100, "alpha 100", full);
    h.Probe(kArrive + 464, "464", [] { return CountText(obj::o_vfx_act_logo) + " " + CountText(obj::o_transition_zone); });
    h.Probe(kArrive + 465, "465", [] {
        return CountText(obj::o_vfx_act_logo) + " " + CountText(obj::o_transition_zone) + " " +
               ObjectV(obj::o_transition_zone, "GOTO") + " " + Alarms();
    });
    // The alarm counts 2.66 seconds (159 whole steps) on in the new room,
    // then settles act 1: its flag 1 is set.
    auto settled = [] { return Alarms() + "|" + Show(M(ovl_Script_flag_get, {1, 1})); };
    h.Probe(kArrive + 465 + 158, "before settling", settled);
    h.Probe(kArrive + 465 + 159, "settled", settled);
    const harness::RunResult r = h.Run(kArrive + 465 + 159);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("made"), std::to_string(rm::r_Zeruzadu_HQ_00_00) + " -1005 \"Act 1\"");
    EXPECT_EQ(r.Text("164"), "i27");
    EXPECT_EQ(r.Text("165"), "i3");
    EXPECT_EQ(r.Text("alpha 99"), "false");
    EXPECT_EQ(r.Text("alpha 100"), "true");
    EXPECT_EQ(r.Text("364"), "i3");
    EXPECT_EQ(r.Text("365"), "i28");
    EXPECT_EQ(r.Text("464"), "1 0");
    EXPECT_EQ(r.Text("465"), "0 1 " + std::to_string(next) + " 43");
    EXPECT_EQ(r.Text("before settling"), "43|-1");
    EXPECT_EQ(r.Text("settled"), "|true");
}

// The quick-time chain: up met in time leads to the second prompt (left,
// 2.5 seconds); left is never pressed, so that prompt runs out and the bad
// ending hits the player for 25, ignoring defence, and closes the prompt.
TEST(Story, AQuickTimePromptMetGoesOnAndOneRunOutEndsInAHit)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    boot_room::Add(h, "r_test_prompts", 384, 216).Place(obj::parent_Player, 100, 100, StandingStill());
    h.BareObject(obj::parent_Player);
    h.Probe(kArrive, "started", [] {
        M(ovl_Script_event_start, {-4});
        return Prompt() + " " + ObjectV(obj::o_Controller_cutscenes, "TIMER");
    });
    h.Press(kArrive + 10, kKeyUp, 2);
    h.Probe(kArrive + 10, "hp", Hp);
    h.Probe(kArrive + 11, "met", [] { return Prompt() + " " + ObjectV(obj::parent_Player, "state"); });
    h.Probe(kArrive + 11 + 148, "148", [] { return Prompt(); });
    h.Probe(kArrive + 11 + 152, "152", [] { return Prompt() + " " + Hp(); });
    const harness::RunResult r = h.Run(kArrive + 11 + 152);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("started"), "true 3 -4.0099999999999998 180");
    EXPECT_EQ(r.Text("met"), "true 1 -4.0199999999999996 i12");
    EXPECT_EQ(r.Text("148"), "true 1 -4.0199999999999996");
    EXPECT_EQ(r.Text("152"), "false 1 -4.0199999999999996 " + Show(Value(r.Number("hp") - 25)));
    EXPECT_NE(r.output.find("Bad event"), std::string::npos);
}

TEST(Story, TheRandomPromptEndsWellOnADrawBelowTen)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    boot_room::Add(h, "r_test_random_prompt", 384, 216).Place(obj::parent_Player, 100, 100, StandingStill());
    h.BareObject(obj::parent_Player);
    h.Probe(kArrive, "drawn", [] {
        // Draw until a run of the event ends the chain: every other run set a prompt.
        std::string seen;
        for (int i = 0; i < 200; ++i) {
            M(ovl_Script_cutscene_start);
            M(ovl_Script_event_start, {-3});
            const Value on = f_variable_instance_get(nullptr, First(obj::o_Controller_cutscenes), "ON");
            const Value type = f_variable_instance_get(nullptr, First(obj::o_Controller_cutscenes), "KEY_TYPE");
            if (!on.Bool())
                return seen + "ended";
            if (seen.find(Show(type)) == std::string::npos)
                seen += Show(type) + " ";
        }
        return seen + "never ended";
    });
    const harness::RunResult r = h.Run(kArrive);
    boot_room::ExpectClean(r);
    const std::string drawn = r.Text("drawn");
    EXPECT_NE(drawn.find("ended"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("never"), std::string::npos) << drawn;
    EXPECT_NE(r.output.find("Good event"), std::string::npos);
}

// A zone greeted once; another area of it shows nothing; a zone the names
// table lacks greets with empty names rather than failing.
TEST(Story, TheNewAreaBannerShowsOncePerZoneAndAnUnnamedZoneShowsEmptyNames)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    boot_room::Add(h, "r_test_banner", 384, 216);
    h.Probe(kArrive, "first", [] {
        M(ovl_Script_room_set_zone, {0, 1});
        return CountText(obj::o_vfx_new_area) + " " + ObjectV(obj::o_vfx_new_area, "text_zone");
    });
    h.Probe(kArrive + 1, "again", [] {
        M(ovl_Script_room_set_zone, {0, 0});
        return CountText(obj::o_vfx_new_area);
    });
    h.Probe(kArrive + 40, "40", [] { return ObjectV(obj::o_vfx_new_area, "state"); });
    h.Probe(kArrive + 41, "unnamed", [] {
        M(ovl_Script_room_set_zone, {9, 4});
        return CountText(obj::o_vfx_new_area) + " " +
               Show(f_variable_instance_get(nullptr, f_instance_find(nullptr, obj::o_vfx_new_area, 0), "text_zone")) +
               " " + Show(M(ovl_Script_room_get_zone_name, {0, 7}));
    });
    h.Probe(kArrive + 289, "289", [] { return CountText(obj::o_vfx_new_area); });
    h.Probe(kArrive + 290, "290", [] { return CountText(obj::o_vfx_new_area); });
    h.Probe(kArrive + 41 + 290, "gone", [] { return CountText(obj::o_vfx_new_area); });
    const harness::RunResult r = h.Run(kArrive + 41 + 290);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("first"), "1 [\"Zeruzadu\", \"Blue Cavern\"]");
    EXPECT_EQ(r.Text("again"), "1");
    EXPECT_EQ(r.Text("40"), "i3");
    EXPECT_EQ(r.Text("unnamed"), "2 [\"\", \"\"] [\"Zeruzadu\", \"\"]");
    EXPECT_EQ(r.Text("289"), "2");
    EXPECT_EQ(r.Text("290"), "1");
    EXPECT_EQ(r.Text("gone"), "0");
}

// Skill 0's window: the texts a step after the opener writes the id, 90
// steps of fade-in (jump pressed then is not read), open until jump with
// the skill's sequence playing in its preview, 49 steps of fade-out; then
// the skill is the player's, event 36 waits and the preview layer is gone.
TEST(Story, TheSkillWindowOpensOnItsSkillAndClosesOnJump)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    boot_room::Add(h, "r_test_skill_window", 384, 216);
    h.Probe(kArrive, "opened", [] {
        const Value w = M(ovl_Script_instance_create_unique, {0, 0, obj::o_GUI_info_skill});
        f_variable_instance_set(nullptr, w, "SKILL_ID", 0);
        return ObjectV(obj::o_GUI_info_skill, "state");
    });
    h.Probe(kArrive + 1, "texts", [] {
        return ObjectV(obj::o_GUI_info_skill, "state") + " " +
               Show(Value(ObjectV(obj::o_GUI_info_skill, "text_name") == Show(M(ovl_Script_skills_get_name, {0}))));
    });
    h.Press(kArrive + 30, kKeyZ, 2);
    h.Probe(kArrive + 89, "89", [] { return ObjectV(obj::o_GUI_info_skill, "state"); });
    h.Probe(kArrive + 90, "90", [] { return ObjectV(obj::o_GUI_info_skill, "state"); });
    // The preview: the skill's sequence at two thirds of its speed, drawn into the window's surface.
    h.Probe(kArrive + 100, "preview", [] {
        const Value surface = f_variable_instance_get(nullptr, First(obj::o_GUI_info_skill), "surf_seq");
        return OneLine(Show(Arr({Sequence_Layers(), Value(Painted(surface, 0, 6, 89, 48) > 0)})));
    });
    h.Press(kArrive + 120, kKeyZ, 2);
    h.Probe(kArrive + 120, "pressed", [] { return ObjectV(obj::o_GUI_info_skill, "state"); });
    h.Probe(kArrive + 120 + 48, "closing", [] { return CountText(obj::o_GUI_info_skill); });
    h.Probe(kArrive + 120 + 49, "closed", [] {
        return CountText(obj::o_GUI_info_skill) + " " + Alarms() + " " + Show(G("Skill").At(0)) + " " +
               Show(Sequence_Layers());
    });
    const harness::RunResult r = h.Run(kArrive + 120 + 49);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("opened"), "i24");
    EXPECT_EQ(r.Text("texts"), "i27 true");
    EXPECT_EQ(r.Text("89"), "i27");
    EXPECT_EQ(r.Text("90"), "i3");
    EXPECT_EQ(r.Text("pressed"), "i28");
    EXPECT_EQ(r.Text("closing"), "1");
    // The speed scale is kept as a 32-bit float.
    EXPECT_EQ(r.Text("preview"), "[[[-1010, [[\"sq_Skills_0\", " + Show(Value(double(0.66f))) + "]]]], true]");
    EXPECT_EQ(r.Text("closed"), "0 36 1 []");
}

// Act 0's end through the game's own rooms: the flash into the first area
// (event 32), the character standing up there (the room's event 35), a walk
// to the right, then the end of the tutorial fight (event 41, which the
// boss starts) into the act banner and act 1's first room, where act 1
// settles and its first dialogue opens.
TEST(Story, ActZeroRunsThroughItsRoomsIntoActOne)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    constexpr int kFlash = 6, kWalk = 150, kBossDown = 190, kActOne = 1100;
    h.Probe(kFlash, "flash", [] {
        M(ovl_Script_event_start, {32});
        return std::string();
    });
    h.Probe(kWalk, "standing", [] {
        return CurrentRoomName() + " " + CountText(obj::o_Player_Zode) + " " + CountText(obj::o_NPC_Varaz) + " " +
               Show(M(ovl_Script_flag_get, {11, 0})) + " " + Show(M(ovl_Script_flag_persistent_get, {2})) + " " +
               ObjectV(obj::o_Player_Zode, "x");
    });
    h.KeyDown(kWalk + 1, kKeyRight);
    h.KeyUp(kWalk + 25, kKeyRight);
    h.Probe(kBossDown, "walked", [] { return ObjectV(obj::o_Player_Zode, "x"); });
    h.Probe(kBossDown, "boss down", [] {
        M(ovl_Script_event_start, {41});
        return Show(G("ACT")) + " " + ObjectV(obj::o_NPC_Varaz, "state") + " " + Alarms();
    });
    h.Probe(kBossDown + 140, "banner", [] { return CountText(obj::o_vfx_act_logo); });
    // The run ends as act 1's first dialogue opens in its first room (at the
    // latest kActOne).
    h.Until([](int) {
        return std::atoi(harness::CurrentRoom().c_str()) == rm::r_Zeruzadu_HQ_00_00 &&
               f_instance_number(nullptr, obj::o_textbox).Int() > 0;
    });
    h.Probe(harness::GameHarness::kLastFrame, "act one", [] {
        return CurrentRoomName() + " " + Show(G("ACT")) + " " + CountText(obj::o_textbox) + " " +
               ObjectV(obj::o_textbox, "text_id") + " " + Show(M(ovl_Script_flag_get, {1, 1}));
    });
    const harness::RunResult r = h.Run(kActOne);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
    const std::string standing = r.Text("standing");
    EXPECT_EQ(standing.substr(0, standing.rfind(' ')), "r_Zeruzadu_C_00 1 0 1 1") << standing;
    EXPECT_GT(r.Number("walked"), std::stod(standing.substr(standing.rfind(' ') + 1)));
    EXPECT_EQ(r.Text("boss down"), "1 i19 42");
    EXPECT_EQ(r.Text("banner"), "1");
    // Act 1 settled: event 43, which the banner schedules as it leaves the
    // arena, starts in act 1's first room.
    EXPECT_EQ(r.Text("act one"), "r_Zeruzadu_HQ_00_00 1 1 \"DIALOG_A1_00_B\" true");
}

} // namespace

} // namespace story_test
