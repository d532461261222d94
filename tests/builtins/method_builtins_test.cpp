// Method values, their cache, calls with an array of arguments, and weak references.
#include "builtins_support.h"
#include "code/code_support.h"

#include "builtins/method_builtins.h"
#include "core/instance.h"
#include "value/convert.h"
#include "value/gc_thread.h"
#include "value/js_convert.h"

// The file's helpers and tests keep to a namespace of their own inside the
// shared helpers', so a unity batch's other files see none of them.
namespace builtintest::method_builtins_test {

namespace {

struct MethodTest : CodeTest {
    void SetUp() override
    {
        CodeTest::SetUp();
        seen.clear();
        BuiltinFunction_Register("zero", Probe, 0);
        BuiltinFunction_Register("probe", Probe, -1);
        RegisterMethodRows();
        // Scripts 0 to 3; script 1 is a constructor.
        LoadScripts({{{"ovl_Script_flag_set", 0}},
                     {{"ovl_Script_make_point", 0x80000005u}},
                     {{"ovl_GlobalScript__FLAGS", 1}},
                     {{"ovl_ScriptureOfTheAges", 3}}});
        ASSERT_TRUE(Script_Prepare());
    }
    void TearDown() override
    {
        Method_ClearCache();
        CodeTest::TearDown();
    }

    static int Id(const char* name)
    {
        int id = -1;
        FunctionId_FindByName(name, &id);
        return id;
    }
    static TBObjectBase* NewStruct()
    {
        TBObjectBase* o = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
        Struct_InitObjectPtr(o);
        return o;
    }
    static CScriptRef* Ref(const Val& v)
    {
        EXPECT_EQ(v.Kind(), uint32_t(KIND_OBJECT));
        return static_cast<CScriptRef*>(v.Obj());
    }

