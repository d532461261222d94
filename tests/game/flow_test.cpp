// The game's flow in a running game: the boot from the first room, the main
// controller's records and step counters, the room queries and zones,
// custom alarms, queues and alerts, the story-event table and its world,
// system and save events, and the cutscene prompt setters.
#include "game_calls.h"
#include "game_cases.h"

#include "game_index.h"
#include "input/gamepad.h"
#include "state.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace flow_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

BuiltinVar v_alarm{"alarm"};

// Placeholders of pieces written later say so on the error console; every
// other error line fails a run.
const std::vector<std::string> kPlaceholders = {"is not written yet"};

using game_calls::G;
using game_calls::SetG;
using game_calls::Main;
// A script called as the game's code calls it: from an instance (the main controller).
using game_calls::M;
using game_calls::CountText;
std::string WorkFile(const std::string& name)
{
    return f_file_exists(nullptr, Ref(nullptr, v_working_directory.Id()).Get().Text() + name).Bool() ? "yes" : "no";
}

void ExpectOnlyPlaceholders(const harness::RunResult& r)
{
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : r.errors)
        if (std::none_of(kPlaceholders.begin(), kPlaceholders.end(),
                         [&](const std::string& a) { return line.find(a) != std::string::npos; }))
            ADD_FAILURE() << "error line: " << line;
}

// The game boots in its own first room, whose start-up object runs Game
// Start and Room Start there and moves on to r_Intro_00 after five steps
// (frame 6 runs there); what must outlive that room change starts from then.

// --- the boot ---------------------------------------------------------------------------------------

TEST(Flow, TheBootMovesFromTheFirstRoomToTheNextAfterFiveSteps)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    // The game's own first room holds the start-up object.
    const int32_t next = int32_t(h.Project().header.roomOrder[1]);
    for (int frame : {0, 2, 3, 4, 5})
        h.Probe(frame, "room " + std::to_string(frame), [] { return harness::CurrentRoom(); });
    h.Probe(3, "settings at 3", [] { return WorkFile("Settings.uwu"); });
    h.Probe(4, "keymaps at 4", [] { return WorkFile("Keymaps.json"); });
    h.Probe(5, "keymaps", [] { return WorkFile("Keymaps.json"); });
    h.Probe(5, "pflags", [] { return WorkFile("PFlags.uwu"); });
    h.Probe(5, "per-kind file", [] { return WorkFile("DATA/data_items"); });
    h.Probe(5, "records", [] { return Show(f_ds_list_size(nullptr, Main("items_list"))); });
    h.Probe(5, "starters", [] { return CountText(obj::__init__); });
    h.Probe(5, "controllers", [] { return CountText(obj::o_Controller_main) + CountText(obj::o_Controller_cutscenes); });
    h.Probe(5, "temporal", [] {
        const Value flags = G("flags_temporal");
        bool all = flags.Length() == 100;
        for (int32_t i = 0; i < flags.Length(); ++i)
            all = all && Equal(flags.At(i), -1);
        return std::string(all ? "100 unset" : Show(flags));
    });
    h.Probe(5, "save slot", [] { return Show(G("SAVE_FILE")); });
    h.Probe(5, "grass", [] { return Show(G("grass_color")); });
    h.Probe(5, "caption", [] { return f_window_get_caption(nullptr).Text(); });
    // Before the next room's set-up plays its room's music and ambience.
    h.Probe(4, "channels", [] { return Show(G("__AudioEffect")); });
    const harness::RunResult r = h.Run(5);
    ExpectOnlyPlaceholders(r);
    for (int frame : {0, 2, 3, 4})
        EXPECT_EQ(r.Number("room " + std::to_string(frame)), rm::r_init) << frame;
    EXPECT_EQ(r.Number("room 5"), next);
    EXPECT_EQ(next, rm::r_Intro_00);
    EXPECT_EQ(r.Text("settings at 3"), "yes");
    EXPECT_EQ(r.Text("keymaps at 4"), "no");
    EXPECT_EQ(r.Text("keymaps"), "yes");
    EXPECT_EQ(r.Text("pflags"), "no");
    EXPECT_EQ(r.Text("per-kind file"), "no");
    EXPECT_NE(r.Text("records"), "0");
    EXPECT_EQ(r.Text("starters"), "0");
    EXPECT_EQ(r.Text("controllers"), "11");
    EXPECT_EQ(r.Text("temporal"), "100 unset");
    EXPECT_EQ(r.Text("save slot"), "99"); // the controller's new game of mode 100 takes slot 99
    EXPECT_EQ(r.Text("grass"), "[3309375, 2575408]");
    EXPECT_NE(r.Text("caption").find(" - v0.53.23w24"), std::string::npos) << r.Text("caption");
    EXPECT_EQ(r.Text("channels"), "[-4, -4, -4, -4, -4]");
    for (const char* line : {"Reseting temporal flags and events...", "CONTROLLER_MAIN object created!",
                             "Everything seems fine on game startup!", "Proceeding to start the game..."})
        EXPECT_NE(r.output.find(line), std::string::npos) << line;
}

