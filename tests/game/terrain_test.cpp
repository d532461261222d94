// Terrain in a running game: the block family's set-up, the barrier's
// light read back from the frame, the breakable wall, the breakable lamp's
// chain, one-way platforms, moving platforms, the bouncing mushroom and the
// water platform. The game boots as it does and goes on to a small test
// room (the size of the window where the frame is read back, so a window
// pixel is the same room pixel).
#include "game_calls.h"
#include "game_cases.h"
#include "small_room.h"

#include "game_index.h"
#include "player.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace terrain_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

using small_room::kIn;
using small_room::kFeet;
constexpr int32_t kKeyJump = 90;

using game_calls::Of_On;
// A user event run on an instance, as a hit runs one.
void User(int32_t id, int n) { f_event_perform(Value(id).Target(), 7, 10 + n); }

// The value of a channel of the platform curve (its points are linear).
double Channel(const char* name, double t)
{
    const Value c = f_animcurve_get_channel(nullptr, f_animcurve_get(nullptr, ac::ac_platform_soft), name);
    return f_animcurve_channel_evaluate(nullptr, c, t).Real();
}

struct TerrainRoom : small_room::Room {
    TerrainRoom(int32_t width = 640, int32_t height = 360) : Room("r_test_terrain", width, height) {}
};
using small_room::At;

// The numbers of a probe text, as the channel probes give them (each followed by a blank).
std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> out;
    for (size_t p = 0; p < text.size();) {
        const size_t q = text.find(' ', p);
        out.push_back(std::stod(text.substr(p, q - p)));
        p = q + 1;
    }
    return out;
}

// --- the block family ------------------------------------------------------------------------------------

// Each object's depth, stuck_check, slope kind and floor definitions after
// its Create (a Create of a child replaces its parent's).
TEST(Terrain, TheFamilyTakesItsDefinitions)
{
    TerrainRoom t;
    struct Row { int32_t object; const char* expect; };
    const Row rows[] = {
        {obj::o_Block, "[-50, true, undefined, \"gravel\", true]"},
        {obj::o_Block_Barrier, "[-45, \"none\", undefined, \"gravel\", true]"},
        {obj::o_Block_Limit, "[0, \"none\", undefined, \"gravel\", false]"},
        {obj::o_Slope_67, "[-50, true, i0, \"gravel\", true]"},
        {obj::o_Slope45_TL, "[0, \"none\", i1, \"gravel\", true]"},
        {obj::o_SlopeLong_CR, "[0, \"none\", i1, \"gravel\", true]"},
        {obj::o_Platform, "[-50, true, undefined, \"gravel\", true]"},
    };
    std::vector<int32_t> ids;
    for (const Row& row : rows)
        ids.push_back(t.room->Place(row.object, 320, 320));
    t.h.Probe(kIn, "family", [ids] {
        std::string out;
        for (const int32_t id : ids) {
            const Value stuck = f_variable_instance_exists(nullptr, id, "stuck_check").Bool() ? Of_On(id, "stuck_check") : Value("none");
            const Value kind = f_variable_instance_exists(nullptr, id, "kind").Bool() ? Of_On(id, "kind") : Value();
            out += Show(Arr({Of_On(id, "depth"), stuck, kind, Of_On(id, "FOOTSTEP_SOUND"), Of_On(id, "DRAW_TILE")})) + ";";
        }
        return out;
    });
    const harness::RunResult r = t.Run(kIn);
    std::string expect;
    for (const Row& row : rows)
        expect += std::string(row.expect) + ";";
    EXPECT_EQ(r.Text("family"), expect);
}

