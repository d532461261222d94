// The golden path's stretch under r_Zeruzadu_C_01's steps: the lift beside
// the arrival down to the lower floor, the save point there, and the
// breakable wall that shuts the lower floor's left part off from its right
// (the chest, the bat, the flower and the way on to r_Zeruzadu_C_02). The
// knife the player holds in the opening is a dagger, which never breaks a
// fake wall: the wall waits for a later visit, and the left part is the
// lift's nook with the save point.
//
// The run enters the room as the way from r_Zeruzadu_C_00 does (its
// arrival point, the fade and the first camera region), with the HUD up as
// the opening leaves it, and one input script plays on: the player steps
// onto the lift and rides it down, walks to the save point, opens its book
// and saves, walks on to the wall and strikes it, walks back, hops onto the
// lift and rides it up to the arrival ledge.
#include "golden_path.h"

#include "game_cases.h"

#include "game_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace golden {

using namespace kit;
using namespace cases;

// What this stretch watches besides the frame's trace: the player's main
// state (1 swimming) and whether it may strike, the lift's top and state, the wall's hits left (while
// it stands) and its flag, the save book's state and menu, the place the
// game saves to, and the camera's top.
std::string LowerFloorMarks()
{
    std::string out;
    const Value player = f_instance_find(nullptr, obj::parent_Player, 0);
    if (!Equal(player, -4))
        out += " ms" + VarText(player, "main_state") + " atk" + VarText(player, "can_atk");
    const Value lift = f_instance_find(nullptr, obj::o_interact_elevator, 0);
    if (!Equal(lift, -4))
        out += " L" + VarText(lift, "y") + " ls" + VarText(lift, "state");
    const Value wall = f_instance_find(nullptr, obj::o_Block_Fake, 0);
    if (!Equal(wall, -4))
        out += " wall" + VarText(wall, "HP");
    const Value flags = f_variable_global_get(nullptr, "flags_events");
    const Value act1 = flags.IsArray() && flags.Length() > 1 ? flags.At(1) : Value();
    out += " f7=" + (act1.IsArray() && act1.Length() > 7 ? Show(act1.At(7)) : "?");
    const Value book = f_instance_find(nullptr, obj::o_sp_book, 0);
    if (!Equal(book, -4))
        out += " bk" + VarText(book, "state");
    out += " menu" + Show(f_instance_number(nullptr, obj::o_sp_menu));
    out += " save" + Show(f_variable_global_get(nullptr, "SAVE"));
    out += " cam" + std::to_string(int64_t(std::floor(OnController(code::ovl_Script_camera_get_y, {}).Real())));
    return out;
}

std::vector<Input> LowerFloorInput()
{
    std::vector<Input> script = {
        {200, 218, {kRight}},
        {230, 232, {kDown}},
        {330, 378, {kRight}},
        {385, 420, {kUp}, 6},
        {430, 431, {kJump}},
        {505, 506, {kJump}},
        {900, 1060, {kRight}},
        {1130, 1312, {kLeft}},
        {1290, 1305, {kJump}},
        {1350, 1352, {kUp}},
    };
    for (const int strike : {1065, 1090, 1115})
        script.push_back({strike, strike + 1, {kAttack}, 1});
    return script;
}

void ProbeTheSlotBeforeTheSave(harness::GameHarness& h, int start)
{
    h.Probe(start + 600, "slot before", [] {
        std::string out;
        for (const char* name : {"Game", "Inventory", "Players", "World"})
            out += f_file_exists(nullptr, WorkingDirectory() + Value("Slot_99/") + Value(name) + Value(".uwu")).Bool() ? name : "";
        return out;
    });
}

void LowerFloor(bool windowed)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    // Into r_Zeruzadu_C_01 as its way in from r_Zeruzadu_C_00 leads: at the
    // arrival point, by a fade, in the first camera region. Headless, the
    // post-processing passes are off (the run is the same); in a window the
    // pictures keep them.
    h.Probe(10, "into the room", [windowed] {
        if (!windowed)
            PostProcessingOff();
        return Show(OnController(code::ovl_Script_room_goto_ext, {"FADE", rm::r_Zeruzadu_C_01, 12, 356, false, false, 0}));
    });
    // The HUD up, as the opening leaves it in the first area: the player's
    // actions are read only while it shows.
    h.Probe(100, "HUD", [] { return Show(OnController(code::ovl_Script_HUD_set_visible, {true})); });
    ProbeTheSlotBeforeTheSave(h, 0);
    Script(h, LowerFloorInput());
    const Played played = Play(h, kLowerFloorFrames, windowed, "The lower floor", {LowerFloorMarks});
    ASSERT_EQ(played.rooms, (std::vector<int>{rm::r_init, rm::r_Intro_00, rm::r_Zeruzadu_C_01}));
    ExpectWithin({{"r_Zeruzadu_C_01 entered", played.entered[2], 20, 60}});
    EXPECT_EQ(played.r.Text("slot before"), "");
    CheckTheLowerFloor({played, 0, 2});
}

