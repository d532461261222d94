#include "object_support.h"
#include "value_cases.h"

#include "value/convert.h"
#include "value/exception.h"
#include "value/js_convert.h"
#include "value/object_runtime.h"
#include "value/value_text.h"

#include <json-c/json.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

RValue RuntimeObj(TBObjectBase* object)
{
    RValue v;
    RValue_FromCachedObject(&v, object);
    return v;
}

// What the native routines of these tests saw.
struct Seen {
    int calls = 0;
    TBObjectBase* self = nullptr;
    std::vector<double> args;
};
Seen g_Seen;

void Record(RValue& result, TBObjectBase* self, TBObjectBase*, int argc, RValue* args)
{
    ++g_Seen.calls;
    g_Seen.self = self;
    g_Seen.args.clear();
    for (int i = 0; i < argc; ++i)
        g_Seen.args.push_back(RValue_Kind(&args[i]) == KIND_NUMBER ? args[i].real : NAN);
    RValue_FromReal(&result, 7);
}

// A property accessor (object kind 2) with native getter and setter functions; null leaves a slot unset.
TBObjectBase* NewAccessor(BuiltinRoutine getter, BuiltinRoutine setter)
{
    TBObjectBase* accessor = TBObjectBase_Alloc(2, kMemberKindUnset, kObjectKindPropertyPair, true);
    BuiltinRoutine parts[2] = {getter, setter};
    for (int i = 0; i < 2; ++i) {
        if (parts[i] == nullptr)
            continue;
        RValue_Set(&accessor->slots[i], KIND_ACCESSOR, 0);
        accessor->slots[i].obj = Function_CreateNative(parts[i], i, false);
    }
    return accessor;
}

// The own property as its get hook reads it (kind unset when there is none).
struct Prop {
    uint32_t kind;
    double real;     // numbers and bools
    uint32_t flags;  // attribute bits
    std::string text;
    TBObjectBase* obj;
};
Prop Own(TBObjectBase* object, const char* name)
{
    RValue v;
    JS_InvokeGetHook(object, &v, name);
    uint32_t kind = RValue_Kind(&v);
    Prop p{kind, kind == KIND_NUMBER || kind == KIND_BOOL ? v.real : NAN, v.flags & 7,
           kind == KIND_STRING ? RValue_StringText(&v) : "", kind == KIND_OBJECT ? v.obj : nullptr};
    RValue_FreeIfRef(&v);
    return p;
}

int Define(TBObjectBase* object, const char* name, RValue value, uint32_t attributes, bool throwFlag = false)
{
    Held held(value); // the member keeps its own reference
    held.v.flags = attributes;
    return Member_DefineDefault(object, name, &held.v, throwFlag);
}

class ObjectRuntimeTest : public CollectorTest {
protected:
    ObjectRuntimeTest() { g_Seen = Seen{}; }
    ~ObjectRuntimeTest() override
    {
        g_ObjectRuntimeHooks = {};
        g_InterpreterException.unwinding = false;
    }
};

} // namespace