    static inline std::vector<std::vector<double>> seen; // the numbers each probe call got
    static void Probe(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
    {
        std::vector<double> numbers;
        for (int i = 0; i < argc; ++i)
            numbers.push_back(args[i].real);
        seen.push_back(numbers);
        RValue_FromReal(&result, 42);
    }

    ReporterState reporter_;
};

} // namespace

TEST_F(MethodTest, UnboundScriptMethodsAreCachedBoundOnesAreNew)
{
    const Val first = Call("method", {Val(), 100001});
    const Val again = Call("method", {Val(), 100001});
    EXPECT_EQ(first.Obj(), again.Obj());

    CScriptRef* m = Ref(first);
    EXPECT_STREQ(m->className, "method");
    EXPECT_EQ(m->prototype, Method_GetPrototype());
    EXPECT_EQ(m->newPrototype, Script_GetStaticStruct(100001));
    EXPECT_STREQ(m->newPrototype->className, "ovl_Script_make_point");
    EXPECT_TRUE(m->objectFlags & OBJECT_FLAG_CONSTRUCTOR);
    EXPECT_EQ(m->script, RecordScript<5>);
    EXPECT_TRUE(Call("method_get_self", {first}).IsUndefined());

    TBObjectBase* s = NewStruct();
    const Val b1 = Call("method", {Val(s), 100001});
    const Val b2 = Call("method", {Val(s), 100001});
    EXPECT_NE(b1.Obj(), b2.Obj());
    EXPECT_NE(b1.Obj(), first.Obj());
    EXPECT_EQ(Call("method_get_self", {b1}).Obj(), s);

    // A bound method calls its script with its own self, an unbound one with the caller's.
    TBObjectBase* caller = NewStruct();
    Val seven = Array({7});
    EXPECT_EQ(CallWith(caller, "method_call", {b1, seven}).Real(), 5.0);
    EXPECT_EQ(g_Recorded.back().self, s);
    EXPECT_EQ(g_Recorded.back().numbers, std::vector<double>{7});
    CallWith(caller, "method_call", {first, seven});
    EXPECT_EQ(g_Recorded.back().self, caller);
}

TEST_F(MethodTest, ABuiltinsIdGivesAFunctionObjectOfItsRegisteredLength)
{
    for (const char* name : {"zero", "probe", "method_call", "method"}) {
        SCOPED_TRACE(name);
        const int id = Id(name);
        const Val f = Call("method", {Val(), id});
        CScriptRef* ref = Ref(f);
        ASSERT_NE(ref, nullptr);
        EXPECT_NE(ref->builtin, nullptr);
        BuiltinFunctionEntry* entry;
        TRoutine routine;
        int count;
        BuiltinFunction_GetEntry(id, &entry, &routine, &count);
        RValue length;
        RValue_InitUnset(&length);
        JS_GetPropertyByName(ref, &length, "length");
        EXPECT_EQ(RValue_GetReal(&length), count);
        EXPECT_NE(Call("method", {Val(), id}).Obj(), f.Obj()); // not cached
        // "zero" and "probe" share a routine: the last registered of them is found.
        EXPECT_EQ(Call("method_get_index", {f}).Real(), std::string(name) == "zero" ? Id("probe") : id);
    }
    // Bound, a built-in's function object runs with that self.
    TBObjectBase* s = NewStruct();
    const Val bound = Call("method", {Val(s), Id("probe")});
    EXPECT_EQ(Call("method_get_self", {bound}).Obj(), s);
    EXPECT_EQ(Call("method_call", {bound, Array({1, 2})}).Real(), 42.0);
    EXPECT_EQ(seen.back(), (std::vector<double>{1, 2}));
}

TEST_F(MethodTest, FunctionIdsAndWhatTheyName)
{
    // The last script bound to a function wins the search for its index.
    for (int script : {100000, 100001, 100002, 100003}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(Call("method_get_index", {Call("method", {Val(), script})}).Real(), script);
    }
    EXPECT_TRUE(Call("method", {Val(), -1}).IsUndefined());
    EXPECT_TRUE(Call("method", {Val(), (1 << 24) | 100000}).IsUndefined()); // names no function
    const Val none = Call("method", {Val(), 100050});                       // no such script
    EXPECT_EQ(none.Kind(), uint32_t(KIND_OBJECT));
    EXPECT_EQ(none.Obj(), nullptr);
    // A low 24 bits naming a built-in wins over bit 24.
    EXPECT_EQ(Call("method_get_index", {Call("method", {Val(), (1 << 24) | Id("probe")})}).Real(), Id("probe"));

    EXPECT_TRUE(Call("method_get_index", {5}).IsUndefined());
    EXPECT_TRUE(Call("method_get_self", {"text"}).IsUndefined());
    EXPECT_EQ(Raised("method_get_index", {Array({1})}), "unhandled type for JS_IsCallable 2");
    EXPECT_TRUE(Call("method_get_index", {Val(NewStruct())}).IsUndefined()); // a struct is no function
}

TEST_F(MethodTest, AFunctionObjectGivenIsReboundToItsScript)
{
    TBObjectBase* s = NewStruct();
    const Val unbound = Call("method", {Val(), 100000});
    const Val rebound = Call("method", {Val(s), unbound});
    ASSERT_NE(rebound.Obj(), unbound.Obj());
    EXPECT_EQ(Ref(rebound)->script, RecordScript<0>);
    EXPECT_EQ(Call("method_get_self", {rebound}).Obj(), s);

    // Without a script behind it, the function object comes back as it is.
    const Val native = Call("method", {Val(), Id("probe")});
    EXPECT_EQ(Call("method", {Val(s), native}).Obj(), native.Obj());
    EXPECT_TRUE(Call("method", {Val(s), Val(NewStruct())}).IsUndefined());
}

TEST_F(MethodTest, ASelfGivenAsATargetIdBindsWhatItNames)
{
    Instance_SetLastId(100000);
    auto* instance = new CInstance(0, 0, Instance_NextId(), -1, false);
    Instance_AddToIdMap(instance);
    GC_AddRootObject(instance);
    const Val byId = Call("method", {instance->id, 100000});
    EXPECT_EQ(Ref(byId)->boundSelf.obj, instance);
    EXPECT_EQ(Call("method_get_self", {byId}).Real(), instance->id); // an instance reads as its id
    EXPECT_EQ(Call("method_get_self", {Call("method", {Val(instance), 100000})}).Real(), instance->id);

    TBObjectBase* caller = NewStruct();
    EXPECT_EQ(CallWith(caller, "method_get_self", {CallWith(caller, "method", {-1, 100000})}).Obj(), caller);
    EXPECT_TRUE(Call("method_get_self", {Call("method", {-16, 100000})}).IsUndefined());
    EXPECT_EQ(Raised("method", {123, 100000}), "Unable to find instance for id 123");
}

TEST_F(MethodTest, MethodCallWalksTheArrayByTheRangeRule)
{
    const Val probe = Call("method", {Val(), Id("probe")});
    const Val items = Array({1, 2, 3});
    const struct {
        std::vector<Val> range;
        std::vector<double> got;
    } cases[] = {
        {{}, {1, 2, 3}},
        {{1}, {2, 3}},
        {{-1, -3}, {3, 2, 1}},
        {{0, -2}, {1}},
        {{5, -2}, {3}}, // a start clamped to the end skips it backwards
        {{3}, {}},
        {{-10, 2}, {1, 2}},
    };
    for (const auto& c : cases) {
        std::vector<Val> args{probe, items};
        args.insert(args.end(), c.range.begin(), c.range.end());
        seen.clear();
        EXPECT_EQ(Call("method_call", args).Real(), 42.0);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], c.got);
    }
    seen.clear();
    EXPECT_TRUE(Call("method_call", {probe}).IsUndefined());
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Raised("method_call", {probe, 5}), "method_call : argument 1 must be an array");
    EXPECT_EQ(Raised("method_call", {"text", items}), "argument is not a method, unable to call");
}

