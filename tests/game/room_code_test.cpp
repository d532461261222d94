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
#include <memory>
#include <set>

namespace room_code_test {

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
    h.BareObject(obj::o_GUI_menu_intro_lang); // its Create reads the settings the start-up has not loaded here
    const int32_t menu = room.Place(obj::o_GUI_menu_intro_lang, 64, 0, {}, -1, code::ovl_RoomCC_r_Intro_00_0_PreCreate);
    h.BareObject(obj::o_rm_init); // its stores are read here, before its Room Start would use them up
    const int32_t settings = room.Place(obj::o_rm_init, 96, 0, {}, -1, code::ovl_RoomCC_r_Zeruzadu_C_00_1_PreCreate);
    const int32_t test = room.Place(obj::o_rm_init, 128, 0, {}, -1, code::ovl_RoomCC_r_TestArea_01_17_PreCreate);
    // A generator the room set-up would have used up before a game room's first probe.
    const int32_t vegetation = room.Place(obj::o_rm_generator_vegetation, 160, 0, {}, -1,
                                          code::ovl_RoomCC_r_Zeruzadu_A_00_16_PreCreate);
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
        {vegetation, "value", "number 0.5"},       {vegetation, "rad", "number 4"},
    };
    h.Probe(0, "test song", [test] {
        const RValue* cell = TBObjectBase_FindSlot(Instance_FindById(test), Variable_SlotForName(nullptr, "area_song"));
        return cell != nullptr && RValue_Kind(cell) == KIND_UNSET ? "unset" : "not unset";
    });
    for (const Read& r : reads)
        h.Probe(0, std::to_string(r.id) + r.name, [r] { return KindAndValue(r.id, r.name); });
    const harness::RunResult run = h.Run(1);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(harness::Unexpected(run.errors).empty()) << run.errors.front(); // placeholders aside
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

// --- the game's own rooms ------------------------------------------------------------------------

// The placed instance of the running room that carries routine `name`, as
// the room's record places it: its value of `variable` as cases::Show writes
// it, "alive" for no variable, "gone" once the instance is destroyed and
// "not placed" when the room has no such routine.
std::string CarrierValue(const std::string& name, const std::string& variable)
{
    const CRoom* room = Room_Get(std::stoi(harness::CurrentRoom()));
    for (int32_t i = 0; room != nullptr && room->instanceRecords != nullptr && i < room->instanceRecords->count; ++i) {
        const RoomInstanceRecord* e = room->instanceRecords->items[i];
        for (const int32_t code : {e->preCreateCode, e->creationCode}) {
            const CCode* entry = code >= 0 ? CodeEntry_Get(code) : nullptr;
            if (entry == nullptr || name != entry->name)
                continue;
            CInstance* instance = Instance_FindById(e->id);
            if (instance == nullptr)
                return "gone";
            return variable.empty() ? "alive"
                                    : Show(Ref(instance, Variable_SlotForName(nullptr, variable.c_str())).Get());
        }
    }
    return "not placed";
}

std::string N(double d)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}
std::string I(int64_t i) { return "i" + std::to_string(i); }
std::string B(bool b) { return b ? "true" : "false"; }
std::string S(const char* text) { return std::string("\"") + text + "\""; }

// A variable of a routine's instance in a game room, as the room start left it.
struct Read {
    const char* room;
    int n;
    const char* kind; // "PreCreate" or "Create"
    const char* variable; // empty: whether the instance is there
    std::string expect;
};

std::string RoutineName(const Read& r)
{
    return std::string("ovl_RoomCC_") + r.room + "_" + std::to_string(r.n) + "_" + r.kind;
}

// The story events' custom alarms alive, by instance id. An alarm lives
// until it fires, across room changes.
std::set<int32_t> AlarmIds()
{
    std::set<int32_t> ids;
    for (int32_t i = 0; i < harness::InstanceCount(obj::o_setter_alarm); ++i)
        ids.insert(static_cast<CInstance*>(f_instance_find(nullptr, obj::o_setter_alarm, i).Target())->id);
    return ids;
}

