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
// player down into r_Zeruzadu_HQ_00's bottom right, from where it walks left
// through r_Zeruzadu_HQ_03 into the room's shaft, whose bottom holds the
// trigger of the camera tour down the room; the tour ends on the player with
// the quest banner.
#include "golden_path.h"

#include "game_cases.h"

#include "game_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

namespace golden {

using namespace kit;
using namespace cases;

// What the frame trace leaves out, each frame: the NPC that is not the
// player's double (x and state), the dialogue box's dialogue, the boss's
// x and state, its bar (state and the health it shows), the act banner's state, act 1's
// story flags (1 the act settled, 3 and 4 the battle's outcome, 8 the first
// talk, 9 the tour) and quest 1's progress.
std::string ActOneMarks()
{
    std::string out;
    for (int i = 0; i < f_instance_number(nullptr, obj::parent_NPC).Int(); ++i) {
        const Value npc = f_instance_find(nullptr, obj::parent_NPC, i);
        if (!f_variable_instance_get(nullptr, npc, "is_player").Bool())
            out += " M" + VarText(npc, "x") + " Ms" + VarText(npc, "state");
    }
    const Value box = f_instance_find(nullptr, obj::o_textbox, 0);
    if (!Equal(box, -4))
        out += " tx" + VarText(box, "text_id");
    const Value boss = f_instance_find(nullptr, obj::o_enm_boss_Tutorial, 0);
    if (!Equal(boss, -4))
        out += " Bx" + VarText(boss, "x") + " Bs" + VarText(boss, "state");
    const Value bar = f_instance_find(nullptr, obj::o_GUI_HUD_boss, 0);
    if (!Equal(bar, -4))
        out += " bs" + VarText(bar, "state") + " bhp" + VarText(bar, "BOSS_HP_ACT");
    const Value logo = f_instance_find(nullptr, obj::o_vfx_act_logo, 0);
    if (!Equal(logo, -4))
        out += " ls" + VarText(logo, "state");
    const Value flags = f_variable_global_get(nullptr, "flags_events");
    const Value act1 = flags.Length() > 1 ? flags.At(1) : Value();
    for (const int f : {1, 3, 4, 8, 9})
        out += " f" + std::to_string(f) + "=" + (act1.IsArray() && act1.Length() > f ? Show(act1.At(f)) : "?");
    const Value quests = f_variable_global_get(nullptr, "flags_quests");
    out += " Q1=" + (quests.IsArray() && quests.Length() > 1 ? Show(quests.At(1)) : "?");
    return out;
}

namespace {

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

} // namespace

// The run traced with act 1's marks added to each frame's line, and the
// slot files the game wrote.
Played PlayAct1(harness::GameHarness& h, int frames, bool windowed, const char* what, const Done& done)
{
    Played played = Play(h, frames, windowed, what, {ActOneMarks}, done);
    std::cout << "Slot files: " << SlotFiles(played.r.saveFolder) << "\n";
    return played;
}

namespace {

// Where the player stands in r_Zeruzadu_C_03_00 once it has taken the skill
// (the run onward leaves it there), and the steps it walks from there to
// a swing's reach of the boss.
constexpr int kSkillTakerX = 183, kWalkToTheBoss = 48;

// A trace line by frame, clamped to the run.
std::string Line(const std::vector<std::string>& trace, int f)
{
    return trace[size_t(std::max(1, std::min(f, int(trace.size()) - 1)))];
}

} // namespace

void PostProcessingOff()
{
    Value shaders = f_variable_global_get(nullptr, "Settings").Get(v_VISUAL).Get(v_SHADERS);
    for (const Var* pass : {&v_enable, &v_bloom, &v_recolor, &v_chroma, &v_fov})
        shaders.Set(*pass, false);
}

void TutorialBoss(bool windowed)
{
    constexpr int kFrames = kTutorialBossFrames;
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    // Through the door from r_Zeruzadu_C_03, as that door's own room change
    // does it, the player standing where the run onward leaves it: at the
    // skill's place, where it took the skill. Headless, the run
    // plays as with the options menu's post-processing switched off: the
    // fight and the story are the same, and the software GL driver draws a
    // frame in well under half the time (the passes have tests of their
    // own); in a window the pictures keep every pass.
    h.Probe(10, "into the arena", [windowed] {
        if (!windowed)
            PostProcessingOff();
        return Show(OnController(code::ovl_Script_room_goto_ext,
                                 {"DTOP", rm::r_Zeruzadu_C_03_00, kSkillTakerX, 140, Value(), Value(), 0}));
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
    Script(h, TutorialBossInput());
    // The run ends as act 1's first room comes: its story is act 1's opening's run.
    const Played played = PlayAct1(h, kFrames, windowed, "The tutorial boss",
                                   FramesAfter([](const std::string& line) { return InRoom(line, rm::r_Zeruzadu_HQ_00_00); }));
    ASSERT_EQ(played.rooms,
              (std::vector<int>{rm::r_init, rm::r_Intro_00, rm::r_Zeruzadu_C_03_00, rm::r_Zeruzadu_HQ_00_00}));
    ExpectWithin({{"the arena entered", played.entered[2], 145, 160}});
    // The player stands where it was sent.
    EXPECT_NEAR(PlayerAt(Line(played.trace, played.entered[2] + 40)).first, kSkillTakerX, 2) << Line(played.trace, played.entered[2] + 40);
    EXPECT_NEAR(PlayerAt(Line(played.trace, played.entered[2] + 40)).second, 140, 2) << Line(played.trace, played.entered[2] + 40);
    CheckTheTutorialBoss({played, 0, 2});
}

// Once the boss stands in its place (at x 80, its body 64 to 96) the
// player, up again after the landing knocked it down, walks left from the
// skill's place into a swing's reach of it (a swing reaches 24 pixels
// ahead) and strikes while it idles and winds up its first charge; the
// strikes go on all through the fight, landing when its charges and hops
// bring it by.
std::vector<Input> TutorialBossInput()
{
    return {
        {380, 380 + kWalkToTheBoss, {kLeft}},
        {382 + kWalkToTheBoss, 2300, {kAttack}, 12},
    };
}

void CheckTheTutorialBoss(const Stretch& s)
{
    const std::vector<std::string>& trace = s.played.trace;
    const std::vector<int> entered = s.Entered();
    ASSERT_TRUE(s.RoomsBeginWith({rm::r_Zeruzadu_C_03_00, rm::r_Zeruzadu_HQ_00_00}));
    const int kFrames = s.Frames();
    const int intro = First(trace, " bi1 ", s.start + 200);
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
        {"the boss's intro (event 36)", intro, s.start + 200 + 38, s.start + 200 + 42},
        {"the boss in its place", boss, intro + 135, intro + 137},
        {"its bar shown", shown, boss + 100, boss + 160},
        {"the bar leaving (event 38)", leaving, over + 78, over + 82},
        {"the final slams (event 40)", slams, leaving + 158, leaving + 162},
        {"the slams over (event 41)", thrown, slams + 100, slams + 350},
        {"the act banner (event 42)", logo, thrown + 138, thrown + 142},
        {"r_Zeruzadu_HQ_00_00 entered", entered[1], logo + 598, logo + 612},
    });
    // The player walks up to the boss and is knocked down when it lands.
    EXPECT_TRUE(HasState(Line(trace, intro + 70), "s", 12)) << Line(trace, intro + 70);
    // The boss's health falls under the player's strikes, first while it
    // stands in its place with the player in reach (before its first charge,
    // 1.33 s idle and 1 s wound up), its bar follows it; the player's falls
    // under its charges.
    EXPECT_EQ(After(Line(trace, boss), " boss:"), 2500) << Line(trace, boss);
    EXPECT_NEAR(PlayerAt(Line(trace, boss + 10 + kWalkToTheBoss)).first, 101, 4) << Line(trace, boss + 10 + kWalkToTheBoss);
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

bool ActOneReached(const std::string& line)
{
    return HasState(line, "act", 1) && line.find(" f1=true ") != std::string::npos &&
           line.find(" f8=true ") != std::string::npos && line.find(" f9=-1 ") == std::string::npos &&
           line.find(" Q1=0.428571428571") != std::string::npos;
}

void ActOneOpening(bool windowed)
{
    constexpr int kFrames = kActOneFrames;
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    // The tutorial fight's outcome (its time ran out with the boss's health
    // at 2200), then what the act banner does when it has gone: the room
    // change into act 1's first room and story event 43 due.
    h.Probe(10, "banner gone", [windowed] {
        if (!windowed)
            PostProcessingOff();
        OnController(code::ovl_Script_flag_set, {1, 2, 2200});
        OnController(code::ovl_Script_flag_set, {1, 3, false});
        OnController(code::ovl_Script_flag_set, {1, 4, true});
        OnController(code::ovl_Script_room_goto_ext, {"DTOP", rm::r_Zeruzadu_HQ_00_00});
        return Show(OnController(code::ovl_Script_event_set_alarm, {43, 60 * 2.66, Value()}));
    });
    Script(h, ActOneOpeningInput());
    // The run ends once the quest's banner has held 60 frames (the camera's
    // checks after it) and the player has walked on from where it stood.
    struct Quest {
        int frames = -1;
        double x = 0;
    };
    const auto quest = std::make_shared<Quest>();
    const Done walkedOn = [quest](const std::string& line) {
        if (quest->frames < 0 && line.find(" quest1") != std::string::npos)
            *quest = {0, PlayerAt(line).first};
        else if (quest->frames >= 0)
            ++quest->frames;
        return quest->frames >= 60 && PlayerAt(line).first < quest->x;
    };
    const Played played = Play(h, kFrames, windowed, "Act 1's opening", {ActOneMarks, ViewMarks}, walkedOn);
    std::cout << "Slot files: " << SlotFiles(played.r.saveFolder) << "\n";
    ASSERT_EQ(played.rooms, (std::vector<int>{rm::r_init, rm::r_Intro_00, rm::r_Zeruzadu_HQ_00_00, rm::r_Zeruzadu_HQ_00,
                                              rm::r_Zeruzadu_HQ_03, rm::r_Zeruzadu_HQ_00}));
    ExpectWithin({{"r_Zeruzadu_HQ_00_00 entered", played.entered[2], 140, 160}});
    CheckActOneOpening({played, 0, 2});
}

std::vector<Input> ActOneOpeningInput()
{
    return {
        {150, 700, {kJump}, 10},
        {150, kActOneFrames, {kLeft}},
    };
}

std::string ViewMarks()
{
    const Value camera = f_instance_find(nullptr, obj::o_Controller_camera, 0);
    const Value region = f_variable_instance_get(nullptr, camera, "camera_setting_id");
    return " view" + Show(OnController(code::ovl_Script_camera_get_x, {})) + "," +
           Show(OnController(code::ovl_Script_camera_get_y, {})) + "," +
           (Equal(region, -4) ? std::string("-1") : VarText(region, "camera_id"));
}

void CheckActOneOpening(const Stretch& s)
{
    const std::vector<std::string>& trace = s.played.trace;
    const std::vector<int> entered0 = s.Entered();
    ASSERT_TRUE(s.RoomsBeginWith({rm::r_Zeruzadu_HQ_00_00, rm::r_Zeruzadu_HQ_00, rm::r_Zeruzadu_HQ_03, rm::r_Zeruzadu_HQ_00}));
    // Indexed as the piece's own run counts its rooms (after the start-up's two).
    const std::vector<int> entered = {0, 0, entered0[0], entered0[1], entered0[2], entered0[3]};
    const int kFrames = s.Frames();
    // The first frame from `from` on whose act 1 flag `flag` is set.
    const auto set = [&trace](int flag, int from) {
        for (int f = from; f < int(trace.size()); ++f)
            if (trace[size_t(f)].find(" f" + std::to_string(flag) + "=-1 ") == std::string::npos)
                return f;
        return 0;
    };
    const int settled = set(1, s.start + 1);
    const int talk = First(trace, " tb1 ", entered[2]);
    const int talked = First(trace, " tb0 ", talk);
    const int tour = set(9, entered[5]);
    const int quest = First(trace, " quest1 ", tour);
    int walking = 0;
    for (int f = quest; f > 0 && f <= kFrames && walking == 0; ++f)
        if (PlayerAt(trace[size_t(f)]).first < PlayerAt(trace[size_t(quest)]).first)
            walking = f;
    ExpectWithin({
        {"act 1 settled (event 43)", settled, s.start + 10 + 158, s.start + 10 + 161},
        {"the first talk (event 44)", talk, entered[2] + 138, entered[2] + 150},
        {"the talk read", talked, talk + 320, talk + 370},
        {"r_Zeruzadu_HQ_00 entered (event 45)", entered[3], talked + 150, talked + 170},
        {"r_Zeruzadu_HQ_03 entered", entered[4], entered[3] + 60, entered[3] + 400},
        {"r_Zeruzadu_HQ_00 entered again", entered[5], entered[4] + 60, entered[4] + 400},
        {"the camera tour (event 47)", tour, entered[5] + 10, entered[5] + 120},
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

    // The camera as the player walks r_Zeruzadu_HQ_00: the view's corner
    // and its region, each frame.
    // The arrival places the camera in the frames after the room's first.
    constexpr int kPlaced = 3;
    struct Cam {
        double x, y;
        int region;
    };
    const auto cam = [&s](int f) {
        Cam c{0, 0, -2};
        const std::string& line = s.Line(f);
        const size_t at = line.find(" view");
        if (at != std::string::npos)
            std::sscanf(line.c_str() + at + 5, "%lf,%lf,%d", &c.x, &c.y, &c.region);
        return c;
    };
    const auto shows = [&](int f) {
        const auto [x, y] = PlayerAt(Line(trace, f));
        const Cam c = cam(f);
        return x >= c.x && x <= c.x + 384 && y - 4 >= c.y && y + 19 <= c.y + 216;
    };
    // Where the player stands, the region the camera holds there (the
    // arrival's, or the one the trigger underfoot names), first met walking
    // left once the arrival has placed the camera: the landing in the bottom
    // right, its left wall (trigger 57), the way back in at the shaft's
    // bottom (the arrival and trigger 23).
    struct Stand {
        const char* what;
        int from, to;    // the frames to look in
        double x;        // the first frame in them with the player at or left of x
        int region;
    };
    const std::vector<Stand> stands = {
        {"landing in the bottom right", entered[3] + kPlaced, entered[4], 1375, 8},
        {"on 57, the bottom right's left wall", entered[3] + kPlaced, entered[4], 1160, 8},
        {"arriving in the shaft's bottom", entered[5] + kPlaced, tour, 760, 7},
        {"on 23, the shaft bottom's right wall", entered[5] + kPlaced, tour, 748, 7},
    };
    for (const Stand& s : stands) {
        int at = 0;
        for (int f = s.from; f < s.to && at == 0; ++f)
            if (PlayerAt(Line(trace, f)).first <= s.x)
                at = f;
        ASSERT_GT(at, 0) << s.what;
        EXPECT_EQ(cam(at).region, s.region) << s.what << ": " << Line(trace, at);
    }
    // Walking, the view shows the player throughout, in each of the room's
    // visits: from the arrival on, until the way out takes the player over
    // (its walk out, state 8) or the tour takes the camera.
    const int out = FirstState(trace, "s", 8, entered[3]);
    ASSERT_GT(out, entered[3]);
    for (const auto& [from, to] : {std::pair{entered[3] + kPlaced, out - 1}, {entered[5] + kPlaced, tour - 1}})
        for (int f = from; f <= to; ++f)
            ASSERT_TRUE(shows(f)) << "frame " << f << ": " << Line(trace, f);
    // The tour starts where its trigger stands (x 672 to 704), holds the
    // player still, takes the camera up the shaft to its top and down to its
    // floor, and ends on the shaft's bottom, where the player stands, with
    // quest 1 at 3/7 and its banner; then the player walks on.
    EXPECT_GE(PlayerAt(Line(trace, tour)).first, 672 - 5) << Line(trace, tour);
    EXPECT_LE(PlayerAt(Line(trace, tour)).first, 704 + 5) << Line(trace, tour);
    EXPECT_EQ(PlayerAt(Line(trace, tour + 20)).first, PlayerAt(Line(trace, quest)).first) << Line(trace, quest);
    EXPECT_GE(cam(tour - 1).y, 1290) << Line(trace, tour - 1);
    EXPECT_EQ(cam(tour + 5).region, 9) << Line(trace, tour + 5);
    EXPECT_LE(cam(tour + 30).y, 500) << Line(trace, tour + 30);
    EXPECT_GE(cam(quest - 1).y, 1290) << Line(trace, quest - 1);
    EXPECT_EQ(cam(quest).region, 7) << Line(trace, quest);
    for (int f = quest; f <= quest + 60; ++f)
        ASSERT_TRUE(shows(f)) << "frame " << f << ": " << Line(trace, f);
    // Act 1 reached: the first NPC talked to and the quest given.
    EXPECT_FALSE(ActOneReached(Line(trace, quest - 1))) << Line(trace, quest - 1);
    EXPECT_TRUE(ActOneReached(Line(trace, quest))) << Line(trace, quest);
    EXPECT_TRUE(ActOneReached(Line(trace, kFrames))) << Line(trace, kFrames);
}

} // namespace golden
