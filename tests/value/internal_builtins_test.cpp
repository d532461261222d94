#include "object_support.h"
#include "value_cases.h"

#include "code/internal_builtins.h"
#include "value/code_hooks.h"
#include "value/console.h"
#include "value/exception.h"
#include "value/object_runtime.h"

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

RValue Obj(TBObjectBase* object)
{
    RValue v;
    RValue_FromCachedObject(&v, object);
    return v;
}

CInstance* AsInstance(TBObjectBase* object)
{
    return reinterpret_cast<CInstance*>(object);
}

// Calls a routine as the built-in call does: the result undefined on entry.
RValue Call(TRoutine routine, TBObjectBase* self, std::initializer_list<RValue> args, TBObjectBase* other = nullptr)
{
    RValue result = Kind(KIND_UNDEFINED);
    std::vector<RValue> values(args);
    routine(result, AsInstance(self), AsInstance(other), int(values.size()), values.data());
    return result;
}

void Nothing(RValue&, TBObjectBase*, TBObjectBase*, int, RValue*) {}

// A constructor of the game's script shape: records the self it constructs.
struct Constructed {
    int calls = 0;
    TBObjectBase* self = nullptr;
    TBObjectBase* other = nullptr;
    int argc = -1;
    int methodsMade = 0;
};
Constructed g_Constructed;

RValue* ConstructorBody(TBObjectBase* self, TBObjectBase* other, RValue* result, int argc, RValue**)
{
    ++g_Constructed.calls;
    g_Constructed.self = self;
    g_Constructed.other = other;
    g_Constructed.argc = argc;
    return result;
}

TBObjectBase* g_StaticStruct = nullptr;
TBObjectBase* g_MethodMade = nullptr;

// The built-in `method` (undefined or a null object, script id): a constructor method for script 4.
void MakeMethod(RValue& result, TBObjectBase*, TBObjectBase*, int, RValue* args)
{
    ++g_Constructed.methodsMade;
    auto* method = new CScriptRef(0, kMemberKindUnset);
    method->script = ConstructorBody;
    method->newPrototype = g_StaticStruct;
    if (args[1].real == 100004)
        method->objectFlags |= OBJECT_FLAG_CONSTRUCTOR;
    g_MethodMade = method;
    RValue_FromCachedObject(&result, method);
}

class InternalBuiltinsTest : public CollectorTest {
protected:
    InternalBuiltinsTest()
    {
        g_Constructed = Constructed{};
        g_StaticStruct = NewStruct();
        Hold("static", g_StaticStruct);
        g_ObjectHooks.scriptExists = [](int index) { return index == 4 || index == 5; };
        g_InternalBuiltinHooks.scriptName = [](int index) { return index == 4 ? "ovl_Script_Point" : "ovl_Script_Flat"; };
        g_InternalBuiltinHooks.functionScriptName = [](const CScriptRef* f) {
            return f == g_MethodMade ? "ovl_Script_Point" : nullptr;
        };
        g_ValueCodeHooks.builtinMethod = MakeMethod;
    }
    ~InternalBuiltinsTest() override
    {
        g_InternalBuiltinHooks = {};
        g_ValueCodeHooks = {};
        g_ObjectRuntimeHooks = {};
        g_ConsoleSettings = ConsoleSettings{};
        RValue_Reset(&g_InterpreterException.pending);
        g_InterpreterException.isPending = false;
    }

    // The global variable of that name, unset when none.
    static RValue Global(const char* name)
    {
        int id = Variable_FindName(g_pGlobalObject, name);
        const RValue* cell = id >= 0 ? TBObjectBase_FindSlot(g_pGlobalObject, id) : nullptr;
        return cell != nullptr ? *cell : Kind(KIND_UNSET);
    }
};

} // namespace

