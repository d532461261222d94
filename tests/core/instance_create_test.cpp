#include "core/game_builtins.h"
#include "core/instance_builtins.h"

#include "builtin_call_support.h"
#include "code/calls.h"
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
    static RValue Call(const char* name, CInstance* self, std::initializer_list<CallArg> args)
    {
        return CallBuiltin(name, self, args);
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

// A start value holding a method bound to the start-values struct becomes
// a new method bound to the instance, and the struct's method follows it;
// an unbound method or one bound elsewhere is copied as it is.
TEST_F(InstanceCreateTest, StartValueMethodsBoundToTheStructAreBoundToTheInstance)
{
    static TBObjectBase* ranOn;
    ranOn = nullptr;
    const ScriptRoutine greet = [](TBObjectBase* self, TBObjectBase*, RValue* result, int, RValue**) {
        ranOn = self;
        return result;
    };
    TBObjectBase* start = HeldStruct("start");
    TBObjectBase* elsewhere = HeldStruct("elsewhere");
    RValue bound, unbound, foreign, s;
    Method_Create(&bound, greet, start);
    Method_Create(&unbound, greet, nullptr);
    Method_Create(&foreign, greet, elsewhere);
    start->AddValue("greet", &bound, 7);
    start->AddValue("plain", &unbound, 7);
    start->AddValue("other", &foreign, 7);
    RValue_FromCachedObject(&s, start);
    CInstance* i = Instance_FindById(RefId(Call("instance_create_depth", nullptr, {N(0), N(0), N(0), N(object_), s})));
    ASSERT_NE(i, nullptr);

    const RValue* greetOnInstance = TBObjectBase_FindMember(i, "greet");
    ASSERT_NE(greetOnInstance, nullptr);
    ASSERT_EQ(RValue_Kind(greetOnInstance), KIND_OBJECT);
    EXPECT_NE(greetOnInstance->obj, bound.obj); // a new method
    const auto* made = static_cast<const CScriptRef*>(greetOnInstance->obj);
    EXPECT_EQ(made->boundSelf.obj, i);
    EXPECT_EQ(made->script, greet);
    EXPECT_EQ(static_cast<CScriptRef*>(bound.obj)->boundSelf.obj, i); // the struct's follows
    EXPECT_EQ(TBObjectBase_FindMember(i, "plain")->obj, unbound.obj);
    EXPECT_EQ(TBObjectBase_FindMember(i, "other")->obj, foreign.obj);
    EXPECT_EQ(static_cast<CScriptRef*>(foreign.obj)->boundSelf.obj, elsewhere);

    RValue result, *none = nullptr;
    RValue_InitUnset(&result);
    Call_Method(nullptr, nullptr, &result, 0, greetOnInstance, &none);
    EXPECT_EQ(ranOn, i);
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
