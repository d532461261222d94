#include "code/code_support.h"

#include "value/convert.h"
#include "value/text.h"

namespace {

struct CallsTest : CodeTest {
    void SetUp() override
    {
        CodeTest::SetUp();
        seen.clear();
        BuiltinFunction_Register("zero", Probe, 0);
        BuiltinFunction_Register("probe", Probe, -1);
        BuiltinFunction_Register("outer", Outer, 0);
    }

    struct Seen {
        std::string name;
        uint32_t resultKind;
        int argc;
        std::vector<RValue> args;
        TBObjectBase* self;
    };
    static inline std::vector<Seen> seen;

    static void Probe(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
    {
        seen.push_back({g_CurrentBuiltinName, RValue_Kind(&result), argc, {args, args + argc},
                        reinterpret_cast<TBObjectBase*>(self)});
        RValue_FromReal(&result, 42);
    }
    // A built-in that calls another one through the game's entry point.
    static void Outer(RValue& result, CInstance* self, CInstance* other, int, RValue*)
    {
        Call_BuiltinFunction(reinterpret_cast<TBObjectBase*>(self), reinterpret_cast<TBObjectBase*>(other), &result,
                             0, 1, nullptr);
        seen.push_back({g_CurrentBuiltinName, 0, 0, {}, nullptr});
    }
};

// A script function of the game's code, written the way the game's build
// writes them: frame, array owner, argument block with 3 declared parameters.
RValue* ThreeParameters(TBObjectBase* self, TBObjectBase* other, RValue* result, int argc, RValue** args)
{
    StackFrame frame;
    ScriptArgs block;
    ScriptFunctionScope scope(self, "ovl_Script_three", &frame, &block);
    ScriptArgs_Build(&block, argc, 3, args);
    RValue_Reset(result);
    std::vector<uint32_t> kinds;
    for (int i = 0; i < block.count + 1; ++i)
        kinds.push_back(RValue_Kind(ScriptArgs_Get(&block, i)));
    g_Recorded.push_back({"three", self, other, result, block.count, nullptr, {}});
    for (uint32_t k : kinds)
        g_Recorded.back().numbers.push_back(k);
    EXPECT_EQ(g_pCallStack, &frame);
    EXPECT_STREQ(frame.name, "ovl_Script_three");
    EXPECT_EQ(g_CurrentArrayOwner, self);
    if (argc == 4)
        Error_Report("four is too many");
    return result;
}

} // namespace

TEST_F(CallsTest, BuiltinsGetABitwiseCopyAndTheirName)
{
    RValue text, number;
    RValue_CreateString(&text, "shared");
    RValue_FromReal(&number, 7);
    RValue* args[] = {&text, &number};
    RValue result;
    RValue_SetString(&result, "released first");
    g_CurrentBuiltinName = "caller";
    Call_BuiltinFunction(g_pGlobalObject, nullptr, &result, 2, 1, args);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "probe");
    EXPECT_EQ(seen[0].resultKind, uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(seen[0].argc, 2);
    EXPECT_EQ(seen[0].args[0].str, text.str); // the same record, no new reference
    EXPECT_EQ(text.str->count, 1);
    EXPECT_EQ(seen[0].args[1].real, 7.0);
    EXPECT_EQ(seen[0].self, g_pGlobalObject);
    EXPECT_EQ(result.real, 42.0);
    EXPECT_STREQ(g_CurrentBuiltinName, "caller");

    // Nested: the inner built-in sees its own name, the outer one its own again.
    seen.clear();
    Call_BuiltinFunction(g_pGlobalObject, nullptr, &result, 0, 2, nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, "probe");
    EXPECT_EQ(seen[1].name, "outer");
    EXPECT_STREQ(g_CurrentBuiltinName, "caller");
    RValue_Reset(&text);
    g_CurrentBuiltinName = nullptr;
}

// Arguments past the passed ones are undefined; a function called with more
// than it declares sees them all. Frame and array owner are restored also
// when the function leaves by an exception.
TEST_F(CallsTest, ScriptArgumentsArePadded)
{
    RValue a, b, c, d;
    RValue_FromReal(&a, 1);
    RValue_CreateString(&b, "two");
    RValue_FromReal(&c, 3);
    RValue_FromReal(&d, 4);
    RValue* args[] = {&a, &b, &c, &d};
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    void* const owner = reinterpret_cast<void*>(0x1234);
    g_CurrentArrayOwner = owner;

    ThreeParameters(g_pGlobalObject, nullptr, &result, 1, args);
    ASSERT_EQ(g_Recorded.size(), 1u);
    EXPECT_EQ(g_Recorded[0].argc, 3);
    EXPECT_EQ(g_Recorded[0].numbers, (std::vector<double>{KIND_NUMBER, KIND_UNDEFINED, KIND_UNDEFINED, KIND_UNDEFINED}));
    ThreeParameters(g_pGlobalObject, nullptr, &result, 3, args);
    EXPECT_EQ(g_Recorded[1].numbers, (std::vector<double>{KIND_NUMBER, KIND_STRING, KIND_NUMBER, KIND_UNDEFINED}));
    EXPECT_EQ(b.str->count, 1); // the block's copy was released
    EXPECT_EQ(g_pCallStack, nullptr);
    EXPECT_EQ(g_CurrentArrayOwner, owner);

    EXPECT_THROW(ThreeParameters(g_pGlobalObject, nullptr, &result, 4, args), TBOVLException);
    EXPECT_EQ(g_Recorded[2].argc, 4);
    EXPECT_EQ(b.str->count, 1);
    EXPECT_EQ(g_pCallStack, nullptr);
    EXPECT_EQ(g_CurrentArrayOwner, owner);
    RValue_Reset(&b);
    g_CurrentArrayOwner = nullptr;
}

// A block holds every argument as passed and pads to the declared count,
// whatever the count: on both sides of the number the block keeps in itself
// and where the declared count alone takes it past that; freeing it releases
// the copies.
TEST_F(CallsTest, ScriptArgumentsReachTheBlockWhateverTheirNumber)
{
    constexpr int32_t kMost = 12;
    RValue values[kMost];
    RValue* args[kMost];
    for (int32_t i = 0; i < kMost; ++i) {
        if (i % 2 == 0)
            RValue_FromReal(&values[i], 10 + i);
        else
            RValue_CreateString(&values[i], ("s" + std::to_string(i)).c_str());
        args[i] = &values[i];
    }
    struct Case {
        int32_t passed, declared;
    };
    for (const Case c : {Case{0, 0}, Case{0, 3}, Case{1, 0}, Case{7, 0}, Case{8, 0}, Case{9, 0}, Case{12, 0},
                         Case{7, 9}, Case{8, 8}, Case{2, 12}, Case{12, 3}}) {
        SCOPED_TRACE(std::to_string(c.passed) + " passed, " + std::to_string(c.declared) + " declared");
        ScriptArgs block;
        ScriptArgs_Build(&block, c.passed, c.declared, args);
        ASSERT_EQ(block.count, std::max(c.passed, c.declared));
        for (int32_t i = 0; i < block.count; ++i) {
            const RValue* v = ScriptArgs_Get(&block, i);
            if (i >= c.passed) {
                EXPECT_EQ(RValue_Kind(v), uint32_t(KIND_UNDEFINED)) << i;
            } else if (i % 2 == 0) {
                EXPECT_EQ(RValue_GetReal(v), 10 + i) << i;
            } else {
                ASSERT_EQ(RValue_Kind(v), uint32_t(KIND_STRING)) << i;
                EXPECT_EQ(v->str, values[i].str) << i;
                EXPECT_EQ(values[i].str->count, 2) << i; // the block's copy holds a reference
            }
        }
        EXPECT_EQ(RValue_Kind(ScriptArgs_Get(&block, block.count)), uint32_t(KIND_UNDEFINED));
        ScriptArgs_Free(&block);
        EXPECT_EQ(block.count, 0);
        for (int32_t i = 1; i < kMost; i += 2)
            EXPECT_EQ(values[i].str->count, 1) << i;
    }
    for (RValue& v : values)
        RValue_Reset(&v);
}

// Methods and function numbers: a built-in's number runs it; a script's id
// runs its function; a bound method runs with its own self, an unbound one
// with the caller's.
TEST_F(CallsTest, MethodsAndFunctionNumbers)
{
    LoadScripts({{{"ovl_Script_flag_set", 0}}, {{"ovl_Script_make_point", 0x80000005u}}});
    ASSERT_TRUE(Script_Prepare());
    TBObjectBase* caller = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    TBObjectBase* bound = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    RValue x;
    RValue_FromReal(&x, 5);
    RValue* args[] = {&x};
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);