TEST_F(InternalBuiltinsTest, NewOnAScriptMakesItsMethodOnce)
{
    TBObjectBase* self = HeldStruct("self");
    RValue made = Call(Struct_New, self, {Number(100004), Number(1), Number(2)});
    ASSERT_EQ(RValue_Kind(&made), KIND_OBJECT);
    TBObjectBase* point = made.obj;
    Hold("point", point);
    EXPECT_EQ(g_Constructed.calls, 1);
    EXPECT_EQ(g_Constructed.self, point);
    EXPECT_EQ(g_Constructed.other, self);
    EXPECT_EQ(g_Constructed.argc, 2);
    EXPECT_EQ(point->prototype, g_StaticStruct);
    EXPECT_STREQ(point->className, "ovl_Script_Point");
    EXPECT_STREQ(g_StaticStruct->className, "ovl_Script_Point");
    // The method now lives in the global "Point" (attributes 0) and serves the next new.
    RValue global = Global("Point");
    ASSERT_EQ(RValue_Kind(&global), KIND_OBJECT);
    EXPECT_EQ(global.obj, g_MethodMade);
    EXPECT_EQ(global.flags, 0u);
    RValue again = Call(Struct_New, self, {Number(100004)});
    EXPECT_EQ(g_Constructed.methodsMade, 1);
    EXPECT_EQ(g_Constructed.calls, 2);
    EXPECT_EQ(g_Constructed.self, again.obj);
}

TEST_F(InternalBuiltinsTest, NewRefusesWhatIsNoConstructor)
{
    TBObjectBase* self = NewStruct();
    // Script 5's method lacks the constructor flag.
    EXPECT_EQ(RaisedMessage([&] { Call(Struct_New, self, {Number(100005)}); }),
              "target function for 'new' must be a constructor");
    EXPECT_EQ(RaisedMessage([&] { Call(Struct_New, self, {Number(100009)}); }),
              "Trying to construct something that isn't a function");
    EXPECT_EQ(RaisedMessage([&] { Call(Struct_New, self, {Obj(NewStruct())}); }),
              "Trying to construct something that isn't a function");
    // A missing constructor: the reference error has no text outside the interpreter, then the report.
    EXPECT_EQ(RaisedMessage([&] { Call(Struct_New, self, {Kind(KIND_UNSET)}); }),
              "Trying to construct something that isn't a function");
    EXPECT_EQ(g_Constructed.calls, 0);
}

TEST_F(InternalBuiltinsTest, NewThroughTheConstructHook)
{
    TBObjectBase* constructor = Function_CreateNative(Nothing, 0, true);
    Hold("constructor", constructor);
    RValue made = Call(Builtin_New, nullptr, {Obj(constructor), Number(1)});
    ASSERT_EQ(RValue_Kind(&made), KIND_OBJECT);
    EXPECT_STREQ(made.obj->className, "Object");
    EXPECT_EQ(made.obj->prototype, g_pObjectPrototype);

    TBObjectBase* plain = Function_CreateNative(Nothing, 0, false);
    Hold("plain", plain);
    const struct {
        RValue f;
        const char* message;
    } refused[] = {
        {Obj(plain), "Trying to construct something that does not have a constructor"},
        {Obj(NewStruct()), "Trying to construct something that isn't a function"},
        {Number(3), "Trying to construct something which isn't an object"},
        {Kind(KIND_UNSET), ""}, // a reference error: no text outside the interpreter
    };
    for (const auto& c : refused) {
        RValue result = Number(-1);
        EXPECT_EQ(RaisedMessage([&] {
                      RValue f = c.f;
                      Builtin_New(result, nullptr, nullptr, 1, &f);
                  }),
                  c.message);
        EXPECT_EQ(result.real, -1);
    }
}

