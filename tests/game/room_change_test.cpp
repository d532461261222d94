// Room changes in a running game: room_goto_ext and its transition kinds,
// the arrival of the player and camera in the new room, the room set-up
// object, the transition, story-event, room-region and text triggers, the
// save point, the autosave indicator and the area door. Where the player's
// contact would fire a trigger, a probe does what that contact does, at the
// step the test chooses; the players stand on floors, since their own step
// lets them fall where nothing holds them.
#include "game_calls.h"
#include "game_cases.h"

#include "game_index.h"
#include "state.h"
#include "builtin_handles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace room_change_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;


using game_calls::G;
using game_calls::SetG;
using game_calls::Of_On;
using game_calls::Set_On;
using game_calls::First;
using game_calls::CountText;
// A script called as the game's code calls it: from the main controller.
using game_calls::M;
// A user event of every instance of an object, as the player's contact runs it.
void UserEvent(int32_t object, int32_t n) { M(ovl_Script_event_user_exec, {object, n}); }
std::string Camera(const char* name)
{
    const Value v = Of_On(First(obj::o_Controller_camera), name);
    return v.IsInstanceRef() ? std::to_string(v.Int()) : Show(v);
}
std::string WorkFile(const std::string& name)
{
    return f_file_exists(nullptr, Ref(nullptr, v_working_directory.Id()).Get().Text() + name).Bool() ? "yes" : "no";
}

// A player at (x, y) in state 3 with the standing mask, whose box ends 19
// pixels below y: a floor from y + 20 holds it where it stands.
int32_t PlacePlayer(harness::TestRoom& room, int32_t x, int32_t y)
{
    return room.Place(obj::o_Player_Zode, x, y, {{"state", 3.0}, {"mask_index", double(spr::s_player_mask_normal)}});
}

// Every error line must be a placeholder's or one of the expected texts.
void ExpectClean(const harness::RunResult& r, const std::vector<std::string>& allowed = {})
{
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        if (std::none_of(allowed.begin(), allowed.end(),
                         [&](const std::string& a) { return line.find(a) != std::string::npos; }))
            ADD_FAILURE() << "error line: " << line;
}

// A camera region as the rooms place them: its limits from LEFT, RIGHT, TOP, BOTTOM.
KIT_EVENT(t_region, Create_0)
{
    Set_On(self, "x_limits", Arr({Of_On(self, "LEFT"), Of_On(self, "RIGHT")}));
    Set_On(self, "y_limits", Arr({Of_On(self, "TOP"), Of_On(self, "BOTTOM")}));
}

int32_t RegionObject(harness::GameHarness& h)
{
    return h.AddObject("t_region", {{"Create_0", ovl_Object_t_region_Create_0}}, -1, obj::o_rm_camera_view);
}

std::vector<std::pair<std::string, harness::Scalar>> Region(double id, double left, double right, bool active = false,
                                                            double song = -4, double darkness = -1)
{
    return {{"camera_id", id}, {"LEFT", left},   {"RIGHT", right},      {"TOP", 0.0},
            {"BOTTOM", 360.0}, {"active", active}, {"area_song", song}, {"area_darkness", darkness}};
}

// The game boots in its own rooms (frame 5 runs in r_Intro_00); a probe
// after frame 6 moves it into a test room, which starts in frame kEntered.
constexpr int kEntered = 7;
constexpr int kCall = kEntered + 1; // the frame after which a test's room change is asked for
void EnterAfterBoot(harness::GameHarness& h, int32_t room)
{
    h.Probe(6, "enter", [room] {
        f_room_goto(nullptr, room);
        // A player has no state until its own Create (not the game's yet)
        // gives it one; the map duty, which reads it, is held off.
        Set_On(First(obj::o_Controller_main), "map_lock_position", true);
        return std::string("ok");
    });
    for (int frame = 6; frame <= kEntered; ++frame)
        h.Probe(frame, "in " + std::to_string(frame), [] { return harness::CurrentRoom(); });
}

// Two rooms: the first, with a player standing at (50, 60), entered after
// the boot; the room it leads to, with a start point at (200, 100) over a
// ledge that holds the player it makes, and two camera regions (ids 0 and 2).
struct Rooms {
    int32_t from = 0, to = 0;
    int32_t player = 0, start = 0, region2 = 0;
};

Rooms TwoRooms(harness::GameHarness& h)
{
    Rooms r;
    const int32_t region = RegionObject(h);
    harness::TestRoom& a = h.AddRoom("r_test_from", 640, 360, false);
    r.player = a.Place(obj::o_Player_Zode, 50, 60, {{"state", 3.0}});
    a.Row(obj::o_Block, 0, 80, 8, 16, 0);
    r.from = a.Index();
    harness::TestRoom& b = h.AddRoom("r_test_to", 640, 360, false);
    r.start = b.Place(obj::o_Player_Start, 200, 100, {{"use_intro", false}});
    b.Row(obj::o_Block, 184, 120, 2, 16, 0);
    b.Place(region, 0, 0, Region(0, 0, 320));
    r.region2 = b.Place(region, 0, 0, Region(2, 320, 640));
    r.to = b.Index();
    EnterAfterBoot(h, r.from);
    return r;
}

// --- room_goto_ext and the eleven kinds --------------------------------------------------------------------

struct Kind {
    const char* kind;
    int32_t object;     // -4: none
    const char* ratio;  // RATIO, COLOR, DIR as written
    int changesAt;      // the frames from the call to the room change (0: not timed here)
    int lasts;          // the frames from the call by which all of it is over, with some to spare
};

