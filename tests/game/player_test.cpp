// The player in a running game: the game boots as it does (records,
// settings, key maps, the input controller), then enters a small test room
// of blocks, slopes and the pieces the player meets, with the player
// (o_Player_Zode) placed in it; the keys are scripted frame by frame.
#include "player_room.h"

#include "game_index.h"
#include "player.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace player_test {

using namespace kit;

namespace {

using namespace cases;
using namespace player_room;
using namespace code;

// --- set-up ------------------------------------------------------------------------------------------

TEST(Player, StartsProtectedWithOneHudAndStandsOnTheFloor)
{
    PlayerRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    t.Track(id, "y", kIn, kIn + 3);
    t.Track(id, "state", kIn, kIn + 3);
    t.h.Probe(kIn + 3, "made", [] {
        // A player made in mid-room: protected for a second; the HUD is not made twice.
        const Value p = f_instance_create_depth(nullptr, 300, 200, 0, obj::o_Player_Zode);
        return Show(Arr({f_variable_instance_get(nullptr, p, "iframes"), f_instance_number(nullptr, obj::o_GUI_HUD)}));
    });
    t.h.Probe(kIn + 3, "cleared", [] {
        // A player that goes takes the particles of its system with it.
        const Value p = f_instance_create_depth(nullptr, 300, 100, 0, obj::o_Player_Zode);
        const Value system = f_variable_instance_get(nullptr, p, "player_p_system");
        f_particles_create(nullptr, system, 300, 100, f_variable_instance_get(nullptr, p, "player_particles").At(0), 5);
        const Value before = f_particles_count(nullptr, system);
        f_instance_destroy(nullptr, p);
        return Show(Arr({before, f_particles_count(nullptr, system)}));
    });
    const harness::RunResult r = t.Run(kIn + 3);
    for (int f = kIn; f <= kIn + 3; ++f) {
        EXPECT_EQ(At(r, id, "y", f), 200 - kFeet) << f;
        EXPECT_EQ(At(r, id, "state", f), 3) << f;
    }
    EXPECT_EQ(r.Text("made"), "[60, 1]");
    EXPECT_EQ(r.Text("cleared"), "[5, 0]");
}


// --- ground movement, slopes and collision upkeep -------------------------------------------------------

// Held right, the player gains a tenth of its top speed (2) per step and
// moves by its speed; released, it stops on the spot while the speed decays.
TEST(Player, WalksUpToItsTopSpeedInTenStepsAndStopsOnRelease)
{
    PlayerRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    t.h.Press(kIn + 1, kKeyRight, 20);
    t.Track(id, "xspd", kIn, kIn + 26);
    t.Track(id, "x", kIn, kIn + 26);
    t.Track(id, "state", kIn, kIn + 26);
    t.Track(id, "xspd_max", kIn + 1, kIn + 1);
    const harness::RunResult r = t.Run(kIn + 26);
    // The walking limit from the record's speed stat (1.75 x SPD / 100, at
    // most 2), worked out at the first step.
    const double max = At(r, id, "xspd_max", kIn + 1);
    EXPECT_GT(max, 1);
    EXPECT_LE(max, 2);
    int first = -1;
    for (int f = kIn; f <= kIn + 26 && first < 0; ++f)
        if (At(r, id, "xspd", f) > 0)
            first = f;
    ASSERT_GT(first, 0);
    for (int k = 0; k < 12; ++k) {
        const int f = first + k;
        EXPECT_NEAR(At(r, id, "xspd", f), std::min(max / 10 * (k + 1), max), 1e-9) << k;
        // Positions are kept in single precision.
        EXPECT_NEAR(At(r, id, "x", f) - At(r, id, "x", f - 1), At(r, id, "xspd", f), 1e-4) << k;
        EXPECT_EQ(At(r, id, "state", f), 5) << k;
    }
    // Released (the held keys are read every third step): it stands where it was.
    const double last = At(r, id, "x", kIn + 26);
    EXPECT_EQ(At(r, id, "x", kIn + 25), last);
    EXPECT_LT(At(r, id, "xspd", kIn + 26), 0.5);
}

// A walkable slope (kind 0) leading up to a higher floor.
KIT_EVENT(o_test_slope, Create_0)
{
    self[v_kind] = Value(int64_t(0));
    self[v_stuck_check] = true;
}

// The End Step presses a ground backdash down onto a slope within 15 pixels
// below the feet, stopping at the first row where a line along its bottom
// edge meets the slope; any other state, or a slope further down, leaves the
// player where it is.
TEST(Player, ABackdashIsPressedOntoASlopeJustBelow)
{
    PlayerRoom t;
    const int32_t slope = t.h.AddObject("o_test_slope", {{"Create_0", ovl_Object_o_test_slope_Create_0}}, spr::s_block,
                                        obj::parent_Slope);
    t.room->Place(slope, 200, 150);
    const int32_t id = t.Player(40, 100 - kFeet);
    Cases c{t, kIn, {}};
    auto snap = [id](int64_t state, double gap) {
        Set_Var(id, "x", 208);
        Set_Var(id, "y", 150 - gap - kFeet);
        Set_Var(id, "state", Value(state));
        const Value before = Var_Of(id, "bbox_bottom");
        f_event_perform(Value(id).Target(), 3, 2);
        auto meets = [id](const Value& row) {
            return !Equal(f_collision_line(nullptr, Var_Of(id, "bbox_left"), row, Var_Of(id, "bbox_right"), row,
                                           obj::parent_Slope, true, false),
                          -4);
        };
        const Value bottom = Var_Of(id, "bbox_bottom");
        return Arr({Greater(bottom, before), meets(bottom), meets(bottom - Value(1))});
    };
    c.Add("backdash, 10 above", [=] { return snap(13, 10); }, "[true, true, false]");
    c.Add("backdash, 14 above", [=] { return snap(13, 14); }, "[true, true, false]");
    c.Add("backdash, 20 above", [=] { return snap(13, 20); }, "[false, false, false]");
    c.Add("standing, 10 above", [=] { return snap(3, 10); }, "[false, false, false]");
    c.Check(t.Run(kIn));
}

// Up the slope to the high floor and back down: the feet never sink below
// the surface (no frame ends with the player inside a block) and it ends on
// each floor's top.
TEST(Player, ClimbsAndDescendsASlopeWithoutSinking)
{
    PlayerRoom t;
    const int32_t slope = t.h.AddObject("o_test_slope", {{"Create_0", ovl_Object_o_test_slope_Create_0}},
                                        spr::s_slope45_tr, obj::parent_Slope);
    t.Floor(0, 160, 200);
    t.room->Place(slope, 160, 184);
    t.Floor(160, 176, 200);
    t.Floor(176, 400, 184);
    t.Floor(176, 400, 200);
    const int32_t id = t.Player(120, 200 - kFeet);
    t.h.Press(kIn + 1, kKeyRight, 55);
    // Left turns the player round (the character's turn animation) for the way down.
    t.h.Press(kIn + 60, kKeyLeft, 60);
    constexpr int kEnd = kIn + 125;
    t.Track(id, "y", kIn, kEnd);
    t.Track(id, "x", kIn, kEnd);
    for (int f = kIn; f <= kEnd; ++f)
        t.h.Probe(f, "inside " + std::to_string(f), [id] {
            return std::string(f_place_meeting(Value(id).Target(), Var_Of(id, "x"), Var_Of(id, "y"), obj::o_Block).Bool()
                                   ? "inside" : "out");
        });
    const harness::RunResult r = t.Run(kEnd);
    for (int f = kIn; f <= kEnd; ++f)
        EXPECT_EQ(r.Text("inside " + std::to_string(f)), "out") << f;
    // Standing on the high floor, then the low one (a step off the ground at
    // the slope's foot leaves a fraction of a pixel of gravity in y).
    EXPECT_GT(At(r, id, "x", kIn + 55), 200);
    EXPECT_NEAR(At(r, id, "y", kIn + 55), 184 - kFeet, 1);
    EXPECT_LT(At(r, id, "x", kEnd), 150);
    EXPECT_NEAR(At(r, id, "y", kEnd), 200 - kFeet, 1);
    // Up: never lower than before; down: never higher.
    for (int f = kIn + 1; f <= kIn + 55; ++f)
        EXPECT_LE(At(r, id, "y", f), At(r, id, "y", f - 1)) << f;
    for (int f = kIn + 62; f <= kEnd; ++f)
        EXPECT_GE(At(r, id, "y", f), At(r, id, "y", f - 1)) << f;
}

// A one-way platform the feet have sunk into: the stuck correction, which
// runs on the seventh step, lifts them out; a player 3.4 pixels deep in a
// block is lifted by the end step onto a whole pixel above it.
TEST(Player, SunkFeetAreLiftedWithinTheCorrectionsPeriodAndOntoAWholePixel)
{
    PlayerRoom t;
    const int32_t platform = t.h.AddObject("o_test_platform", {}, spr::s_block, obj::o_Platform);
    t.room->Row(platform, 0, 200, 10, 16, 0);
    const int32_t sunk = t.Player(60, 203 - kFeet);
    t.Floor(320, 640, 200);
    const int32_t deep = t.Player(400, 200 - kFeet);
    t.Track(sunk, "y", kIn, kIn + 8);
    t.h.Probe(kIn + 1, "sink", [deep] {
        Set_Var(deep, "y", 203.4 - kFeet);
        return std::string("ok");
    });
    t.Track(deep, "y", kIn + 2, kIn + 2);
    const harness::RunResult r = t.Run(kIn + 8);
    // The correction runs on the seventh step (kIn itself runs none).
    for (int f = kIn; f <= kIn + 6; ++f)
        EXPECT_EQ(At(r, sunk, "y", f), 203 - kFeet) << f;
    EXPECT_EQ(At(r, sunk, "y", kIn + 7), 200 - kFeet);
    EXPECT_EQ(At(r, sunk, "y", kIn + 8), 200 - kFeet);
    EXPECT_EQ(At(r, deep, "y", kIn + 2), 200 - kFeet);
}

// A door that never opens by itself; it draws nothing, as the real Draw reads
// the colour number the real Create would have made of its type.
KIT_EVENT(o_test_door, Create_0) {}
KIT_EVENT(o_test_door, Step_0) {}
KIT_EVENT(o_test_door, Draw_0) {}

// A door ahead stops the walk unless it stands open and unlocked.
TEST(Player, AShutOrLockedDoorStopsThePlayer)
{
    PlayerRoom t;
    const int32_t door = t.h.AddObject("o_test_door", {{"Create_0", ovl_Object_o_test_door_Create_0},
                                                       {"Step_0", ovl_Object_o_test_door_Step_0},
                                                       {"Draw_0", ovl_Object_o_test_door_Draw_0}},
                                       spr::s_block, obj::o_interact_transition_door);
    struct Lane {
        bool open, locked, stops;
        int32_t player = 0, door = 0;
    };
    Lane lanes[] = {{true, false, false}, {true, true, true}, {false, false, true}};
    int32_t y = 100;
    for (Lane& lane : lanes) {
        t.Floor(0, 640, y);
        lane.door = t.room->Place(door, 200, y - 24); // across the player's origin, where the probe looks
        lane.player = t.Player(140, y - kFeet);
        y += 100;
    }
    t.h.Probe(kIn, "doors", [&lanes] {
        for (const Lane& lane : lanes) {
            Set_Var(lane.door, "open", lane.open);
            Set_Var(lane.door, "is_locked", lane.locked);
        }
        return std::string("ok");
    });
    t.h.Press(kIn + 1, kKeyRight, 60);
    for (const Lane& lane : lanes)
        t.Track(lane.player, "x", kIn + 60, kIn + 60);
    const harness::RunResult r = t.Run(kIn + 60);
    for (const Lane& lane : lanes) {
        const double x = At(r, lane.player, "x", kIn + 60);
        if (lane.stops) {
            // Its front edge (x + 4) stays short of the door by the probe's reach.
            EXPECT_LT(x, 200 - 4) << lane.open << lane.locked;
            EXPECT_GT(x, 180) << lane.open << lane.locked;
        } else {
            EXPECT_GT(x, 220) << lane.open << lane.locked;
        }
    }
}

// --- jumps, gravity and water -------------------------------------------------------------------------

KIT_EVENT(o_test_mushroom, Still) {}

// One press: a ground jump rises at 1.1 times the top fall speed (6), off a
// mushroom at 1.25 times; a second press in the air jumps again at 0.85
// times when a double jump is allowed. (The step adds gravity after the jump.)
TEST(Player, JumpsRiseByTheirMultiplesOfTheTopSpeed)
{
    PlayerRoom t;
    // A mushroom with a block's box, sunk in the floor under the player's feet; it keeps the
    // squash the jump gives it (its wobble is the terrain tests').
    const int32_t mushroom =
        t.h.AddObject("o_test_mushroom", {{"Step_0", ovl_Object_o_test_mushroom_Still}}, spr::s_block, obj::o_Mushroom);
    t.Floor(0, 640, 300);
    const int32_t ground = t.Player(60, 300 - kFeet);
    const int32_t bounce = t.Player(200, 300 - kFeet);
    const int32_t shroom = t.room->Place(mushroom, 192, 300);
    const int32_t twice = t.Player(340, 300 - kFeet);
    constexpr int kJump = kIn + 4, kAgain = kIn + 10;
    t.h.Probe(kIn, "allow", [twice] {
        Set_Var(twice, "can_djump", true);
        return std::string("ok");
    });
    t.h.Press(kJump, kKeyJump, 1);
    t.h.Press(kAgain, kKeyJump, 1);
    for (const int32_t id : {ground, bounce, twice}) {
        t.Track(id, "yspd", kJump, kJump);
        t.Track(id, "yspd", kAgain, kAgain);
        t.Track(id, "state", kJump, kJump);
    }
    t.Track(twice, "can_djump", kAgain, kAgain);
    t.Track(shroom, "squish_t", kJump, kJump);
    const harness::RunResult r = t.Run(kAgain);
    constexpr double kGrav = 0.33, kTop = 6;
    EXPECT_NEAR(At(r, ground, "yspd", kJump), -kTop * 1.1 + kGrav, 1e-9);
    EXPECT_NEAR(At(r, bounce, "yspd", kJump), -kTop * 1.25 + kGrav, 1e-9);
    EXPECT_EQ(At(r, shroom, "squish_t", kJump), 45);
    EXPECT_NEAR(At(r, twice, "yspd", kAgain), -kTop * 0.85 + kGrav, 1e-9);
    EXPECT_EQ(At(r, twice, "can_djump", kAgain), 0);
    for (const int32_t id : {ground, bounce, twice})
        EXPECT_EQ(At(r, id, "state", kJump), 9);
    // Without a double jump a press in the air does not jump: the rise goes on under gravity.
    EXPECT_GT(At(r, ground, "yspd", kAgain), At(r, ground, "yspd", kJump));
}

// Players taken off their ledges 1 to 8 steps before one jump press: only
// those still within the coyote window (room speed / 10 = 6 steps) jump.
TEST(Player, TheCoyoteWindowKeepsTheGroundJumpForSixSteps)
{
    PlayerRoom t;
    constexpr int kPress = kIn + 20;
    std::vector<int32_t> players;
    for (int d = 1; d <= 8; ++d) {
        const int32_t x = 40 + 70 * d;
        t.Floor(x - 16, x + 16, 100);
        players.push_back(t.Player(x, 100 - kFeet));
        const int32_t id = players.back();
        t.h.Probe(kPress - d, "leave " + std::to_string(d), [id] {
            Set_Var(id, "x", Var_Of(id, "x") + Value(30));
            return std::string("ok");
        });
        t.Track(id, "yspd", kPress, kPress);
    }
    t.h.Press(kPress, kKeyJump, 1);
    const harness::RunResult r = t.Run(kPress);
    for (int d = 1; d <= 8; ++d) {
        const bool jumped = At(r, players[size_t(d - 1)], "yspd", kPress) < -5;
        EXPECT_EQ(jumped, d <= 5) << "left " << d << " steps before the press";
    }
}

// Players falling from different heights, one press: a press buffered while
// falling fires on landing when the landing comes soon enough (the buffer
// holds 7 steps); the landing step then keeps the fall speed.
TEST(Player, AJumpPressedWhileFallingFiresOnLandingWithinTheBuffer)
{
    PlayerRoom t(800, 400);
    constexpr int kPress = kIn + 60, kEnd = kPress + 30;
    std::vector<int32_t> players;
    for (int k = 0; k < 19; ++k) {
        // At the capped fall speed (about 5 pixels a step) the players land a step apart.
        const int32_t x = 30 + 40 * k;
        t.Floor(x - 16, x + 16, 380);
        players.push_back(t.Player(x, 200 - 5 * k));
        t.Track(players.back(), "can_jump", kIn, kEnd);
        t.Track(players.back(), "yspd", kIn, kEnd);
    }
    t.h.Press(kPress, kKeyJump, 1);
    const harness::RunResult r = t.Run(kEnd);
    int jumps = 0, misses = 0;
    for (const int32_t id : players) {
        int landed = -1;
        for (int f = kIn; f <= kEnd && landed < 0; ++f)
            if (At(r, id, "can_jump", f) == 1)
                landed = f;
        ASSERT_GT(landed, 0) << id;
        // Rising at all: a jump on the step the key is let go is cut to half.
        bool jumped = false;
        for (int f = landed; f <= kEnd; ++f)
            jumped = jumped || At(r, id, "yspd", f) < -1;
        const bool within = landed - kPress <= 5 && landed >= kPress;
        if (landed >= kPress) {
            EXPECT_EQ(jumped, within) << "landed " << landed - kPress << " steps after the press";
            (jumped ? jumps : misses) += 1;
        }
    }
    EXPECT_GT(jumps, 0);
    EXPECT_GT(misses, 0);
}

// A still body of water for the player's tests: its placed box, with none of
// the body's own life (the level, the bob, the drawing).
int32_t StillWater(harness::GameHarness& h)
{
    const kit::EventFunction still = [](TBObjectBase*, TBObjectBase*) {};
    return h.AddObject("o_test_water", {{"Create_0", still}, {"Alarm_0", still}, {"Step_0", still}, {"Draw_0", still}},
                       spr::s_block, obj::o_Block_Water);
}

// Falling into water puts the player under the surface in the surface state
// with main_state 1; it eases up to the surface line and swims along it at
// two thirds of its (water) walking speed.
TEST(Player, WaterTurnsThePlayerToSwimmingAtTheSurface)
{
    PlayerRoom t;
    const int32_t water = StillWater(t.h);
    t.room->Place(water, 0, 200, {{"image_xscale", 20.0}, {"image_yscale", 4.0}, {"y_off", 0.0}});
    t.Floor(0, 640, 264);
    const int32_t id = t.Player(100, 150);
    constexpr int kSwim = kIn + 80, kEnd = kSwim + 40;
    t.h.Press(kSwim, kKeyRight, 40);
    t.Track(id, "state", kIn, kEnd);
    t.Track(id, "main_state", kIn, kEnd);
    t.Track(id, "y", kSwim, kSwim);
    t.Track(id, "x", kSwim, kEnd);
    t.Track(id, "xspd", kEnd, kEnd);
    t.Track(id, "xspd_max", kEnd, kEnd);
    const harness::RunResult r = t.Run(kEnd);
    int in = -1;
    for (int f = kIn; f <= kEnd && in < 0; ++f)
        if (At(r, id, "main_state", f) == 1)
            in = f;
    ASSERT_GT(in, 0);
    EXPECT_EQ(At(r, id, "state", in), 30);
    for (int f = in; f <= kEnd; ++f)
        EXPECT_EQ(At(r, id, "state", f), 30) << f;
    EXPECT_NEAR(At(r, id, "y", kSwim), 206, 1); // the surface line: the water's top + 6
    EXPECT_GT(At(r, id, "x", kEnd), At(r, id, "x", kSwim) + 20);
    // The walking limit in water is three quarters of the one on land.
    EXPECT_NEAR(At(r, id, "xspd", kEnd), At(r, id, "xspd_max", kEnd) * 0.66, 1e-9);
}

// Control given back swims when the strip 4 to 8 pixels below the top of the
// player's box is in water, not when the water only reaches its feet.
TEST(Player, ControlComesBackSwimmingWhenTheWaterReachesTheHeadStrip)
{
    PlayerRoom t;
    const int32_t water = StillWater(t.h);
    t.Floor(0, 640, 300);
    const int32_t pool = t.room->Place(water, 0, 500, {{"image_xscale", 4.0}, {"y_off", 0.0}});
    const int32_t id = t.Player(40, 300 - kFeet); // its box: 276 to 299
    t.h.Probe(kIn + 1, "strips", [pool, id] {
        Value out = Value::NewArray();
        int32_t i = 0;
        for (const double top : {278.0, 285.0, 290.0}) { // the strip 280-284 in water; just below it; the feet only
            Set_Var(pool, "y", top);
            Call_From(id, ovl_Script_player_set_can_move, {false});
            out[i++] = Var_Of(id, "main_state");
            Call_From(id, ovl_Script_player_set_can_move, {true});
            out[i++] = Var_Of(id, "main_state");
        }
        Set_Var(pool, "y", 500);
        return Show(out);
    });
    const harness::RunResult r = t.Run(kIn + 1);
    EXPECT_EQ(r.Text("strips"), "[i2, i1, i2, i0, i2, i0]");
}


// --- specials, pogo and push-back ------------------------------------------------------------------------

// A special on a player standing on the floor: its state, speed, the
// cooldown it starts, the souls and stamina left.
Value Special(int32_t id, double skill, double sta, double souls, int64_t state, bool left, bool right)
{
    SetMember(Group("BASE"), "STA", sta);
    SetMember(Group("OTHER"), "SCORE_NEXT", souls);
    Set_Var(id, "state", Value(state));
    Set_Var(id, "lkey", left);
    Set_Var(id, "rkey", right);
    Set_Var(id, "xspd", 0);
    Set_Hud("skill_time", 0);
    Call_From(id, ovl_Script_player_do_special, {id, skill});
    return Arr({Var_Of(id, "state"), Var_Of(id, "xspd") / Var_Of(id, "xspd_max"), Hud("skill_time"),
                Member(Group("OTHER"), "SCORE_NEXT"), Member(Group("BASE"), "STA")});
}

TEST(Player, SpecialsPayTheirPriceAndStartTheirCooldowns)
{
    PlayerRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    Cases c{t, kIn + 2, {}};
    c.Add("backdash", [id] { return Special(id, 0, 200, 10, 3, false, false); }, "[i13, 2.5, 19.800000000000001, 5, 200]");
    c.Add("dash", [id] { return Special(id, 0, 200, 10, 5, false, true); }, "[i15, 2, 19.800000000000001, 5, 200]");
    c.Add("short of stamina", [id] { return Special(id, 0, 4.9, 10, 3, false, false); }, "[i3, 0, 0, 10, 4.9000000000000004]");
    c.Add("souls run short", [id] { return Special(id, 0, 5, 2, 3, false, false); }, "[i13, 2.5, 19.800000000000001, -3, 5]");
    c.Add("while ducking", [id] { return Special(id, 0, 200, 10, 4, false, false); }, "[i4, 0, 0, 10, 200]");
    c.Add("during a dash", [id] { return Special(id, 0, 200, 10, 15, false, false); }, "[i15, 0, 0, 10, 200]");
    c.Add("run", [id] { return Special(id, 1, 200, 10, 5, false, true); }, "[i6, 1, 45, 10, 199.66666666666666]");
    c.Add("run standing", [id] { return Special(id, 1, 200, 10, 3, false, true); }, "[i3, 0, 0, 10, 200]");
    c.Add("run without a direction", [id] { return Special(id, 1, 200, 10, 5, false, false); }, "[i5, 0, 0, 10, 200]");
    c.Add("skill 2", [id] {
        SetMember(Group("TOTAL"), "STA", 40);
        return Special(id, 2, 10, 10, 3, false, false);
    }, "[i3, 0, 79.800000000000011, 10, 0]");
    c.Add("skill 2 short", [id] { return Special(id, 2, 9.9, 10, 3, false, false); }, "[i3, 0, 0, 10, 9.9000000000000004]");
    c.Add("free dashes", [id] {
        SetMember(Member(Member(Value(Ref(g_pGlobalObject, v_Settings.Id()).Get()), "DEBUG"), "CHEATS"), "inf_souls", true);
        return Special(id, 0, 200, 10, 3, false, false);
    }, "[i13, 2.5, 19.800000000000001, 10, 200]");
    c.Add("in the air", [id] {
        Set_Var(id, "y", 100);
        const Value out = Special(id, 0, 200, 10, 3, false, false);
        Set_Var(id, "y", 200 - kFeet);
        return out;
    }, "[i3, 0, 0, 10, 200]");
    // The run quickens the character's after-image trail; a player without
    // one (its trail unset) runs all the same.
    c.Add("run, the trail", [id] {
        Special(id, 1, 200, 10, 5, false, true);
        return Member(Var_Of(id, "trail_id"), "interval");
    }, "2");
    c.Add("run without a trail", [id] {
        Set_Var(id, "trail_id", -4);
        return Special(id, 1, 200, 10, 5, false, true);
    }, "[i6, 1, 45, 10, 199.66666666666666]");
    const harness::RunResult r = t.Run(kIn + 2);
    c.Check(r);
}

// The special key on the floor: a backdash carries the player backwards,
// slowing by 7.5 % a step, then it settles and stands again; while the
// cooldown lasts a second press does nothing.
TEST(Player, TheSpecialKeyBackdashesAndTheCooldownHoldsTheNext)
{
    PlayerRoom t;
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(300, 200 - kFeet);
    constexpr int kPress = kIn + 3, kEnd = kPress + 60;
    t.h.Press(kPress, kKeySpecial, 1);
    t.h.Press(kPress + 10, kKeySpecial, 1);
    t.Track(id, "state", kPress, kEnd);
    t.Track(id, "x", kPress - 1, kEnd);
    t.h.Probe(kPress, "cooldown", [] { return Show(Hud("skill_time")); });
    const harness::RunResult r = t.Run(kEnd);
    EXPECT_EQ(r.Text("cooldown"), "19.800000000000001");
    EXPECT_EQ(At(r, id, "state", kPress), 13);
    // The first step of the backdash moves it back by 2.5 x its top speed x 0.925.
    EXPECT_LT(At(r, id, "x", kPress + 1), At(r, id, "x", kPress));
    int settled = -1;
    for (int f = kPress; f <= kEnd && settled < 0; ++f)
        if (At(r, id, "state", f) == 12)
            settled = f;
    ASSERT_GT(settled, kPress);
    for (int f = kPress; f < settled; ++f) {
        EXPECT_EQ(At(r, id, "state", f), 13) << f; // the second press changed nothing
        EXPECT_LE(At(r, id, "x", f), At(r, id, "x", f - 1)) << f;
    }
    // Alarm 5 (0.3 s) ends the settling.
    EXPECT_EQ(At(r, id, "state", kEnd), 3);
}

// Knocked away from the source: sliding along the ground (17) or thrown
// through the air (19); a source level with the player or none throws it
// backwards. The slide carries it away from the source until it settles.
TEST(Player, KnockBackThrowsThePlayerAwayFromTheSource)
{
    PlayerRoom t;
    const int32_t source = t.h.AddObject("o_test_source", {}, spr::s_block);
    t.Floor(0, 640, 200);
    const int32_t ground = t.Player(300, 200 - kFeet);
    const int32_t air = t.Player(300, 60);
    const int32_t left = t.room->Place(source, 250, 150);
    const int32_t right = t.room->Place(source, 350, 150);
    Cases c{t, kIn + 2, {}};
    // The throw grows with TOTAL.SPD over BASE.SPD (the worn items' speed):
    // equal, it is exactly 2 across and 3 up.
    auto push = [](int32_t id, const Value& from, double facing, double speedup = 1) {
        SetMember(Group("TOTAL"), "SPD", Member(Group("BASE"), "SPD") * Value(speedup));
        Set_Var(id, "image_xscale", facing);
        Call_From(id, ovl_Script_player_set_pushback, {id, Value(), from});
        return Arr({Var_Of(id, "state"), Var_Of(id, "xspd"), Var_Of(id, "yspd")});
    };
    c.Add("air, from the right", [=] { return push(air, right, 1); }, "[i19, -2, -3]");
    c.Add("air, twice as fast", [=] { return push(air, right, 1, 2); }, "[i19, -4, -6]");
    c.Add("air, none, facing left", [=] { return push(air, -4, -1); }, "[i19, 2, -3]");
    c.Add("air, from the left", [=] { return push(air, left, -1); }, "[i19, 2, -3]");
    // Facing the source: the slide still goes away from it, backwards.
    c.Add("ground, from the left", [=] { return push(ground, left, -1); }, "[i17, 2, -3]");
    const harness::RunResult r = [&] {
        t.Track(ground, "x", kIn + 2, kIn + 40);
        t.Track(ground, "state", kIn + 40, kIn + 40);
        t.Track(air, "x", kIn + 2, kIn + 6);
        return t.Run(kIn + 40);
    }();
    c.Check(r);
    EXPECT_GT(At(r, ground, "x", kIn + 3), At(r, ground, "x", kIn + 2));
    EXPECT_GT(At(r, ground, "x", kIn + 40), 310);
    EXPECT_NE(At(r, ground, "state", kIn + 40), 17);
    EXPECT_GT(At(r, air, "x", kIn + 6), At(r, air, "x", kIn + 2));
}

// A downward swing, facing either way, bounces the player at its top fall
// speed; a bounce while rising overwrites the rise; other angles do nothing.
TEST(Player, ADownwardSwingBouncesThePlayer)
{
    PlayerRoom t;
    const int32_t swing = t.h.AddObject("o_test_swing", {}, spr::s_block);
    t.Floor(0, 640, 200);
    const int32_t id = t.Player(100, 200 - kFeet);
    const int32_t attack = t.room->Place(swing, 400, 100);
    Cases c{t, kIn + 2, {}};
    auto pogo = [=](double angle, double yspd) {
        Set_Var(id, "yspd", yspd);
        Set_Var(id, "state", Value(int64_t(3)));
        Set_Var(id, "is_pogo_jump", false);
        Set_Var(attack, "image_angle", angle);
        const Value bounced = Call_From(attack, ovl_Script_player_do_pogo, {attack, 0.5});
        return Arr({bounced, Var_Of(id, "yspd"), Var_Of(id, "state"), Var_Of(id, "is_pogo_jump")});
    };
    c.Add("-90", [=] { return pogo(-90, 0); }, "[true, -6, i9, true]");
    c.Add("90", [=] { return pogo(90, 0); }, "[true, -6, i9, true]");
    c.Add("rising", [=] { return pogo(90, -2); }, "[true, -6, i9, true]");
    c.Add("45", [=] { return pogo(45, 0); }, "[false, 0, i3, false]");
    c.Add("270", [=] { return pogo(270, 0); }, "[false, 0, i3, false]");
    const harness::RunResult r = t.Run(kIn + 2);
    c.Check(r);
}

// --- contacts -------------------------------------------------------------------------------------------

Var v_used{"used"};
KIT_EVENT(o_test_interactive, Other_10) { self[v_used] = true; }

// The action key starts an interaction only while the player stands still
// vertically: falling past an interactive object it does nothing; landed
// beside it, the same key uses it. (Interactive objects offer themselves to
// the one player the game has, so the test has one.)
TEST(Player, TheActionKeyDoesNothingWhileFalling)
{
    PlayerRoom t;
    const int32_t kind = t.h.AddObject("o_test_interactive", {{"Other_10", ovl_Object_o_test_interactive_Other_10}},
                                       spr::s_block, obj::parent_Interactive);
    t.Floor(0, 640, 300);
    const int32_t id = t.Player(300, 20);
    t.room->Row(kind, 296, 0, 18, 0, 16); // a column the player drops along and lands beside
    constexpr int kFalling = kIn + 8, kLanded = kIn + 90;
    t.h.Probe(kIn, "column", [kind] {
        for (Self s : With(kind))
            s[v_used] = false;
        return std::string("ok");
    });
    auto used = [kind] {
        int n = 0;
        for (Self s : With(kind))
            n += s[v_used].Bool() ? 1 : 0;
        return std::to_string(n);
    };
    for (const int frame : {kFalling, kLanded}) {
        t.h.Press(frame, kKeyAction, 1);
        t.Track(id, "state", frame, frame);
        t.Track(id, "yspd", frame, frame);
        t.h.Probe(frame, "used#" + std::to_string(frame), used);
    }
    const harness::RunResult r = t.Run(kLanded);
    EXPECT_NE(At(r, id, "yspd", kFalling), 0);
    EXPECT_NE(At(r, id, "state", kFalling), 11);
    EXPECT_EQ(r.Text("used#" + std::to_string(kFalling)), "0");
    EXPECT_EQ(At(r, id, "yspd", kLanded), 0);
    EXPECT_EQ(At(r, id, "state", kLanded), 11);
    EXPECT_NE(r.Text("used#" + std::to_string(kLanded)), "0");
}

// --- hitboxes, damage and the element chart -----------------------------------------------------------------

Value Box(double x1, double y1, double x2, double y2, double colour = 65280) { return Arr({x1, y1, x2, y2, colour}); }
Value Lib_Call(int32_t code, std::vector<Value> args) { return L(code, std::move(args)); }

TEST(Player, HitboxesMeetAtSharedEdgesAndEveryBoxOfAListIsTested)
{
    PlayerRoom t;
    const int32_t enemy = t.h.AddObject("o_test_enemy", {}, spr::s_block, obj::parent_Enemy);
    const int32_t swing = t.h.AddObject("o_test_swing", {}, spr::s_vfx_attack_dealer_sword_00);
    t.Floor(0, 640, 300);
    t.Player(40, 300 - kFeet);
    // Bare enemies: the record id the light controller reads of every enemy, and nothing else.
    auto place = [&](int32_t x, int32_t y) { return t.room->Place(enemy, x, y, {{"ENEMY_ID", 0.0}}); };
    const int32_t near = place(112, 100), far = place(136, 100);
    const int32_t allMiss = place(300, 100), second = place(324, 100);
    const int32_t owner = place(10, 20);
    const int32_t attack = t.room->Place(swing, 500, 200);
    Cases c{t, kIn + 1, {}};
    c.Add("shared corner", [] { return Lib_Call(ovl_Script_hitbox_in_hitbox, {Box(0, 0, 10, 10), Box(10, 10, 20, 20)}); }, "2");
    c.Add("inside", [] { return Lib_Call(ovl_Script_hitbox_in_hitbox, {Box(-5, -5, 15, 15), Box(0, 0, 10, 10)}); }, "1");
    c.Add("swapped corners", [] { return Lib_Call(ovl_Script_hitbox_in_hitbox, {Box(10, 10, 0, 0), Box(2, 2, 8, 8)}); }, "1");
    c.Add("apart", [] { return Lib_Call(ovl_Script_hitbox_in_hitbox, {Box(0, 0, 10, 10), Box(11, 0, 20, 10)}); }, "0");
    c.Add("an instance's box", [owner] { return Lib_Call(ovl_Script_hitbox_in_hitbox, {owner, Box(25, 35, 40, 50)}); }, "2");
    c.Add("set", [] { return Lib_Call(ovl_Script_hitbox_set, {1, 2, 3, 4}); }, "[1, 2, 3, 4, 65280]");
    c.Add("empty", [] { return Lib_Call(ovl_Script_hitbox_set_empty, {}); }, "[-1000, -1000, -1000, -1000, 65280]");
    c.Add("update", [owner] { return Call_From(owner, ovl_Script_hitbox_update, {Box(0, 0, 0, 0, 255), 2}); },
          "[8, 18, 28, 38, 255]");
    c.Add("default", [owner] { return Call_From(owner, ovl_Script_hitbox_set_default); }, "[10, 20, 26, 36, 65280]");
    c.Add("corners", [] { return Lib_Call(ovl_Script_hitbox_get_corners, {Box(1, 2, 3, 4)}); }, "[[1, 2], [3, 2], [1, 4], [3, 4]]");
    // The sword's box widens sideways by 4 when it points up or down, else by 2.
    c.Add("sword", [attack] {
        Value out = Value::NewArray();
        int32_t i = 0;
        for (const double angle : {-90.0, 45.0}) {
            Set_Var(attack, "image_angle", angle);
            const Value box = Call_From(attack, ovl_Script_hitbox_update_attack, {spr::s_vfx_attack_dealer_sword_00});
            out[i++] = Var_Of(attack, "bbox_left") - box.At(0);
            out[i++] = box.At(2) - Var_Of(attack, "bbox_right");
        }
        const Value other = Call_From(attack, ovl_Script_hitbox_update_attack, {spr::s_block});
        out[i++] = other;
        return out;
    }, "[4, 4, 2, 2, [-1, -1, -1, -1, 255]]");
    c.Add("enemies", [=] {
        Set_Var(near, "hurtbox", Box(0, 0, 1, 1));
        Set_Var(far, "hurtbox", Box(136, 100, 151, 115));
        Set_Var(allMiss, "hurtbox", Arr({Box(0, 0, 1, 1, 65535), Box(2, 2, 3, 3)}));
        Set_Var(second, "hurtbox", Arr({Box(0, 0, 1, 1, 65535), Box(324, 100, 339, 115)}));
        Set_Var(attack, "x", 100);
        Set_Var(attack, "y", 108);
        const Value list = f_ds_list_create(nullptr);
        const Value first = Call_From(attack, ovl_Script_hitbox_get_enemies, {obj::parent_Enemy, attack, Box(100, 100, 140, 116), list});
        const Value list2 = f_ds_list_create(nullptr);
        const Value lists = Call_From(attack, ovl_Script_hitbox_get_enemies, {obj::parent_Enemy, attack, Box(300, 100, 340, 116), list2});
        const Value one = Call_From(attack, ovl_Script_hitbox_get_enemy, {obj::parent_Enemy, Box(300, 100, 310, 116)});
        const Value hit = Call_From(attack, ovl_Script_hitbox_get_enemy, {obj::parent_Enemy, Box(330, 100, 345, 116)});
        auto ids = [far, second](const Value& pairs) {
            Value out = Value::NewArray();
            for (int32_t i = 0; i < pairs.Length(); ++i)
                out[i] = Arr({Equal(pairs.At(i).At(0), far) ? "far" : Equal(pairs.At(i).At(0), second) ? "second" : "other",
                              pairs.At(i).At(1)});
            return out;
        };
        return Arr({ids(first), ids(lists), one, Equal(hit.At(0), second), hit.At(1)});
    }, "[[[\"far\", [136, 100, 151, 115, 65280]]], [[\"second\", [324, 100, 339, 115, 65280]]], -4, true, [324, 100, 339, 115, 65280]]");
    c.Add("nearest box", [=] {
        Set_Var(attack, "x", 0);
        Set_Var(attack, "y", 5);
        Set_Var(owner, "hurtbox", Arr({Box(10, 0, 20, 10, 1), Box(-20, 0, -10, 10, 2), Box(30, 0, 40, 10, 3)}));
        const Value tie = Call_From(attack, ovl_Script_hitbox_get_nearest_box, {attack, owner});
        Set_Var(owner, "hurtbox", Arr({Box(30, 0, 40, 10, 3), Box(-20, 0, -9, 10, 2)}));
        const Value closer = Call_From(attack, ovl_Script_hitbox_get_nearest_box, {attack, owner});
        return Arr({tie.At(4), closer.At(4)});
    }, "[1, 2]");
    const harness::RunResult r = t.Run(kIn + 1);
    c.Check(r);
}

KIT_EVENT(o_test_target, Create_0) {}

TEST(Player, DamageAgainstDefenceCriticalsFromLuckAndTheElementChart)
{
    PlayerRoom t;
    const int32_t enemy = t.h.AddObject("o_test_target", {{"Create_0", ovl_Object_o_test_target_Create_0}}, spr::s_block);
    const int32_t swing = t.h.AddObject("o_test_swing", {}, spr::s_block);
    t.Floor(0, 640, 300);
    const int32_t player = t.Player(40, 300 - kFeet);
    const int32_t target = t.room->Place(enemy, 200, 100);
    const int32_t attack = t.room->Place(swing, 200, 200);
    Cases c{t, kIn + 1, {}};
    auto hit = [=](double atk, const Value& source, double def, bool crit, const Value& ignore) {
        Value data = Value::NewStruct();
        SetMember(data, "DEF", def);
        Set_Var(target, "DATA", data);
        const Value out = L(ovl_Script_attack_set_damage, {atk, source, target, crit, false, ignore});
        return Arr({out.At(0), f_variable_instance_get(nullptr, out.At(1), "CRIT")});
    };
    c.Add("10 against 3", [=] { return hit(10, attack, 3, false, Value()).At(0); }, "8");
    c.Add("10 against 5", [=] { return hit(10, attack, 5, false, Value()).At(0); }, "8");
    c.Add("11 against 3", [=] { return hit(11, attack, 3, false, Value()).At(0); }, "10");
    c.Add("critical", [=] { return hit(7, attack, 0, true, Value()); }, "[10, true]");
    // Only a blow on the player comes without an attacker.
    c.Add("critical without an attacker", [=] {
        const Value out = L(ovl_Script_attack_set_damage, {7, -4, player, true, true, true});
        return Arr({out.At(0), f_variable_instance_get(nullptr, out.At(1), "CRIT")});
    }, "[7, true]");
    c.Add("defence ignored", [=] { return hit(7.5, attack, 3, false, true).At(0); }, "7.5");
    c.Add("defence twice the attack", [=] { return hit(5, attack, 10, false, Value()).At(0); }, "0");
    c.Add("on the player", [=] {
        SetMember(Group("BASE"), "HP", 100);
        SetMember(Group("TOTAL"), "DEF", 4);
        const Value out = L(ovl_Script_attack_set_damage, {10, -4, player, false, true});
        const Value number = out.At(1);
        return Arr({out.At(0), Member(Group("BASE"), "HP"), Hud("HP_white_t"), f_variable_instance_get(nullptr, number, "screen_alpha"),
                    f_variable_instance_get(nullptr, number, "TO_PLAYER")});
    }, "[8, 92, 45, 0.5, true]");
    c.Add("crits at luck 2000", [] {
        SetMember(Group("TOTAL"), "LCK", 2000);
        int n = 0;
        for (int i = 0; i < 50; ++i)
            n += L(ovl_Script_attack_set_crit, {}).Bool() ? 1 : 0;
        return n;
    }, "50");
    // About one roll in twenty is critical at luck 0 (the seed is fixed).
    c.Add("crits at luck 0", [] {
        SetMember(Group("TOTAL"), "LCK", 0);
        int n = 0;
        for (int i = 0; i < 400; ++i)
            n += L(ovl_Script_attack_set_crit, {}).Bool() ? 1 : 0;
        return Value(n > 5 && n < 45);
    }, "true");
    c.Add("elements", [] {
        Value out = Value::NewArray();
        int32_t i = 0;
        const std::pair<const char*, const char*> pairs[] = {{"ICE", "FIRE"},  {"AQUA", "FIRE"},  {"FIRE", "FIRE"},
                                                             {"FIRE", "AQUA"}, {"HOLY", "NORMAL"}, {"NORMAL", "HOLY"},
                                                             {"fire", "ice"},  {"MECHA", "EARTH"}};
        for (const auto& [defender, attacker] : pairs)
            out[i++] = L(ovl_Script_attack_get_dmg_type_multiplier, {defender, attacker});
        return out;
    }, "[1.5, 0, 0, 0, 0.5, 1.5, 1, 1.5]");
    c.Add("particles", [] {
        return Arr({L(ovl_Script_attack_get_type_particle, {"fire"}), L(ovl_Script_attack_get_type_particle, {"NORMAL"}),
                    L(ovl_Script_attack_get_type_particle, {"MECHA"}), L(ovl_Script_enemy_set_hit_colour, {}),
                    L(ovl_Script_attack_get_dmg_multiplier, {-4, -4})});
    }, "[10, 10, 17, 65535, 1]");
    const harness::RunResult r = t.Run(kIn + 1);
    c.Check(r);
    EXPECT_NE(r.output.find("Crit calculations:"), std::string::npos);
}

// The control switch, the status, the sub-state groups, the colour and the NPC copy.
TEST(Player, ControlStatusSubStatesAndTheNpcCopy)
{
    PlayerRoom t;
    t.Floor(0, 640, 300);
    const int32_t id = t.Player(40, 300 - kFeet);
    Cases c{t, kIn + 1, {}};
    c.Add("control", [id] {
        const Value away = L(ovl_Script_player_set_can_move, {false});
        const Value a = Arr({away, Var_Of(id, "main_state"), Var_Of(id, "is_running")});
        L(ovl_Script_player_set_can_move, {true});
        return Arr({a, Var_Of(id, "main_state")});
    }, "[[false, i2, false], i0]");
    c.Add("sub-states", [id] {
        Value out = Value::NewArray();
        int32_t i = 0;
        for (const int64_t state : {12, 19, 20, 9, 10, 13, 14, 15, 11}) {
            Set_Var(id, "state", Value(state));
            out[i++] = L(ovl_Script_player_get_sub_state, {});
        }
        Set_Var(id, "state", Value(int64_t(3)));
        return out;
    }, "[\"on-hit\", \"on-hit\", \"on-hit\", \"in-air\", \"in-air\", \"backdash\", \"backdash\", \"backdash\", i11]");
    c.Add("status", [] {
        SetMember(Group("OTHER"), "STATUS", 0);
        SetMember(Group("OTHER"), "STATUS_TIME", 0);
        L(ovl_Script_player_set_status, {3, false, 100});
        L(ovl_Script_player_set_status, {4, false, 50}); // a status is set: nothing changes
        L(ovl_Script_player_set_status, {3, true, 20});  // the same: time added
        const Value a = Arr({Member(Group("OTHER"), "STATUS"), Member(Group("OTHER"), "STATUS_TIME"),
                             f_instance_number(nullptr, obj::o_Player_status)});
        L(ovl_Script_player_set_status, {0, true, 0});
        return Arr({a, Member(Group("OTHER"), "STATUS"), f_instance_number(nullptr, obj::o_Player_status)});
    }, "[[3, 120, 1], 0, 0]");
    c.Add("colour", [] {
        f_variable_global_set(nullptr, "PLAYER_COLOR", Arr({255, 128, 0}));
        return Arr({L(ovl_Script_player_get_color_dec, {0.5}), L(ovl_Script_player_get_color_array, {0.5})});
    }, "[16511, [127.5, 64, 0]]");
    c.Add("npc", [id] {
        const Value x = Var_Of(id, "x");
        const Value npc = L(ovl_Script_player_set_npc, {5, -1000, Value(), true});
        const Value again = L(ovl_Script_player_set_npc, {});
        auto of = [&npc](const char* name) { return f_variable_instance_get(nullptr, npc, name); };
        return Arr({Equal(npc, again), f_instance_number(nullptr, obj::parent_Player), Equal(of("x"), x), of("xTo"),
                    of("is_player"), of("state")});
    }, "[true, 0, true, -1000, true, 5]");
    c.Add("no player", [] { return L(ovl_Script_player_set_can_move, {true}); }, "true");
    const harness::RunResult r = t.Run(kIn + 1);
    c.Check(r);
}

} // namespace

} // namespace player_test