TEST_F(InternalBuiltinsTest, TypeOf)
{
    TBObjectBase* f = Function_CreateNative(Nothing, 0, false);
    Hold("f", f);
    Held text(String("t"));
    const struct {
        RValue v;
        const char* expected;
    } cases[] = {
        {Number(1), "number"},         {Int32(1), "number"},       {Int64(1), "number"},
        {Kind(KIND_REF, 5), "number"}, {text.v, "string"},         {Kind(KIND_UNDEFINED), "undefined"},
        {Kind(KIND_UNSET), "undefined"}, {Obj(f), "function"},     {Obj(NewStruct()), "object"},
        {Obj(nullptr), "object"},      {Kind(KIND_NULL), "object"}, {BoolOf(0), "boolean"},
        {Kind(KIND_ARRAY), "[[unknown]]"}, {Kind(KIND_PTR), "[[unknown]]"}, {Kind(KIND_VEC3), "[[unknown]]"},
    };
    for (const auto& c : cases) {
        Held result(Call(Builtin_TypeOf, nullptr, {c.v}));
        EXPECT_STREQ(RValue_StringText(&result.v), c.expected) << RValue_KindName(&c.v);
    }
}

TEST_F(InternalBuiltinsTest, InstanceOf)
{
    TBObjectBase* f = Function_CreateNative(Nothing, 0, true);
    Hold("f", f);
    TBObjectBase* proto = HeldStruct("proto");
    *TBObjectBase_GetOwnRef(f, 0) = Obj(proto);
    TBObjectBase* instance = HeldStruct("instance", proto);

    RValue r = Call(Builtin_InstanceOf, nullptr, {Obj(f), Obj(instance)});
    EXPECT_EQ(RValue_Kind(&r), KIND_BOOL);
    EXPECT_EQ(r.real, 1);
    r = Call(Builtin_InstanceOf, nullptr, {Obj(f), Obj(NewStruct())});
    EXPECT_EQ(r.real, 0);
    r = Call(Builtin_InstanceOf, nullptr, {Obj(f), Number(4)});
    EXPECT_EQ(RValue_Kind(&r), KIND_BOOL);
    EXPECT_EQ(r.real, 0);
    r = Call(Builtin_InstanceOf, nullptr, {Obj(nullptr), Obj(instance)});
    EXPECT_EQ(RValue_Kind(&r), KIND_BOOL);
    EXPECT_EQ(r.real, 0);
    // A missing operand stops with the result as it was.
    r = Call(Builtin_InstanceOf, nullptr, {Obj(f), Kind(KIND_UNSET)});
    EXPECT_EQ(RValue_Kind(&r), KIND_UNDEFINED);
    r = Call(Builtin_InstanceOf, nullptr, {Kind(KIND_UNSET), Obj(instance)});
    EXPECT_EQ(RValue_Kind(&r), KIND_UNDEFINED);

    auto* noHook = new CScriptRef(0, kMemberKindUnset);
    Hold("noHook", noHook);
    TBObjectBase* noPrototype = Function_CreateNative(Nothing, 0, true);
    Hold("noPrototype", noPrototype);
    const struct {
        RValue f;
        const char* message;
    } refused[] = {
        {Number(1), "Trying to look for instances of something which isn't an object"},
        {Obj(instance), "Trying to find instances of something which isn't a function (2)"},
        {Obj(noHook), "Trying to find instances of something which isn't a function (1)"},
        {Obj(noPrototype), "Left-hand side of instanceof is not an object"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(RaisedMessage([&] { Call(Builtin_InstanceOf, nullptr, {c.f, Obj(instance)}); }), c.message);
}

TEST_F(InternalBuiltinsTest, NewPropertyAndNewObject)
{
    static int s_set;
    s_set = 0;
    TBObjectBase* setter = Function_CreateNative([](RValue&, TBObjectBase*, TBObjectBase*, int, RValue* args) {
        s_set = int(args[0].real);
    }, 1, false);
    TBObjectBase* getter = Function_CreateNative([](RValue& result, TBObjectBase*, TBObjectBase*, int, RValue*) {
        RValue_FromReal(&result, 5);
    }, 0, false);
    Hold("setter", setter);
    Hold("getter", getter);
    RValue accessor = Call(Builtin_NewProperty, nullptr, {Obj(setter), Obj(getter)});
    ASSERT_EQ(RValue_Kind(&accessor), KIND_OBJECT);
    TBObjectBase* a = accessor.obj;
    EXPECT_EQ(a->objectKind, kObjectKindPropertyPair);
    EXPECT_EQ(RValue_Kind(&a->slots[0]), KIND_ACCESSOR);
    EXPECT_EQ(a->slots[0].obj, getter);
    EXPECT_EQ(a->slots[1].obj, setter);

    Held x(String("x")), y(String("y"));
    RValue made = Call(Builtin_NewObject, nullptr, {x.v, accessor, y.v, Number(2)});
    ASSERT_EQ(RValue_Kind(&made), KIND_OBJECT);
    TBObjectBase* o = made.obj;
    Hold("o", o);
    RValue v;
    JS_GetWithAccessor(o, &v, "x");
    EXPECT_EQ(v.real, 5);
    RValue nine = Number(9);
    JS_SetPropertyByName(o, &nine, "x", true);
    EXPECT_EQ(s_set, 9);
    JS_InvokeGetHook(o, &v, "y");
    EXPECT_EQ(v.real, 2);
    EXPECT_EQ(v.flags, kAttributesScript);
}

TEST_F(InternalBuiltinsTest, ArrayLiteralAndPlainValues)
{
    ArrayJar jar;
    TBObjectBase* self = HeldStruct("self");
    void* owner = &jar;
    g_CurrentArrayOwner = owner;
    Held text(String("s"));
    RValue array = Call(Array_NewFromArgs, self, {Number(1), text.v, Number(3)});
    jar.Keep(array);
    ASSERT_EQ(RValue_Kind(&array), KIND_ARRAY);
    EXPECT_EQ(array.arr->length, 3);
    EXPECT_EQ(array.arr->count, 2); // counted as shared
    EXPECT_EQ(array.arr->owner, nullptr);
    EXPECT_EQ(array.arr->items[0].real, 1);
    EXPECT_STREQ(RValue_StringText(&array.arr->items[1]), "s");
    EXPECT_EQ(g_CurrentArrayOwner, owner);
    g_CurrentArrayOwner = nullptr;
    RValue empty = Call(Array_NewFromArgs, self, {});
    jar.Keep(empty);
    EXPECT_EQ(empty.arr->length, 0);

    TBObjectBase* other = NewStruct();
    EXPECT_EQ(Call(Builtin_This, self, {}, other).obj, self);
    EXPECT_EQ(Call(Builtin_Other, self, {}, other).obj, other);
    EXPECT_EQ(Call(Builtin_Global, self, {}).obj, g_pGlobalObject);
    EXPECT_EQ(Call(Builtin_GlobalScope, self, {}).obj, g_pGCRootContainer);
    RValue null = Call(Builtin_Null, self, {});
    EXPECT_EQ(RValue_Kind(&null), KIND_NULL);
    RValue nullObject = Call(Builtin_NullObject, self, {});
    EXPECT_EQ(RValue_Kind(&nullObject), KIND_OBJECT);
    EXPECT_EQ(nullObject.obj, nullptr);
    RValue none = Call(Builtin_GetInstance, self, {Number(-3)});
    EXPECT_EQ(RValue_Kind(&none), KIND_OBJECT);
    EXPECT_EQ(none.obj, nullptr);
    g_ObjectRuntimeHooks.targetGetFirst = [](TBObjectBase*, TBObjectBase* o, int target) { return target == -2 ? o : nullptr; };
    EXPECT_EQ(Call(Builtin_GetInstance, self, {Number(-2)}, other).obj, other);

    RValue held[1] = {String("gone")};
    RValue result = Number(1);
    Builtin_Delete(result, nullptr, nullptr, 1, held);
    EXPECT_EQ(RValue_Kind(&held[0]), KIND_UNDEFINED);
    EXPECT_EQ(RValue_Kind(&result), KIND_UNDEFINED);
}

TEST_F(InternalBuiltinsTest, CopyStaticLinksTheStaticStruct)
{
    TBObjectBase* statics = HeldStruct("statics");
    static TBObjectBase* s_statics;
    s_statics = statics;
    g_InternalBuiltinHooks.scriptStaticStruct = [](int index) { return index == 4 ? s_statics : nullptr; };
    TBObjectBase* proto = HeldStruct("proto");
    TBObjectBase* self = HeldStruct("self", proto);
    Call(Builtin_CopyStatic, self, {Number(100004)});
    EXPECT_EQ(proto->prototype, statics);
    proto->prototype = nullptr;
    Call(Builtin_CopyStatic, self, {Number(4)}); // the bare index names the same script
    EXPECT_EQ(proto->prototype, statics);
    proto->prototype = nullptr;
    Call(Builtin_CopyStatic, self, {Number(100005)}); // no static struct
    EXPECT_EQ(proto->prototype, nullptr);
    // A link that would close a loop is not made.
    self->prototype = statics;
    statics->prototype = nullptr;
    Call(Builtin_CopyStatic, self, {Number(100004)});
    EXPECT_EQ(statics->prototype, nullptr);
}

TEST_F(InternalBuiltinsTest, PrintFailAndThrow)
{
    static std::string s_printed;
    s_printed.clear();
    g_ConsoleSettings.quiet = true;
    g_ConsoleSettings.debuggerOutput = [](const char* text) { s_printed += text; };
    Held percent(String("100% %d %s\n"));
    Call(Builtin_Print, nullptr, {percent.v});
    EXPECT_EQ(s_printed, "100% %d %s\n");

    EXPECT_EQ(RaisedMessage([&] { Call(Builtin_Fail, nullptr, {percent.v}); }), "100% %d %s\n");
    EXPECT_EQ(RaisedMessage([&] { Call(Builtin_Fail, nullptr, {Number(3)}); }), "3");

    // Outside interpreted code a thrown value finds no handler.
    Held boom(String("boom"));
    EXPECT_EQ(RaisedMessage([&] { Call(Builtin_Throw, nullptr, {boom.v}); }),
              "Unable to find a handler for exception boom\n");
    EXPECT_TRUE(g_InterpreterException.isPending);
    // A finally block ending with it pending searches again and hands the value on.
    RValue result = Kind(KIND_UNDEFINED);
    EXPECT_EQ(RaisedMessage([&] { Builtin_FinishFinally(result, nullptr, nullptr, 0, nullptr); }),
              "Unable to find a handler for exception boom\n");
    Call(Builtin_FinishCatch, nullptr, {});
    EXPECT_FALSE(g_InterpreterException.isPending);
    result = Number(4);
    Builtin_FinishFinally(result, nullptr, nullptr, 0, nullptr); // nothing pending: left alone
    EXPECT_EQ(result.real, 4);
}

TEST_F(InternalBuiltinsTest, RegisteredInTheirOrder)
{
    BuiltinFunction_FreeTable();
    JS_RegisterInternalFunctions();
    const char* const names[] = {
        "@@NewOVLObject@@", "@@NewOVLArray@@", "@@This@@", "@@Global@@", "@@try_hook@@", "@@try_unhook@@",
        "@@throw@@", "@@finish_catch@@", "@@finish_finally@@", "$PRINT", "$FAIL", "$ERROR", "ERROR", "testFailed",
        "@@typeof@@", "@@new@@", "@@delete@@", "exception_unhandled_handler", "@@instanceof@@", "@@Null@@",
        "@@NullObject@@", "@@Other@@", "@@GetInstance@@", "@@GlobalScope@@", "@@NewObject@@", "@@NewProperty@@",
        "@@CopyStatic@@",
    };
    const int counts[] = {0, 0, 0, 0, 2, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_EQ(BuiltinFunction_Count(), int(std::size(names)));
    for (int id = 0; id < BuiltinFunction_Count(); ++id) {
        BuiltinFunctionEntry* entry;
        TRoutine routine;
        int argc;
        ASSERT_TRUE(BuiltinFunction_GetEntry(id, &entry, &routine, &argc));
        EXPECT_STREQ(entry->name, names[id]);
        EXPECT_EQ(argc, counts[id]) << names[id];
        if (id >= 10 && id <= 13) { // one routine for the four failure names
            EXPECT_EQ(routine, Builtin_Fail);
        }
    }
    BuiltinFunction_FreeTable();
}