// The barrier's band, drawn additively on black: its light (red of its
// colour 0x4D00FF) is brightest along the middle and nothing at the edges,
// and pulses with the draws: alpha 0.66 + 0.33 cos(2 x draws), from 0.99
// at the first draw to 0.33 at the 90th and back at the 180th.
TEST(Terrain, TheBarrierPulsesOverOneHundredAndEightyDraws)
{
    TerrainRoom t(small_room::kWindowW, small_room::kWindowH);
    const int32_t barrier = t.room->Place(obj::o_Block_Barrier, 100, 100, {{"image_xscale", 2.0}, {"image_yscale", 2.0}});
    constexpr int kEnd = kIn + 181;
    // The first frame drawn in the room, before the camera takes its view.
    t.h.Probe(kIn + 1, "light", [] { return harness::Pixel(114, 116) + " " + harness::Pixel(100, 116); });
    t.Track(barrier, "alpha_t", kIn + 1, kEnd);
    const harness::RunResult r = t.Run(kEnd);
    unsigned middle = 0, edge = 0;
    ASSERT_EQ(std::sscanf(r.Text("light").c_str(), "%x %x", &middle, &edge), 2);
    const double first = At(r, barrier, "alpha_t", kIn + 1);
    const double alpha = 0.66 + 0.33 * std::cos(2 * first * M_PI / 180);
    EXPECT_NEAR((middle >> 16) / 255.0, alpha * 14.5 / 16, 0.08);
    EXPECT_LT(int(edge >> 16), 20);
    EXPECT_EQ(middle & 0xFF00, 0u) << "no green in the light";
    // One step of the counter a draw: over 180 draws the alpha runs from
    // 0.99 down to 0.33 and back.
    double lo = 1, hi = 0;
    for (int f = kIn + 1; f <= kEnd; ++f) {
        const double n = At(r, barrier, "alpha_t", f);
        EXPECT_EQ(n, first + (f - kIn - 1)) << f;
        const double a = 0.66 + 0.33 * std::cos(2 * n * M_PI / 180);
        lo = std::min(lo, a), hi = std::max(hi, a);
    }
    EXPECT_NEAR(lo, 0.33, 1e-3);
    EXPECT_NEAR(hi, 0.99, 1e-3);
}

// --- the breakable wall ------------------------------------------------------------------------------

// Three hits: more smoke and rubble each time (3, 4 and 9 puffs; 4, 6 and
// 12 pieces in front and as many behind), all from the open side, which is
// the right when both sides are open; the third clears the wall's cells and
// the ring around them in its tile layer (cells outside the room are left
// alone), sets its flag and destroys it; a fourth hit finds nothing. A wall
// whose flag is set is gone as soon as the room starts.
TEST(Terrain, ABreakableWallBreaksInThreeHitsAndStaysBroken)
{
    TerrainRoom t;
    // The wall's layer painted over columns 0 to 3 and rows 0 to 5.
    t.room->Tiles("TILES_MAIN_FAKE", -50, 1, std::vector<std::vector<uint32_t>>(6, {1, 1, 1, 1}));
    const int32_t wall = t.room->Place(obj::o_Block_Fake, 0, 32,
                                       {{"image_yscale", 2.0}, {"LEFT", true}, {"RIGHT", true}, {"FLAG_ID", 7.0}});
    const int32_t broken = t.room->Place(obj::o_Block_Fake, 200, 32, {{"FLAG_ID", 8.0}});
    const int32_t forgotten = t.room->Place(obj::o_Block_Fake, 300, 32);
    // The break remembered from an earlier visit (any value but -1).
    t.h.Probe(kBoot, "remembered", [] {
        Lib(ovl_Script_flag_set, {10, 8, 0});
        return std::string();
    });
    t.h.Probe(kIn, "start", [=] {
        return Show(Arr({f_instance_number(nullptr, obj::o_Block_Fake), Of_On(wall, "HP"), Of_On(forgotten, "FLAG_ID")}));
    });
    for (int hit = 1; hit <= 4; ++hit)
        t.h.Probe(kIn, "hit " + std::to_string(hit), [wall, hit] {
            const double before[] = {f_instance_number(nullptr, obj::o_vfx_smoke_00).Real() +
                                         f_instance_number(nullptr, obj::o_vfx_smoke_01).Real(),
                                     f_instance_number(nullptr, obj::o_vfx_debris).Real(),
                                     f_instance_number(nullptr, obj::o_vfx_debris_back).Real()};
            if (hit < 4)
                User(wall, 0);
            else
                for (Self w : With(obj::o_Block_Fake))
                    f_event_perform(w, 7, 10);
            std::string out = std::to_string(int(f_instance_number(nullptr, obj::o_vfx_smoke_00).Real() +
                                                 f_instance_number(nullptr, obj::o_vfx_smoke_01).Real() - before[0]));
            out += " " + std::to_string(int(f_instance_number(nullptr, obj::o_vfx_debris).Real() - before[1]));
            out += " " + std::to_string(int(f_instance_number(nullptr, obj::o_vfx_debris_back).Real() - before[2]));
            // Every piece thrown by this hit leaves through the right edge (x + 16).
            bool right = true;
            for (Self piece : With(obj::o_vfx_debris))
                right = right && Equal(piece[v_x].Get(), 16);
            return out + (right ? " right" : " elsewhere");
        });
    t.h.Probe(kIn, "after", [=] {
        // The emptied cells of the painted area, column by column.
        const Value tilemap = Lib(ovl_Script_layer_tilemap_get_id_fixed, {f_layer_get_id(nullptr, "TILES_MAIN_FAKE")});
        std::string cells;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 6; ++r)
                if (Equal(f_tile_get_index(nullptr, f_tilemap_get(nullptr, tilemap, c, r)), 0))
                    cells += std::to_string(c) + "," + std::to_string(r) + " ";
        return Show(Arr({f_instance_number(nullptr, obj::o_Block_Fake), Lib(ovl_Script_flag_get, {10, 7}), cells}));
    });
    (void)broken;
    const harness::RunResult r = t.Run(kIn);
    // The remembered wall went in its Create; the one without a flag stays.
    EXPECT_EQ(r.Text("start"), "[2, 3, -1]");
    EXPECT_EQ(r.Text("hit 1"), "3 4 4 right");
    EXPECT_EQ(r.Text("hit 2"), "4 6 6 right");
    EXPECT_EQ(r.Text("hit 3"), "9 12 12 right");
    // Only the wall without a flag is left to hit; it has no open side.
    EXPECT_EQ(r.Text("hit 4"), "3 4 4 elsewhere");
    // Columns -1 to 1 and rows 1 to 4 of the wall at cell (0, 2), column -1 outside the room.
    EXPECT_EQ(r.Text("after"), "[1, 1, \"0,1 0,2 0,3 0,4 1,1 1,2 1,3 1,4 \"]");
}

