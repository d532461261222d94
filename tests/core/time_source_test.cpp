#include "value/object_support.h"

#include "code/builtin_functions.h"
#include "core/time_source.h"
#include "value/code_hooks.h"
#include "value/console.h"
#include "value/value_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// One firing as the callback saw it.
struct Firing {
    int callback;              // the callback's number, or -1 for a method object
    std::vector<double> args;
};

class TimeSourceTest : public CollectorTest {
protected:
    TimeSourceTest()
    {
        firings().clear();
        console().clear();
        onFire() = nullptr;
        TimeSources_Free();
        BuiltinFunction_FreeTable();
        RegisterTimeFunctions();
        g_ObjectHooks.builtinFunctionCount = [] { return 100; }; // numbers below 100 are callable
        g_ValueCodeHooks.callMethod = [](const RValue* method, TBObjectBase*, TBObjectBase*, RValue*, int argc,
                                         RValue* args) {
            Firing f{RValue_Kind(method) == KIND_OBJECT ? -1 : int(method->real), {}};
            for (int i = 0; i < argc; ++i)
                f.args.push_back(args[i].real);
            firings().push_back(f);
            if (onFire())
                onFire()(f);
        };
        previousOutput_ = g_ConsoleSettings.debuggerOutput;
        g_ConsoleSettings.debuggerOutput = [](const char* line) { console() += line; };
    }
    ~TimeSourceTest() override
    {
        TimeSources_Free();
        BuiltinFunction_FreeTable();
        g_ValueCodeHooks.callMethod = nullptr;
        g_ConsoleSettings.debuggerOutput = previousOutput_;
    }

    static std::vector<Firing>& firings()
    {
        static std::vector<Firing> f;
        return f;
    }
    static std::string& console()
    {
        static std::string text;
        return text;
    }
    static std::function<void(const Firing&)>& onFire()
    {
        static std::function<void(const Firing&)> f;
        return f;
    }

    // A built-in by name with the given arguments; its result.
    static RValue Call(const char* name, std::vector<RValue> args)
    {
        int id = -1;
        EXPECT_TRUE(FunctionId_FindByName(name, &id)) << name;
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int count = 0;
        BuiltinFunction_GetEntry(id, &entry, &routine, &count);
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        routine(result, nullptr, nullptr, int(args.size()), args.data());
        return result;
    }

    // One step: real time onto roots 0 and 2, game time onto root 1.
    static void Step(int64_t microseconds)
    {
        TimeSources_AdvanceRealTime(microseconds);
        TimeSources_Update(microseconds);
    }

    static RValue Callback(int n) { return Number(n); }

    ReporterState reporter_;
    void (*previousOutput_)(const char*) = nullptr;
};

constexpr int64_t kSecond = 1000000;

RValue Bool(bool b)
{
    RValue v;
    RValue_FromBool(&v, b);
    return v;
}

} // namespace