TEST_F(ObjectRuntimeTest, DefineFollowsTheAttributeRules)
{
    TBObjectBase* a = NewAccessor(Record, nullptr);
    TBObjectBase* b = NewAccessor(nullptr, Record);
    Hold("a", a);
    Hold("b", b);
    // A value: a number, or (NaN here) one of the accessors.
    struct Side {
        double number;
        TBObjectBase* accessor;
    };
    struct Case {
        const char* what;
        bool exists;
        Side current;
        uint32_t had;
        Side d;
        uint32_t attributes;
        int answer;     // throw flag clear
        bool replaced;  // the property holds d afterwards
        uint32_t after; // its attributes afterwards
    };
    const Case cases[] = {
        {"new", false, {}, 0, {5, nullptr}, 7, 1, true, 7},
        {"same value and attributes", true, {5, nullptr}, 0, {5, nullptr}, 0, 1, true, 0},
        {"fixed refuses configurable", true, {5, nullptr}, 4, {5, nullptr}, 6, 0, false, 4},
        {"fixed refuses an enumerable change", true, {5, nullptr}, 4, {5, nullptr}, 5, 0, false, 4},
        {"fixed writable takes a value", true, {5, nullptr}, 4, {6, nullptr}, 4, 1, true, 4},
        {"fixed writable may turn read-only", true, {5, nullptr}, 4, {6, nullptr}, 0, 1, true, 0},
        {"read-only refuses a value", true, {5, nullptr}, 0, {6, nullptr}, 0, 0, false, 0},
        {"read-only refuses writable", true, {5, nullptr}, 0, {5, nullptr}, 4, 0, false, 0},
        {"configurable takes anything", true, {5, nullptr}, 2, {9, nullptr}, 5, 1, true, 5},
        // Enumerable and configurable survive only where the property had them.
        {"configurable data to accessor", true, {5, nullptr}, 6, {0, a}, 7, 1, true, 6},
        {"fixed data refuses an accessor", true, {5, nullptr}, 4, {0, a}, 4, 0, false, 4},
        {"configurable accessor to data", true, {0, a}, 2, {8, nullptr}, 7, 1, true, 6},
        {"fixed accessor refuses data", true, {0, a}, 0, {8, nullptr}, 0, 0, false, 0},
    };
    auto value = [](const Side& s) { return s.accessor != nullptr ? RuntimeObj(s.accessor) : Number(s.number); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBObjectBase* o = NewStruct();
        if (c.exists) {
            ASSERT_EQ(Define(o, "p", value(c.current), c.had), 1);
        }
        EXPECT_EQ(Define(o, "p", value(c.d), c.attributes), c.answer);
        Prop own = Own(o, "p");
        const Side& expected = c.replaced ? c.d : c.current;
        EXPECT_EQ(own.kind, expected.accessor != nullptr ? KIND_OBJECT : KIND_NUMBER);
        EXPECT_EQ(own.obj, expected.accessor);
        if (expected.accessor == nullptr) {
            EXPECT_EQ(own.real, expected.number);
        }
        EXPECT_EQ(own.flags, c.after);
    }

    TBObjectBase* o = NewStruct();
    // An unset descriptor changes nothing; a bool never counts as the same value.
    ASSERT_EQ(Define(o, "flag", BoolOf(1), 0), 1);
    EXPECT_EQ(Define(o, "flag", Kind(KIND_UNSET), 7), 1);
    EXPECT_EQ(Define(o, "flag", BoolOf(1), 0), 0);
    EXPECT_EQ(Define(o, "flag", BoolOf(1), 0, true), 2);
    // Two accessors.
    ASSERT_EQ(Define(o, "acc", RuntimeObj(a), 2), 1);
    EXPECT_EQ(RaisedMessage([&] { Define(o, "acc", RuntimeObj(b), 2); }), "these are both accessors i guess??");
    // A new name on an object that is not extensible.
    o->objectFlags &= ~OBJECT_FLAG_EXTENSIBLE;
    EXPECT_EQ(Define(o, "late", Number(1), 7), 0);
    EXPECT_EQ(Define(o, "late", Number(1), 7, true), 2);
    EXPECT_EQ(Own(o, "late").kind, KIND_UNSET);
}