// --- the main controller ------------------------------------------------------------------------------

TEST(Flow, TheMainControllerKeepsTheRecordsItMadeAtCreation)
{
    RunCases(
        {
            // The new game of mode 100 made player 0; the controller's own record is player 1.
            {"player 1",
             [] {
                 const Value record = f_ds_list_find_value(nullptr, Main("players_list"), 1);
                 return Arr({Member(Member(record, "OTHER"), "NAME"), Member(record, "BASE")});
             },
             "[\"Zizeviv\", {CON: 33, DEF: 10, HP: 550, LCK: 10, SPD: 115, STA: 200, STR: 20}]"},
            {"hud slots", [] { return Arr({f_ds_list_size(nullptr, Main("items_in_hud")), f_ds_list_size(nullptr, Main("equips_in_hud"))}); },
             "[4, 3]"},
            {"counters",
             [] {
                 return Arr({Main("varcheck_music_t"), Main("varcheck_mouse_t"), Main("varcheck_global_music_t"),
                             Main("varcheck_map_discover_t"), Main("varcheck_pp_overlay_t"), Main("varcheck_deactivate")});
             },
             "[6, 90, 30, 15, 10, true]"},
            {"layers",
             [] {
                 const Value layers = Member(Main("room_autotile"), "layers");
                 return Arr({Member(layers, "depth"), Member(layers, "tilemap")});
             },
             "[[-50, -100, 0, 50, 75], [7, -1, -1, -1, -1]]"},
            {"fonts", [] { return f_variable_struct_get_names(nullptr, Main("CUSTOM_FONTS")).Length(); }, "6"},
            {"room flags", [] { return Arr({Main("ROOM_PREVIOUS"), Main("ROOM_IS_MENU"), Main("map_lock_position")}); },
             "[-4, true, false]"},
            {"channels", [] { return Arr({Main("AUDIOCH_NEXT"), Main("NOISECH_NEXT")}); }, "[0, 2]"},
        },
        ExpectOnlyPlaceholders, {}, kPlaceholders);
}

// Each counter's check comes round at its period (room speed 60): the music
// check every 6 steps, the focus check every 30, the mouse check every 90,
// the map check every 21 (20 of counting, then the check), the overlay
// every 10. The counters go on across the boot's room change; the step in
// which the boot leaves its room runs no Step of the persistent controller,
// so every check after it comes one frame later.
TEST(Flow, TheControllersCountersRunAtTheirPeriods)
{
    constexpr int kFrames = 100;
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    struct Counter {
        const char* name;
        double atCheck; // its value right after its check
        std::vector<int> checks;
    };
    const Counter counters[] = {
        {"varcheck_music_t", 0, {1, 8, 14, 20, 26, 32, 38, 44, 50, 56, 62, 68, 74, 80, 86, 92, 98}},
        {"varcheck_global_music_t", 0, {1, 32, 62, 92}},
        {"varcheck_mouse_t", 0, {1, 92}},
        {"varcheck_map_discover_t", 0, {7, 28, 49, 70, 91}},
        {"varcheck_pp_overlay_t", 10, {11, 21, 31, 41, 51, 61, 71, 81, 91}},
    };
    for (int frame = 1; frame <= kFrames; ++frame)
        for (const Counter& c : counters) {
            const char* name = c.name;
            h.Probe(frame, name + std::to_string(frame), [name] { return Show(Main(name)); });
        }
    const harness::RunResult r = h.Run(kFrames);
    ExpectOnlyPlaceholders(r);
    for (const Counter& c : counters) {
        std::vector<int> checks;
        for (int frame = 1; frame <= kFrames; ++frame)
            if (r.Number(c.name + std::to_string(frame)) == c.atCheck)
                checks.push_back(frame);
        EXPECT_EQ(checks, c.checks) << c.name;
    }
}