TEST_F(TimeSourceTest, SecondsSourceFiresItsRepetitionsAPeriodApartThenStops)
{
    const RValue cb = Callback(7);
    const int32_t id = TimeSource_Create(0, 1.0, TSUNITS_SECONDS, &cb, nullptr, 3, 1);
    ASSERT_GE(id, 3);
    EXPECT_EQ(TimeSource_GetState(id), TSSTATE_INITIAL);
    Step(kSecond); // not started: nothing counts
    EXPECT_TRUE(firings().empty());
    TimeSource_Start(id);
    std::vector<int> firedAt;
    for (int step = 1; step <= 50; ++step) {
        const size_t before = firings().size();
        Step(kSecond / 10);
        if (firings().size() != before)
            firedAt.push_back(step);
    }
    EXPECT_EQ(firedAt, (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(firings()[0].callback, 7);
    EXPECT_EQ(TimeSource_GetState(id), TSSTATE_STOPPED);
    EXPECT_EQ(TimeSource_GetTimeRemaining(id), 0.0);
    EXPECT_EQ(TimeSource_GetRepsCompleted(id), 3);
    EXPECT_EQ(TimeSource_GetRepsRemaining(id), 0);

    // Starting a spent source starts it over.
    TimeSource_Start(id);
    EXPECT_EQ(TimeSource_GetRepsRemaining(id), 3);
    EXPECT_EQ(TimeSource_GetTimeRemaining(id), 1.0);
}

TEST_F(TimeSourceTest, GameTimeFollowsDeltaTimeAndRealTimeFollowsTheTick)
{
    const RValue real = Callback(1), game = Callback(2);
    const int32_t a = TimeSource_Create(0, 0.5, TSUNITS_SECONDS, &real, nullptr, -1, 1);
    const int32_t b = TimeSource_Create(1, 0.5, TSUNITS_SECONDS, &game, nullptr, -1, 1);
    TimeSource_Start(a);
    TimeSource_Start(b);
    TimeSources_AdvanceRealTime(kSecond / 2); // the tick saw half a second...
    TimeSources_Update(0);                    // ...while the step's delta_time was 0
    ASSERT_EQ(firings().size(), 1u);
    EXPECT_EQ(firings()[0].callback, 1);
    TimeSources_Update(kSecond / 2); // game time only
    ASSERT_EQ(firings().size(), 2u);
    EXPECT_EQ(firings()[1].callback, 2);
    EXPECT_EQ(TimeSource_GetRepsRemaining(a), -1); // endless
}

TEST_F(TimeSourceTest, FramePeriodsAreWholeStepsWithWarnings)
{
    const RValue cb = Callback(3);
    const int32_t id = TimeSource_Create(1, 2.5, TSUNITS_FRAMES, &cb, nullptr, -1, 1);
    EXPECT_EQ(console(),
              "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
    EXPECT_EQ(TimeSource_GetPeriod(id), 2.0);
    TimeSource_Start(id);
    std::vector<int> firedAt;
    for (int step = 1; step <= 6; ++step) {
        const size_t before = firings().size();
        Step(1); // frame sources count steps, not time
        if (firings().size() != before)
            firedAt.push_back(step);
    }
    EXPECT_EQ(firedAt, (std::vector<int>{2, 4, 6}));

    console().clear();
    const int32_t low = TimeSource_Create(1, 0.25, TSUNITS_FRAMES, &cb, nullptr, 1, 1);
    EXPECT_EQ(console(), "Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
    EXPECT_EQ(TimeSource_GetPeriod(low), 1.0);
    console().clear();
    const int32_t tiny = TimeSource_Create(1, NAN, TSUNITS_SECONDS, &cb, nullptr, 1, 1);
    EXPECT_EQ(console(), "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    EXPECT_EQ(TimeSource_GetPeriod(tiny), 0.000001);
}

TEST_F(TimeSourceTest, NearestExpiryFiresEarlyAndPaysItBack)
{
    const RValue cb = Callback(4);
    // Steps of 0.45 s against a 1 s period: after 0.9 s, 0.1 s remain, less than half a step.
    const int32_t nearest = TimeSource_Create(1, 1.0, TSUNITS_SECONDS, &cb, nullptr, -1, 0);
    TimeSource_Start(nearest);
    Step(450000);
    EXPECT_TRUE(firings().empty());
    Step(450000);
    ASSERT_EQ(firings().size(), 1u);
    EXPECT_DOUBLE_EQ(TimeSource_GetTimeRemaining(nearest), 1.1); // elapsed -0.1 s
    Step(450000);
    EXPECT_EQ(firings().size(), 1u); // 0.35 s
    Step(450000);
    EXPECT_EQ(firings().size(), 2u); // 0.8 s: 0.2 s left, less than the other 0.25 s of the step

    // A remainder of exactly half a step waits for the next step.
    firings().clear();
    TimeSource_Destroy(nearest);
    const int32_t half = TimeSource_Create(1, 1.0, TSUNITS_SECONDS, &cb, nullptr, -1, 0);
    TimeSource_Start(half);
    Step(400000);
    Step(400000);
    EXPECT_TRUE(firings().empty());
    Step(400000);
    EXPECT_EQ(firings().size(), 1u);

    // Expiry type 1 waits for the first step at or after the expiry.
    firings().clear();
    TimeSource_Destroy(half);
    const int32_t atOrAfter = TimeSource_Create(1, 1.0, TSUNITS_SECONDS, &cb, nullptr, -1, 1);
    TimeSource_Start(atOrAfter);
    Step(450000);
    Step(450000);
    EXPECT_TRUE(firings().empty());
    Step(450000);
    EXPECT_EQ(firings().size(), 1u);
    EXPECT_DOUBLE_EQ(TimeSource_GetTimeRemaining(atOrAfter), 0.65); // 1.35 s modulo the period
}

TEST_F(TimeSourceTest, CallbackGetsItsPrivateCopyOfTheArguments)
{
    ArrayJar jar;
    RValue args;
    RValue_Set(&args, KIND_ARRAY, 0);
    args.arr = jar.Keep(RefArray_Create());
    for (int i = 0; i < 3; ++i) {
        RValue v = Number(10 + i);
        Array_SetOwnedValue(&args, &v, nullptr, i);
    }
    const RValue cb = Callback(5);
    const int32_t id = TimeSource_Create(1, 1, TSUNITS_FRAMES, &cb, &args, 1, 1);
    // Changing the script's array afterwards does not reach the source.
    RValue changed = Number(99);
    Array_SetOwnedValue(&args, &changed, nullptr, 0);
    TimeSource_Start(id);
    Step(1);
    ASSERT_EQ(firings().size(), 1u);
    EXPECT_EQ(firings()[0].args, (std::vector<double>{10, 11, 12}));
    EXPECT_EQ(args.arr->count, 1); // the copy took no reference of the script's array

    // An empty array is accepted: no arguments.
    RValue empty;
    RValue_Set(&empty, KIND_ARRAY, 0);
    empty.arr = jar.Keep(RefArray_Create());
    TimeSource_Reconfigure(id, 1, TSUNITS_FRAMES, &cb, &empty, 1, 1);
    TimeSource_Start(id);
    Step(1);
    ASSERT_EQ(firings().size(), 2u);
    EXPECT_TRUE(firings()[1].args.empty());
}

TEST_F(TimeSourceTest, ConfigurationErrors)
{
    const RValue cb = Callback(1), number = Number(3);
    const Held notCallable(String("text"));
    struct Case {
        int32_t units;
        const RValue* callback;
        const RValue* args;
        int64_t reps;
        int32_t expiry;
        const char* message;
    } cases[] = {
        {2, &cb, nullptr, 1, 1, "Illegal time source unit type: 2"},
        {0, &notCallable.v, nullptr, 1, 1, "Time source callback must be a method or function"},
        {0, &number, nullptr, 1, 1, "Time source callback must be a method or function"}, // 3 is below the table's 100
        {0, &cb, &number, 1, 1, "Time source callback arguments must be an array"},
        {0, &cb, nullptr, 0, 1, "Illegal time source repetition value: 0"},
        {0, &cb, nullptr, -2, 1, "Illegal time source repetition value: -2"},
        {0, &cb, nullptr, 1, 2, "Illegal time source expiry type: 2"},
    };
    RValue big = Number(1000); // outside the callable numbers
    cases[2].callback = &big;
    for (const Case& c : cases) {
        const std::string message = RaisedMessage(
            [&] { TimeSource_Create(1, 1.0, c.units, c.callback, c.args, c.reps, c.expiry); });
        EXPECT_NE(message.find(c.message), std::string::npos) << c.message << " / " << message;
    }
    EXPECT_EQ(TimeSource_CountUser(), 0); // nothing half-made stays

    // With errors suppressed the reporter returns: the creation fails with its console line.
    g_ErrorSuppress = true;
    console().clear();
    EXPECT_EQ(TimeSource_Create(1, 1.0, 5, &cb, nullptr, 1, 1), -1);
    EXPECT_EQ(console(), "Error: Time source units were invalid and so the period could not be validated.\n"
                         "Error: Failed to create the time source\n");
    EXPECT_EQ(TimeSource_CountUser(), 0);
}

TEST_F(TimeSourceTest, PausingTheGameRootPausesOnlyActiveSources)
{
    const RValue cb = Callback(1);
    const int32_t active = TimeSource_Create(1, 1, TSUNITS_FRAMES, &cb, nullptr, -1, 1);
    const int32_t idle = TimeSource_Create(1, 1, TSUNITS_FRAMES, &cb, nullptr, -1, 1);
    const int32_t child = TimeSource_Create(active, 1, TSUNITS_FRAMES, &cb, nullptr, -1, 1);
    TimeSource_Start(active); // the child starts with its parent
    EXPECT_EQ(TimeSource_GetState(child), TSSTATE_ACTIVE);
    TimeSource_Pause(1);
    EXPECT_EQ(TimeSource_GetState(active), TSSTATE_PAUSED);
    EXPECT_EQ(TimeSource_GetState(child), TSSTATE_PAUSED);
    EXPECT_EQ(TimeSource_GetState(idle), TSSTATE_INITIAL);
    Step(1);
    EXPECT_TRUE(firings().empty());
    TimeSource_Resume(1);
    EXPECT_EQ(TimeSource_GetState(active), TSSTATE_ACTIVE);
    EXPECT_EQ(TimeSource_GetState(idle), TSSTATE_INITIAL);
    Step(1);
    EXPECT_EQ(firings().size(), 2u);

    // A paused parent does not hold back an active child: each source counts on its own.
    firings().clear();
    TimeSource_Pause(active);
    TimeSource_Start(child);
    EXPECT_EQ(TimeSource_GetState(active), TSSTATE_PAUSED);
    Step(1);
    EXPECT_EQ(firings().size(), 1u);

    // Stop and reset reach the descendants too.
    TimeSource_Stop(active);
    EXPECT_EQ(TimeSource_GetState(child), TSSTATE_STOPPED);
    TimeSource_Reset(active);
    EXPECT_EQ(TimeSource_GetState(child), TSSTATE_INITIAL);
    EXPECT_EQ(TimeSource_GetRepsCompleted(active), 0);
}

TEST_F(TimeSourceTest, DestroyingFromInsideACallbackTakesEffectAfterIt)
{
    const RValue cb = Callback(1), other = Callback(2);
    const int32_t self = TimeSource_Create(1, 1, TSUNITS_FRAMES, &cb, nullptr, -1, 1);
    const int32_t sibling = TimeSource_Create(1, 1, TSUNITS_FRAMES, &other, nullptr, -1, 1);
    TimeSource_Start(self);
    TimeSource_Start(sibling);
    bool existedDuring = true;
    onFire() = [&](const Firing& f) {
        if (f.callback != 1)
            return;
        TimeSource_Destroy(self);      // firing: only marked
        existedDuring = TimeSource_Exists(self);
        TimeSource_Destroy(sibling);   // not firing: gone at once, and not fired this step
    };
    Step(1);
    EXPECT_FALSE(existedDuring);
    ASSERT_EQ(firings().size(), 1u);
    EXPECT_EQ(TimeSource_CountUser(), 0);
    Step(1);
    EXPECT_EQ(firings().size(), 1u);
}

TEST_F(TimeSourceTest, DestroyingATreeWhileOneOfItsSourcesFires)
{
    const RValue cb = Callback(1);
    const int32_t parent = TimeSource_Create(1, 10, TSUNITS_FRAMES, &cb, nullptr, -1, 1);
    const int32_t child = TimeSource_Create(parent, 1, TSUNITS_FRAMES, &cb, nullptr, -1, 1);
    TimeSource_Start(parent);
    console().clear();
    TimeSource_Destroy(parent); // refused: it has a child
    EXPECT_EQ(console(), "Error: Cannot destroy the time source (index " + std::to_string(parent) +
                             ") until its children have been destroyed\n");
    onFire() = [&](const Firing&) { TimeSource_DestroyTree(parent); };
    Step(1);
    EXPECT_EQ(firings().size(), 1u);
    EXPECT_FALSE(TimeSource_Exists(parent));
    EXPECT_FALSE(TimeSource_Exists(child));
    EXPECT_EQ(TimeSource_CountUser(), 0);

    // Outside a callback the tree goes at once; a root's tree is its children.
    onFire() = nullptr;
    const int32_t a = TimeSource_Create(1, 1, TSUNITS_FRAMES, &cb, nullptr, 1, 1);
    TimeSource_Create(a, 1, TSUNITS_FRAMES, &cb, nullptr, 1, 1);
    TimeSource_Create(1, 1, TSUNITS_FRAMES, &cb, nullptr, 1, 1);
    TimeSource_DestroyTree(a);
    EXPECT_EQ(TimeSource_CountUser(), 1);
    TimeSource_DestroyTree(1);
    EXPECT_EQ(TimeSource_CountUser(), 0);
    EXPECT_TRUE(TimeSource_Exists(1));
}

TEST_F(TimeSourceTest, CallLaterRunsAtOnceIsHiddenAndCancels)
{
    const RValue cb = Callback(6);
    const int32_t once = CallLater_Create(2, TSUNITS_FRAMES, &cb, false);
    const int32_t loop = CallLater_Create(1, TSUNITS_FRAMES, &cb, true);
    EXPECT_FALSE(TimeSource_Exists(once));
    EXPECT_FALSE(TimeSource_Exists(loop));
    EXPECT_EQ(TimeSource_CountUser(), 2);
    for (int i = 0; i < 4; ++i)
        Step(1);
    EXPECT_EQ(firings().size(), 5u); // once at step 2, the loop every step
    EXPECT_EQ(TimeSource_CountUser(), 1); // the single one destroyed itself
    CallLater_Cancel(loop);
    Step(1);
    EXPECT_EQ(firings().size(), 5u);
    EXPECT_EQ(TimeSource_CountUser(), 0);

    console().clear();
    CallLater_Cancel(2);
    CallLater_Cancel(loop);
    EXPECT_EQ(console(), "Error: Cannot destroy a built-in time source\n"
                         "Error: Index " + std::to_string(loop) + " does not correspond to an existing time source\n");
}

TEST_F(TimeSourceTest, OperationsRefuseKindsTheyDoNotApplyTo)
{
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[] { TimeSource_Start(0); }, "Error: Cannot change the state of a stateless built-in time source\n"},
        {[] { TimeSource_Pause(0); }, "Error: Cannot change the state of a stateless built-in time source\n"},
        {[] { TimeSource_Stop(1); }, "Error: Cannot stop a built-in time source\n"},
        {[] { TimeSource_Reset(1); }, "Error: Cannot reset a built-in time source\n"},
        {[] { TimeSource_Destroy(0); }, "Error: Cannot destroy a built-in time source\n"},
        {[] { TimeSource_Start(2); }, "Error: Index 2 does not correspond to an existing time source\n"},
        {[] { TimeSource_Stop(12345); }, "Error: Index 12345 does not correspond to an existing time source\n"},
        {[] { EXPECT_EQ(TimeSource_GetPeriod(1), -1.0); }, ""},
        {[] { EXPECT_EQ(TimeSource_GetState(0), -1); }, ""},
    };
    for (const auto& c : cases) {
        console().clear();
        c.call();
        EXPECT_EQ(console(), c.message);
    }
}

TEST_F(TimeSourceTest, MethodCallbackStaysAliveAsLongAsItsSource)
{
    RValue method;
    RValue_FromCachedObject(&method, Function_CreateNative([](RValue&, TBObjectBase*, TBObjectBase*, int, RValue*) {},
                                                           0, false));
    CWeakRef* watch = Watch(method.obj);
    const int32_t id = TimeSource_Create(1, 1, TSUNITS_FRAMES, &method, nullptr, 1, 1);
    GC_Step(4);
    EXPECT_TRUE(Alive(watch));
    TimeSource_Start(id);
    Step(1);
    ASSERT_EQ(firings().size(), 1u);
    EXPECT_EQ(firings()[0].callback, -1);
    TimeSource_Destroy(id);
    GC_Step(4);
    GC_Step(4);
    EXPECT_FALSE(Alive(watch));
}

TEST_F(TimeSourceTest, BuiltinsWrapTheOperations)
{
    // The variadic builders check their counts.
    EXPECT_NE(RaisedMessage([] { Call("time_source_create", {Number(1), Number(1), Number(0)}); })
                  .find("time_source_create: 4-7 arguments are required"),
              std::string::npos);
    g_ErrorSuppress = true;
    RValue r = Call("time_source_create", std::vector<RValue>(8, Number(1)));
    EXPECT_EQ(r.real, -1.0);
    g_ErrorSuppress = false;
    EXPECT_NE(RaisedMessage([] { Call("time_source_reconfigure", {Number(1)}); })
                  .find("time_source_reconfigure: 4-7 arguments are required"),
              std::string::npos);

    // Beats.
    EXPECT_EQ(Call("time_bpm_to_seconds", {Number(120)}).real, 0.5);
    EXPECT_EQ(Call("time_seconds_to_bpm", {Number(120)}).real, 0.5);
    EXPECT_TRUE(std::isinf(Call("time_seconds_to_bpm", {Number(0)}).real));
    EXPECT_TRUE(std::isinf(Call("time_bpm_to_seconds", {Number(-3)}).real));

    // Create with the optional tail; the getters; -1 reads as undefined.
    const int32_t a = int32_t(Call("time_source_create", {Number(1), Number(2), Number(1), Callback(1)}).real);
    ASSERT_GE(a, 3);
    EXPECT_EQ(Call("time_source_get_units", {Number(a)}).real, 1.0);
    EXPECT_EQ(Call("time_source_get_period", {Number(a)}).real, 2.0);
    EXPECT_EQ(Call("time_source_get_reps_remaining", {Number(a)}).real, 1.0);
    EXPECT_EQ(Call("time_source_get_state", {Number(a)}).real, 0.0);
    ArrayJar jar;
    RValue empty;
    RValue_Set(&empty, KIND_ARRAY, 0);
    empty.arr = jar.Keep(RefArray_Create());
    const int32_t b = int32_t(
        Call("time_source_create", {Number(a), Number(0.5), Number(0), Callback(1), empty, Number(-1), Number(0)})
            .real);
    EXPECT_EQ(Call("time_source_get_parent", {Number(b)}).real, a);
    r = Call("time_source_get_parent", {Number(0)});
    EXPECT_EQ(RValue_Kind(&r), KIND_UNDEFINED);
    r = Call("time_source_get_reps_remaining", {Number(b)});
    EXPECT_EQ(RValue_Kind(&r), KIND_UNDEFINED); // endless
    r = Call("time_source_get_children", {Number(1)});
    ASSERT_EQ(RValue_Kind(&r), KIND_ARRAY);
    jar.Keep(r);
    ASSERT_EQ(r.arr->length, 1);
    EXPECT_EQ(r.arr->items[0].real, a);
    Call("time_source_start", {Number(a)});
    EXPECT_EQ(Call("time_source_get_state", {Number(b)}).real, 1.0);

    // Destroy refuses a parent unless asked for the whole tree.
    Call("time_source_destroy", {Number(a)});
    EXPECT_TRUE(Call("time_source_exists", {Number(a)}).real);
    Call("time_source_destroy", {Number(a), Bool(true)});
    r = Call("time_source_exists", {Number(a)});
    EXPECT_EQ(RValue_Kind(&r), KIND_BOOL);
    EXPECT_FALSE(r.real);
    EXPECT_EQ(TimeSource_CountUser(), 0);

    // call_later: hidden from time_source_exists, cancelled by call_cancel.
    const RValue later = Call("call_later", {Number(1), Number(0), Callback(1), Bool(true)});
    EXPECT_GE(later.real, 3.0);
    EXPECT_FALSE(Call("time_source_exists", {later}).real);
    Call("call_cancel", {later});
    EXPECT_EQ(TimeSource_CountUser(), 0);
}