TEST_F(MethodTest, NumbersCalledAsMethodsGoThroughTheCache)
{
    // The value layer makes methods of function ids with `method`.
    RValue callee;
    RValue_FromReal(&callee, 100001);
    RValue x;
    RValue_FromReal(&x, 9);
    RValue* args[] = {&x};
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    Call_Method(nullptr, nullptr, &result, 1, &callee, args);
    EXPECT_EQ(g_Recorded.back().what, "script5");
    const Val cached = Call("method", {Val(), 100001});
    EXPECT_EQ(Call("method", {Val(), 100001}).Obj(), cached.Obj());
}

TEST_F(MethodTest, WeakReferencesWatchWithoutKeepingAlive)
{
    g_GCThreadOption = false;
    GC_SetThreadInUse(false);
    TBObjectBase* kept = NewStruct();
    GC_AddRootObject(kept);
    const Val live = Call("weak_ref_create", {Val(kept)});
    Val dead = Call("weak_ref_create", {Val(NewStruct())});
    EXPECT_EQ(live.Obj()->objectKind, kObjectKindWeakRef);
    // The weak references live through an array held by a root.
    TBObjectBase* holder = NewStruct();
    GC_AddRootObject(holder);
    const Val refs = Array({live, dead});
    holder->AddValue("refs", &refs.v, 7);
    EXPECT_EQ(Call("weak_ref_alive", {dead}).Kind(), uint32_t(KIND_BOOL));
    EXPECT_TRUE(Call("weak_ref_alive", {dead}).Real());
    GC_CollectNow();
    EXPECT_TRUE(Call("weak_ref_alive", {live}).Real());
    EXPECT_FALSE(Call("weak_ref_alive", {dead}).Real());
    EXPECT_TRUE(Call("weak_ref_alive", {3}).IsUndefined());
    EXPECT_TRUE(Call("weak_ref_alive", {Val(kept)}).IsUndefined());

    const Val both = Array({dead, live});
    const Val deadOnly = Array({dead, dead});
    const Val mixed = Array({live, 3});
    const Val five = Array({dead, dead, dead, dead, live});
    const struct {
        std::vector<Val> args;
        int answer; // -1 undefined
    } cases[] = {
        {{both}, 1},
        {{deadOnly}, 0},
        {{mixed}, -1},
        {{five, 5}, -1},       // a start past the end
        {{five, 4}, 1},
        {{five, 0, 4}, 0},
        {{five, -2, 5}, 0},    // a negative offset shortens from the front: 3 elements
        {{five, -2, 7}, 1},
        {{five, 1, 0}, -1},    // nothing to look at
        {{Array({})}, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Val r = Call("weak_ref_any_alive", cases[i].args);
        if (cases[i].answer < 0) {
            EXPECT_TRUE(r.IsUndefined());
        } else {
            EXPECT_EQ(r.Kind(), uint32_t(KIND_BOOL));
            EXPECT_EQ(r.Real(), cases[i].answer);
        }
    }
}

TEST_F(MethodTest, WeakReferenceMisuseIsReported)
{
    Val undefinedArray;
    RValue_Set(&undefinedArray.v, KIND_ARRAY, 0);
    const struct {
        const char* name;
        std::vector<Val> args;
        const char* message;
    } cases[] = {
        {"weak_ref_create", {}, "incorrect number of arguments to weak_ref_create"},
        {"weak_ref_create", {1, 2}, "incorrect number of arguments to weak_ref_create"},
        {"weak_ref_create", {3}, "invalid argument passed to weak_ref_create"},
        {"weak_ref_create", {Val(static_cast<TBObjectBase*>(nullptr))}, "invalid argument passed to weak_ref_create"},
        {"weak_ref_alive", {}, "incorrect number of arguments to weak_ref_alive"},
        {"weak_ref_any_alive", {}, "incorrect number of arguments to weak_ref_any_alive"},
        {"weak_ref_any_alive", {Array({}), 0, 0, 0}, "incorrect number of arguments to weak_ref_any_alive"},
        {"weak_ref_any_alive", {3}, "first argument to weak_ref_any_alive is not an array"},
        {"weak_ref_any_alive", {undefinedArray}, "array passed to weak_ref_any_alive is invalid"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Raised(c.name, c.args), c.message) << c.name;
}

} // namespace builtintest::method_builtins_test
