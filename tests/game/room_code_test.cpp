// Room creation code: the routines made from the tables of game/rooms set
// the placed instances' variables before their Create event, the create
// routines act after it, every kind of store does what the room start
// relies on, and the game's own rooms run every routine of theirs.
#include "game_cases.h"

#include "code/code_entry.h"
#include "core/instance.h"
#include "kit/room_code.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/object.h"
#include "value/variables.h"

#include <gtest/gtest.h>

#include <map>

using namespace kit;
using cases::Show;

namespace {


std::string KindAndValue(int32_t id, const char* name)
{
    const Value v = Ref(Instance_FindById(id), Variable_SlotForName(nullptr, name)).Get();
    return f_typeof(nullptr, v).Text() + " " + harness::InstanceVar(id, name);
}

TEST(RoomCode, TheTablesSetTheirInstancesBeforeCreate)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = h.AddRoom("r_test_connections", 640, 360);
    const int32_t trigger = room.Place(obj::o_tgr_transition, 0, 0, {}, -1,
                                       code::ovl_RoomCC_r_Area_Transitions_4_PreCreate);
    const int32_t door = room.Place(obj::o_interact_area_door, 32, 0, {}, -1,
                                    code::ovl_RoomCC_r_Zeruzadu_HQ_00_00_6_PreCreate);
    const int32_t menu = room.Place(obj::o_GUI_menu_intro_lang, 64, 0, {}, -1, code::ovl_RoomCC_r_Intro_00_0_PreCreate);
    const int32_t settings = room.Place(obj::o_rm_init, 96, 0, {}, -1, code::ovl_RoomCC_r_Zeruzadu_C_00_1_PreCreate);
    const int32_t test = room.Place(obj::o_rm_init, 128, 0, {}, -1, code::ovl_RoomCC_r_TestArea_01_17_PreCreate);
    struct Read {
        int32_t id;
        const char* name;
        const char* expect;
    };
    const Read reads[] = {
        {trigger, "room_to", "number 5"},          {trigger, "player_x", "number 1160"},
        {trigger, "player_y", "number 1444"},      {trigger, "transition", "string SLOWFADE"},
        {trigger, "first_camera", "number 8"},     {trigger, "player_to_left", "bool 0"},
        {door, "ROOM_TO", "number 5"},             {door, "X_TO", "number 928"},
        {door, "TRANSITION", "string TOP"},        {door, "FIRST_CAMERA", "number 1"},
        {menu, "NEXT_ROOM", "number 2"},
        {settings, "tl_colormap_index", "int64 2"}, {settings, "LUT_mix", "number 0.45000000000000001"},
        {settings, "zone_id", "number -1"},        {test, "area_darkness", "number 50"},
    };
    h.Probe(0, "test song", [test] {
        const RValue* cell = TBObjectBase_FindSlot(Instance_FindById(test), Variable_SlotForName(nullptr, "area_song"));
        return cell != nullptr && RValue_Kind(cell) == KIND_UNSET ? "unset" : "not unset";
    });
    for (const Read& r : reads)
        h.Probe(0, std::to_string(r.id) + r.name, [r] { return KindAndValue(r.id, r.name); });
    const harness::RunResult run = h.Run(1);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    for (const Read& r : reads)
        EXPECT_EQ(run.Text(std::to_string(r.id) + r.name), r.expect) << r.name;
    EXPECT_EQ(run.Text("test song"), "unset"); // copied from a variable nothing defines
    // The menus' next rooms are the intro rooms' neighbours in the room table.
    EXPECT_EQ(rm::r_Intro_01, 2);
    EXPECT_EQ(rm::r_Limbo_Intro_00, 37);
}

// Every kind of store, through the routine runner the generated code calls;
// the test object's Create event plays the routine.
Var v_n{"n"}, v_w{"w"}, v_b{"b"}, v_t{"t"}, v_a{"a"}, v_c{"c"}, v_missing{"never_defined"}, v_over{"over"};
const Store kElements[] = {{nullptr, Store::Number, 1, 0, nullptr, nullptr, nullptr, 0},
                           {nullptr, Store::Text, 0, 0, "two", nullptr, nullptr, 0}};