// The custom alarms alive that are (`own`) or are not among `before`: each
// one's event and data, in the order they were made.
std::string Alarms(const std::set<int32_t>& before, bool own)
{
    std::string out;
    int n = 0;
    for (const int32_t id : AlarmIds()) {
        if ((before.count(id) == 0) != own)
            continue;
        CInstance* alarm = Instance_FindById(id);
        out += (n++ > 0 ? ", " : "") + Show(Ref(alarm, Variable_SlotForName(nullptr, "ev_id")).Get()) + " " +
               Show(Ref(alarm, Variable_SlotForName(nullptr, "tgr_data")).Get());
    }
    return n == 1 ? out : std::to_string(n) + " alarms" + (n > 1 ? ": " + out : "");
}

// Probes that take the booted game through `rooms`, two frames a room: at
// the boot's end `first` runs and the game goes to the first room; in each
// room the reads of its routines' instances, the story alarms the room made
// ("<room> alarm", its event and data when there is one) and those carried
// in from the rooms before ("<room> carried") and the room entered
// ("<room>") are taken, and the game goes on. Answers the frames to run.
int WalkRooms(harness::GameHarness& h, const std::vector<std::string>& rooms, const std::vector<Read>& reads,
              std::function<std::string()> first)
{
    constexpr int kBoot = 6, kFramesPerRoom = 2; // the boot enters r_Intro_00 at frame 6
    const gamegen::Manifest& m = h.Manifest();
    // The alarms alive as the walk left the room before.
    auto left = std::make_shared<std::set<int32_t>>();
    h.Probe(kBoot, "first", [first, left, next = m.Find(3, rooms[0])] {
        const std::string out = first();
        *left = AlarmIds();
        f_room_goto(nullptr, next);
        return out;
    });
    for (size_t k = 0; k < rooms.size(); ++k) {
        const int frame = kBoot + kFramesPerRoom * int(k + 1);
        for (const Read& read : reads)
            if (read.room == rooms[k])
                h.Probe(frame, RoutineName(read) + " " + read.variable,
                        [name = RoutineName(read), variable = std::string(read.variable)] {
                            return CarrierValue(name, variable);
                        });
        h.Probe(frame, rooms[k] + " carried", [left] { return Alarms(*left, false); });
        h.Probe(frame, rooms[k] + " alarm", [left] { return Alarms(*left, true); });
        h.Probe(frame, rooms[k], [left, next = k + 1 < rooms.size() ? m.Find(3, rooms[k + 1]) : -1] {
            const std::string room = harness::CurrentRoom();
            *left = AlarmIds();
            if (next >= 0)
                f_room_goto(nullptr, next);
            return room;
        });
    }
    return kBoot + kFramesPerRoom * int(rooms.size());
}