// --- the breakable lamp ------------------------------------------------------------------------------

// A hanging lamp whose ceiling is 6 pixels above throws 2 links, at y - 6
// and y - 1; at 12 pixels, 3 (y - 12, y - 7, y - 2), each rising at speed
// 1 with a drift of at most 0.5; a lamp that does not hang throws none.
TEST(Terrain, ABrokenLampDropsItsChain)
{
    TerrainRoom t;
    t.Floor(0, 640, 100);
    const int32_t near = t.room->Place(obj::o_env_break_lamp, 100, 121, {{"is_hanging", true}});
    const int32_t far = t.room->Place(obj::o_env_break_lamp, 200, 127, {{"is_hanging", true}});
    const int32_t standing = t.room->Place(obj::o_env_break_lamp, 300, 200);
    auto breakLamp = [](int32_t lamp) {
        return [lamp] {
            const Value hang = Of_On(lamp, "hang_distance"), lampY = Of_On(lamp, "y");
            f_instance_destroy(nullptr, lamp);
            std::vector<double> ys;
            bool moving = true;
            for (Self link : With(obj::o_vfx_chains)) {
                ys.push_back(link[v_y].Real() - lampY.Real());
                moving = moving && Equal(link[v_yspd].Get(), -1) && std::fabs(link[v_xspd].Real()) <= 0.5;
            }
            std::sort(ys.begin(), ys.end());
            std::string out = Show(hang) + " " + (moving ? "up" : "still");
            for (const double y : ys)
                out += " " + std::to_string(int(y));
            for (Self link : With(obj::o_vfx_chains))
                f_instance_destroy(nullptr, link);
            return out;
        };
    };
    t.h.Probe(kIn, "near", breakLamp(near));
    t.h.Probe(kIn, "far", breakLamp(far));
    t.h.Probe(kIn, "standing", breakLamp(standing));
    const harness::RunResult r = t.Run(kIn);
    EXPECT_EQ(r.Text("near"), "-6 up -6 -1");
    EXPECT_EQ(r.Text("far"), "-12 up -12 -7 -2");
    EXPECT_EQ(r.Text("standing"), "0 up");
}