TEST_F(ObjectRuntimeTest, DeleteFollowsTheConfigurableBit)
{
    TBObjectBase* o = NewStruct();
    Define(o, "loose", String("x"), 2);
    Define(o, "fixed", Number(1), 5);
    const struct {
        const char* name;
        bool strict;
        bool answer;
        uint32_t kindAfter;
        const char* message;
    } cases[] = {
        {"loose", false, true, KIND_UNSET, ""},
        {"fixed", false, false, KIND_NUMBER, ""},
        {"fixed", true, false, KIND_NUMBER, "Trying to delete a non-configurable variable in a strict mode script."},
        {"missing", true, true, KIND_UNSET, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RValue out = Kind(KIND_UNDEFINED);
        EXPECT_EQ(RaisedMessage([&] { Member_DeleteDefault(o, &out, c.name, c.strict); }), c.message);
        if (*c.message == '\0') {
            EXPECT_EQ(RValue_Kind(&out), KIND_BOOL);
            EXPECT_EQ(out.real != 0, c.answer);
        }
        EXPECT_EQ(Own(o, c.name).kind, c.kindAfter);
    }
}

TEST_F(ObjectRuntimeTest, PutHonoursWritableInheritedAndExtensible)
{
    TBObjectBase* proto = HeldStruct("proto");
    Define(proto, "inheritedFixed", Number(1), 0);
    Define(proto, "inheritedOpen", Number(1), 7);
    Define(proto, "viaSetter", RuntimeObj(NewAccessor(nullptr, Record)), 7);
    Define(proto, "getterOnly", RuntimeObj(NewAccessor(Record, nullptr)), 7);
    TBObjectBase* o = HeldStruct("o", proto);
    Define(o, "readOnly", Number(1), 3);
    Define(o, "writableOnly", Number(1), 4);

    EXPECT_FALSE(JS_CanPut(o, "readOnly"));
    EXPECT_FALSE(JS_CanPut(o, "inheritedFixed"));
    EXPECT_TRUE(JS_CanPut(o, "inheritedOpen"));
    EXPECT_TRUE(JS_CanPut(o, "getterOnly")); // an inherited accessor falls through to the extensible flag
    EXPECT_TRUE(JS_CanPut(o, "fresh"));

    RValue two = Number(2);
    JS_SetPropertyByName(o, &two, "readOnly", false); // dropped without a report
    EXPECT_EQ(Own(o, "readOnly").real, 1);
    EXPECT_EQ(RaisedMessage([&] { JS_SetPropertyByName(o, &two, "readOnly", true); }), "NoMessage");

    JS_SetPropertyByName(o, &two, "writableOnly", true); // keeps its own attributes
    EXPECT_EQ(Own(o, "writableOnly").real, 2);
    EXPECT_EQ(Own(o, "writableOnly").flags, 4u);
    JS_SetPropertyByName(o, &two, "inheritedOpen", true); // a new own property for script code
    EXPECT_EQ(Own(o, "inheritedOpen").flags, 7u);
    EXPECT_EQ(Own(proto, "inheritedOpen").real, 1);

    JS_SetPropertyByName(o, &two, "viaSetter", true); // the inherited setter runs on o
    EXPECT_EQ(g_Seen.calls, 1);
    EXPECT_EQ(g_Seen.self, o);
    EXPECT_EQ(g_Seen.args, std::vector<double>{2});
    EXPECT_EQ(Own(o, "viaSetter").kind, KIND_UNSET);

    o->objectFlags &= ~OBJECT_FLAG_EXTENSIBLE;
    EXPECT_FALSE(JS_CanPut(o, "fresh"));
    EXPECT_TRUE(JS_HasProperty(o, "inheritedFixed"));
    EXPECT_FALSE(JS_HasProperty(o, "fresh"));
}

TEST_F(ObjectRuntimeTest, AccessorsCallTheirFunctions)
{
    TBObjectBase* o = HeldStruct("o");
    Define(o, "both", RuntimeObj(NewAccessor(Record, Record)), 7);
    Define(o, "setterOnly", RuntimeObj(NewAccessor(nullptr, Record)), 7);

    RValue out = Kind(KIND_UNSET);
    JS_GetWithAccessor(o, &out, "both");
    EXPECT_EQ(RValue_Kind(&out), KIND_NUMBER);
    EXPECT_EQ(out.real, 7);
    EXPECT_EQ(g_Seen.self, o);
    EXPECT_TRUE(g_Seen.args.empty());
    JS_GetWithAccessor(o, &out, "setterOnly");
    EXPECT_EQ(RValue_Kind(&out), KIND_UNDEFINED);

    // Without a setter the accessor value handed in becomes undefined.
    RValue getterOnly = RuntimeObj(NewAccessor(Record, nullptr));
    RValue three = Number(3);
    Accessor_Set(o, &three, &getterOnly);
    EXPECT_EQ(RValue_Kind(&getterOnly), KIND_UNDEFINED);
    // A value that is no accessor is left alone.
    RValue number = Number(1);
    Accessor_Set(o, &three, &number);
    EXPECT_EQ(number.real, 1);

    // A function object without a routine of its own runs its "[[Call_Cpp_Builtin]]".
    static TBObjectBase* s_cppSelf;
    s_cppSelf = nullptr;
    TBObjectBase* accessor = NewAccessor(nullptr, nullptr);
    auto* f = new CScriptRef(0, kMemberKindUnset);
    f->AddPointer("[[Call_Cpp_Builtin]]", reinterpret_cast<void*>(+[](TBObjectBase* self, TBObjectBase*, RValue* v) {
                      s_cppSelf = self;
                      RValue_FromReal(v, 12);
                  }),
                  0);
    RValue_Set(&accessor->slots[0], KIND_ACCESSOR, 0);
    accessor->slots[0].obj = f;
    RValue holder = RuntimeObj(accessor);
    Accessor_Get(o, &out, &holder);
    EXPECT_EQ(out.real, 12);
    EXPECT_EQ(s_cppSelf, o);
}

TEST_F(ObjectRuntimeTest, DefaultValueReadsAGetterOnThePrototype)
{
    static auto valueOfNine = [](RValue& result, TBObjectBase*, TBObjectBase*, int, RValue*) { RValue_FromReal(&result, 9); };
    static TBObjectBase* s_valueOf;
    s_valueOf = Function_CreateNative(valueOfNine, 0, false);
    Hold("valueOf", s_valueOf);
    // The getter answers the valueOf function.
    TBObjectBase* accessor = NewAccessor(
        [](RValue& result, TBObjectBase*, TBObjectBase*, int, RValue*) { RValue_FromCachedObject(&result, s_valueOf); },
        nullptr);
    TBObjectBase* proto = HeldStruct("proto");
    Define(proto, "valueOf", RuntimeObj(accessor), 7);
    TBObjectBase* o = NewStruct();
    o->prototype = proto;
    RValue v = RuntimeObj(o);
    RValue n = Kind(KIND_UNSET);
    EXPECT_EQ(JS_ToNumber(&n, &v, false), CONVERT_DONE);
    EXPECT_EQ(n.real, 9);
    // An array-valued "valueOf" is none of the kinds a call can be looked for in.
    TBObjectBase* odd = NewStruct();
    RValue array = Kind(KIND_ARRAY);
    Define(odd, "valueOf", array, 7);
    v = RuntimeObj(odd);
    EXPECT_EQ(RaisedMessage([&] { JS_ToNumber(&n, &v, false); }), "unhandled type for JS_IsCallable 2");
}

TEST_F(ObjectRuntimeTest, StructText)
{
    TBObjectBase* empty = NewStruct();
    RValue text = Kind(KIND_UNDEFINED);
    Struct_ToString(&text, empty);
    EXPECT_STREQ(RValue_StringText(&text), "{  }");

    TBObjectBase* o = HeldStruct("o");
    Define(o, "u", Kind(KIND_UNDEFINED), 7);
    Define(o, "gone", Kind(KIND_UNSET), 7);
    Struct_ToString(&text, o);
    EXPECT_STREQ(RValue_StringText(&text), "{ u : undefined }");

    // Through the value text, a struct that holds itself shows the warning inside.
    TBObjectBase* me = HeldStruct("me");
    Define(me, "me", RuntimeObj(me), 7);
    TextOutput out;
    RValue v = RuntimeObj(me);
    RValue_ToString(&out, &v);
    EXPECT_STREQ(out.start, "{ me : \"Warning: recursive struct found\" }");
    Memory_Free(out.start);
    RValue_FreeIfRef(&text);
}

TEST_F(ObjectRuntimeTest, ArgumentsObject)
{
    TBObjectBase* f = Function_CreateNative(Record, 3, false);
    Hold("f", f);
    RValue given = String("first");
    RValue a = Kind(KIND_UNSET);
    Arguments_Create(&a, f, 1, &given, false);
    RValue_FreeIfRef(&given);
    ASSERT_EQ(RValue_Kind(&a), KIND_OBJECT);
    TBObjectBase* args = a.obj;
    Hold("args", args);
    EXPECT_STREQ(args->className, "Arguments");
    EXPECT_EQ(args->prototype, g_pObjectPrototype);

    EXPECT_EQ(Own(args, "length").real, 1);
    EXPECT_EQ(Own(args, "length").flags, kAttributesRuntime);
    EXPECT_EQ(Own(args, "0").text, "first");
    EXPECT_EQ(Own(args, "").text, "first"); // the empty name is index 0
    EXPECT_EQ(Own(args, "2").kind, KIND_UNDEFINED);  // backed up to the declared length
    EXPECT_EQ(Own(args, "3").kind, KIND_UNSET);
    EXPECT_EQ(Own(args, "callee").obj, f);
    EXPECT_EQ(Own(args, "callee").flags, kAttributesRuntime);

    // Writes and deletes by index go to the backing slots.
    RValue nine = Number(9);
    JS_SetPropertyByName(args, &nine, "1", true);
    EXPECT_EQ(Own(args, "1").real, 9);
    RValue out = Kind(KIND_UNDEFINED);
    Member_DeleteDefault(args, &out, "1", true);
    EXPECT_EQ(out.real, 1);
    EXPECT_EQ(Own(args, "1").kind, KIND_UNDEFINED);
    Member_DeleteDefault(args, &out, "3", true);
    EXPECT_EQ(out.real, 0);
    nine.flags = 7;
    Arguments_Put(args, &nine, "7"); // past the backing slots: dropped
    EXPECT_EQ(Own(args, "7").kind, KIND_UNSET);

    RValue strict = Kind(KIND_UNSET);
    Arguments_Create(&strict, f, 0, nullptr, true);
    EXPECT_EQ(Own(strict.obj, "callee").kind, KIND_UNSET);
    EXPECT_EQ(Own(strict.obj, "0").kind, KIND_UNDEFINED);
}

namespace {
struct ByteCodeRun {
    int runs = 0;
    TBObjectBase* self = nullptr;
    TBObjectBase* locals = nullptr;
    TBObjectBase* environment = nullptr;
    std::vector<uint32_t> kinds;
    RValue argumentsObject{};
    uint32_t flags = 0;
    bool unwind = false;
};
ByteCodeRun g_Run;

void RunByteCode(void*, TBObjectBase* self, TBObjectBase*, RValue* result, TBObjectBase* locals, int argc, RValue* args,
                 RValue* argumentsObject)
{
    ++g_Run.runs;
    g_Run.self = self;
    g_Run.locals = locals;
    g_Run.environment = locals->environment;
    g_Run.kinds.clear();
    for (int i = 0; i < argc; ++i)
        g_Run.kinds.push_back(RValue_Kind(&args[i]));
    g_Run.argumentsObject = *argumentsObject;
    g_InterpreterException.unwinding = g_Run.unwind;
    RValue_FromReal(result, 11);
}
} // namespace

TEST_F(ObjectRuntimeTest, CallsOfByteCodeFunctions)
{
    g_Run = ByteCodeRun{};
    static char code;
    auto* f = new CScriptRef(0, kMemberKindUnset);
    Hold("f", f);
    f->code = &code;
    f->AddInt("length", 3, 0);
    TBObjectBase* environment = HeldStruct("environment");
    f->environmentValue = RuntimeObj(environment);
    TBObjectBase* self = HeldStruct("self");

    RValue result = Kind(KIND_UNDEFINED);
    RValue one = Number(1);
    // Without an interpreter nothing runs.
    EXPECT_EQ(Call_FunctionObject(self, self, &result, f, 1, &one), 0);
    EXPECT_EQ(RValue_Kind(&result), KIND_UNDEFINED);

    g_ObjectRuntimeHooks.runByteCode = RunByteCode;
    g_ObjectRuntimeHooks.codeArgumentFlags = [](void*) { return g_Run.flags; };
    EXPECT_EQ(Call_FunctionObject(self, self, &result, f, 1, &one), 0);
    EXPECT_EQ(result.real, 11);
    EXPECT_EQ(g_Run.self, self);
    EXPECT_EQ(g_Run.environment, environment);
    // "length" 3 and one argument: two undefined after it.
    EXPECT_EQ(g_Run.kinds, (std::vector<uint32_t>{KIND_NUMBER, KIND_UNDEFINED, KIND_UNDEFINED}));
    EXPECT_EQ(RValue_Kind(&g_Run.argumentsObject), KIND_UNSET);
    EXPECT_EQ(g_Run.locals->className, nullptr); // the locals object was freed

    // A script that uses its arguments object gets one and keeps its locals; a bound self wins.
    g_Run.flags = CODE_FLAG_ARGUMENTS_OBJECT;
    TBObjectBase* bound = HeldStruct("bound");
    f->boundSelf = RuntimeObj(bound);
    RValue four[4] = {Number(1), Number(2), Number(3), Number(4)};
    EXPECT_EQ(Call_FunctionObject(self, self, &result, f, 4, four), 0);
    EXPECT_EQ(g_Run.self, bound);
    EXPECT_EQ(g_Run.kinds.size(), 4u);
    ASSERT_EQ(RValue_Kind(&g_Run.argumentsObject), KIND_OBJECT);
    EXPECT_EQ(Own(g_Run.argumentsObject.obj, "length").real, 4);
    EXPECT_STREQ(g_Run.locals->className, "Locals");

    g_Run.unwind = true;
    EXPECT_EQ(Call_FunctionObject(self, self, &result, f, 0, nullptr), 2);
}

TEST_F(ObjectRuntimeTest, CallIfMethodAndHasInstance)
{
    TBObjectBase* self = NewStruct();
    RValue result = Kind(KIND_UNDEFINED);
    RValue number = Number(3);
    EXPECT_EQ(Call_IfMethod(self, self, &result, &number, 0, nullptr), 1);
    EXPECT_EQ(g_Seen.calls, 0);
    RValue f = RuntimeObj(Function_CreateNative(Record, 0, false));
    Hold("f", f.obj);
    RValue arg = Number(5);
    EXPECT_EQ(Call_IfCallableOnSelf(self, &result, &f, 1, &arg), 0);
    EXPECT_EQ(g_Seen.self, self);
    EXPECT_EQ(result.real, 7);

    // Slot 0 of a function is what instanceof compares against.
    TBObjectBase* proto = HeldStruct("proto");
    TBObjectBase* middle = HeldStruct("middle", proto);
    TBObjectBase* instance = HeldStruct("instance", middle);
    RValue i = RuntimeObj(instance);
    EXPECT_EQ(Function_HasInstance(f.obj, &i), 2); // no "prototype" object yet
    *TBObjectBase_GetOwnRef(f.obj, 0) = RuntimeObj(proto);
    EXPECT_EQ(Function_HasInstance(f.obj, &i), 1);
    RValue p = RuntimeObj(proto);
    EXPECT_EQ(Function_HasInstance(f.obj, &p), 0); // the walk starts at the prototype
    EXPECT_EQ(Function_HasInstance(f.obj, &number), 0);
}

TEST_F(ObjectRuntimeTest, MembersToJSONAndMembersByKey)
{
    TBObjectBase* proto = HeldStruct("proto");
    Define(proto, "shared", Number(2), 7);
    Define(proto, "both", Number(20), 7);
    TBObjectBase* o = HeldStruct("o", proto);
    Define(o, "own", Number(1), 7);
    Define(o, "both", Number(10), 7);
    Define(o, "gone", Kind(KIND_UNSET), 7);
    Define(o, "call", RuntimeObj(Function_CreateNative(Record, 0, false)), 7);

    EXPECT_EQ(JS_MembersToJSON(o), nullptr); // no value-to-JSON conversion yet
    g_ObjectRuntimeHooks.valueToJSON = [](const RValue* v) { return json_object_new_double(RValue_GetReal(v)); };
    json_object* json = JS_MembersToJSON(o);
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(json_object_object_length(json), 3);
    json_object* member = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(json, "own", &member));
    EXPECT_EQ(json_object_get_double(member), 1);
    ASSERT_TRUE(json_object_object_get_ex(json, "both", &member));
    EXPECT_EQ(json_object_get_double(member), 20); // a later level replaces the earlier one
    json_object_put(json);

    RValue v = RuntimeObj(o);
    RValue key = String("own");
    RValue out = Kind(KIND_UNSET);
    EXPECT_TRUE(JS_GetMemberByKey(&v, &key, &out));
    EXPECT_EQ(out.real, 1);
    RValue_FreeIfRef(&key);
    Define(o, "5", Number(55), 7);
    RValue five = Number(5);
    EXPECT_TRUE(JS_GetMemberByKey(&v, &five, &out));
    EXPECT_EQ(out.real, 55);
    key = String("shared"); // own members only
    EXPECT_FALSE(JS_GetMemberByKey(&v, &key, &out));
    EXPECT_FALSE(JS_GetMemberByKey(&five, &key, &out));
    RValue_FreeIfRef(&key);
}
