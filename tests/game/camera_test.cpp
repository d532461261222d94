// The camera in a running game: the controller following the player and
// moving to points, its zoom steps, borders from camera regions, the shake
// and the pad's motors, the script setters and getters, and the whole-room
// screenshot. The game boots in its own rooms (the main, input and camera
// controllers carry on from there) and then goes to a test room.
#include "boot_room.h"
#include "game_calls.h"
#include "game_cases.h"

#include "game_index.h"
#include "input/gamepad.h"
#include "state.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace camera_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

using boot_room::kArrive;

using game_calls::G;
Value Camera() { return f_instance_find(nullptr, obj::o_Controller_camera, 0); }
Value Cam(const char* name) { return f_variable_instance_get(nullptr, Camera(), name); }
void SetCam(const char* name, const Value& v) { f_variable_instance_set(nullptr, Camera(), name, v); }
std::string C(const char* name) { return Show(Cam(name)); }
// A number to `digits` places: the camera keeps its view and the instances
// their positions in single precision.
std::string Fix(const Value& v, int digits = 2)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, v.Real());
    return text;
}
std::string CF(const char* name, int digits = 4) { return Fix(Cam(name), digits); }
Value ViewCamera() { return Ref(nullptr, v_view_camera.Id(), 0).Get(); }
// The view's corner and width.
std::string View()
{
    return Fix(f_camera_get_view_x(nullptr, ViewCamera())) + "," + Fix(f_camera_get_view_y(nullptr, ViewCamera())) +
           " " + Fix(f_camera_get_view_width(nullptr, ViewCamera()));
}
// A script called as the game's code calls it: from an instance (the main controller).
using game_calls::M;

// The camera keeps the borders of the room it was made in until a region is
// applied (room set-up's part): a reset takes those of the test room.
void Fit() { M(ovl_Script_camera_reset); }

// --- the controller ------------------------------------------------------------------------------

// From 1 to 0.5 at 0.1 a step is five steps; each step's view takes the zoom
// of the step before. Zooming with one argument follows the player again.
TEST(Camera, ZoomMovesInItsStepsAndTheViewFollowsAStepLater)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    boot_room::Add(h, "r_test_zoom", 1000, 600);
    h.Probe(kArrive, "set", [] {
        SetCam("camera_object_to_follow", -4);
        M(ovl_Script_camera_set_zoom, {0.5, Value(), 0.1});
        return C("final_screen_ratio") + " " + C("zoom_spd") + " " + C("vw_spd") + " " + C("camera_object_to_follow");
    });
    for (int i = 1; i <= 6; ++i)
        h.Probe(kArrive + i, "zoom " + std::to_string(i), [] {
            return Fix(Cam("screen_ratio")) + " " + Fix(f_camera_get_view_width(nullptr, ViewCamera()));
        });
    h.Probe(kArrive + 6, "back", [] {
        M(ovl_Script_camera_set_zoom, {1});
        return C("camera_object_to_follow");
    });
    const harness::RunResult r = h.Run(kArrive + 6);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("set"), "0.5 0.10000000000000001 10 -4");
    const char* want[] = {"0.90 384.00", "0.80 345.60", "0.70 307.20", "0.60 268.80", "0.50 230.40", "0.50 192.00"};
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(r.Text("zoom " + std::to_string(i)), want[i - 1]) << i;
    EXPECT_EQ(r.Text("back"), "129");
}