    RValue callee;
    RValue_FromInt(&callee, 1); // "probe"
    Call_Method(caller, nullptr, &result, 1, &callee, args);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "probe");
    EXPECT_EQ(seen[0].self, caller);
    EXPECT_EQ(seen[0].args[0].real, 5.0);
    EXPECT_EQ(result.real, 42.0);

    RValue_Set(&callee, KIND_INT64, 100001); // script 1: make_point
    Call_Method(caller, nullptr, &result, 1, &callee, args);
    ASSERT_EQ(g_Recorded.size(), 1u);
    EXPECT_EQ(g_Recorded[0].what, "script5");
    EXPECT_EQ(g_Recorded[0].self, caller);
    EXPECT_EQ(g_Recorded[0].numbers, (std::vector<double>{5}));
    EXPECT_EQ(result.real, 5.0);

    RValue method;
    Method_Create(&method, RecordScript<5>, bound);
    ASSERT_EQ(RValue_Kind(&method), uint32_t(KIND_OBJECT));
    auto* ref = static_cast<CScriptRef*>(method.obj);
    EXPECT_TRUE(ref->objectFlags & OBJECT_FLAG_CONSTRUCTOR); // its script's code index has the top bit
    ASSERT_NE(ref->newPrototype, nullptr);
    EXPECT_STREQ(ref->newPrototype->className, "ovl_Script_make_point");
    EXPECT_EQ(ref->newPrototype, Script_GetStaticStruct(100001));
    Call_Method(caller, nullptr, &result, 1, &method, args);
    EXPECT_EQ(g_Recorded.back().self, bound);

    RValue unbound;
    Method_Create(&unbound, RecordScript<0>, nullptr);
    EXPECT_FALSE(static_cast<CScriptRef*>(unbound.obj)->objectFlags & OBJECT_FLAG_CONSTRUCTOR);
    Call_Method(caller, nullptr, &result, 0, &unbound, nullptr);
    EXPECT_EQ(g_Recorded.back().what, "script0");
    EXPECT_EQ(g_Recorded.back().self, caller);

    // The method prototype's "toString".
    RValue text;
    RValue_Set(&text, KIND_UNDEFINED, 0);
    CodeEntry_ToString(text, method.obj, nullptr, 0, nullptr);
    EXPECT_STREQ(RValue_StringText(&text), "function make_point");
    RValue anonymous;
    Method_Create(&anonymous, RecordScript<3>, nullptr); // no script owns it
    CodeEntry_ToString(text, anonymous.obj, nullptr, 0, nullptr);
    EXPECT_STREQ(RValue_StringText(&text), "function");
    ASSERT_NE(Method_GetPrototype(), nullptr);
    EXPECT_STREQ(Method_GetPrototype()->className, "[[Method]]");
    EXPECT_EQ(ref->prototype, Method_GetPrototype());
    RValue_Reset(&text);
}