// --- one-way platforms --------------------------------------------------------------------------------

// Standing on a platform, down + jump drops the player through: its mask
// goes empty, the player falls onto the floor below, and the platform is
// solid again at the first check after the player has left its cells.
TEST(Terrain, APlayerDropsThroughAOneWayPlatform)
{
    TerrainRoom t;
    t.Floor(0, 640, 300);
    const int32_t platform = t.room->Place(obj::o_Platform, 96, 200, {{"image_xscale", 4.0}});
    const int32_t id = t.Player(120, 200 - kFeet);
    t.h.KeyDown(kIn + 10, kKeyDown);
    t.h.Press(kIn + 20, kKeyJump, 2);
    t.h.KeyUp(kIn + 30, kKeyDown);
    constexpr int kEnd = kIn + 80;
    t.Track(id, "y", kIn, kEnd);
    t.Track(platform, "mask_index", kIn, kEnd);
    const harness::RunResult r = t.Run(kEnd);
    EXPECT_EQ(At(r, id, "y", kIn + 19), 200 - kFeet) << "ducking on the platform";
    int dropped = -1, solid = -1;
    for (int f = kIn + 20; f <= kEnd; ++f) {
        if (dropped < 0 && At(r, platform, "mask_index", f) == double(spr::s_mask_passable))
            dropped = f;
        if (dropped > 0 && solid < 0 && At(r, platform, "mask_index", f) == double(spr::s_platform))
            solid = f;
    }
    ASSERT_GT(dropped, 0);
    ASSERT_GT(solid, dropped);
    EXPECT_EQ((solid - dropped) % 6, 0) << "the mask comes back on the six-step checks";
    // Landed on the floor below (within the fraction of a pixel a landing leaves).
    EXPECT_NEAR(At(r, id, "y", kEnd), 300 - kFeet, 1);
    // The platform turned solid only once the player was past its cells (y + 8 x 4).
    EXPECT_GT(At(r, id, "y", solid) - 4, 200 + 32);
}

// --- moving platforms ---------------------------------------------------------------------------------

// A platform travelling right at 1 pixel a step carries the player standing
// on it; at the marker it settles along channel "hard" (4 pixels per unit
// past the stop point), without carrying the rider, rests three quarters
// of a second and goes back.
TEST(Terrain, AMovingPlatformCarriesItsRiderAndSettlesAtItsStop)
{
    TerrainRoom t;
    const int32_t platform = t.room->Place(obj::o_Platform_Moving, 64, 200, {{"image_xscale", 3.0}, {"xspd_max", 1.0}});
    const int32_t marker = t.room->Place(obj::o_Platform_Moving_Gizmos, 160, 192);
    const int32_t id = t.Player(88, 200 - kFeet);
    constexpr int kEnd = kIn + 200;
    t.Track(platform, "x", kIn, kEnd);
    t.Track(platform, "state", kIn, kEnd);
    t.Track(platform, "recoil_t", kIn, kEnd);
    t.Track(id, "x", kIn, kEnd);
    t.h.Probe(kIn, "curve", [] {
        std::string out;
        for (int i = 0; i <= 50; ++i)
            out += Show(Channel("hard", i * 0.02)) + " ";
        return out;
    });
    const harness::RunResult r = t.Run(kEnd);
    (void)marker;
    int stop = -1;
    for (int f = kIn + 1; f <= kEnd && stop < 0; ++f)
        if (At(r, platform, "state", f) == 12)
            stop = f;
    ASSERT_GT(stop, kIn + 10);
    // Travelling: the platform and its rider move together, one pixel a step.
    for (int f = kIn + 2; f <= stop; ++f) {
        EXPECT_EQ(At(r, platform, "x", f) - At(r, platform, "x", f - 1), 1) << f;
        EXPECT_EQ(At(r, id, "x", f) - At(r, id, "x", f - 1), 1) << f;
    }
    // The stop: the top-centre point (x + 24) reaches the marker.
    const double stopX = At(r, platform, "x", stop);
    EXPECT_EQ(stopX + 24, 160);
    // Settling: x = stop + 4 v(t) with t stepping 0.02 from 0.02 (the first
    // settle began at 0, read in the step of the stop... which travelled).
    const std::vector<double> hard = Numbers(r.Text("curve"));
    int rest = -1;
    for (int f = stop + 1; f <= kEnd && rest < 0; ++f) {
        if (At(r, platform, "state", f) == 3) {
            rest = f;
            break;
        }
        const double t0 = At(r, platform, "recoil_t", f) - 0.02;
        EXPECT_NEAR(At(r, platform, "x", f), stopX + 4 * hard[size_t(std::lround(t0 / 0.02))], 1e-4) << f;
        EXPECT_EQ(At(r, id, "x", f), At(r, id, "x", stop)) << "a settling platform carries nobody";
    }
    ASSERT_GT(rest, 0);
    EXPECT_LE(rest - stop, 51);
    // Resting 45 steps (0.75 s), then back the other way.
    int back = -1;
    for (int f = rest; f <= kEnd && back < 0; ++f)
        if (At(r, platform, "state", f) == 5)
            back = f;
    ASSERT_GT(back, 0);
    EXPECT_EQ(back - rest, 45);
    EXPECT_EQ(At(r, platform, "x", back + 1) - At(r, platform, "x", back), -1);
}