// At a room speed that is no multiple of 6 the overlay countdown steps past
// 0 (50 / 6 is 8.33...) and still restarts, re-creating the overlay.
BuiltinVar v_room_speed{"room_speed"};
TEST(Flow, TheOverlayCountdownRestartsBelowZero)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.Probe(6, "start", [] {
        Ref(nullptr, v_room_speed.Id()).Set(50);
        f_variable_instance_set(nullptr, f_instance_find(nullptr, obj::o_Controller_main, 0), "varcheck_pp_overlay_t",
                                Value(50) / Value(6));
        SetMember(Member(Member(G("Settings"), "VISUAL"), "SHADERS"), "enable", true);
        // The room start made one; the countdown is to make the next.
        f_instance_destroy(nullptr, obj::o_PostProcess_Overlay);
        return Show(Main("varcheck_pp_overlay_t"));
    });
    h.Probe(14, "at 8", [] { return Show(Main("varcheck_pp_overlay_t")); });
    h.Probe(14, "overlay at 8", [] { return CountText(obj::o_PostProcess_Overlay); });
    h.Probe(15, "at 9", [] { return Show(Main("varcheck_pp_overlay_t")); });
    h.Probe(15, "overlay", [] { return CountText(obj::o_PostProcess_Overlay); });
    const harness::RunResult r = h.Run(15);
    ExpectOnlyPlaceholders(r);
    EXPECT_NEAR(r.Number("start"), 50.0 / 6, 1e-9);
    EXPECT_NEAR(r.Number("at 8"), 50.0 / 6 - 8, 1e-9);
    EXPECT_EQ(r.Text("overlay at 8"), "0");
    EXPECT_NEAR(r.Number("at 9"), 50.0 / 6, 1e-9);
    EXPECT_EQ(r.Text("overlay"), "1");
}

// --- room queries, zones and map position -----------------------------------------------------------------

Value Zone(std::vector<Value> args) { return M(ovl_Script_room_get_zone_name, std::move(args)); }