// Counted from the call: a fade covers in ceil(1 / RATIO) steps, holds six
// (a tenth of a second) and changes the room in the alarm of that last step.
const Kind kKinds[] = {
    {"NONE", -4, "", 1, 30},
    {"DOOR", obj::o_transition_fade, "[0.10000000000000001, 1967879, -1]", 10 + 6, 70},
    {"SLOWFADE", obj::o_transition_fade, "[0.025000000000000001, 1967879, -1]", 40 + 6, 160},
    {"FADE", obj::o_transition_fade, "[0.050000000000000003, 1967879, -1]", 20 + 6, 100},
    {"FLASH", obj::o_transition_fade, "[0.14999999999999999, 16777215, -1]", 7 + 6, 60},
    {"DRIGHT", obj::o_transition_zone, "[0.050000000000000003, 1967879, 0]", 0, 330},
    {"DTOP", obj::o_transition_zone, "[0.050000000000000003, 1967879, 1]", 0, 250},
    {"DLEFT", obj::o_transition_zone, "[0.050000000000000003, 1967879, 2]", 0, 330},
    {"DBOTTOM", obj::o_transition_zone, "[0.050000000000000003, 1967879, 3]", 0, 250},
    {"INSTANT", obj::o_transition_fade, "[0.25, 1967879, -1]", 4 + 6, 50},
    {"VCLOSE", obj::o_transition_vclose, "[0.050000000000000003, 1967879, -1]", 0, 110},
};

// Each kind, asked for without arrival coordinates and camera region 2:
// the player is removed at once (except for "NONE", which carries it as it
// stands), the room changes, the new room's start point makes a player at
// its place, the camera takes region 2, and the transition goes. "VCLOSE"
// changes no room and hands GOTO to the cutscene object. One test per
// kind, so that the shards share them out.
class EveryKind : public testing::TestWithParam<Kind> {};

TEST_P(EveryKind, LeadsToTheStartPointWithItsCamera)
{
    const Kind& k = GetParam();
    const int kFrames = kCall + k.lasts;
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const Rooms rooms = TwoRooms(h);
    h.GameRoom(rooms.to).Row(obj::o_Block, 32, 80, 2, 16, 0); // holds a player carried from (50, 60)
    const std::string kind = k.kind;
    const int32_t to = rooms.to;
    h.Probe(kCall, "call", [kind, to] {
        const Value t = M(ovl_Script_room_goto_ext, {kind, to, -1, -1, true, false, 2});
        if (Equal(t, -4))
            return Show(Arr({t, f_instance_number(nullptr, obj::parent_Player)}));
        return Show(Arr({Of_On(t, "object_index"), Arr({Of_On(t, "RATIO"), Of_On(t, "COLOR"), Of_On(t, "DIR")}),
                         Of_On(t, "GOTO"), Of_On(t, "CAMERA"), Of_On(t, "XX"), f_instance_number(nullptr, obj::parent_Player)}));
    });
    for (int frame = kCall + 1; frame <= kFrames; ++frame)
        h.Probe(frame, "room " + std::to_string(frame), [] { return harness::CurrentRoom(); });
    h.Probe(kFrames, "player", [] {
        const Value p = First(obj::parent_Player);
        if (Equal(p, -4))
            return std::string("none");
        return Show(Arr({f_instance_number(nullptr, obj::parent_Player), Of_On(p, "x"), Of_On(p, "y")}));
    });
    h.Probe(kFrames, "camera", [] { return Camera("xborder") + " " + Camera("camera_setting_id"); });
    h.Probe(kFrames, "left over", [] {
        return CountText(obj::parent_Transitions) + CountText(obj::o_vfx_transition_square) + CountText(obj::o_Player_Start);
    });
    h.Probe(kFrames, "cutscene", [] { return CountText(obj::o_cutscenes) == "1" ? Show(Of_On(First(obj::o_cutscenes), "cs_index")) : "none"; });
    const harness::RunResult r = h.Run(kFrames);
    ExpectClean(r);
    int changed = 0;
    for (int frame = kCall + 1; frame <= kFrames && changed == 0; ++frame)
        if (r.Number("room " + std::to_string(frame)) == rooms.to)
            changed = frame - kCall;
    const std::string region2 = std::to_string(rooms.region2);
    if (k.object < 0) { // NONE: at once, the player carried where it stood
        EXPECT_EQ(r.Text("call"), "[-4, 1]");
        EXPECT_EQ(changed, k.changesAt);
        EXPECT_EQ(r.Text("player"), "[1, 50, 60]");
        // No region: the camera's Room Start clears it, and the borders stay the last room's.
        EXPECT_THAT(r.Text("camera"), testing::EndsWith(" -4"));
        EXPECT_THAT(r.Text("camera"), testing::Not(testing::StartsWith("[320, 640]")));
    } else if (k.object == obj::o_transition_vclose) {
        EXPECT_EQ(r.Text("call"), "[" + std::to_string(k.object) + ", " + k.ratio + ", " + std::to_string(rooms.to) +
                                      ", 2, -1, 0]");
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(r.Text("player"), "none");
        EXPECT_EQ(r.Text("cutscene"), std::to_string(rooms.to));
    } else {
        EXPECT_EQ(r.Text("call"), "[" + std::to_string(k.object) + ", " + k.ratio + ", " + std::to_string(rooms.to) +
                                      ", 2, -1, 0]");
        EXPECT_NE(changed, 0);
        if (k.changesAt > 0) {
            EXPECT_EQ(changed, k.changesAt);
        }
        EXPECT_EQ(r.Text("player"), "[1, 200, 100]");
        EXPECT_EQ(r.Text("camera"), "[320, 640] " + region2);
    }
    EXPECT_EQ(r.Text("left over"), "000");
}

INSTANTIATE_TEST_SUITE_P(RoomChange, EveryKind, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.kind); });

