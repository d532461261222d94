// Room creation code made from the tables: the routines of game/rooms
// (connections, room settings) set the placed instances' variables before
// their Create event, and every kind of store does what the room start
// relies on.
#include "harness.h"

#include "game.h"
#include "core/instance.h"
#include "kit/room_code.h"
#include "value/object.h"
#include "value/variables.h"

#include <gtest/gtest.h>

using namespace kit;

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

} // namespace