TEST(Flow, RoomQueriesZonesAndGrass)
{
    RunCases(
        {
            {"in cutscene without a player", [] { return M(ovl_Script_room_get_in_cutscene); }, "true"},
            {"time without a player", [] { return M(ovl_Script_room_get_can_add_time); }, "false"},
            {"player",
             [] {
                 // The camera follows it from the next step on and reads its state and fall.
                 const Value p = f_instance_create_depth(nullptr, 0, 0, 0, obj::o_Player_Zode);
                 f_variable_instance_set(nullptr, p, "state", 3);
                 f_variable_instance_set(nullptr, p, "yspd", 0);
                 return p.Bool();
             },
             "true"},
            {"time in room 0", [] { return M(ovl_Script_room_get_can_add_time); }, "false"},
            {"in cutscene with a player", [] { return M(ovl_Script_room_get_in_cutscene); }, "false"},
            {"a textbox", [] { return f_instance_create_depth(nullptr, 0, 0, 0, obj::o_textbox).Bool(); }, "true"},
            {"in cutscene with a textbox", [] { return M(ovl_Script_room_get_in_cutscene); }, "true"},
            {"zone 0 area 1",
             [] {
                 SetG("ROOM_ZONE", 0);
                 SetG("ROOM_AREA", 1);
                 return Zone({});
             },
             "[\"Zeruzadu\", \"Blue Cavern\"]"},
            {"every zone named",
             [] {
                 Value names = Value::NewArray();
                 for (int32_t z = 0; z < 4; ++z)
                     names[z] = Zone({z, 0}).At(0).Text().empty() ? Value(false) : Value(true);
                 return names;
             },
             "[true, true, true, true]"},
            // A zone or area without a name answers empty names, so its banner shows nothing.
            {"zone outside the table", [] { return Arr({Zone({4, 0}), Zone({0, 2}), Zone({0, -2})}); },
             "[[\"\", \"\"], [\"Zeruzadu\", \"\"], [\"Zeruzadu\", \"\"]]"},
            {"banner once per zone",
             [] {
                 SetG("flags_room_zone", Arr({false, false, false, false}));
                 M(ovl_Script_room_set_zone, {2, 0});
                 M(ovl_Script_room_set_zone, {2, 1});
                 return Arr({f_instance_number(nullptr, obj::o_vfx_new_area), G("flags_room_zone"), G("ROOM_AREA")});
             },
             "[1, [false, false, true, false], 1]"},
            {"grass by zone",
             [] {
                 Value out = Value::NewArray();
                 for (const Value& zone : {Value(), Value(0), Value(7), Value(1), Value(2), Value(3)}) {
                     M(ovl_Script_room_set_grass_particle_color, {zone});
                     out[out.Length()] = G("grass_color");
                 }
                 return out;
             },
             "[[3309375, 2575408], [3309375, 2575408], [3309375, 2575408], [16776960, 10184453], [1205099, 1002578], "
             "[1788819, 2568282]]"},
            {"map position", [] { M(ovl_Script_room_set_map_position, {11, 26}); return G("Map_position"); }, "[11, 26]"},
            {"locked", [] { M(ovl_Script_room_set_map_position_locked, {true}); return Main("map_lock_position"); }, "true"},
        },
        ExpectOnlyPlaceholders,
        // The queries run in the game's room 0, during its boot; they ask
        // only whether a player exists, so the player's own events stay out.
        BarePlayer,
        kPlaceholders);
}

// The map duty marks the player's cell once, and the saved map keeps it at
// row x columns + column.
TEST(Flow, MapDiscoveryMarksThePlayersCellOnce)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    BarePlayer(h); // the map duty reads only where the player is
    h.GameRoom(rm::r_Intro_00).Place(obj::o_Player_Zode, 400, 100, {{"state", 3.0}, {"yspd", 0.0}});
    // After r_Intro_00's set-up (frame 5) has given the room its map cell.
    h.Probe(5, "set up", [] {
        M(ovl_Script_room_set_map_position, {3, 5});
        SetG("SAVE_FILE", 0);
        return std::string("ok");
    });
    // The first map check: frame 7 (frame 5, the boot's last, runs no Step of the controller).
    h.Probe(6, "before", [] { return Show(G("Map").At(5).At(4)); });
    h.Probe(7, "cell", [] { return Show(G("Map").At(5).At(4)); });
    h.Probe(7, "discover", [] { return Show(G("Map_discover")); });
    h.Probe(30, "discover later", [] { return Show(G("Map_discover")); });
    h.Probe(30, "saved", [] {
        M(ovl_Script_game_save_file, {1});
        Value world;
        const std::string path = Ref(nullptr, v_working_directory.Id()).Get().Text() + "/Slot_0/World.uwu";
        if (!game::Json_ReadFile(nullptr, path, &world))
            return std::string("no file");
        const Value flat = Member(world, "map_discovered");
        return Show(Arr({flat.At(5 * 32 + 4), flat.At(4 * 32 + 5)}));
    });
    const harness::RunResult r = h.Run(30);
    ExpectOnlyPlaceholders(r);
    EXPECT_EQ(r.Text("before"), "-1");
    EXPECT_EQ(r.Text("cell"), "1");
    EXPECT_DOUBLE_EQ(r.Number("discover"), 1.0 / (32 * 24));
    EXPECT_DOUBLE_EQ(r.Number("discover later"), 1.0 / (32 * 24));
    EXPECT_EQ(r.Text("saved"), "[1, -1]");
}

// --- custom alarms, queues, alerts ------------------------------------------------------------------------

