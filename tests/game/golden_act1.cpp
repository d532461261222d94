// The golden path's last pieces: the tutorial boss and the way into act 1,
// two runs of the game through its own start-up.
//
// The boss: from the first menu the game's own room change carries the
// player into r_Zeruzadu_C_03_00, and the skill's hand-over (what the skill
// window does when it closes on the dash: the skill active, the player
// free, the HUD shown, story event 36 due) sets the state just before the
// boss arrives. One input script plays on: the boss drops in with its intro
// and its bar, the player fights it until the battle ends, the story
// (events 37 to 41) takes the player's double through the final slams and
// throws it back, and act 1's banner (event 42) carries the game to
// r_Zeruzadu_HQ_00_00.
//
// Act 1's opening: the fight's outcome in act 1's flags and the banner's
// own ending (the room change and event 43 due) set the state where the
// first run ends. The first NPC walks in and talks; the talk sends the
// player down into r_Zeruzadu_HQ_00, where a step to the left starts the
// camera tour down the room, which ends with the quest banner.
#include "golden_path.h"

#include "game_cases.h"

#include "game_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

using namespace kit;

namespace golden {
namespace {

using namespace cases;

std::string Of(const Value& instance, const char* name)
{
    return Show(f_variable_instance_get(nullptr, instance, name));
}

// What the frame trace leaves out, each frame: the NPC that is not the
// player's double (x and state), the dialogue box's dialogue, the boss's
// x and state, its bar (state and the health it shows), the act banner's state, act 1's
// story flags (1 the act settled, 3 and 4 the battle's outcome, 8 the first
// talk, 9 the tour) and quest 1's progress.
std::string Act1()
{
    std::string out;
    for (int i = 0; i < f_instance_number(nullptr, obj::parent_NPC).Int(); ++i) {
        const Value npc = f_instance_find(nullptr, obj::parent_NPC, i);
        if (!f_variable_instance_get(nullptr, npc, "is_player").Bool())
            out += " M" + Of(npc, "x") + " Ms" + Of(npc, "state");
    }
    const Value box = f_instance_find(nullptr, obj::o_textbox, 0);
    if (!Equal(box, -4))
        out += " tx" + Of(box, "text_id");
    const Value boss = f_instance_find(nullptr, obj::o_enm_boss_Tutorial, 0);
    if (!Equal(boss, -4))
        out += " Bx" + Of(boss, "x") + " Bs" + Of(boss, "state");
    const Value bar = f_instance_find(nullptr, obj::o_GUI_HUD_boss, 0);
    if (!Equal(bar, -4))
        out += " bs" + Of(bar, "state") + " bhp" + Of(bar, "BOSS_HP_ACT");
    const Value logo = f_instance_find(nullptr, obj::o_vfx_act_logo, 0);
    if (!Equal(logo, -4))
        out += " ls" + Of(logo, "state");
    const Value flags = f_variable_global_get(nullptr, "flags_events");
    const Value act1 = flags.Length() > 1 ? flags.At(1) : Value();
    for (const int f : {1, 3, 4, 8, 9})
        out += " f" + std::to_string(f) + "=" + (act1.IsArray() && act1.Length() > f ? Show(act1.At(f)) : "?");
    const Value quests = f_variable_global_get(nullptr, "flags_quests");
    out += " Q1=" + (quests.IsArray() && quests.Length() > 1 ? Show(quests.At(1)) : "?");
    return out;
}

// The first frame at or after `from` with a state mark, written either way
// the game keeps a state (" s24 " or, as a 64-bit integer, " si24 ").
int FirstState(const std::vector<std::string>& trace, const std::string& mark, int number, int from)
{
    const int a = First(trace, " " + mark + std::to_string(number) + " ", from);
    const int b = First(trace, " " + mark + "i" + std::to_string(number) + " ", from);
    return a == 0 ? b : b == 0 ? a : std::min(a, b);
}

bool HasState(const std::string& line, const std::string& mark, int number)
{
    const std::string l = line + " ";
    return l.find(" " + mark + std::to_string(number) + " ") != std::string::npos ||
           l.find(" " + mark + "i" + std::to_string(number) + " ") != std::string::npos;
}

// The run traced with the lines above added to each frame's, every change
// of them printed, and the slot files the game wrote.
Played PlayAct1(harness::GameHarness& h, int frames, bool windowed, const char* what)
{
    for (int f = 1; f <= frames; ++f)
        h.Probe(f, "a" + std::to_string(f), [] { return Act1(); });
    Played played = Play(h, frames, windowed, what);
    for (int f = 1; f <= frames; ++f) {
        const std::string more = played.r.Text("a" + std::to_string(f));
        if (f == 1 || more != played.r.Text("a" + std::to_string(f - 1)))
            std::cout << "  " << f << ":" << more << "\n";
        played.trace[size_t(f)] += more;
    }
    std::cout << "Slot files: " << SlotFiles(played.r.saveFolder) << "\n";
    return played;
}

// A trace line by frame, clamped to the run.
std::string Line(const std::vector<std::string>& trace, int f)
{
    return trace[size_t(std::max(1, std::min(f, int(trace.size()) - 1)))];
}

} // namespace

void TutorialBoss(bool windowed)
{
    constexpr int kFrames = 3500;
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    // Through the door from r_Zeruzadu_C_03, as that door's own room change
    // does it: the player stands at its arrival point. Headless, the run
    // plays as with the options menu's post-processing switched off: the
    // fight and the story are the same, and the software GL driver draws a
    // frame in well under half the time (the passes have tests of their
    // own); in a window the pictures keep every pass.
    h.Probe(10, "into the arena", [windowed] {
        if (!windowed)
            PostProcessingOff();
        return Show(OnController(code::ovl_Script_room_goto_ext,
                                 {"DTOP", rm::r_Zeruzadu_C_03_00, 128, 140, Value(), Value(), 0}));
    });
    // The skill taken once the player stands in the arena (the square wipe
    // and its 1.66 s bring it in at about frame 151; event 36's alarm is an
    // instance of the room it is set in): the pickup and its glyph are gone,
    // and the window's close on the dash hands the skill over and schedules
    // the boss.
    h.Probe(200, "skill taken", [] {
        OnController(code::ovl_Script_del, {obj::o_interact_skill});
        OnController(code::ovl_Script_del, {obj::o_vfx_glyph});
        OnController(code::ovl_Script_skills_set_active, {0, true});
        OnController(code::ovl_Script_player_set_can_move, {true});
        OnController(code::ovl_Script_HUD_set_visible, {true});
        return Show(OnController(code::ovl_Script_event_set_alarm, {36, 60 * 0.66, Value()}));
    });
    // Once the boss stands in its place (at x 80, its body 64 to 96) the
    // player, up again after the landing knocked it down, walks left from
    // the door's arrival point into a swing's reach of it (a swing reaches
    // 24 pixels ahead) and strikes while it idles and winds up its first
    // charge; the strikes go on all through the fight, landing when its
    // charges and hops bring it by.
    Script(h, {
                  {380, 400, {kLeft}},
                  {402, 2300, {kAttack}, 12},
              });
    const Played played = PlayAct1(h, kFrames, windowed, "The tutorial boss");
    const std::vector<std::string>& trace = played.trace;
    const std::vector<int>& entered = played.entered;
    ASSERT_EQ(played.rooms,
              (std::vector<int>{rm::r_init, rm::r_Intro_00, rm::r_Zeruzadu_C_03_00, rm::r_Zeruzadu_HQ_00_00}));
    const int intro = First(trace, " bi1 ", entered[2]);
    const int boss = First(trace, " boss:", intro);
    const int shown = FirstState(trace, "bs", 3, boss);
    const int over = FirstState(trace, "Bs", 24, boss);
    const int leaving = FirstState(trace, "bs", 28, over);
    const int slams = FirstState(trace, "Bs", 8, over);
    const int thrown = FirstState(trace, "Bs", 24, slams);
    const int logo = First(trace, " logo1 ", thrown);
    // The player's double takes the player's place: where a blow of the
    // boss would have killed the player (event 37, the player left at 1),
    // or else when the story takes the player over (event 39).
    int npc = 0;
    for (int f = boss; f > 0 && f <= kFrames && npc == 0; ++f)
        if (trace[size_t(f)].find(" P54 ") == std::string::npos)
            npc = f;
    const bool timeUp = Line(trace, over).find(" f4=true ") != std::string::npos;
    ExpectWithin({
        {"the arena entered", entered[2], 145, 160},
        {"the boss's intro (event 36)", intro, 200 + 38, 200 + 42},
        {"the boss in its place", boss, intro + 135, intro + 137},
        {"its bar shown", shown, boss + 100, boss + 160},
        {"the bar leaving (event 38)", leaving, over + 78, over + 82},
        {"the final slams (event 40)", slams, leaving + 158, leaving + 162},
        {"the slams over (event 41)", thrown, slams + 100, slams + 350},
        {"the act banner (event 42)", logo, thrown + 138, thrown + 142},
        {"r_Zeruzadu_HQ_00_00 entered", entered[3], logo + 598, logo + 612},
    });
    // The player stands at the door's arrival point, walks up to the boss
    // and is knocked down when it lands.
    EXPECT_NEAR(PlayerAt(Line(trace, entered[2] + 40)).first, 128, 2) << Line(trace, entered[2] + 40);
    EXPECT_NEAR(PlayerAt(Line(trace, entered[2] + 40)).second, 140, 2) << Line(trace, entered[2] + 40);
    EXPECT_TRUE(HasState(Line(trace, intro + 70), "s", 12)) << Line(trace, intro + 70);
    // The boss's health falls under the player's strikes, first while it
    // stands in its place with the player in reach (before its first charge,
    // 1.33 s idle and 1 s wound up), its bar follows it; the player's falls
    // under its charges.
    EXPECT_EQ(After(Line(trace, boss), " boss:"), 2500) << Line(trace, boss);
    EXPECT_NEAR(PlayerAt(Line(trace, boss + 30)).first, 101, 4) << Line(trace, boss + 30);
    EXPECT_LT(After(Line(trace, boss + 140), " boss:"), 2500) << Line(trace, boss + 140);
    EXPECT_LT(After(Line(trace, over), " boss:"), 2500) << Line(trace, over);
    EXPECT_EQ(After(Line(trace, leaving), " bhp"), After(Line(trace, leaving), " boss:")) << Line(trace, leaving);
    EXPECT_LT(After(Line(trace, over), " hp"), After(Line(trace, boss), " hp")) << Line(trace, over);
    // The battle ends, not by damage (the player's strikes come nowhere near
    // 40 % of its health), but by its time (the battle music's length less
    // three seconds, about 27 s, checked at the first idle step after it)
    // or by the player's health under 10, which the boss's charges bring
    // about. Act 1's flags record which.
    EXPECT_NE(Line(trace, over).find(" f3=false "), std::string::npos) << Line(trace, over);
    if (timeUp)
        EXPECT_GE(over, boss + 1620) << Line(trace, over);
    else
        EXPECT_LT(After(Line(trace, over), " hp"), 10) << Line(trace, over);
    if (npc < over) {
        // Knocked back in the player's place, the double watches the boss.
        EXPECT_GT(npc, boss);
        EXPECT_EQ(After(Line(trace, npc), " hp"), 1) << Line(trace, npc);
        EXPECT_TRUE(HasState(Line(trace, npc), "st", 19)) << Line(trace, npc);
    } else {
        EXPECT_GE(npc, leaving + 78) << "event 39";
        EXPECT_LE(npc, leaving + 82) << "event 39";
    }
    EXPECT_TRUE(HasState(Line(trace, thrown), "act", 1)) << Line(trace, thrown);
    // The double is thrown back (event 41); the act banner then leaves the
    // arena for r_Zeruzadu_HQ_00_00.
    EXPECT_TRUE(HasState(Line(trace, thrown + 1), "st", 19)) << Line(trace, thrown + 1);
}

void ActOneOpening(bool windowed)
{
    constexpr int kFrames = 1500;
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    // The tutorial fight's outcome (its time ran out with the boss's health
    // at 2200), then what the act banner does when it has gone: the room
    // change into act 1's first room and story event 43 due.
    h.Probe(10, "banner gone", [] {
        OnController(code::ovl_Script_flag_set, {1, 2, 2200});
        OnController(code::ovl_Script_flag_set, {1, 3, false});
        OnController(code::ovl_Script_flag_set, {1, 4, true});
        OnController(code::ovl_Script_room_goto_ext, {"DTOP", rm::r_Zeruzadu_HQ_00_00});
        return Show(OnController(code::ovl_Script_event_set_alarm, {43, 60 * 2.66, Value()}));
    });
    // The camera's corner, each frame.
    for (int f = 1; f <= kFrames; ++f)
        h.Probe(f, "cam" + std::to_string(f), [] {
            return Show(OnController(code::ovl_Script_camera_get_x, {})) + "," +
                   Show(OnController(code::ovl_Script_camera_get_y, {}));
        });
    // Jump, tapped, reads the first talk on; in r_Zeruzadu_HQ_00 left walks
    // from the landing point to the tour.
    Script(h, {
                  {150, 700, {kJump}, 10},
                  {150, kFrames, {kLeft}},
              });
    const Played played = PlayAct1(h, kFrames, windowed, "Act 1's opening");
    const std::vector<std::string>& trace = played.trace;
    const std::vector<int>& entered = played.entered;
    ASSERT_EQ(played.rooms,
              (std::vector<int>{rm::r_init, rm::r_Intro_00, rm::r_Zeruzadu_HQ_00_00, rm::r_Zeruzadu_HQ_00}));
    // The first frame from `from` on whose act 1 flag `flag` is set.
    const auto set = [&trace](int flag, int from) {
        for (int f = from; f < int(trace.size()); ++f)
            if (trace[size_t(f)].find(" f" + std::to_string(flag) + "=-1 ") == std::string::npos)
                return f;
        return 0;
    };
    const int settled = set(1, 1);
    const int talk = First(trace, " tb1 ", entered[2]);
    const int talked = First(trace, " tb0 ", talk);
    const int tour = set(9, entered[3]);
    const int quest = First(trace, " quest1 ", tour);
    int walking = 0;
    for (int f = quest; f > 0 && f <= kFrames && walking == 0; ++f)
        if (PlayerAt(trace[size_t(f)]).first < PlayerAt(trace[size_t(quest)]).first)
            walking = f;
    ExpectWithin({
        {"r_Zeruzadu_HQ_00_00 entered", entered[2], 140, 160},
        {"act 1 settled (event 43)", settled, 10 + 158, 10 + 161},
        {"the first talk (event 44)", talk, entered[2] + 138, entered[2] + 150},
        {"the talk read", talked, talk + 320, talk + 370},
        {"r_Zeruzadu_HQ_00 entered (event 45)", entered[3], talked + 150, talked + 170},
        {"the camera tour (event 47)", tour, entered[3] + 10, entered[3] + 120},
        {"the quest banner", quest, tour + 598, tour + 606},
        {"the player walking on", walking, quest + 1, quest + 90},
    });
    // The first NPC walks in from the left while the player's double lies on
    // the floor, and talks: the talk the time-out chooses.
    EXPECT_LT(After(Line(trace, entered[2] + 2), " M"), After(Line(trace, talk), " M"))
        << Line(trace, entered[2] + 2) << "\n" << Line(trace, talk);
    EXPECT_NE(Line(trace, talk).find(" tx\"DIALOG_A1_00_C\""), std::string::npos) << Line(trace, talk);
    // Act 1: the act number and its first flag (event 43, in its first room)
    // by the talk; the talk's own flag set as it sends the player on.
    EXPECT_TRUE(HasState(Line(trace, talked), "act", 1)) << Line(trace, talked);
    EXPECT_NE(Line(trace, talked).find(" f1=true "), std::string::npos) << Line(trace, talked);
    EXPECT_NE(Line(trace, entered[3]).find(" f8=true "), std::string::npos) << Line(trace, entered[3]);
    // In r_Zeruzadu_HQ_00 the player lands where the talk sent it and walks
    // left into the tour, which holds it still to its end, with quest 1 at
    // 3/7 and its banner; then the player walks on.
    EXPECT_NEAR(PlayerAt(Line(trace, entered[3])).first, 1375, 16) << Line(trace, entered[3]);
    EXPECT_LT(PlayerAt(Line(trace, tour)).first, 1340) << Line(trace, tour);
    EXPECT_EQ(PlayerAt(Line(trace, tour + 20)).first, PlayerAt(Line(trace, quest)).first) << Line(trace, quest);
    EXPECT_NE(Line(trace, quest).find(" Q1=0.428571428571"), std::string::npos) << Line(trace, quest);
    // The tour: the camera leaves the player for the top of the room and
    // glides down to its floor.
    const auto cameraY = [&played](int f) {
        const std::string at = played.r.Text("cam" + std::to_string(f));
        return std::atof(at.c_str() + at.find(',') + 1);
    };
    EXPECT_GE(cameraY(tour - 1), 1290) << played.r.Text("cam" + std::to_string(tour - 1));
    EXPECT_LE(cameraY(tour + 30), 500) << played.r.Text("cam" + std::to_string(tour + 30));
    EXPECT_GE(cameraY(quest - 1), 1290) << played.r.Text("cam" + std::to_string(quest - 1));
}

} // namespace golden