// Arrival coordinates carry the same player to them, standing (on the floor
// there); the start point then only removes itself. A jump-in arrival
// replaces the player by the figure, which lands on the floor further below
// and gives way to a new player in state 12 facing the figure's way.
TEST(RoomChange, ThePlayerArrivesAtItsCoordinatesOrJumpsIn)
{
    for (const bool jump : {false, true}) {
        SCOPED_TRACE(jump ? "jump" : "placed");
        harness::GameHarness h;
        ASSERT_TRUE(h.Ready()) << h.Error();
        const Rooms rooms = TwoRooms(h);
        h.GameRoom(rooms.to).Row(obj::o_Block, 0, jump ? 160 : 100, 40, 16, 0);
        const int32_t to = rooms.to;
        h.Probe(kCall, "call", [to, jump] {
            const Value t = M(ovl_Script_room_goto_ext, {"INSTANT", to, 120, 80, true, jump});
            return Show(Arr({Of_On(t, "XX"), Of_On(t, "YY"), Of_On(t, "PLAYER_LEFT"), Of_On(t, "PLAYER_JUMP"),
                             f_instance_number(nullptr, obj::parent_Player)}));
        });
        // The figure carries the player's particle system and emitter (the player's Create makes them).
        h.Probe(kCall + 11, "figure", [] {
            const Value f = First(obj::o_Player_transitions);
            if (Equal(f, -4))
                return std::string("none");
            const Value system = f_part_system_create(nullptr);
            Set_On(f, "player_p_system", system);
            Set_On(f, "player_emitter", f_part_emitter_create(nullptr, system));
            return Show(Arr({Of_On(f, "state"), Of_On(f, "image_xscale"), Of_On(f, "x"), Of_On(f, "y")}));
        });
        h.Probe(kCall + 11, "start points", [] { return CountText(obj::o_Player_Start); });
        h.Probe(kCall + 80, "player", [] {
            const Value p = First(obj::parent_Player);
            return Show(Arr({f_instance_number(nullptr, obj::parent_Player), Of_On(p, "object_index"), Of_On(p, "id").Real(),
                             Of_On(p, "x"), Of_On(p, "y"), Of_On(p, "state"), Of_On(p, "image_xscale")}));
        });
        const harness::RunResult r = h.Run(kCall + 80);
        ExpectClean(r);
        EXPECT_EQ(r.Text("call"), "[120, 80, true, " + std::string(jump ? "true" : "false") + ", 1]");
        EXPECT_EQ(r.Text("start points"), "0");
        if (!jump) {
            EXPECT_EQ(r.Text("figure"), "none");
            EXPECT_EQ(r.Text("player"), "[1, " + std::to_string(obj::o_Player_Zode) + ", " + std::to_string(rooms.player) +
                                            ", 120, 80, i3, 1]"); // the player keeps its state as a 64-bit integer
            continue;
        }
        // One step after the room change the figure has risen once: up 4 and left 1.5.
        EXPECT_EQ(r.Text("figure"), "[9, -1, 118.5, 76.150001525878906]") << r.Text("figure");
        const std::string player = r.Text("player");
        EXPECT_EQ(player.substr(0, 6 + std::to_string(obj::o_Player_Zode).size()),
                  "[1, " + std::to_string(obj::o_Player_Zode) + ", ");
        EXPECT_EQ(player.find(", " + std::to_string(rooms.player) + ","), std::string::npos) << player;
        EXPECT_NE(player.find(", 12, -1]"), std::string::npos) << player;
    }
}

TEST(RoomChange, RoomGotoExtCases)
{
    RunCases(
        {
            {"lower case", [] { return M(ovl_Script_room_goto_ext, {"fade", 3}); }, "-4"},
            {"not a text", [] { return M(ovl_Script_room_goto_ext, {7, 3}); }, "-4"},
            {"no instance made", [] { return f_instance_number(nullptr, obj::parent_Transitions); }, "0"},
            {"a player",
             [] { return Value(f_instance_create_depth(nullptr, 5, 5, 0, obj::o_Player_Zode).IsInstanceRef()); }, "true"},
            {"origin is a place",
             [] {
                 const Value t = M(ovl_Script_room_goto_ext, {"VCLOSE", 3, 0, 0, false, true, 4});
                 return Arr({Of_On(t, "XX"), Of_On(t, "YY"), Of_On(t, "PLAYER_LEFT"), Of_On(t, "PLAYER_JUMP"), Of_On(t, "CAMERA"),
                             Of_On(t, "depth"), f_instance_number(nullptr, obj::parent_Player)});
             },
             "[0, 0, false, true, 4, -1100, 1]"},
            {"one coordinate is none",
             [] {
                 const Value t = M(ovl_Script_room_goto_ext, {"DOOR", 3, 40, -1, false, true});
                 return Arr({Of_On(t, "XX"), Of_On(t, "YY"), Of_On(t, "PLAYER_LEFT"), Of_On(t, "PLAYER_JUMP"), Of_On(t, "CAMERA"),
                             f_instance_number(nullptr, obj::parent_Player)});
             },
             "[-1, -1, true, false, 0, 0]"},
        },
        [](const harness::RunResult& r) {
            size_t n = 0;
            for (size_t at = r.output.find("Transition not found!"); at != std::string::npos;
                 at = r.output.find("Transition not found!", at + 1))
                ++n;
            EXPECT_EQ(n, 2u) << r.output;
        });
}

// --- the room set-up object --------------------------------------------------------------------------------