void CheckTheLowerFloor(const Stretch& s)
{
    const std::vector<std::string>& trace = s.played.trace;
    const int entered = s.Entered().front(), start = s.start, end = s.start + kLowerFloorFrames;
    ASSERT_EQ(s.Rooms().front(), rm::r_Zeruzadu_C_01);
    const auto line = [&](int f) { return s.Line(f); };
    const auto at = [&](int f) { return PlayerAt(line(f)); };
    const std::string after = SlotFiles(s.played.r.saveFolder);
    std::cout << "Slot files: " << after << "\n";
    // The lift: it leaves its upper stop (level with the arrival ledge) with
    // the player on it, arrives at the floor's stop carrying the player down,
    // settles and rests there; the camera turns to the lower floor's region
    // on the way down.
    const int stood = First(trace, " P54 ", entered);
    const int down = First(trace, " lsi5 ", stood);
    const int arrived = First(trace, " lsi12 ", down);
    const int rested = First(trace, " lsi3 ", arrived);
    ExpectWithin({
        {"the player stands at the arrival", stood, entered, entered + 5},
        {"the lift leaves its upper stop", down, start + 230, start + 233},
        {"the lift at the floor's stop", arrived, down + 41, down + 43},
        {"the lift settled", rested, arrived + 40, arrived + 60},
    });
    EXPECT_NEAR(at(stood).first, 12, 8) << line(stood);
    EXPECT_NE(line(down - 1).find(" L384 "), std::string::npos) << line(down - 1);
    EXPECT_NEAR(at(down - 1).second, 384 - 20, 1) << line(down - 1);
    EXPECT_NE(line(rested).find(" L552 "), std::string::npos) << line(rested);
    EXPECT_NEAR(at(rested).second, 552 - 20, 1) << line(rested);
    EXPECT_EQ(After(line(down - 1), " cam"), 216) << line(down - 1);
    // The save point: up there opens its book; yes on its save page saves
    // the player's place (a pixel up) in this room, and the save's story
    // chain writes the slot, then closes the book and gives the player back
    // its control and the HUD.
    const int opened = First(trace, " menu1 ", rested);
    const int saved = First(trace, "\"r_Zeruzadu_C_01\"]", opened);
    const int closed = First(trace, " menu0 ", saved);
    const int shut = First(trace, " bk3 ", closed);
    ExpectWithin({
        {"the save point's book opened", opened, start + 379, start + 392},
        {"the save made", saved, start + 505, start + 507},
        {"the book's menu gone", closed, saved, saved + 30},
        {"the book closed", shut, saved + 300, saved + 400},
    });
    EXPECT_NEAR(After(line(opened), " cam"), 432, 2) << line(opened);
    EXPECT_NEAR(at(opened).first, 120, 12) << line(opened);
    EXPECT_NE(line(saved).find(" save[" + std::to_string(int(at(saved).first)) + ", "), std::string::npos) << line(saved);
    EXPECT_NE(after.find("Slot_99/Game.uwu Slot_99/Inventory.uwu Slot_99/Players.uwu Slot_99/World.uwu"),
              std::string::npos)
        << after;
    EXPECT_NE(s.played.r.SavedFile("Slot_99/Game.uwu").find("r_Zeruzadu_C_01"), std::string::npos)
        << s.played.r.SavedFile("Slot_99/Game.uwu");
    // The wall: the player walks up to it and no further, and strikes it
    // three times with the knife it holds; a dagger never breaks a fake
    // wall, so it stands with its three hits and no flag, and the lower
    // floor's left part is the lift's nook: the player walks back onto the
    // lift, which carries it up to the arrival ledge.
    int strikes = 0;
    double furthest = 0;
    for (int f = shut; f > 0 && f <= end; ++f) {
        strikes += line(f).find(" atkfalse ") != std::string::npos && line(f - 1).find(" atktrue ") != std::string::npos;
        furthest = std::max(furthest, at(f).first);
    }
    EXPECT_EQ(strikes, 3);
    EXPECT_GT(furthest, 385);
    EXPECT_LT(furthest, 400);
    EXPECT_NE(line(end).find(" wall3 f7=-1 "), std::string::npos) << line(end);
    const int up = First(trace, " lsi5 ", shut);
    const int top = First(trace, " lsi12 ", up);
    ExpectWithin({
        {"the lift leaves the floor", up, start + 1350, start + 1353},
        {"the lift back at the arrival ledge", top, up + 41, up + 43},
    });
    EXPECT_NE(line(top).find(" L384 "), std::string::npos) << line(top);
    EXPECT_NEAR(at(end).second, 384 - 20, 1) << line(end);
    EXPECT_GT(After(line(end), " hp"), 0) << line(end);
}

} // namespace golden