TEST(Flow, CustomAlarmsFireAfterTheirDelay)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.Probe(6, "alarms", [] {
        // Story event 15 sets the room's darkness from its data: each alarm leaves its mark.
        SetG("ROOM_DARK", 0);
        M(ovl_Script_event_set_alarm, {15, 0, 10});
        M(ovl_Script_event_set_alarm, {15, -5, 20});
        M(ovl_Script_event_set_alarm, {15, 3, 30});
        M(ovl_Script_event_set_alarm, {15, 60 * 0.33, 40});
        const Value alarm = M(ovl_Script_event_set_alarm, {5, 120});
        return Show(Arr({f_variable_instance_get(nullptr, alarm, "ev_id"), f_variable_instance_get(nullptr, alarm, "tgr_data")}));
    });
    h.Probe(7, "dark 1", [] { return Show(G("ROOM_DARK")); });
    h.Probe(7, "alarms 1", [] { return CountText(obj::o_setter_alarm); });
    h.Probe(8, "dark 2", [] { return Show(G("ROOM_DARK")); });
    h.Probe(9, "dark 3", [] { return Show(G("ROOM_DARK")); });
    h.Probe(24, "dark 18", [] { return Show(G("ROOM_DARK")); });
    h.Probe(25, "dark 19", [] { return Show(G("ROOM_DARK")); });
    h.Probe(25, "left", [] { return CountText(obj::o_setter_alarm); });
    const harness::RunResult r = h.Run(25);
    ExpectOnlyPlaceholders(r);
    EXPECT_EQ(r.Text("alarms"), "[5, -4]");
    EXPECT_DOUBLE_EQ(r.Number("dark 1"), 0.2); // delays 0 and -5 both fired on the next step
    EXPECT_EQ(r.Text("alarms 1"), "3");
    EXPECT_DOUBLE_EQ(r.Number("dark 2"), 0.2);
    EXPECT_DOUBLE_EQ(r.Number("dark 3"), 0.3);
    EXPECT_DOUBLE_EQ(r.Number("dark 18"), 0.3);
    EXPECT_DOUBLE_EQ(r.Number("dark 19"), 0.4); // 19.8 steps keep 19
    EXPECT_EQ(r.Text("left"), "1");               // story event 5's, 120 steps away
    EXPECT_NE(r.output.find("CUSTOM ALARM INDEX 5 IN 120 FRAMES. (2 seconds)"), std::string::npos);
}

TEST(Flow, QueuesAndAlerts)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.Probe(6, "queues", [] {
        SetG("ROOM_DARK", 0);
        M(ovl_Script_event_set_queue, {Arr({15, 15}), Arr({2, 4})});
        M(ovl_Script_event_set_queue, {Arr({8, 8}), 3});
        const Value a = M(ovl_Script_event_create_alert, {"saved"});
        const Value b = M(ovl_Script_event_create_alert, {"half", 0.5});
        return Show(Arr({f_variable_instance_get(nullptr, a, "text"), f_variable_instance_get(nullptr, a, "t"),
                         f_variable_instance_get(nullptr, b, "t"), f_variable_instance_get(nullptr, a, "depth")}));
    });
    h.Probe(6, "count", [] { return CountText(obj::o_setter_alarm); });
    h.Probe(8, "at 2", [] { return CountText(obj::o_setter_alarm); });
    h.Probe(9, "at 3", [] { return CountText(obj::o_setter_alarm); });
    h.Probe(10, "at 4", [] { return CountText(obj::o_setter_alarm); });
    const harness::RunResult r = h.Run(10);
    ExpectOnlyPlaceholders(r);
    // Made at depth -1000, the popup's Create moves it to -995.
    EXPECT_EQ(r.Text("queues"), "[\"saved\", 120, 30, -995]");
    EXPECT_EQ(r.Text("count"), "4");
    EXPECT_EQ(r.Text("at 2"), "3"); // the delays count from the call, not one after another
    EXPECT_EQ(r.Text("at 3"), "1"); // one delay for both: they fire together
    EXPECT_EQ(r.Text("at 4"), "0");
}