// A room's set-up with the object's defaults, a footstep sound, the first
// camera region and the autosave; with the shaders on, the tile recolouring
// takes one palette index per autotile layer.
TEST(RoomChange, TheRoomSetUpAppliesTheRoom)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const int32_t region = RegionObject(h);
    harness::TestRoom& room = h.AddRoom("r_test_setup", 640, 360, false);
    EnterAfterBoot(h, room.Index());
    const int32_t block = room.Place(obj::o_Block, 32, 32);
    // No HUD: the room is entered before a player (and its HUD) exists.
    const int32_t region1 = room.Place(region, 0, 0, Region(1, 16, 400));
    room.Place(obj::o_rm_init, 0, 0,
               {{"area_footstep_snd", std::string("tiles")}, {"first_camera", 1.0}, {"auto_save", true},
                {"tl_colormap_index", 3.0}, {"zone_id", 2.0}, {"map_cell_x", 11.0}, {"map_cell_y", 26.0}});
    h.Probe(kEntered, "globals", [] {
        return Show(Arr({G("ROOM_DARK"), G("ROOM_BLOOM"), G("ROOM_BLUR"), G("ROOM_DARK_ITERS"), G("ROOM_SATURATION"),
                         G("Map_position")}));
    });
    h.Probe(6, "zone before", [] { return Show(G("ROOM_ZONE")); });
    h.Probe(kEntered, "zone unchanged", [] { return Show(G("ROOM_ZONE")); });
    h.Probe(kEntered, "floor", [block] { return harness::InstanceVar(block, "FOOTSTEP_SOUND"); });
    h.Probe(kEntered, "set-up", [] { return CountText(obj::o_rm_init) + CountText(obj::o_sp_autosave); });
    h.Probe(kEntered, "menu", [] { return Show(Of_On(First(obj::o_Controller_main), "ROOM_IS_MENU")); });
    h.Probe(kEntered, "borders before", [] { return Camera("xborder"); });
    h.Probe(kEntered, "region before", [] { return Camera("camera_setting_id"); });
    h.Probe(kEntered + 1, "camera", [] { return Camera("xborder") + " " + Camera("yborder") + " " + Camera("camera_setting_id"); });
    h.Probe(kEntered + 1, "set-up gone", [] { return CountText(obj::o_rm_init); });
    const harness::RunResult r = h.Run(kEntered + 1);
    ExpectClean(r);
    EXPECT_EQ(r.Text("globals"), "[0.22500000000000001, 0.33000000000000002, 0.13, 1, 0.5, [11, 26]]");
    EXPECT_EQ(r.Text("zone unchanged"), r.Text("zone before")); // a zone without an area changes nothing
    EXPECT_EQ(r.Text("in 6") + " " + r.Text("in 7"), "1 " + std::to_string(room.Index())) << "the test room runs from frame 7";
    EXPECT_EQ(r.Text("floor"), "tiles");
    EXPECT_EQ(r.Text("set-up"), "11");
    EXPECT_EQ(r.Text("menu"), "false");
    // Until the set-up's alarm the camera keeps the borders it had and no
    // region (its Room Start clears the region).
    EXPECT_NE(r.Text("borders before"), "[16, 400]");
    EXPECT_EQ(r.Text("region before"), "-4");
    EXPECT_EQ(r.Text("camera"), "[16, 400] [0, 360] " + std::to_string(region1));
    EXPECT_EQ(r.Text("set-up gone"), "0");
    // The summary of this room: its name, then the darkness after the
    // division by 100, which the logger writes with two decimals.
    const size_t head = r.output.find("r_test_setup\n", r.output.rfind("*** ROOM INITIALIZATION ***"));
    ASSERT_NE(head, std::string::npos) << r.output;
    const size_t dark = r.output.find(" 0.23\n", head);
    EXPECT_NE(dark, std::string::npos) << r.output.substr(head);
    EXPECT_NE(r.output.find("*** *** ***", dark), std::string::npos);
}

// The room's song plays on the channel the start-up object made, at the
// room's pitch and through the room's effect; a room with the defaults plays
// at the song's own pitch and takes the effect off again.
TEST(RoomChange, TheRoomSetUpGivesItsSongThePitchAndEffect)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.RecordAudio();
    harness::TestRoom& slow = h.AddRoom("r_test_song_slow", 320, 180, false);
    slow.Place(obj::o_rm_init, 0, 0,
               {{"area_song", double(snd::msc_zeruzadu)}, {"song_speed", 0.8}, {"song_effect", 3.0},
                {"tl_autotile", false}});
    harness::TestRoom& plain = h.AddRoom("r_test_song_plain", 320, 180, false);
    plain.Place(obj::o_rm_init, 0, 0, {{"area_song", double(snd::msc_zeruzadu)}, {"tl_autotile", false}});
    EnterAfterBoot(h, slow.Index());
    const int32_t next = plain.Index();
    h.Probe(kEntered + 10, "next", [next] {
        f_room_goto(nullptr, next);
        return std::string("ok");
    });
    h.Probe(kEntered + 12, "room", [] { return harness::CurrentRoom(); });
    const harness::RunResult r = h.Run(kEntered + 12);
    ExpectClean(r);
    ASSERT_EQ(r.Text("room"), std::to_string(next));
    auto from = [&r](const char* function, int first, int last) {
        std::vector<harness::AudioCall> out;
        for (const harness::AudioCall& c : r.AudioCalls(function))
            if (c.frame >= first && c.frame <= last)
                out.push_back(c);
        return out;
    };
    const std::vector<harness::AudioCall> pitches = from("FMODOVS_Chan_Set_Pitch", kEntered, kEntered + 1);
    ASSERT_FALSE(pitches.empty());
    const double channel = pitches.back().args.at(0);
    EXPECT_EQ(pitches.back().args, std::vector<double>({channel, 0.8}));
    // The room's effect (the ambience that stops makes its own silencing one).
    std::vector<harness::AudioCall> created = from("FMODOVS_Effect_Create", kEntered, kEntered + 1);
    std::erase_if(created, [](const harness::AudioCall& c) { return c.args != std::vector<double>({3}); });
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(from("FMODOVS_Chan_Add_Effect", kEntered, kEntered + 1).at(0).args,
              std::vector<double>({channel, created[0].result, 0}));
    // The plain room: the song is already playing, no pitch of the room's, the effect off.
    EXPECT_TRUE(from("FMODOVS_Chan_Set_Pitch", kEntered + 11, kEntered + 12).empty());
    std::vector<harness::AudioCall> removed = from("FMODOVS_Chan_Remove_Effect", kEntered + 11, kEntered + 12);
    std::erase_if(removed, [channel](const harness::AudioCall& c) { return c.args.at(0) != channel; });
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].args, std::vector<double>({channel, created[0].result}));
}

// With the shaders on, a palette index given as a number becomes one per
// autotile layer and the grass follows it; with them off nothing of it
// happens.
KIT_EVENT(t_shaders, Create_0)
{
    SetMember(Member(Member(G("Settings"), "VISUAL"), "SHADERS"), "enable", Of_On(self, "on"));
}