TEST_F(CallsTest, WhatCannotBeCalledIsReported)
{
    const struct {
        RValue callee;
        const char* message;
    } cases[] = {
        {{{77777.0}, 0, KIND_NUMBER}, "attempting to call invalid function with script index 77777"},
        {{{-1.0}, 0, KIND_NUMBER}, "attempting to call invalid function with script index -1"},
        {{{0.0}, 0, KIND_UNDEFINED}, "argument is not a method, unable to call"},
    };
    RValue result;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        RValue_FromReal(&result, 9);
        try {
            Call_Method(g_pGlobalObject, nullptr, &result, 0, &c.callee, nullptr);
            ADD_FAILURE() << "no error";
        } catch (const TBOVLException& e) {
            EXPECT_EQ(e.message, c.message);
        }
        // With errors suppressed the call does nothing and the result stays.
        g_ErrorSuppress = true;
        Call_Method(g_pGlobalObject, nullptr, &result, 0, &c.callee, nullptr);
        g_ErrorSuppress = false;
        EXPECT_EQ(result.real, 9.0);
    }
    RValue plain;
    RValue_FromCachedObject(&plain, TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false));
    EXPECT_THROW(Call_Method(g_pGlobalObject, nullptr, &result, 0, &plain, nullptr), TBOVLException);
}