// The alarm that times a pad's rumble stops it when it fires.
TEST(Flow, ATimedRumbleStops)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.Pad(1, 0);
    auto motor = [] {
        const Gamepad* pad = Gamepad_Get(0);
        return pad != nullptr ? Show(Value(double(pad->leftMotor))) : std::string("no pad");
    };
    h.Probe(6, "rumble", [] {
        // The camera sets the motors from its shake every step: without it the alarm alone stops them.
        f_instance_destroy(nullptr, f_instance_find(nullptr, obj::o_Controller_camera, 0));
        f_gamepad_set_vibration(nullptr, 0, 0.5, 0.5);
        const Value alarm = M(ovl_Script_event_set_alarm, {7, 3});
        f_variable_instance_set(nullptr, alarm, "gp_device", 0);
        return std::string("on");
    });
    h.Probe(8, "at 3", motor);
    h.Probe(9, "at 4", motor);
    const harness::RunResult r = h.Run(9);
    ExpectOnlyPlaceholders(r);
    EXPECT_EQ(r.Text("at 3"), "0.5");
    EXPECT_EQ(r.Text("at 4"), "0");
}

// --- the story-event table -------------------------------------------------------------------------------------

TEST(Flow, TheStoryEventTable)
{
    RunCases(
        {
            {"34", [] { return M(ovl_Script_event_start, {34}); }, "undefined"},
            {"-4.015", [] { return M(ovl_Script_event_start, {-4.015}); }, "undefined"},
            {"7", [] { return M(ovl_Script_event_start, {7}); }, "-1"},
            {"7 as int64", [] { return M(ovl_Script_event_start, {Value(int64_t(7))}); }, "-1"},
            {"1", [] { return M(ovl_Script_event_start, {1}); }, "undefined"},
            {"15", [] { M(ovl_Script_event_start, {15, 40}); return G("ROOM_DARK"); }, "0.40000000000000002"},
            {"-4.01 is known", [] { return M(ovl_Script_event_start, {-4.01}); }, "undefined"},
            {"14", [] { return M(ovl_Script_event_start, {14}); }, "undefined"},
            {"lamps",
             [] {
                 Value lamps = Value::NewArray();
                 for (int32_t i = 0; i < 3; ++i)
                     lamps[i] = f_instance_create_depth(nullptr, 0, 0, 0, obj::o_env_break_lamp);
                 const double states[] = {3, 24, 27};
                 for (int32_t i = 0; i < 3; ++i) {
                     f_variable_instance_set(nullptr, lamps.At(i), "state", states[i]);
                     f_variable_instance_set(nullptr, lamps.At(i), "lamp_id", i == 2 ? 5 : -1);
                 }
                 M(ovl_Script_event_start, {17, -1});
                 Value out = Value::NewArray();
                 for (int32_t i = 0; i < 3; ++i)
                     out[i] = f_variable_instance_get(nullptr, lamps.At(i), "state");
                 M(ovl_Script_event_start, {18, 5});
                 out[3] = f_variable_instance_get(nullptr, lamps.At(2), "state");
                 out[4] = f_variable_instance_get(nullptr, lamps.At(0), "state");
                 return out;
             },
             "[3, 27, 27, 28, 3]"},
            {"water",
             [] {
                 const Value a = f_instance_create_depth(nullptr, 0, 0, 0, obj::o_Block_Water);
                 const Value b = f_instance_create_depth(nullptr, 0, 0, 0, obj::o_Block_Water);
                 for (const Value& w : {a, b}) {
                     f_variable_instance_set(nullptr, w, "is_foreground", true);
                     f_variable_instance_set(nullptr, w, "in_move", false);
                 }
                 f_variable_instance_set(nullptr, a, "is_filler", false);
                 f_variable_instance_set(nullptr, b, "is_filler", true);
                 M(ovl_Script_event_start, {16, Arr({120, 0.5})});
                 return Arr({f_variable_instance_get(nullptr, a, "in_move"), f_variable_instance_get(nullptr, a, "yTo"),
                             f_variable_instance_get(nullptr, a, "ySpeed"), f_variable_instance_get(nullptr, b, "in_move")});
             },
             "[true, 120, 0.5, false]"},
            {"no elevator without a player",
             [] {
                 const Value e = f_instance_create_depth(nullptr, 0, 0, 0, obj::o_interact_elevator);
                 f_variable_instance_set(nullptr, e, "elevator_id", 1);
                 f_variable_instance_set(nullptr, e, "state", 3);
                 M(ovl_Script_event_start, {10, 1});
                 return f_variable_instance_get(nullptr, e, "state");
             },
             "3"},
        },
        [](const harness::RunResult& r) {
            EXPECT_NE(r.output.find("Event 34 not found"), std::string::npos) << r.output;
            // -4.015 is reported as the runner's string() writes it (two
            // decimals, "-4.01"); -4.01 itself is found.
            const size_t first = r.output.find("Event -4.01 not found");
            EXPECT_NE(first, std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("Event -4.01 not found", first + 1), std::string::npos);
            EXPECT_NE(r.output.find("Autotile finished on "), std::string::npos);
        },
        {}, kPlaceholders);
}