TEST(RoomChange, TheShadersTakeOnePaletteIndexPerLayer)
{
    for (const bool shaders : {true, false}) {
        SCOPED_TRACE(shaders ? "on" : "off");
        harness::GameHarness h;
        ASSERT_TRUE(h.Ready()) << h.Error();
        const int32_t setter = h.AddObject("t_shaders", {{"Create_0", ovl_Object_t_shaders_Create_0}});
        harness::TestRoom& room = h.AddRoom("r_test_palette", 320, 180, false);
        EnterAfterBoot(h, room.Index());
        room.Place(setter, 0, 0, {{"on", shaders}});
        room.Place(obj::o_rm_init, 0, 0, {{"tl_colormap_index", 3.0}, {"tl_colormap_base", 8.0}});
        h.Probe(kEntered, "overlay", [] {
            if (CountText(obj::o_PostProcess_Overlay) == "0")
                return std::string("none");
            const Value overlay = First(obj::o_PostProcess_Overlay);
            return Show(Arr({Of_On(overlay, "tile_cmap_index"), Of_On(overlay, "tile_cmap_base")}));
        });
        h.Probe(kEntered, "grass", [] { return Show(G("grass_color")); });
        const harness::RunResult r = h.Run(kEntered);
        ExpectClean(r);
        EXPECT_EQ(r.Text("overlay"), shaders ? "[[3, 3, 3, 3, 3], 8]" : "none");
        EXPECT_EQ(r.Text("grass"), shaders ? "[1788819, 2568282]" : "[3309375, 2575408]");
    }
}

// --- the transition trigger -------------------------------------------------------------------------------

// Started by the player's contact, the trigger asks for its room change
// 0.75 s of steps later (step 45 at room speed 60), once, and goes.
TEST(RoomChange, TheTransitionTriggerFiresOnItsFortyFifthStep)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const Rooms rooms = TwoRooms(h);
    h.GameRoom(rooms.to).Row(obj::o_Block, 64, 70, 5, 16, 0); // where the player arrives
    h.GameRoom(rooms.from)
        .Place(obj::o_tgr_transition, 300, 100,
               {{"transition", std::string("FADE")}, {"room_to", double(rooms.to)}, {"player_x", 100.0}, {"player_y", 50.0},
                {"first_camera", 2.0}});
    h.Probe(kEntered, "created", [] {
        const Value t = First(obj::o_tgr_transition);
        return Show(Arr({Of_On(t, "visible"), Of_On(t, "image_blend"), Of_On(t, "start_transition"), Of_On(t, "transition_t")}));
    });
    h.Probe(kCall, "start", [] {
        UserEvent(obj::o_tgr_transition, 0);
        return Show(Of_On(First(obj::o_tgr_transition), "start_transition"));
    });
    h.Probe(kCall + 44, "at 44", [] { return CountText(obj::o_tgr_transition) + CountText(obj::o_transition_fade); });
    h.Probe(kCall + 45, "at 45", [] { return CountText(obj::o_tgr_transition) + CountText(obj::o_transition_fade); });
    h.Probe(kCall + 45, "arrival", [] {
        const Value t = First(obj::o_transition_fade);
        return Show(Arr({Of_On(t, "XX"), Of_On(t, "YY"), Of_On(t, "CAMERA"), f_instance_number(nullptr, obj::parent_Player)}));
    });
    h.Probe(kCall + 58, "once", [] { return CountText(obj::parent_Transitions); });
    h.Probe(kCall + 118, "arrived", [rooms] {
        const Value p = First(obj::parent_Player);
        return Show(Arr({Value(harness::CurrentRoom() == std::to_string(rooms.to)), Of_On(p, "x"), Of_On(p, "y")}));
    });
    const harness::RunResult r = h.Run(kCall + 118);
    ExpectClean(r);
    EXPECT_EQ(r.Text("created"), "[0, 8388736, false, 0]");
    EXPECT_EQ(r.Text("start"), "true");
    EXPECT_EQ(r.Text("at 44"), "10");
    EXPECT_EQ(r.Text("at 45"), "01");
    EXPECT_EQ(r.Text("arrival"), "[100, 50, 2, 1]");
    EXPECT_EQ(r.Text("once"), "1");
    EXPECT_EQ(r.Text("arrived"), "[true, 100, 50]");
}

// --- the area door ---------------------------------------------------------------------------------------

// The door's direction picks the wipe ("TOP" is "DTOP"); an unknown one
// warns and moves nothing. Placed at twice its size, it eases from 1.7
// towards 2 while usable.
TEST(RoomChange, TheAreaDoorLeadsThroughItsWipe)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = h.AddRoom("r_test_door", 320, 180, false);
    EnterAfterBoot(h, room.Index());
    const int32_t door = room.Place(obj::o_interact_area_door, 100, 100,
                                    {{"TRANSITION", std::string("TOP")}, {"ROOM_TO", 7.0}, {"X_TO", 30.0}, {"Y_TO", 40.0},
                                     {"FIRST_CAMERA", 3.0}, {"image_yscale", 2.0}, {"can_interact", true}});
    const int32_t wrong = room.Place(obj::o_interact_area_door, 200, 100,
                                     {{"TRANSITION", std::string("UP")}, {"can_interact", false}});
    // The interactive parent makes a door usable while a player touches it:
    // one stands on a floor in the first door, the second is out of its reach.
    room.Row(obj::o_Block, 0, 120, 20, 16, 0);
    PlacePlayer(room, 100, 100);
    h.Probe(kEntered, "scales", [door, wrong] {
        return harness::InstanceVar(door, "scale") + " " + harness::InstanceVar(wrong, "scale") + " " +
               harness::InstanceVar(door, "depth");
    });
    h.Probe(kEntered + 1, "eased", [door] { return harness::InstanceVar(door, "scale"); });
    h.Probe(kEntered + 2, "use", [door, wrong] {
        f_event_user.Call(Value(door).Target(), nullptr, std::vector<Value>{0}.data(), 1);
        const Value t = First(obj::o_transition_zone);
        const std::string used = Show(Arr({Of_On(t, "DIR"), Of_On(t, "GOTO"), Of_On(t, "XX"), Of_On(t, "YY"), Of_On(t, "CAMERA"),
                                           Of_On(t, "PLAYER_LEFT"), Of_On(t, "PLAYER_JUMP")}));
        f_event_user.Call(Value(wrong).Target(), nullptr, std::vector<Value>{0}.data(), 1);
        return used + " " + CountText(obj::parent_Transitions);
    });
    const harness::RunResult r = h.Run(kEntered + 2);
    ExpectClean(r);
    EXPECT_EQ(r.Text("scales"), "1.7 0.84999999999999998 5");
    EXPECT_DOUBLE_EQ(r.Number("eased"), 1.7 + 0.1 * 0.3);
    EXPECT_EQ(r.Text("use"), "[1, 7, 30, 40, 3, true, false] 1");
    EXPECT_NE(r.output.find("Transition not found!"), std::string::npos);
}

} // namespace