const Store kStores[] = {
    {&v_over, Store::Text, 0, 0, "a text first", nullptr, nullptr, 0},
    {&v_n, Store::Number, 2.5, 0, nullptr, nullptr, nullptr, 0},
    {&v_w, Store::Int64, 0, int64_t(1) << 40, nullptr, nullptr, nullptr, 0},
    {&v_b, Store::Bool, 1, 0, nullptr, nullptr, nullptr, 0},
    {&v_t, Store::Text, 0, 0, "DOOR", nullptr, nullptr, 0},
    {&v_a, Store::Array, 0, 0, nullptr, nullptr, kElements, 2},
    {&v_c, Store::Copy, 0, 0, nullptr, &v_missing, nullptr, 0},
    {&v_over, Store::Number, 7, 0, nullptr, nullptr, nullptr, 0},
};

KIT_EVENT(o_test_routine, Create_0)
{
    RoomCode_Run("ovl_RoomCC_test_0_PreCreate", self, other, kStores, int32_t(std::size(kStores)));
}

TEST(RoomCode, EveryKindOfStore)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const int32_t object = h.AddObject("o_test_routine", {{"Create_0", ovl_Object_o_test_routine_Create_0}});
    const int32_t id = h.AddRoom("r_test_stores", 64, 64).Place(object, 0, 0);
    for (const char* name : {"n", "w", "b", "t", "over"})
        h.Probe(0, name, [id, name] { return KindAndValue(id, name); });
    // An unset variable cannot be read by a script without an error: its cell's kind is looked at.
    h.Probe(0, "c", [id] {
        const RValue* cell = TBObjectBase_FindSlot(Instance_FindById(id), v_c.Id());
        return cell == nullptr ? "absent" : RValue_Kind(cell) == KIND_UNSET ? "unset" : "set";
    });
    h.Probe(0, "source", [id] {
        return TBObjectBase_FindSlot(Instance_FindById(id), v_missing.Id()) != nullptr ? "left on the instance" : "absent";
    });
    h.Probe(0, "a", [id] {
        const Value a = Ref(Instance_FindById(id), v_a.Id()).Get();
        return std::to_string(a.Length()) + " " + a.At(0).Text() + " " + a.At(1).Text();
    });
    const harness::RunResult r = h.Run(1);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.errors.empty()) << r.errors.front(); // the unset read writes no message
    EXPECT_EQ(r.Text("n"), "number 2.5");
    EXPECT_EQ(r.Text("w"), "int64 1099511627776");
    EXPECT_EQ(r.Text("b"), "bool 1");
    EXPECT_EQ(r.Text("t"), "string DOOR");
    EXPECT_EQ(r.Text("a"), "2 1 two");
    EXPECT_EQ(r.Text("c"), "unset"); // copied from a variable nobody defined
    EXPECT_EQ(r.Text("source"), "left on the instance");
    EXPECT_EQ(r.Text("over"), "number 7");         // the text it held is released
}

// --- the tables ---------------------------------------------------------------------------------

// The routines each group of objects receives from the tables, and what
// kinds of value all the tables store: every pre-create routine of the
// catalogue is made from a table, each storing 1 to 20 values. The create
// routines are written as code (game/rooms/create_routines.cpp); their six
// plain stores (three numbers, a bool, an int64 and a copy) complete the
// creation code's 2,468.
TEST(RoomCode, TheTablesHoldEveryPreCreateRoutine)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    struct Group {
        const char* what;
        std::vector<const char*> objects;
        int routines;
    };
    const Group groups[] = {
        {"room settings", {"o_rm_init"}, 36},
        {"connections",
         {"o_tgr_transition", "o_interact_area_door", "o_GUI_menu_intro_lang", "o_GUI_menu_intro_bright_sat",
          "o_interact_transition_door"},
         73},
        {"camera regions", {"o_rm_camera_view"}, 77},
        {"camera-change triggers", {"o_tgr_rmchange_hor", "o_tgr_rmchange_ver"}, 104},
        {"lights", {"parent_Lightpoint", "o_env_break_lamp", "o_rm_light_volumetric", "o_rm_generator_mushroom_glow"}, 130},
        {"backgrounds and environment",
         {"o_rm_background", "o_evn_Mist", "o_Block_Water", "o_rm_generator_vegetation", "o_interact_water_propulsor",
          "o_env_corruption", "o_rm_particle_system"},
         119},
        {"triggers, interactive and NPCs",
         {"o_tgr_event", "o_tgr_info", "o_tgr_text", "o_interact_chest", "o_interact_skill", "o_NPC_Varaz"},
         41},
        {"terrain",
         {"o_Block", "o_Platform", "o_Platform_Moving", "o_Block_Fake", "o_interact_elevator",
          "o_interact_elevator_gizmo"},
         87},
    };
    const gamegen::Manifest& m = h.Manifest();
    std::map<std::string, int> routines, kinds;
    std::map<std::string, std::map<std::string, int>> groupKinds;
    std::set<std::string> names;
    for (const gamegen::RoomRoutine& r : m.roomCode) {
        EXPECT_FALSE(r.create) << r.room << " " << r.n;
        EXPECT_TRUE(names.insert(r.room + " " + std::to_string(r.n)).second) << r.room << " " << r.n;
        EXPECT_GE(r.stores.size(), 1u) << r.room << " " << r.n;
        EXPECT_LE(r.stores.size(), 20u) << r.room << " " << r.n;
        std::string group = "no group: " + r.object;
        for (const Group& g : groups)
            for (const char* object : g.objects)
                group = r.object == object ? g.what : group;
        routines[group] += 1;
        static const char* const kNames[] = {"number", "int64", "bool", "text", "array", "copy"};
        for (const gamegen::RoomStore& s : r.stores) {
            kinds[kNames[s.kind]] += 1;
            groupKinds[group][kNames[s.kind]] += 1;
        }
    }
    for (const Group& g : groups)
        EXPECT_EQ(routines[g.what], g.routines) << g.what;
    EXPECT_EQ(names.size(), 667u);
    EXPECT_EQ(kinds, (std::map<std::string, int>{
                         {"number", 1867}, {"bool", 315}, {"int64", 106}, {"text", 160}, {"array", 12}, {"copy", 2}}));
    // The lights: 382 stores, colour words as int64 but for one number.
    EXPECT_EQ(groupKinds["lights"], (std::map<std::string, int>{{"number", 274}, {"int64", 57}, {"bool", 51}}));
}