namespace {

std::vector<TBObjectBase*> g_Room;
std::vector<TBObjectBase*> g_ObjectLists;

TBObjectBase* NewInstance()
{
    return TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
}

// Runs a with-statement as the game's code does and lists the selves it visited.
std::vector<TBObjectBase*> RunWith(TBObjectBase** self, TBObjectBase** other, const RValue& target, int32_t* count)
{
    std::vector<TBObjectBase*> visited;
    WithBlock block;
    *count = WithBlock_Begin(&block, self, other, &target);
    if (*count > 0)
        do
            visited.push_back(*self);
        while (WithBlock_Next(&block, self));
    WithBlock_End(&block, self, other);
    return visited;
}

} // namespace

TEST_F(CallsTest, WithBlocksVisitTheirTargets)
{
    TBObjectBase* a = NewInstance();
    TBObjectBase* b = NewInstance();
    TBObjectBase* c = NewInstance();
    g_Room = {a, b, c};
    g_ObjectLists = {b, a, c, b}; // b is also on a pending list
    g_WithHooks.roomInstances = [](CGrowList<TBObjectBase*>* out) {
        for (TBObjectBase* i : g_Room)
            out->Push(i);
    };
    g_WithHooks.findInstance = [](int32_t id) { return id == 100007 ? g_Room[1] : nullptr; };
    g_WithHooks.objectInstances = [](int32_t object, CGrowList<TBObjectBase*>* out) {
        if (object == 3)
            for (TBObjectBase* i : g_ObjectLists)
                out->Push(i);
    };
    TBObjectBase* self = NewInstance();
    TBObjectBase* other = NewInstance();
    TBObjectBase* const savedSelf = self;
    TBObjectBase* const savedOther = other;
    auto number = [](double n) { return RValue{{n}, 0, KIND_NUMBER}; };
    int32_t count;

    EXPECT_EQ(RunWith(&self, &other, number(-3), &count), (std::vector<TBObjectBase*>{c, b, a}));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(self, savedSelf);
    EXPECT_EQ(other, savedOther);
    // Each instance once, one met again at the end of the collection; visited last to first.
    EXPECT_EQ(RunWith(&self, &other, number(3), &count), (std::vector<TBObjectBase*>{b, c, a}));
    EXPECT_EQ(RunWith(&self, &other, number(100007), &count), (std::vector<TBObjectBase*>{b}));
    EXPECT_EQ(RunWith(&self, &other, number(-2), &count), (std::vector<TBObjectBase*>{savedOther}));
    EXPECT_EQ(RunWith(&self, &other, number(-1), &count), (std::vector<TBObjectBase*>{savedSelf}));
    RValue structValue;
    RValue_FromCachedObject(&structValue, a);
    EXPECT_EQ(RunWith(&self, &other, structValue, &count), (std::vector<TBObjectBase*>{a}));
    // Nothing for a destroyed id, noone, global, undefined or an object without instances.
    for (const RValue& none : {number(100008), number(-4), number(-5), RValue{{0.0}, 0, KIND_UNDEFINED}, number(4)}) {
        EXPECT_TRUE(RunWith(&self, &other, none, &count).empty());
        EXPECT_LE(count, 0);
    }
    EXPECT_EQ(self, savedSelf);
    EXPECT_EQ(other, savedOther);

    // An exception inside the body: the game's clean-up frees the list and
    // restores self and other.
    const RValue all = number(-3);
    WithBlock block;
    try {
        struct CleanUp {
            WithBlock* block;
            TBObjectBase** self;
            TBObjectBase** other;
            ~CleanUp() { WithBlock_End(block, self, other); }
        } cleanUp{&block, &self, &other};
        ASSERT_EQ(WithBlock_Begin(&block, &self, &other, &all), 3);
        EXPECT_EQ(self, c);
        EXPECT_EQ(other, savedSelf);
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(block.list, nullptr);
    EXPECT_EQ(self, savedSelf);
    EXPECT_EQ(other, savedOther);
    EXPECT_FALSE(WithBlock_Next(&block, &self));
    g_WithHooks = {};
}