namespace {

void RunUserEvent(int32_t instance, int32_t n)
{
    const Value args[] = {n};
    f_event_user.Call(Value(instance).Target(), nullptr, args, 1);
}

// --- the save point and the autosave ------------------------------------------------------------------------------

// The trigger opens the book once; the book's save records [x, y - 1, room
// name], rings 36 particles, and the chain it starts writes the save at 4 s
// and closes the book. The book reads no trail of its own.
TEST(RoomChange, TheSavePointSavesWhereThePlayerStands)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = h.AddRoom("r_test_save", 320, 180, false);
    EnterAfterBoot(h, room.Index());
    room.Row(obj::o_Block, 0, 120, 20, 16, 0);
    PlacePlayer(room, 64, 100);
    const int32_t book = room.Place(obj::o_sp_book, 100, 80);
    room.Place(obj::o_tgr_savepoint, 100, 100);
    auto state = [book] { return harness::InstanceVar(book, "state"); };
    h.Probe(kEntered, "book", [book] {
        return harness::InstanceVar(book, "depth") + " " + harness::InstanceVar(book, "state") + " " +
               harness::InstanceVar(book, "trail_id");
    });
    h.Probe(kCall, "open", [book] {
        SetG("SAVE_FILE", 0);
        UserEvent(obj::o_tgr_savepoint, 0);
        UserEvent(obj::o_tgr_savepoint, 0); // the book is opening: nothing more
        return CountText(obj::o_sp_menu) + " " + harness::InstanceVar(book, "state");
    });
    h.Probe(kCall + 40, "opened", state);
    h.Probe(kCall + 41, "save", [book] {
        RunUserEvent(book, 0);
        const std::string saved = Show(G("SAVE")) + " " + CountText(obj::o_vfx_save_particle);
        // The particles' own events and look are not the game's yet: they go.
        for (int32_t i = f_instance_number(nullptr, obj::o_vfx_save_particle).Int() - 1; i >= 0; --i)
            M(ovl_Script_del, {f_instance_find(nullptr, obj::o_vfx_save_particle, i)});
        return saved;
    });
    h.Probe(kCall + 41 + 230, "saved early", [] { return WorkFile("/Slot_0/Game.uwu"); });
    h.Probe(kCall + 41 + 250, "saved", [] { return WorkFile("/Slot_0/Game.uwu"); });
    h.Probe(kCall + 41 + 420, "closed", state);
    const harness::RunResult r = h.Run(kCall + 41 + 420);
    ExpectClean(r);
    EXPECT_EQ(r.Text("book"), "-9 3 -1");
    EXPECT_EQ(r.Text("open"), "1 27");
    EXPECT_EQ(r.Text("opened"), "25");
    EXPECT_EQ(r.Text("save"), "[64, 99, \"r_test_save\"] 36");
    EXPECT_EQ(r.Text("saved early"), "no");
    EXPECT_EQ(r.Text("saved"), "yes");
    EXPECT_EQ(r.Text("closed"), "3");
}

// The indicator saves once, on step 95 when its last dot is out, with the
// minimap hidden meanwhile; it holds, shrinks and goes.
TEST(RoomChange, TheAutosaveWritesOnceOnItsNinetyFifthStep)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = h.AddRoom("r_test_autosave", 320, 180, false);
    EnterAfterBoot(h, room.Index());
    const int32_t hud = room.Place(obj::o_GUI_HUD, 0, 0, {{"minimap_visible", true}});
    auto look = [] {
        const Value a = First(obj::o_sp_autosave);
        return Show(Arr({Of_On(a, "state"), Of_On(a, "anim_len"), Of_On(a, "anim_alpha")})) + " " +
               WorkFile("/Slot_0/Game.uwu");
    };
    h.Probe(kCall, "made", [hud] {
        SetG("SAVE_FILE", 0);
        f_instance_create_depth(nullptr, 0, 0, -1000, obj::o_sp_autosave);
        return harness::InstanceVar(hud, "minimap_visible");
    });
    h.Probe(kCall + 94, "step 94", look);
    h.Probe(kCall + 95, "step 95", look);
    h.Probe(kCall + 95 + 141, "gone", [hud] { return CountText(obj::o_sp_autosave) + " " + harness::InstanceVar(hud, "minimap_visible"); });
    const harness::RunResult r = h.Run(kCall + 95 + 141);
    ExpectClean(r);
    EXPECT_EQ(r.Text("made"), "0");
    EXPECT_EQ(r.Text("step 94"), "[27, [5, 5, 5, 5, 5, 4.75], 1.8800000000000012] no");
    EXPECT_EQ(r.Text("step 95"), "[3, [5, 5, 5, 5, 5, 5], 1.9000000000000012] yes");
    EXPECT_EQ(r.Text("gone"), "0 1");
    size_t saves = 0;
    for (size_t at = r.output.find("Saving file Game"); at != std::string::npos; at = r.output.find("Saving file Game", at + 1))
        ++saves;
    EXPECT_EQ(saves, 1u);
}

