#include "core/game_builtins.h"
#include "core/instance_builtins.h"

#include "builtin_call_support.h"
#include "room/running_room_support.h"
#include "value/convert.h"
#include "value/object.h"
#include "value/value_support.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class InstanceCreateTest : public RunningRoomTest {
protected:
    InstanceCreateTest()
    {
        int probe;
        if (!FunctionId_FindByName("move_random", &probe))
            Function_Game_Register();
    }
    static RValue Call(const char* name, CInstance* self, std::vector<RValue> args)
    {
        return CallBuiltin(name, self, std::move(args));
    }
    static RValue N(double d) { return Num(d); }
    static int32_t RefId(const RValue& v) { return InstanceRefId(v); }
    ReporterState reporter_;
};

TEST_F(InstanceCreateTest, CreateAtDepthWithAndWithoutStartValues)
{
    const int32_t id = RefId(Call("instance_create_depth", nullptr, {N(10), N(20), N(-5), N(object_)}));
    CInstance* i = Instance_FindById(id);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->x, 10.0f);
    EXPECT_EQ(i->depth, -5.0f);
    EXPECT_TRUE(i->flags & INSTANCE_CREATED);
    EXPECT_EQ(Instance_Count(object_), 1);

    TBObjectBase* start = HeldStruct("start");
    start->AddInt("hp", 5, 7);
    RValue s;
    RValue_FromCachedObject(&s, start);
    const int32_t id2 = RefId(Call("instance_create_depth", nullptr, {N(0), N(0), N(0), N(object_), s}));
    RValue* hp = TBObjectBase_FindMember(Instance_FindById(id2), "hp");
    ASSERT_NE(hp, nullptr);
    EXPECT_EQ(RValue_GetReal(hp), 5.0);

    // A missing object: the error and a reference with id -1; a start value that is no struct: the error.
    EXPECT_EQ(RaisedMessage([&] { Call("instance_create_depth", nullptr, {N(0), N(0), N(0), N(999)}); }),
              "Creating instance for non-existing object: 999");
    g_ErrorSuppress = true; // the report returns: the reference with id -1 is the answer
    EXPECT_EQ(RefId(Call("instance_create_depth", nullptr, {N(0), N(0), N(0), N(999)})), -1);
    g_ErrorSuppress = false;
    EXPECT_EQ(RaisedMessage([&] { Call("instance_create_depth", nullptr, {N(0), N(0), N(0), N(object_), N(3)}); }),
              "argument 5 needs to be a struct");
}

TEST_F(InstanceCreateTest, CreateOnAMissingLayerAndCopy)
{
    EXPECT_EQ(RefId(Call("instance_create_layer", nullptr, {N(0), N(0), N(12345), N(object_)})), -4);
    EXPECT_EQ(RaisedMessage([&] { Call("instance_create_layer", nullptr, {N(0), N(0), N(12345), N(object_)}); }), "");
    EXPECT_EQ(RaisedMessage([&] { Call("instance_create_layer", nullptr, {N(0), N(0), String("nowhere"), N(object_)}); }),
              "instance_create_layer :: specified layer \"nowhere\" does not exist");
    EXPECT_EQ(RaisedMessage([&] { Call("instance_create_layer", nullptr, {N(0), N(0), N(12345), N(999)}); }),
              "Creating instance for non-existing object: 999");
    EXPECT_EQ(Instance_Count(object_), 0);
    const int32_t id = RefId(Call("instance_create_depth", nullptr, {N(7), N(8), N(0), N(object_)}));
    CInstance* source = Instance_FindById(id);
    source->SetAlarm(3, 40);
    source->AddInt("hp", 9, 7);
    CInstance* copy = Instance_FindById(RefId(Call("instance_copy", source, {N(1)})));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->id, source->id);
    EXPECT_EQ(copy->x, 7.0f);
    EXPECT_EQ(copy->GetAlarm(3), 40);
    EXPECT_EQ(RValue_GetReal(TBObjectBase_FindMember(copy, "hp")), 9.0);
    EXPECT_TRUE(copy->flags & INSTANCE_CREATED);
    EXPECT_EQ(Instance_Count(object_), 2);
}

} // namespace
