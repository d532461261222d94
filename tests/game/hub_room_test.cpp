// r_Zeruzadu_HQ_00, act 1's hub, as its layout lays it out: the player
// carried through the room as the act's arrival brings it in, put on each
// side of each camera trigger in turn, in the order a walk through the room
// meets them (the bottom right where the act lands it, the upper walk from
// left to right, the steps up the shaft and the top chamber, the shaft down
// to the lower-left level and the bottom). On each side the camera takes the
// region that side names, and standing there, once the camera has glided
// over, the view shows the player.
#include "golden_path.h"

#include "game_cases.h"

#include "game_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace hub_room_test {

using namespace kit;

namespace {

using namespace cases;

Builtin f_camera_get_view_x{"camera_get_view_x"}, f_camera_get_view_y{"camera_get_view_y"};

Value Player() { return f_instance_find(nullptr, obj::parent_Player, 0); }
Value Get(const Value& instance, const char* name) { return f_variable_instance_get(nullptr, instance, name); }
void Set(const Value& instance, const char* name, const Value& v) { f_variable_instance_set(nullptr, instance, name, v); }

// The number of the region the camera holds, and whether the view shows the
// player (its x, and its y from its head to its feet, inside the picture).
std::string Region()
{
    const Value region = Get(f_instance_find(nullptr, obj::o_Controller_camera, 0), "camera_setting_id");
    return Equal(region, -4) ? std::string("none") : Show(Get(region, "camera_id"));
}

std::string Shown()
{
    const Value camera = Ref(nullptr, v_view_camera.Id(), 0).Get();
    const double vx = f_camera_get_view_x(nullptr, camera).Real(), vy = f_camera_get_view_y(nullptr, camera).Real();
    const double x = Get(Player(), "x").Real(), y = Get(Player(), "y").Real();
    const bool in = x >= vx && x <= vx + 384 && y - 4 >= vy && y + 19 <= vy + 216;
    char text[128];
    std::snprintf(text, sizeof text, "%s (player %.0f,%.0f, view %.0f,%.0f)", in ? "shown" : "not shown", x, y, vx, vy);
    return text;
}

// A place for the player and the region the camera takes there. Standing
// (on a floor) the view is checked too, once the camera has glided over; in
// the air (the player falls from there) only the region the trigger names.
struct Side {
    const char* what;
    double x, y;
    int region;
    bool standing;
};

// Feet on the walk at 592, the lower-left level at 1008, the bottom at 1456,
// the top chamber at 208; the player's y lies 19 pixels above its feet.
const std::vector<Side> kSides = {
    {"landing in the bottom right (the arrival's region)", 1375, 1437, 8, true},
    {"57's right: the bottom right's left wall", 1160, 1437, 8, true},
    {"20's right: the walk's left end", 40, 573, 1, true},
    {"46's left", 204, 573, 2, true},
    {"46's right", 216, 573, 4, true},
    {"16's left", 892, 573, 4, true},
    {"16's right, by the door", 904, 573, 1, true},
    {"18's left", 1148, 573, 1, true},
    {"18's right", 1160, 573, 5, true},
    {"19's left: the walk's right end", 1508, 573, 5, true},
    {"48's top, in the shaft above the walk", 520, 452, 2, false},
    {"48's bottom", 520, 462, 4, false},
    {"15's bottom: on the third step", 424, 381, 2, true},
    {"15's top", 520, 372, 0, false},
    {"21's right: the top chamber's left wall", 392, 189, 0, true},
    {"22's left: before the top chamber's right wall", 749, 189, 0, true},
    {"14's top: below the elevator at the walk", 584, 626, 4, false},
    {"14's bottom", 584, 650, 0, false},
    {"49's top, above the lower-left level", 520, 962, 0, false},
    {"49's bottom: on the lower-left level", 520, 989, 3, true},
    {"49's bottom: where r_Zeruzadu_HQ_02 lets the player in", 760, 989, 3, true},
    {"50's top, below the lower-left level", 520, 1110, 3, false},
    {"50's bottom", 520, 1118, 7, false},
    {"24's right: the shaft bottom's left wall", 392, 1437, 7, true},
    {"23's left: where r_Zeruzadu_HQ_03 lets the player in", 748, 1437, 7, true},
};

constexpr int kIn = 150;      // the room entered and settled by then
constexpr int kStand = 40, kAir = 3; // frames given to a side

TEST(HubRoom, EachCameraTriggersSideShowsTheRegionThePlayerStandsIn)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    // Into the room as the act's first talk sends the player there (a quick
    // fade for the slow wipe), post-processing off as in the golden runs.
    h.Probe(10, "go", [] {
        golden::PostProcessingOff();
        return Show(OnController(code::ovl_Script_room_goto_ext,
                                 {"INSTANT", rm::r_Zeruzadu_HQ_00, 1375, 1444, true, false, 8}));
    });
    h.Probe(kIn - 1, "room", [] { return harness::CurrentRoom(); });
    int frame = kIn;
    std::vector<int> checked;
    for (const Side& s : kSides) {
        h.Probe(frame, "put" + std::to_string(frame), [s, first = frame == kIn] {
            if (!first) {
                // Put there as an arrival puts the player: the camera's
                // centre on it (its borders glide from where they were).
                const Value p = Player();
                Set(p, "x", s.x);
                Set(p, "y", s.y);
                Set(p, "xspd", 0);
                Set(p, "yspd", 0);
                const Value camera = f_instance_find(nullptr, obj::o_Controller_camera, 0);
                Set(camera, "x", s.x);
                Set(camera, "y", s.y);
            }
            return std::string();
        });
        const int region = frame + 1, shown = frame + (s.standing ? kStand : kAir) - 1;
        h.Probe(region, "region" + std::to_string(region), [] { return Region(); });
        h.Probe(shown, "shown" + std::to_string(shown), [] { return Shown() + " region " + Region(); });
        checked.push_back(frame);
        frame += s.standing ? kStand : kAir;
    }
    const harness::RunResult r = h.Run(frame);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
    ASSERT_EQ(r.Text("room"), std::to_string(rm::r_Zeruzadu_HQ_00));
    for (size_t i = 0; i < kSides.size(); ++i) {
        const Side& s = kSides[i];
        const int f = checked[i], shown = f + (s.standing ? kStand : kAir) - 1;
        EXPECT_EQ(r.Text("region" + std::to_string(f + 1)), std::to_string(s.region)) << s.what;
        if (s.standing) {
            EXPECT_EQ(r.Text("shown" + std::to_string(shown)).rfind("shown", 0), 0u)
                << s.what << ": " << r.Text("shown" + std::to_string(shown));
        }
    }
}

} // namespace

} // namespace hub_room_test