// A story event creates the indicator and changes the room in the same
// step (the flash into the first area): the indicator goes along into the
// next room and still writes the save there, then goes.
TEST(RoomChange, TheAutosaveMadeBeforeARoomChangeStillSaves)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = h.AddRoom("r_test_autosave_from", 320, 180, false);
    harness::TestRoom& next = h.AddRoom("r_test_autosave_to", 320, 180, false);
    EnterAfterBoot(h, room.Index());
    const int32_t to = next.Index();
    h.Probe(kCall, "made", [to] {
        SetG("SAVE_FILE", 0);
        f_instance_create_depth(nullptr, 0, 0, -1000, obj::o_sp_autosave);
        f_room_goto(nullptr, to);
        return std::string();
    });
    h.Probe(kCall + 110, "saved", [] { return harness::CurrentRoom() + " " + WorkFile("/Slot_0/Game.uwu"); });
    h.Probe(kCall + 95 + 160, "gone", [] { return CountText(obj::o_sp_autosave); });
    const harness::RunResult r = h.Run(kCall + 95 + 160);
    ExpectClean(r);
    EXPECT_EQ(r.Text("saved"), std::to_string(to) + " yes");
    EXPECT_EQ(r.Text("gone"), "0");
}

// --- the story-event, room-region and text triggers ---------------------------------------------------------------

// A trigger rests while the player stands in it and counts down only while
// the player is outside; one whose flag is set goes (a flag of -1 counts
// as unset); a trigger left at its act writes and tests row 10.
TEST(RoomChange, TheStoryTriggerReArmsOutsideAndGoesWithItsFlag)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = h.AddRoom("r_test_story", 320, 180, false);
    EnterAfterBoot(h, room.Index());
    const int32_t player = PlacePlayer(room, 100, 100);
    const int32_t rearm = room.Place(obj::o_tgr_event, 92, 84, {{"respawn_trigger", true}, {"event_id", 15.0}});
    const int32_t flagged = room.Place(obj::o_tgr_event, 200, 20, {{"flag_id", 7.0}});
    const int32_t unset = room.Place(obj::o_tgr_event, 240, 20, {{"flag_id", 8.0}});
    auto counter = [rearm] { return harness::InstanceVar(rearm, "deactivate_t"); };
    h.Probe(kEntered, "act", [flagged] { return harness::InstanceVar(flagged, "act_id"); });
    h.Probe(kEntered + 5, "inside", counter);
    h.Probe(kCall + 5, "leave", [player] {
        Set_On(Value(player), "x", 300);
        return std::string("ok");
    });
    h.Probe(kCall + 6, "outside", counter);
    // Fired, it rests for 0.75 s of steps outside it.
    h.Probe(kCall + 7, "fired", [rearm] {
        Set_On(Value(rearm), "deactivate_t", 60 * 0.75);
        M(ovl_Script_flag_set, {10, 7, 1});
        M(ovl_Script_flag_set, {10, 8, -1});
        return std::string("ok");
    });
    h.Probe(kCall + 8, "flags", [flagged, unset] {
        return harness::InstanceVar(flagged, "flag_id") + " " + harness::InstanceVar(unset, "flag_id");
    });
    h.Probe(kCall + 7 + 44, "at 44", counter);
    h.Probe(kCall + 7 + 45, "at 45", counter);
    const harness::RunResult r = h.Run(kCall + 7 + 45);
    ExpectClean(r);
    EXPECT_EQ(r.Text("act"), "10");
    EXPECT_EQ(r.Text("inside"), "1");
    EXPECT_EQ(r.Text("outside"), "0");
    EXPECT_EQ(r.Text("flags"), "no instance 8");
    EXPECT_EQ(r.Text("at 44"), "1");
    EXPECT_EQ(r.Text("at 45"), "0");
}

// A band's side selects its region: the others go off, the camera takes the
// region's limits and speed, its darkness applies once, and the main
// controller is asked for an activation pass; running again changes nothing.
TEST(RoomChange, TheRegionTriggerSwitchesTheCameraRegionOnce)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const int32_t region = RegionObject(h);
    harness::TestRoom& room = h.AddRoom("r_test_regions", 640, 360, false);
    EnterAfterBoot(h, room.Index());
    const int32_t left = room.Place(region, 0, 0, Region(0, 0, 320, true));
    const int32_t right = room.Place(region, 0, 0, Region(1, 320, 640, false, -4, 50));
    room.Place(obj::o_tgr_rmchange_hor, 320, 100, {{"camera_id_left", 0.0}, {"camera_id_right", 1.0}, {"transition_speed", 0.25}});
    auto regions = [left, right] {
        return harness::InstanceVar(left, "active") + harness::InstanceVar(right, "active") + " " + Camera("camera_index") +
               " " + Camera("transition_spd") + " " + Camera("camera_setting_id") + " " + Show(G("ROOM_DARK")) + " " +
               Show(Of_On(First(obj::o_Controller_main), "varcheck_deactivate"));
    };
    auto run = [](int32_t n) {
        SetG("ROOM_DARK", 0);
        Set_On(First(obj::o_Controller_main), "varcheck_deactivate", false);
        UserEvent(obj::o_tgr_rmchange_hor, n);
    };
    h.Probe(kCall, "right", [run, regions] { run(1); return regions(); });
    h.Probe(kCall + 1, "again", [run, regions] { run(1); return regions(); });
    h.Probe(kCall + 2, "left", [run, regions] { run(0); return regions(); });
    const harness::RunResult r = h.Run(kCall + 2);
    ExpectClean(r);
    const std::string id = std::to_string(right);
    EXPECT_EQ(r.Text("right"), "01 1 0.25 " + id + " 0.5 true");
    EXPECT_EQ(r.Text("again"), "01 1 0.25 " + id + " 0 false");
    EXPECT_EQ(r.Text("left"), "10 0 0.25 " + std::to_string(left) + " 0 true");
}