// --- the bouncing mushroom ----------------------------------------------------------------------------

// A jump from a mushroom is a bounce at 1.25 x the player's jump scale; the
// mushroom wobbles (narrower by as much as it grows taller) for 139 steps,
// the first of them unchanged, and is then exactly its size again.
TEST(Terrain, AJumpFromAMushroomBouncesAndTheMushroomWobbles)
{
    TerrainRoom t;
    t.Floor(0, 640, 300);
    const int32_t mushroom = t.room->Place(obj::o_Mushroom, 120, 300, {{"image_index", 2.0}});
    const int32_t alone = t.room->Place(obj::o_Mushroom, 400, 300, {{"image_index", 5.0}});
    const int32_t id = t.Player(120, 300 - 16 - kFeet);
    t.h.Press(kIn + 20, kKeyJump, 2);
    constexpr int kEnd = kIn + 180;
    t.Track(mushroom, "image_xscale", kIn, kEnd);
    t.Track(mushroom, "image_yscale", kIn, kEnd);
    t.Track(mushroom, "squish_t", kIn, kEnd);
    t.Track(id, "yspd", kIn, kEnd);
    t.Track(id, "yspd_max", kIn, kEnd);
    t.Track(mushroom, "mask_index", kIn + 2, kIn + 2);
    t.Track(alone, "mask_index", kIn + 2, kIn + 2);
    const harness::RunResult r = t.Run(kEnd);
    // Frame 5's mask; under the player the mask waits.
    EXPECT_EQ(At(r, alone, "mask_index", kIn + 2), spr::s_mushroom_mask_2);
    EXPECT_NE(At(r, mushroom, "mask_index", kIn + 2), spr::s_mushroom_mask_0);
    int bounce = -1;
    for (int f = kIn + 20; f <= kEnd && bounce < 0; ++f)
        if (At(r, mushroom, "squish_t", f) == 45)
            bounce = f;
    ASSERT_GT(bounce, 0);
    // The bounce, and the step's gravity on it.
    EXPECT_NEAR(At(r, id, "yspd", bounce), -1.25 * At(r, id, "yspd_max", bounce) + 0.33, 1e-9);
    EXPECT_EQ(At(r, mushroom, "image_xscale", bounce + 1), 1) << "dsin(360) is 0";
    bool wobbled = false;
    int last = -1;
    for (int f = bounce + 1; f <= kEnd; ++f) {
        const double xs = At(r, mushroom, "image_xscale", f), ys = At(r, mushroom, "image_yscale", f);
        EXPECT_NEAR(1 - xs, ys - 1, 1e-6) << f; // scales are kept in single precision
        if (xs != 1) {
            wobbled = true;
            last = f;
        }
    }
    EXPECT_TRUE(wobbled);
    EXPECT_EQ(last - bounce, 139);
}

// --- the water platform ------------------------------------------------------------------------------