// Story event 0 calls its function with the arguments one step later.
TEST(Flow, ADeferredCallRunsOneStepLater)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.Probe(6, "call", [] {
        M(ovl_Script_room_set_map_position, {0, 0});
        M(ovl_Script_event_start, {0, Arr({G("room_set_map_position"), 7, 9})});
        return Show(G("Map_position"));
    });
    h.Probe(7, "at 1", [] { return Show(G("Map_position")); });
    h.Probe(7, "alarm", [] {
        M(ovl_Script_event_set_alarm, {0, 2, Arr({G("room_set_map_position"), 1, 2})});
        return std::string("set");
    });
    h.Probe(9, "at 3", [] { return Show(G("Map_position")); });
    h.Probe(10, "at 4", [] { return Show(G("Map_position")); });
    const harness::RunResult r = h.Run(10);
    ExpectOnlyPlaceholders(r);
    EXPECT_EQ(r.Text("call"), "[0, 0]");
    EXPECT_EQ(r.Text("at 1"), "[7, 9]");
    EXPECT_EQ(r.Text("at 3"), "[7, 9]"); // the alarm's two steps, then one more
    EXPECT_EQ(r.Text("at 4"), "[1, 2]");
}

// The save chain writes the autosave 1.75 s after its first event.
TEST(Flow, TheSaveChainWritesTheAutosaveAtOneAndThreeQuarterSeconds)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    auto saved = [] { return WorkFile("/Slot_0/Game.uwu"); };
    h.Probe(6, "start", [] {
        SetG("SAVE_FILE", 0);
        M(ovl_Script_event_start, {2});
        return std::string("ok");
    });
    h.Probe(110, "at 104", saved);
    h.Probe(111, "at 105", saved);
    h.Probe(231, "alert", [] { return CountText(obj::o_popup_event_box); });
    const harness::RunResult r = h.Run(231);
    ExpectOnlyPlaceholders(r);
    EXPECT_EQ(r.Text("at 104"), "no");
    EXPECT_EQ(r.Text("at 105"), "yes");
    EXPECT_EQ(r.Text("alert"), "1");
}

// --- cutscene prompts -------------------------------------------------------------------------------------

Value Prompt(const char* name) { return f_variable_instance_get(nullptr, f_instance_find(nullptr, obj::o_Controller_cutscenes, 0), name); }