// A shake of 20 is 0.2: the first shaken step uses 0.18; it decays by 0.9
// while above 0.005 (within the comparison's epsilon 0.2 x 0.9^35 is not)
// and so lasts 35 steps; the view strays at most 16 x the shake, and the
// pad's motors run at 0.75 x the shake until it ends.
TEST(Camera, AShakeLastsItsStepsAndDrivesThePad)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.Pad(1, 0);
    boot_room::Add(h, "r_test_shake", 1000, 600);
    auto motor = [] {
        const Gamepad* pad = Gamepad_Get(0);
        return pad != nullptr ? Fix(double(pad->leftMotor), 4) : std::string("no pad");
    };
    h.Probe(kArrive, "set", [] {
        Fit();
        SetCam("camera_object_to_follow", -4);
        SetCam("x", 500);
        SetCam("y", 300);
        SetCam("xTo", 500);
        SetCam("yTo", 300);
        M(ovl_Script_camera_set_shake, {-30});
        const std::string negative = C("shake");
        M(ovl_Script_camera_set_shake, {20});
        const std::string out = negative + " " + C("shake");
        M(ovl_Script_camera_set_shake, {0});
        return out + " " + C("shake");
    });
    h.Probe(kArrive + 1, "first", [&] {
        const double x = f_camera_get_view_x(nullptr, ViewCamera()).Real() - 308;
        const double y = f_camera_get_view_y(nullptr, ViewCamera()).Real() - 192;
        const bool within = std::fabs(x) <= 16 * 0.18 && std::fabs(y) <= 16 * 0.18;
        return CF("shake") + " " + motor() + (within ? " within" : " strays");
    });
    h.Probe(kArrive + 35, "35", [&] { return CF("shake") + " " + motor(); });
    h.Probe(kArrive + 36, "36", [&] { return C("shake") + " " + motor() + " " + View(); });
    const harness::RunResult r = h.Run(kArrive + 36);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("set"), "0.29999999999999999 0.20000000000000001 0.20000000000000001");
    EXPECT_EQ(r.Text("first"), "0.1800 0.1350 within");
    EXPECT_EQ(r.Text("35"), "0.0050 0.0038");
    EXPECT_EQ(r.Text("36"), "0 0.0000 308.00,192.00 384.00");
}

// Following the player: 32 pixels ahead of its facing and 24 above it at
// rest, 64 above while up is held, 32 below when it falls fast; the centre
// closes a 35th and a 10th of the way. While it passes a door the centre holds.
TEST(Camera, TheCameraLooksAheadOfThePlayer)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    BarePlayer(h);
    harness::TestRoom& room = boot_room::Add(h, "r_test_follow", 1000, 600);
    const int32_t player = room.Place(obj::parent_Player, 500, 300,
                                      {{"state", 3.0}, {"yspd", 0.0}, {"image_xscale", -1.0}});
    h.Probe(kArrive, "snap", [] {
        const std::string out = C("x") + "," + C("y") + " " + C("xTo") + "," + C("yTo") + " " + C("vw_spd");
        Fit();
        return out;
    });
    h.Probe(kArrive + 1, "rest", [] { return C("xTo") + "," + C("yTo") + " " + CF("x") + "," + CF("y") + " " + C("vw_spd"); });
    h.KeyDown(kArrive + 2, kKeyUp);
    h.Probe(kArrive + 3, "up", [] { return C("yTo"); });
    h.KeyUp(kArrive + 4, kKeyUp);
    h.Probe(kArrive + 4, "fall", [player] {
        f_variable_instance_set(nullptr, player, "yspd", 6);
        return std::string();
    });
    h.Probe(kArrive + 6, "falling", [] { return C("yTo"); });
    h.Probe(kArrive + 6, "door", [player] {
        f_variable_instance_set(nullptr, player, "state", 7);
        f_variable_instance_set(nullptr, player, "x", 100);
        return C("x") + "," + C("y");
    });
    h.Probe(kArrive + 8, "held", [] { return C("x") + "," + C("y") + " " + C("xTo"); });
    const harness::RunResult r = h.Run(kArrive + 8);
    boot_room::ExpectClean(r);
    // Room Start snaps the centre onto the player with the target 48 ahead.
    EXPECT_EQ(r.Text("snap"), "500,300 452,300 1");
    EXPECT_EQ(r.Text("rest"), "468,276 499.0857,297.6000 0.66000000000000003");
    EXPECT_EQ(r.Text("up"), "236");
    EXPECT_EQ(r.Text("falling"), "332");
    EXPECT_EQ(r.Text("held").substr(0, r.Text("door").size()), r.Text("door"));
}

// --- regions ---------------------------------------------------------------------------------------