// A player falling onto a floating platform starts its response (state 5):
// it sinks along channel "soft" (8 pixels per unit), keeping the player on
// its top; at the channel's end it eases back (12) and floats again (3)
// with the bob restarted. A landing starts nothing while it responds.
TEST(Terrain, AWaterPlatformGivesUnderALandingAndHoldsItsRider)
{
    TerrainRoom t;
    const int32_t platform = t.room->Place(obj::o_Platform_Water, 96, 200, {{"image_xscale", 4.0}});
    const int32_t id = t.Player(120, 140);
    constexpr int kEnd = kIn + 200;
    t.Track(platform, "state", kIn, kEnd);
    t.Track(platform, "t", kIn, kEnd);
    t.Track(platform, "offset_y", kIn, kEnd);
    t.Track(platform, "offset_t", kIn, kEnd);
    t.Track(platform, "bbox_top", kIn, kEnd);
    t.Track(id, "bbox_bottom", kIn, kEnd);
    t.h.Probe(kIn, "soft", [] {
        std::string out;
        for (int i = 0; i <= 50; ++i)
            out += Show(Channel("soft", i * 0.02)) + " ";
        return out;
    });
    const harness::RunResult r = t.Run(kEnd);
    const std::vector<double> soft = Numbers(r.Text("soft"));
    int landed = -1;
    for (int f = kIn; f <= kEnd && landed < 0; ++f)
        if (At(r, platform, "state", f) == 5)
            landed = f;
    ASSERT_GT(landed, kIn);
    for (int f = kIn; f < landed; ++f)
        EXPECT_EQ(At(r, platform, "state", f), 3) << f;
    int returning = -1;
    for (int f = landed; f <= kEnd && returning < 0; ++f) {
        if (At(r, platform, "state", f) == 12) {
            returning = f;
            break;
        }
        EXPECT_EQ(At(r, platform, "state", f), 5) << f;
        const size_t i = size_t(std::lround((At(r, platform, "t", f) - 0.02) / 0.02));
        ASSERT_LT(i, soft.size());
        EXPECT_NEAR(At(r, platform, "offset_y", f), -8 * soft[i], 1e-9) << f;
        // The rider stays on the top as it sinks: neither left above nor sunk in.
        EXPECT_NEAR(At(r, id, "bbox_bottom", f), At(r, platform, "bbox_top", f), 2) << f;
    }
    ASSERT_GT(returning, 0);
    EXPECT_EQ(std::lround((At(r, platform, "t", returning) - 0.02) / 0.02), 50) << "the channel ends at 0";
    int floating = -1;
    for (int f = returning; f <= kEnd && floating < 0; ++f)
        if (At(r, platform, "state", f) == 3)
            floating = f;
    ASSERT_GT(floating, 0);
    EXPECT_EQ(At(r, platform, "offset_t", floating), 0);
    EXPECT_LE(std::fabs(At(r, platform, "offset_y", floating)), 0.05);
}

// A rider whose mask never meets the platform's (here an empty one) above
// its top: the pull-down ends after a bounded number of pixels instead of
// running for ever. The rider carries the player's variables that the
// HUD reads of the player (its control state).
KIT_EVENT(o_test_ghost, Create_0) {}
KIT_EVENT(o_test_ghost, Step_0) {}

TEST(Terrain, AWaterPlatformsPullOnARiderItNeverMeetsIsBounded)
{
    TerrainRoom t;
    const int32_t ghost = t.h.AddObject("o_test_ghost",
                                        {{"Create_0", ovl_Object_o_test_ghost_Create_0}, {"Step_0", ovl_Object_o_test_ghost_Step_0},
                                         {"Step_2", ovl_Object_o_test_ghost_Step_0}, {"Other_4", ovl_Object_o_test_ghost_Step_0}},
                                        spr::s_mask_passable, obj::parent_Player);
    t.room->Place(obj::o_Platform_Water, 96, 200, {{"image_xscale", 4.0}});
    const int32_t id = t.room->Place(ghost, 100, 186, {{"yspd", 0.0}, {"xspd", 0.0}, {"state", 3.0}, {"image_xscale", 1.0}, {"main_state", 0.0}});
    t.Track(id, "y", kIn + 1, kIn + 1);
    const harness::RunResult r = t.Run(kIn + 1);
    EXPECT_LE(At(r, id, "y", kIn + 1) - 186, 16);
}

} // namespace

} // namespace terrain_test