// The player's own contact with a horizontal band: it counts as above only
// when its y is more than 8 pixels above the band's; at exactly 8 it is
// below. The player stands still; the band moves by one pixel.
TEST(RoomChange, AHorizontalBandCountsThePlayerAboveFromNinePixels)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const int32_t region = RegionObject(h);
    harness::TestRoom& room = h.AddRoom("r_test_band", 640, 360, false);
    EnterAfterBoot(h, room.Index());
    const int32_t top = room.Place(region, 0, 0, Region(0, 0, 640, true));
    const int32_t bottom = room.Place(region, 0, 0, Region(1, 0, 640));
    const int32_t band = room.Place(obj::o_tgr_rmchange_ver, 0, 200,
                                    {{"image_xscale", 40.0}, {"image_yscale", 2.0}, {"camera_id_top", 0.0},
                                     {"camera_id_bottom", 1.0}, {"transition_speed", 0.25}});
    PlacePlayer(room, 100, 192);
    room.Row(obj::o_Block, 80, 212, 3, 16, 0);
    auto active = [top, bottom] { return harness::InstanceVar(top, "active") + harness::InstanceVar(bottom, "active"); };
    auto bandAt = [band](double y) {
        Set_On(Value(band), "y", y);
        return std::string("ok");
    };
    h.Probe(kEntered + 3, "eight above", active);
    h.Probe(kEntered + 3, "move down", [bandAt] { return bandAt(201); });
    h.Probe(kEntered + 5, "nine above", active);
    h.Probe(kEntered + 5, "move back", [bandAt] { return bandAt(200); });
    h.Probe(kEntered + 7, "eight again", active);
    const harness::RunResult r = h.Run(kEntered + 7);
    ExpectClean(r);
    EXPECT_EQ(r.Text("eight above"), "01");
    EXPECT_EQ(r.Text("nine above"), "10");
    EXPECT_EQ(r.Text("eight again"), "01");
}

// "TOP" gives 1, any other text -1. Read, the trigger turns the player
// towards it (right when it stands at its x), takes control, opens the box
// and leaves a copy that keeps the number.
TEST(RoomChange, TheTextTriggerTurnsThePlayerAndLeavesACopy)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = h.AddRoom("r_test_text", 320, 180, false);
    EnterAfterBoot(h, room.Index());
    const int32_t player = PlacePlayer(room, 100, 100);
    // Facing 0, the interactive parent's default: towards the trigger.
    const std::pair<std::string, harness::Scalar> towards = {"player_direction", 0.0};
    const int32_t left = room.Place(obj::o_tgr_text, 60, 100,
                                    {{"text_id", std::string("DIALOG_DEBUG_0")}, {"image_xscale", 2.0}, towards});
    const int32_t bottom = room.Place(obj::o_tgr_text, 200, 100,
                                      {{"SCREEN_POS", std::string("BOTTOM")}, {"tgr_reappear", false}, towards});
    const int32_t empty = room.Place(obj::o_tgr_text, 100, 100,
                                     {{"SCREEN_POS", std::string("")}, {"tgr_reappear", false}, towards});
    h.Probe(kEntered, "positions", [left, bottom, empty] {
        return harness::InstanceVar(left, "SCREEN_POS") + " " + harness::InstanceVar(bottom, "SCREEN_POS") + " " +
               harness::InstanceVar(empty, "SCREEN_POS");
    });
    h.Probe(kCall, "read", [left, player] {
        RunUserEvent(left, 0);
        const Value p = Value(player);
        const Value texts = First(obj::o_tgr_text);
        std::string copy;
        for (int32_t i = 0; i < f_instance_number(nullptr, obj::o_tgr_text).Int(); ++i) {
            const Value t = f_instance_find(nullptr, obj::o_tgr_text, i);
            if (Equal(Of_On(t, "x"), 60))
                copy = Show(Arr({Of_On(t, "SCREEN_POS"), Of_On(t, "text_id"), Of_On(t, "image_xscale"), Of_On(t, "tgr_reappear"),
                                 Of_On(t, "can_interact")}));
        }
        return Show(Arr({Of_On(p, "image_xscale"), Of_On(p, "state"), Of_On(p, "main_state"), Of_On(p, "xspd")})) + " " +
               CountText(obj::o_tgr_text) + " " + (f_instance_exists(nullptr, left).Bool() ? "kept" : "gone") + " " + copy;
    });
    h.Probe(kCall + 1, "at its x", [empty, player] {
        Set_On(Value(player), "image_xscale", -1);
        RunUserEvent(empty, 0);
        return Show(Of_On(Value(player), "image_xscale")) + " " + CountText(obj::o_tgr_text);
    });
    const harness::RunResult r = h.Run(kCall + 1);
    ExpectClean(r);
    EXPECT_EQ(r.Text("positions"), "1 -1 -1");
    // The copy is a fresh interactive: its parent's Create makes it readable.
    EXPECT_EQ(r.Text("read"), "[-1, 11, 2, 0] 3 gone [1, \"DIALOG_DEBUG_0\", 2, true, true]");
    EXPECT_EQ(r.Text("at its x"), "1 2");
}

} // namespace

// The main controller's activation pass keeps the light shafts near the
// camera's region and switches off those far outside it, reading each
// shaft's corners.
TEST(RoomChange, TheActivationPassSwitchesOffFarLightShafts)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = h.AddRoom("r_test_shafts", 2400, 360, false);
    EnterAfterBoot(h, room.Index());
    room.Place(obj::o_rm_light_volumetric, 200, 40);
    room.Place(obj::o_rm_light_volumetric, 2200, 40);
    PlacePlayer(room, 100, 192); // no pass runs without a player (a cutscene)
    room.Row(obj::o_Block, 80, 212, 3, 16, 0);
    h.Probe(kCall, "ask", [] {
        Set_On(First(obj::o_Controller_main), "varcheck_deactivate", true);
        return CountText(obj::o_rm_light_volumetric);
    });
    h.Probe(kCall + 2, "after", [] { return CountText(obj::o_rm_light_volumetric); });
    const harness::RunResult r = h.Run(kCall + 2);
    ExpectClean(r);
    EXPECT_EQ(r.Text("ask"), "2");
    EXPECT_EQ(r.Text("after"), "1");
}

} // namespace room_change_test