// A region put in force by its number: the border targets become its
// limits, the current borders ease there and pin the view; the first of two
// regions with one number wins; its darkness starts with it. A region
// narrower than the view pins the view to its right end. A number no region
// carries does nothing, not even the darkness.
TEST(Camera, RegionsBoundTheCamera)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = boot_room::Add(h, "r_test_regions", 2000, 1000);
    room.Place(obj::o_rm_camera_view, 0, 0,
               {{"camera_id", 1.0}, {"LEFT", 400.0}, {"RIGHT", 1200.0}, {"TOP", 100.0}, {"BOTTOM", 700.0},
                {"area_darkness", 40.0}});
    room.Place(obj::o_rm_camera_view, 0, 0, {{"camera_id", 1.0}, {"LEFT", 0.0}, {"RIGHT", 2000.0}});
    room.Place(obj::o_rm_camera_view, 0, 0, {{"camera_id", 2.0}, {"LEFT", 300.0}, {"RIGHT", 500.0}});
    const int32_t plain = room.Place(obj::o_rm_camera_view, 0, 0);
    h.Probe(kArrive, "plain", [plain] {
        return Show(f_variable_instance_get(nullptr, plain, "x_limits")) + " " +
               Show(f_variable_instance_get(nullptr, plain, "y_limits")) + " " +
               Show(f_variable_instance_get(nullptr, plain, "camera_swing_v")) + " " +
               Show(f_variable_instance_get(nullptr, plain, "area_darkness"));
    });
    h.Probe(kArrive, "apply", [] {
        f_variable_global_set(nullptr, "ROOM_DARK", 0);
        Fit();
        SetCam("camera_object_to_follow", -4);
        SetCam("x", 0);
        SetCam("y", 0);
        SetCam("xTo", 0);
        SetCam("yTo", 0);
        M(ovl_Script_camera_set_by_view_id, {9});
        const std::string none = Show(G("ROOM_DARK")) + " " + C("camera_setting_id") + " " + C("xborder_final");
        M(ovl_Script_camera_set_by_view_id, {1});
        return none + " | " + C("xborder_final") + " " + C("yborder_final") + " " + C("xborder") + " " +
               Show(G("ROOM_DARK")) + " " + Show(Value(Cam("camera_setting_id").Real() > 100000));
    });
    h.Probe(kArrive + 1, "eased", [] { return C("xborder") + " " + C("yborder"); });
    h.Probe(kArrive + 60, "pinned", View);
    h.Probe(kArrive + 60, "narrow", [] {
        M(ovl_Script_camera_set_by_view_id, {2});
        return std::string();
    });
    h.Probe(kArrive + 120, "narrowed", View);
    const harness::RunResult r = h.Run(kArrive + 120);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("plain"), "[0, 384] [0, 216] false -1");
    EXPECT_EQ(r.Text("apply"), "0 -4 [0, 2000] | [400, 1200] [100, 700] [0, 2000] 0.40000000000000002 true");
    // A third of the way from [0, 2000] and a sixth from [0, 1000] in one step.
    EXPECT_EQ(r.Text("eased"), "[132, 1736] [16, 952]");
    EXPECT_EQ(r.Text("pinned"), "400.00,100.00 384.00");
    EXPECT_EQ(r.Text("narrowed"), "116.00,0.00 384.00");
}

// A region with the swing on moves the view by its amplitude on a sine of
// the swing counter, past its vertical borders.
TEST(Camera, ARegionSwingsTheView)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = boot_room::Add(h, "r_test_swing", 1000, 600);
    room.Place(obj::o_rm_camera_view, 0, 0,
               {{"camera_id", 3.0}, {"RIGHT", 1000.0}, {"BOTTOM", 600.0}, {"camera_swing_v", true}});
    h.Probe(kArrive, "apply", [] {
        Fit();
        SetCam("camera_object_to_follow", -4);
        SetCam("x", 0);
        SetCam("y", 0);
        M(ovl_Script_camera_set_by_view_id, {3});
        return std::string();
    });
    h.Probe(kArrive + 90, "top", View);
    h.Probe(kArrive + 90, "swing", [] { return C("camera_swing_t"); });
    const harness::RunResult r = h.Run(kArrive + 90);
    boot_room::ExpectClean(r);
    // The centre glides to the origin; at 90 degrees the swing is +8 below the top border.
    EXPECT_EQ(r.Text("swing"), "90");
    EXPECT_EQ(r.Text("top"), "0.00,8.00 384.00");
}

// --- the script interface ---------------------------------------------------------------------------

