// Events run from script code and the calling instance's alarms, on a
// writer-made game whose event code records each call.
#include "builtins_support.h"
#include "core/frame_support.h"

#include "builtins/event_builtins.h"
#include "core/async_queue.h"
#include "value/object.h"

// The file's helpers and tests keep to a namespace of their own inside the
// shared helpers', so a unity batch's other files see none of them.
namespace builtintest::event_builtins_test {

using namespace frame;

namespace {

constexpr int32_t O_GRAND = 3; // a child of o_child

class EventBuiltinsTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        gamedata::GameProject p = Game();
        AddEvent(&p.objects[O_A], EVENT_OTHER, 13, A_OUTSIDE); // user event 3
        AddEvent(&p.objects[O_CHILD], EVENT_STEP, STEP_NORMAL, A_VIEWEDGE);
        gamedata::ObjectRecord grand;
        grand.name = "o_grand";
        grand.parent = O_CHILD;
        AddEvent(&grand, EVENT_STEP, STEP_NORMAL, A_VIEWOUT);
        AddEvent(&grand, EVENT_STEP, STEP_BEGIN, A_JOYSTICK);
        p.objects.push_back(grand);
        p.rooms[R_FIRST].instances.push_back(Placed(O_GRAND, 100005));
        p.rooms[R_FIRST].layers[0].instances.push_back(100005);
        Start(p);
        BuiltinFunction_FreeTable();
        EventFunctions_Register();
        AlarmFunctions_Register();
        a_ = Instance_FindById(100001);
        grand_ = Instance_FindById(100005);
        ASSERT_NE(a_, nullptr);
        ASSERT_NE(grand_, nullptr);
        Calls().clear();
    }
    void TearDown() override
    {
        BuiltinFunction_FreeTable();
        g_VariableNamesReady = false;
        FrameTest::TearDown();
    }

    // What ran since the last look: label and the event object published then.
    static std::vector<std::pair<std::string, int32_t>> Ran()
    {
        std::vector<std::pair<std::string, int32_t>> out;
        for (const CodeCall& c : Calls())
            out.emplace_back(c.label, c.eventObject);
        Calls().clear();
        return out;
    }
    // Runs event_inherited from inside the event and checks that the event
    // context is the caller's again afterwards.
    static void Inherit(CInstance* self)
    {
        const CurrentEventState before = CurrentEvent;
        CallWith(self, "event_inherited");
        EXPECT_EQ(CurrentEvent.type, before.type);
        EXPECT_EQ(CurrentEvent.subtype, before.subtype);
        EXPECT_EQ(CurrentEvent.objectIndex, before.objectIndex);
    }

    CInstance* a_ = nullptr;
    CInstance* grand_ = nullptr;
};

} // namespace

TEST_F(EventBuiltinsTest, InheritedClimbsOneAncestorAtATime)
{
    for (int32_t code : {A_VIEWOUT, A_VIEWEDGE, A_STEP, A_JOYSTICK, A_BEGINSTEP})
        Actions()[code] = Inherit;
    // Every level defines Step: each call reaches the next one up, o_a's reaches nothing.
    PerformEvent(grand_, grand_, O_GRAND, EVENT_STEP, STEP_NORMAL);
    EXPECT_EQ(Ran(), (std::vector<std::pair<std::string, int32_t>>{
                         {kLabels[A_VIEWOUT], O_GRAND}, {kLabels[A_VIEWEDGE], O_CHILD}, {kLabels[A_STEP], O_A}}));
    // o_child has no Begin Step of its own: o_a's runs.
    PerformEvent(grand_, grand_, O_GRAND, EVENT_STEP, STEP_BEGIN);
    EXPECT_EQ(Ran(), (std::vector<std::pair<std::string, int32_t>>{{kLabels[A_JOYSTICK], O_GRAND},
                                                                   {kLabels[A_BEGINSTEP], O_A}}));

    // Outside any event there is no current object.
    CurrentEvent.objectIndex = -1;
    g_VariableNamesReady = true;
    EXPECT_EQ(Raised("event_inherited", {}, a_), "Attempt to dispatch event on non-instance object");
    EXPECT_TRUE(Ran().empty());
}