// --- the run order and the frame ------------------------------------------------------------------

std::string g_Order; // what the test object's events saw, in order (the game's process)
int32_t g_First = -1;  // the instance with both routines
Var v_LEFT{"LEFT"};
BuiltinVar v_depth_{"depth"};

KIT_EVENT(o_test_region, PreCreate_0)
{
    self[v_LEFT] = 0; // the object's default
    if (self[v_id].Get().Int() != g_First)
        g_Order += "A's depth " + harness::InstanceVar(g_First, "depth") + "; ";
    g_Order += "pre-create LEFT " + self[v_LEFT].Text() + "; ";
}

KIT_EVENT(o_test_region, Create_0)
{
    g_Order += "create LEFT " + self[v_LEFT].Text() + "; ";
    self[v_depth_] = 10;
}

// An instance with both routines runs its Pre-Create event, its pre-create
// routine, its Create event and its create routine, all before the next
// instance's Pre-Create event.
TEST(RoomCode, AnInstanceRunsItsRoutinesAroundItsCreateEvent)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const int32_t object = h.AddObject("o_test_region", {{"PreCreate_0", ovl_Object_o_test_region_PreCreate_0},
                                                        {"Create_0", ovl_Object_o_test_region_Create_0}});
    harness::TestRoom& room = h.AddRoom("r_test_order", 64, 64);
    // A region's edges (LEFT 384) before Create, a depth of -55 after it.
    g_First = room.Place(object, 0, 0, {}, code::ovl_RoomCC_r_Zeruzadu_HQ_00_55_Create,
                         code::ovl_RoomCC_r_Zeruzadu_HQ_00_9_PreCreate);
    room.Place(object, 16, 0);
    h.Probe(0, "order", [] { return g_Order; });
    h.Probe(0, "depth", [] { return harness::InstanceVar(g_First, "depth"); });
    const harness::RunResult r = h.Run(1);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.Text("order"), "pre-create LEFT 0; create LEFT 384; A's depth -55; pre-create LEFT 0; create LEFT 0; ");
    EXPECT_EQ(r.Text("depth"), "-55");
}

// An error raised inside a routine names the routine in its call stack:
// with no main controller, the room the player came from cannot be read.
TEST(RoomCode, AnErrorInsideARoutineNamesIt)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.AddRoom("r_test_error", 64, 64).Place(obj::o_tgr_event, 0, 0, {}, code::ovl_RoomCC_r_TestArea_04_2_Create);
    const harness::RunResult r = h.Run(1);
    EXPECT_NE(r.exitCode, 0);
    const size_t error = r.output.find("Unable to find any instance for object index '34' name 'o_Controller_main'");
    ASSERT_NE(error, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("ovl_RoomCC_r_TestArea_04_2_Create (line", error), std::string::npos) << r.output;
}

} // namespace