TEST(Camera, TheSettersRoundTripThroughTheGetters)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = boot_room::Add(h, "r_test_setters", 1000, 600);
    const int32_t marker = room.Place(obj::o_rm_camera_view, 640, 320);
    h.Probe(kArrive, "fit", [] {
        Fit();
        return std::string();
    });
    h.Probe(kArrive + 1, "config", [] {
        const Value made = M(ovl_Script_camera_set_config, {false, 100, 200, 300, 400, 2});
        return Show(made) + " " + C("camera_object_to_follow") + " " + C("x") + "," + C("y") + " " + C("xTo") + "," +
               C("yTo") + " " + C("vw_spd");
    });
    h.Probe(kArrive + 2, "glide", [] { return C("x") + "," + C("y"); });
    h.Probe(kArrive + 2, "defaults", [] {
        M(ovl_Script_camera_set_config, {true});
        return C("camera_object_to_follow") + " " + C("x") + " " + Show(Value(Equal(Cam("xTo"), Cam("x")))) + " " +
               C("vw_spd");
    });
    h.Probe(kArrive + 2, "borders", [] {
        M(ovl_Script_camera_set_borders, {Arr({0, 1000}), Arr({-4, 500})});
        const std::string half = C("xborder_final") + " " + C("yborder_final");
        M(ovl_Script_camera_set_borders, {Arr({10, 900}), Arr({20, 500})});
        M(ovl_Script_camera_set_xborders, {5, 800});
        return half + " | " + Show(M(ovl_Script_camera_get_xborders)) + " " + C("yborder_final");
    });
    h.Probe(kArrive + 2, "zoom to", [marker] {
        M(ovl_Script_camera_set_zoom, {1, marker, 0.05});
        M(ovl_Script_camera_move_to, {70, 80});
        const std::string out = C("camera_object_to_follow") + " " + C("zoom_spd") + " " + C("vw_spd") + " " +
                                C("xTo") + "," + C("yTo");
        M(ovl_Script_camera_set_zoom, {1.5, Value()});
        M(ovl_Script_camera_set_object_to_follow, {obj::o_rm_camera_view});
        return out + " " + C("final_screen_ratio") + " " + C("camera_object_to_follow");
    });
    // The main controller mirrors the camera at the start of its Step, which
    // comes after the camera's (its object is the later one).
    h.Probe(kArrive + 3, "getters", [] {
        return Show(M(ovl_Script_camera_get_zoom)) + " " + Show(M(ovl_Script_camera_get_width)) + " " +
               Show(M(ovl_Script_camera_get_height)) + " " +
               Show(Value(Equal(M(ovl_Script_camera_get_x), f_camera_get_view_x(nullptr, ViewCamera())))) + " " +
               Show(Value(Equal(M(ovl_Script_camera_get_y), f_camera_get_view_y(nullptr, ViewCamera()))));
    });
    h.Probe(kArrive + 3, "reset", [] {
        SetCam("x", 123);
        M(ovl_Script_camera_reset);
        return C("x") + " " + C("xborder_final") + " " + C("screen_ratio") + " " + C("camera_object_to_follow") + " " +
               C("shake") + " " + C("camera_setting_id");
    });
    h.Probe(kArrive + 3, "no camera", [] {
        f_instance_destroy(nullptr, Camera());
        const std::string out = Show(M(ovl_Script_camera_set_config, {true, 0, 0, 0, 0, 1}));
        M(ovl_Script_camera_set_shake, {50}); // nothing to shake, nothing reported
        return out;
    });
    const harness::RunResult r = h.Run(kArrive + 3);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.Text("config"), "8 -4 100,200 300,400 2");
    // (300 - 100) / 100 x 2 and (400 - 200) / 50 x 2 a step.
    EXPECT_EQ(r.Text("glide"), "104,208");
    EXPECT_EQ(r.Text("defaults"), "129 104 true 2");
    EXPECT_EQ(r.Text("borders"), "[0, 1000] [0, 600] | [5, 800] [20, 500]");
    EXPECT_EQ(r.Text("zoom to"), "-4 0.050000000000000003 10 70,80 1.5 9");
    EXPECT_EQ(r.Text("getters"), "1.05 403.20000000000005 226.80000000000001 true true");
    EXPECT_EQ(r.Text("reset"), "123 [0, 1000] 1 129 0 -4");
    EXPECT_EQ(r.Text("no camera"), "-4");
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
}

// F2 asks the overlay for a screenshot: one frame shows the whole room, the
// next saves it as "screenshots/<room>.png" and the view comes back.
TEST(Camera, F2WritesTheWholeRoomAsAPicture)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    boot_room::Add(h, "r_test_shot", 600, 300);
    h.Press(kArrive + 20, kKeyF2, 2);
    h.Probe(kArrive + 30, "after", [] {
        return C("screenshot_mode") + " " +
               Show(f_surface_get_width(nullptr, Ref(nullptr, v_application_surface.Id()).Get())) + " " + View();
    });
    const harness::RunResult r = h.Run(kArrive + 30);
    boot_room::ExpectClean(r);
    const std::string png = r.SavedFile("screenshots/r_test_shot.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 600u);
    EXPECT_EQ(be32(20), 300u);
    EXPECT_EQ(r.Text("after"), "false 384 0.00,0.00 384.00");
}

} // namespace

} // namespace camera_test