// Every catalogue room entered in turn after the boot, as a player's flags
// leave them (none set): each runs its routines without a placeholder, and
// for every kind of object the instance a routine sets up holds its values.
TEST(RoomCode, EveryCatalogueRoomRunsItsRoutines)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    const gamegen::Manifest& m = h.Manifest();
    const std::vector<Read> reads = {
        {"r_Area_Transitions", 4, "PreCreate", "player_to_left", B(false)},
        {"r_Zeruzadu_HQ_00", 8, "PreCreate", "type", N(1)}, // "CRIMSON", numbered by the door's Create
        {"r_Zeruzadu_HQ_00", 13, "PreCreate", "BOTTOM", N(1296)},
        {"r_Zeruzadu_HQ_00", 13, "PreCreate", "area_darkness", N(45)},
        {"r_Zeruzadu_HQ_00", 26, "PreCreate", "can_go_down", B(true)},
        {"r_Zeruzadu_HQ_00", 26, "PreCreate", "FOOTSTEP_SOUND", S("tiles")},
        {"r_Zeruzadu_HQ_00", 29, "PreCreate", "active", B(false)},
        {"r_Zeruzadu_HQ_00", 52, "PreCreate", "DRAW_TILE", B(false)},
        {"r_Zeruzadu_HQ_00", 55, "Create", "depth", N(-55)},
        {"r_Zeruzadu_HQ_00", 60, "PreCreate", "is_filler", B(true)},
        {"r_Zeruzadu_HQ_00", 65, "PreCreate", "TRANSITION", S("BOTTOM")},
        {"r_Zeruzadu_HQ_00", 69, "PreCreate", "glow", B(false)},
        {"r_Zeruzadu_HQ_00", 71, "PreCreate", "event_id", I(48)},
        {"r_Zeruzadu_HQ_00", 71, "PreCreate", "flag_id", N(-1)},
        {"r_Zeruzadu_HQ_00", 71, "PreCreate", "tgr_data", "[480]"},
        {"r_Zeruzadu_HQ_01", 18, "PreCreate", "force", N(0.5)},
        {"r_Zeruzadu_A_00", 19, "PreCreate", "is_hanging", B(true)},
        {"r_Zeruzadu_A_00", 42, "PreCreate", "transition_speed", N(2)},
        {"r_Zeruzadu_A_00", 42, "PreCreate", "camera_id_left", N(4)},
        {"r_Zeruzadu_A_02_00", 8, "PreCreate", "is_foreground", B(true)},
        {"r_Zeruzadu_A_02_00", 11, "PreCreate", "light_col", N(889189017)},
        {"r_Zeruzadu_A_02_00", 12, "PreCreate", "light_col", I(0xC87FABFF)},
        {"r_Zeruzadu_A_03", 5, "PreCreate", "create_tile", B(false)},
        {"r_Zeruzadu_A_03", 40, "PreCreate", "qty", N(2)},
        {"r_TD_Zeruzadu_B_00", 6, "PreCreate", "pos_x_offset", N(-1.33)},
        {"r_TD_Zeruzadu_B_00", 6, "PreCreate", "is_foreground", B(true)},
        {"r_TD_Zeruzadu_B_00", 7, "PreCreate", "spd", N(-0.33)},
        {"r_TD_Zeruzadu_B_02", 15, "PreCreate", "FLAG_ID", N(100)},
        {"r_TD_Zeruzadu_B_02", 15, "PreCreate", "BOTTOM", B(true)},
        {"r_TestArea_04", 2, "Create", "", "alive"}, // entered from another room
        {"r_TestArea_01", 11, "PreCreate", "transition_speed", N(0.1)},
        {"r_TestArea_01", 11, "PreCreate", "camera_id_bottom", N(3)},
        {"r_TestArea_01", 21, "PreCreate", "light_color", I(0xFFFF0050)},
        {"r_TestArea_01", 21, "PreCreate", "light_length", N(-32)},
        {"r_TestArea_01", 32, "PreCreate", "yspd_max", N(-0.5)},
        {"r_TestArea_01", 32, "PreCreate", "start_on_ride", B(true)},
        {"r_TestArea_01", 33, "Create", "yspd_max", N(0.75)}, // entered from r_TestArea_04
        {"r_TestArea_01", 33, "Create", "y", N(24)},
        {"r_TestArea_01", 52, "PreCreate", "lamp_id", N(1)},
        {"r_TestArea_01", 54, "PreCreate", "lamp_id", N(0)},
        {"r_TestArea_01", 58, "PreCreate", "event_id", N(102.1)},
        {"r_TestArea_01", 59, "PreCreate", "HAVE_INTRO", B(true)},
        {"r_TestArea_01", 60, "PreCreate", "ITEM_AMOUNT", N(80)},
        {"r_Zeruzadu_C_00", 10, "PreCreate", "START_STATE", I(4)},
        {"r_Zeruzadu_C_00", 10, "PreCreate", "IS_PLAYER", B(true)},
        {"r_Zeruzadu_C_01", 11, "PreCreate", "FLAG_ID", I(7)},
        {"r_Zeruzadu_C_01", 11, "PreCreate", "ACT_ID", I(1)},
        {"r_Zeruzadu_C_01", 18, "Create", "", "alive"},
        {"r_Zeruzadu_C_01", 23, "Create", "visible", N(0)},
        {"r_Zeruzadu_C_01", 29, "PreCreate", "ev_flag", I(5)},
        {"r_Zeruzadu_C_02", 15, "PreCreate", "msg_keys", "[i4, i6]"},
        {"r_Zeruzadu_C_02", 15, "PreCreate", "msg_id", S("UI_TUTORIAL_03")},
        {"r_Zeruzadu_C_03", 15, "Create", "view_ratio", N(232)},
        {"r_Zeruzadu_C_03", 15, "Create", "atk_ratio", N(200)},
        {"r_Zeruzadu_C_03_00", 8, "PreCreate", "SKILL_ID", N(0)},
        {"r_Zeruzadu_HQ_00_00", 9, "Create", "xTo", N(245)}, // where it was placed
        {"r_Zeruzadu_HQ_00_00", 9, "Create", "state", I(5)},
        {"r_Limbo_Intro_00", 2, "PreCreate", "particle_system_name", I(1)},
        {"r_Limbo_Intro_00", 10, "PreCreate", "msg_keys", "[i0]"},
    };
    // The catalogue in its order, but r_TestArea_04 just before r_TestArea_01.
    std::vector<std::string> rooms;
    for (const int32_t room : m.catalogue)
        if (m.rooms[size_t(room)].name != "r_TestArea_04")
            rooms.push_back(m.rooms[size_t(room)].name);
    rooms.insert(std::find(rooms.begin(), rooms.end(), "r_TestArea_01"), "r_TestArea_04");
    ASSERT_EQ(rooms.size(), 36u);
    const harness::RunResult r = h.Run(WalkRooms(h, rooms, reads, [] { return std::string(); }));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const harness::ErrorSplit split = harness::SplitPlaceholders(r.errors);
    EXPECT_TRUE(split.others.empty()) << split.others.front();
    for (const std::string& line : split.unwritten)
        EXPECT_NE(line.rfind("ovl_RoomCC_", 0), 0u) << line;
    for (const std::string& room : rooms)
        EXPECT_EQ(r.Number(room), m.Find(3, room)) << room;
    for (const Read& read : reads)
        EXPECT_EQ(r.Text(RoutineName(read) + " " + read.variable), read.expect) << RoutineName(read) << " " << read.variable;
    EXPECT_EQ(r.Text("r_Zeruzadu_C_00 alarm"), "i35 -4");
    EXPECT_EQ(r.Text("r_Zeruzadu_HQ_00_00 alarm"), "i44 -4");
    // room_speed 60 times the routines' factors
    EXPECT_NE(r.output.find("CUSTOM ALARM INDEX 35 IN 79.80 FRAMES. (1.33 seconds)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("CUSTOM ALARM INDEX 44 IN 139.80 FRAMES. (2.33 seconds)"), std::string::npos) << r.output;
}

// The placements that leave once a story flag holds its value, in the rooms
// that hold them, entered after the flags were set (and with them false or
// unset): gone before their first step, and no story event scheduled.
const std::vector<std::pair<const char*, std::vector<int>>> kLeaving = {
    {"r_Zeruzadu_C_01", {18, 20, 26, 30, 32, 33}}, {"r_Zeruzadu_C_02", {12, 14, 18, 19}},
    {"r_Zeruzadu_C_03", {12, 15}},                 {"r_Zeruzadu_C_00", {9}},
    {"r_Zeruzadu_HQ_00_00", {7, 9}},               {"r_Limbo_Intro_00", {9}},
};

harness::RunResult WithFlags(bool set)
{
    harness::GameHarness h;
    EXPECT_TRUE(h.Ready()) << h.Error();
    h.BareObject(obj::o_NPC_Varaz); // its parent NPC's events alone run
    std::vector<std::string> rooms;
    std::vector<Read> reads;
    for (const auto& [room, numbers] : kLeaving) {
        rooms.push_back(room);
        for (const int n : numbers)
            reads.push_back({room, n, "Create", "", ""});
    }
    reads.push_back({"r_Zeruzadu_C_01", 23, "Create", "", ""}); // only made invisible
    reads.push_back({"r_Zeruzadu_HQ_00_00", 9, "Create", "x", ""});
    reads.push_back({"r_Zeruzadu_HQ_00_00", 9, "Create", "xTo", ""});
    harness::RunResult r = h.Run(WalkRooms(h, rooms, reads, [set] {
        using cases::L;
        L(code::ovl_Script_flag_set, {int64_t(1), int64_t(1), set});
        if (set) {
            L(code::ovl_Script_flag_set, {int64_t(11), int64_t(0), 1});
            L(code::ovl_Script_flag_set, {int64_t(1), int64_t(8), 1});
        }
        return Show(cases::f_variable_global_get(nullptr, "flags_events").At(1).At(1));
    }));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(harness::Unexpected(r.errors).empty()) << harness::Unexpected(r.errors).front();
    for (const std::string& room : rooms)
        EXPECT_EQ(r.Number(room), h.Manifest().Find(3, room)) << room;
    return r;
}

std::string Created(const char* room, int n, const char* variable = "")
{
    return std::string("ovl_RoomCC_") + room + "_" + std::to_string(n) + "_Create " + variable;
}

TEST(RoomCode, FlaggedPlacementsLeaveBeforeTheirFirstStep)
{
    const harness::RunResult set = WithFlags(true);
    EXPECT_EQ(set.Text("first"), "true");
    for (const auto& [room, numbers] : kLeaving) {
        for (const int n : numbers)
            EXPECT_EQ(set.Text(Created(room, n)), "gone") << room << " " << n;
        EXPECT_EQ(set.Text(std::string(room) + " alarm"), "0 alarms") << room;
    }
    EXPECT_EQ(set.Text(Created("r_Zeruzadu_C_01", 23)), "alive");

    // Flag 1 of act 1 false, the others unset: everything stays, the events are scheduled.
    const harness::RunResult unset = WithFlags(false);
    EXPECT_EQ(unset.Text("first"), "false");
    for (const auto& [room, numbers] : kLeaving)
        for (const int n : numbers)
            EXPECT_EQ(unset.Text(Created(room, n)), "alive") << room << " " << n;
    EXPECT_EQ(unset.Text("r_Zeruzadu_C_00 alarm"), "i35 -4");
    EXPECT_EQ(unset.Text("r_Zeruzadu_HQ_00_00 alarm"), "i44 -4");
    EXPECT_EQ(unset.Text("r_Zeruzadu_C_01 alarm"), "0 alarms");
    // An alarm lives until it fires: C_00's goes on into the rooms after it.
    EXPECT_EQ(unset.Text("r_Zeruzadu_HQ_00_00 carried"), "i35 -4");
    EXPECT_EQ(unset.Text("r_Limbo_Intro_00 carried"), "2 alarms: i35 -4, i44 -4");
    // The NPC starts 192 pixels left of where it was placed and walks back
    // there (its parent's step has walked it a little by the time of the read).
    EXPECT_GE(unset.Number(Created("r_Zeruzadu_HQ_00_00", 9, "x")), 53);
    EXPECT_LT(unset.Number(Created("r_Zeruzadu_HQ_00_00", 9, "x")), 53 + 4);
    EXPECT_EQ(unset.Text(Created("r_Zeruzadu_HQ_00_00", 9, "xTo")), "245");
}

// The room the player came from, as the main controller keeps it: before
// the controller has seen a room change (-4) the instance of r_TestArea_04's
// routine 2 is removed and r_TestArea_01's platform stays as placed (the
// catalogue walk enters r_TestArea_01 from r_TestArea_04 and finds it moved).
TEST(RoomCode, TheRoomThePlayerCameFromDecides)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.BareObject(obj::o_Controller_main);
    h.BareObject(obj::o_Platform_Moving);
    harness::TestRoom& room = h.AddRoom("r_test_previous", 64, 64);
    room.Place(obj::o_Controller_main, 0, 0, {{"ROOM_PREVIOUS", -4.0}});
    const int32_t removed = room.Place(obj::o_tgr_event, 0, 0, {}, code::ovl_RoomCC_r_TestArea_04_2_Create);
    const int32_t platform = room.Place(obj::o_Platform_Moving, 0, 40, {{"yspd_max", -1.0}},
                                        code::ovl_RoomCC_r_TestArea_01_33_Create);
    h.Probe(0, "removed", [removed] { return harness::InstanceVar(removed, "x"); });
    h.Probe(0, "platform", [platform] {
        return harness::InstanceVar(platform, "y") + " " + harness::InstanceVar(platform, "yspd_max");
    });
    const harness::RunResult r = h.Run(1);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.Text("removed"), "no instance");
    EXPECT_EQ(r.Text("platform"), "40 -1");
}

} // namespace

} // namespace room_code_test