TEST_F(EventBuiltinsTest, PerformUserAndObjectEventsOnSelf)
{
    CallWith(a_, "event_user", {3});
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].label, kLabels[A_OUTSIDE]);
    EXPECT_EQ(Calls()[0].eventType, EVENT_OTHER);
    EXPECT_EQ(Calls()[0].eventNumber, 13);
    Ran();
    CallWith(a_, "event_user", {200}); // not defined: nothing runs
    CallWith(a_, "event_user", {2147483647});
    EXPECT_TRUE(Ran().empty());

    CallWith(a_, "event_perform", {EVENT_ALARM, 0});
    EXPECT_EQ(Ran(), (std::vector<std::pair<std::string, int32_t>>{{kLabels[A_ALARM0], O_A}}));
    // An object unrelated to self: its code runs with self as the instance.
    CallWith(a_, "event_perform_object", {O_P, EVENT_CREATE, 0});
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].label, kLabels[P_CREATE]);
    EXPECT_EQ(Calls()[0].self, 100001);
    Ran();
    // Inherited definitions count for the instance's own object.
    CallWith(grand_, "event_perform", {EVENT_CREATE, 0});
    EXPECT_EQ(Ran(), (std::vector<std::pair<std::string, int32_t>>{{kLabels[CHILD_CREATE], O_CHILD}}));

    // The direct entry points do the same.
    Event_PerformUser(a_, a_, 3);
    Event_PerformCall(a_, a_, EVENT_ALARM, 0);
    EXPECT_EQ(Ran(), (std::vector<std::pair<std::string, int32_t>>{{kLabels[A_OUTSIDE], O_A},
                                                                   {kLabels[A_ALARM0], O_A}}));
    Event_PerformCall(nullptr, nullptr, EVENT_ALARM, 0);
    EXPECT_TRUE(Ran().empty());

    // A struct is no instance to run events on.
    TBObjectBase* s = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    GC_AddRootObject(s);
    g_VariableNamesReady = true;
    EXPECT_EQ(Raised("event_perform", {EVENT_ALARM, 0}, s), "Attempt to dispatch event on non-instance object");
    EXPECT_EQ(Raised("event_user", {3}, s), "Attempt to dispatch event on non-instance object");
    EXPECT_TRUE(Ran().empty());
}

TEST_F(EventBuiltinsTest, AsyncEventsCarryTheirMapToTheNextPass)
{
    const AsyncQueueHooks saved = g_AsyncQueueHooks;
    static std::vector<int32_t> destroyed;
    destroyed.clear();
    g_AsyncQueueHooks.mapDestroy = [](int32_t map) { destroyed.push_back(map); };
    std::vector<int32_t> loads;
    Actions()[A_ASYNC] = [&](CInstance*) { loads.push_back(g_AsyncLoad); };
    builtintest::Call("event_perform_async", {62, 17});
    EXPECT_TRUE(loads.empty());
    Async_DispatchQueue();
    EXPECT_EQ(loads, (std::vector<int32_t>{17, 17})); // o_a's instance and o_grand's, which inherits it
    EXPECT_EQ(destroyed, std::vector<int32_t>{17});
    g_AsyncQueueHooks = saved;
}

TEST_F(EventBuiltinsTest, AlarmsOfSelf)
{
    CallWith(a_, "alarm_set", {3, 7});
    EXPECT_EQ(CallWith(a_, "alarm_get", {3}).Real(), 7.0);
    EXPECT_EQ(a_->GetAlarm(3), 7);
    int32_t before[12];
    for (int i = 0; i < 12; ++i)
        before[i] = a_->GetAlarm(i);
    CallWith(a_, "alarm_set", {-1, 5});
    CallWith(a_, "alarm_set", {12, 5});
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(a_->GetAlarm(i), before[i]) << i;
    EXPECT_EQ(CallWith(a_, "alarm_get", {12}).Real(), -1.0);
    EXPECT_EQ(CallWith(a_, "alarm_get", {-1}).Real(), -1.0);

    // A struct has no alarms.
    TBObjectBase* s = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    GC_AddRootObject(s);
    CallWith(s, "alarm_set", {0, 5});
    EXPECT_EQ(CallWith(s, "alarm_get", {0}).Real(), -1.0);
}

} // namespace builtintest::event_builtins_test