TEST(Flow, CutscenePromptSetters)
{
    RunCases(
        {
            {"new bars", [] { const Value b = M(ovl_Script_cutscene_set_borders); return Arr({Value(b.IsInstanceRef() || Greater(b, 100000)), f_variable_instance_get(nullptr, b, "size_max")}); }, "[true, 14]"},
            {"bars again",
             [] {
                 const Value r = M(ovl_Script_cutscene_set_borders);
                 const Value b = f_instance_find(nullptr, obj::o_cutscene_borders, 0);
                 return Arr({r, f_variable_instance_get(nullptr, b, "size_max"), f_variable_instance_get(nullptr, b, "is_out"),
                             f_variable_instance_get(nullptr, b, "show_hud_at_end")});
             },
             "[11, 14, false, true]"},
            {"bars out, hud hidden",
             [] {
                 M(ovl_Script_cutscene_set_borders, {0, false});
                 const Value b = f_instance_find(nullptr, obj::o_cutscene_borders, 0);
                 return Arr({f_variable_instance_get(nullptr, b, "is_out"), f_variable_instance_get(nullptr, b, "show_hud_at_end")});
             },
             "[true, false]"},
            {"start",
             [] {
                 M(ovl_Script_cutscene_start);
                 return Arr({Prompt("ON"), Prompt("KEY"), Prompt("KEY_MASH_VALUE"), Prompt("TIMER_VISIBLE"), Prompt("CHOICE_ID"),
                             Prompt("CHOICE_EVENT"), Prompt("depth")});
             },
             "[true, -1, 50, true, -4, [-1, -1, -1, -1], -1000]"},
            {"timer", [] { return Arr({M(ovl_Script_cutscene_set_timer, {2.5, -2}), Prompt("TIMER_MAX"), Prompt("TIMER"), Prompt("TIMER_ON"), Prompt("TIMER_VISIBLE"), Prompt("LOSE_EVENT_ID")}); },
             "[12, 150, 150, true, true, -2]"},
            {"mash", [] { M(ovl_Script_cutscene_set_mash, {50, 85}); return Arr({Prompt("KEY_MASH_VALUE"), Prompt("KEY_MASH_MIN"), Prompt("KEY_MASH_FALL_FACTOR")}); },
             "[50, 85, 1]"},
            {"key", [] { M(ovl_Script_cutscene_set_key, {5, 4, -4.01}); M(ovl_Script_cutscene_set_hold, {0}); return Arr({Prompt("KEY"), Prompt("KEY_TYPE"), Prompt("NEXT_EVENT_ID"), Prompt("KEY_HOLD_VALUE")}); },
             "[5, 4, -4.0099999999999998, 0]"},
            {"selection", [] { M(ovl_Script_cutscene_set_selection, {3, Arr({"a", "b", "", ""}), Arr({1, 2, -4, -4})}); return Arr({Prompt("CHOICE_ID"), Prompt("KEY_X"), Prompt("KEY_Y"), Prompt("KEY_TYPE")}); },
             "[3, 192, 184, 4]"},
            {"end keeps the fields", [] { M(ovl_Script_cutscene_end); return Arr({Prompt("ON"), Prompt("TIMER_ON"), Prompt("KEY"), Prompt("KEY_MASH_MIN")}); },
             "[false, false, 5, 85]"},
            {"start resets them", [] { M(ovl_Script_cutscene_start); return Arr({Prompt("KEY"), Prompt("KEY_TYPE"), Prompt("KEY_MASH_MIN")}); },
             "[-1, -1, 0]"},
        },
        ExpectOnlyPlaceholders, {}, kPlaceholders);
}

// With no bars, sending them out makes none.
TEST(Flow, NoBarsAreMadeToGoOut)
{
    RunCases({{"out", [] { return Arr({M(ovl_Script_cutscene_set_borders, {0}), f_instance_number(nullptr, obj::o_cutscene_borders)}); }, "[-4, 0]"}},
             ExpectOnlyPlaceholders, {}, kPlaceholders);
}

// A persistent instance goes with the room change once: its object lists
// it still belonged to are entered anew, not a second time.
TEST(Flow, APersistentInstanceIsCarriedOnce)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.AddRoom("r_test_carry", 320, 180).Place(obj::o_Controller_cutscenes, 0, 0);
    const int32_t to = h.AddRoom("r_test_carry_to", 320, 180, false).Index();
    h.Probe(1, "go", [to] { f_room_goto(nullptr, to); return CountText(obj::o_Controller_cutscenes); });
    h.Probe(3, "count", [] { return CountText(obj::o_Controller_cutscenes); });
    h.Probe(3, "room", [] { return harness::CurrentRoom(); });
    const harness::RunResult r = h.Run(3);
    EXPECT_EQ(r.Text("go"), "1");
    EXPECT_EQ(r.Text("count"), "1");
    EXPECT_EQ(r.Number("room"), to);
}

}  // namespace

} // namespace flow_test
