#include "value_support.h"

#include "../core/child_process.h"

#include "value/code_hooks.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/exception.h"
#include "value/object.h"
#include "value/value_text.h"

#include <cstdio>
#include <string>

namespace {

// A member of a struct by name, or unset.
RValue Member(TBObjectBase* object, const char* name)
{
    RValue* cell = TBObjectBase_FindMember(object, name);
    RValue v;
    RValue_InitUnset(&v);
    if (cell != nullptr)
        v = *cell;
    return v;
}

const std::string kRow(92, '#');

// A runner error raised inside two frames of the game's code.
TBOVLException RaiseInFrames()
{
    StackFrame outer, inner;
    StackFrame_Push(&outer, "ovl_Object_o_hero_Step_0", 12);
    StackFrame_Push(&inner, "ovl_Script_hurt", 3);
    try {
        Error_Report("hp is %s", "gone");
    } catch (const TBOVLException& e) {
        StackFrame_Pop(&inner);
        StackFrame_Pop(&outer);
        return e;
    }
    ADD_FAILURE() << "no exception";
    return {};
}

// Child processes end through _exit with the code, standard output flushed.
void EndChild(int code)
{
    std::fflush(stdout);
    _exit(code);
}

// A runner error raised in the parent, with the reporter reset around it.
TBOVLException RaisedError()
{
    ReporterState reporter;
    return RaiseInFrames();
}

// Ends the process through the uncaught-exception path in a child, headless,
// after the setup; the child's exit code and standard output.
template <class Setup>
ChildRun RunUncaught(const TBOVLException& e, Setup setup)
{
    return RunInChild([&] {
        ReporterState reporter;
        g_Headless = true;
        g_ValueCodeHooks.endProcess = EndChild;
        setup();
        Exception_Unhandled(e);
        return 99; // never reached
    });
}

} // namespace

TEST(Exception, RunnerErrorIsAStructWithItsFields)
{
    ReporterState reporter;
    TBOVLException e = RaiseInFrames();
    static_assert(sizeof(e.value) == 16);
    ASSERT_EQ(e.value.kind, KIND_OBJECT);
    TBObjectBase* s = e.value.obj;
    ASSERT_NE(s, nullptr);
    GC_AddRootObject(s);
    EXPECT_STREQ(s->className, "TBOVLException");
    EXPECT_EQ(TBObjectBase_GetKind(s), kObjectKindStruct);

    RValue message = Member(s, "message");
    EXPECT_STREQ(RValue_StringText(&message), "hp is gone");
    EXPECT_EQ(message.flags, 0u);
    RValue longMessage = Member(s, "longMessage");
    EXPECT_EQ(RValue_StringText(&longMessage), e.longMessage);
    EXPECT_NE(e.longMessage.find("hp is gone"), std::string::npos);
    RValue script = Member(s, "script");
    EXPECT_STREQ(RValue_StringText(&script), "ovl_Script_hurt");
    RValue line = Member(s, "line");
    EXPECT_EQ(line.kind, KIND_NUMBER);
    EXPECT_EQ(line.real, 0);
    RValue trace = Member(s, "stacktrace");
    ASSERT_EQ(trace.kind, KIND_ARRAY);
    ASSERT_EQ(trace.arr->length, 2);
    EXPECT_STREQ(RValue_StringText(&trace.arr->items[0]), "ovl_Script_hurt (line 3)");
    EXPECT_STREQ(RValue_StringText(&trace.arr->items[1]), "ovl_Object_o_hero_Step_0 (line 12)");

    TBObjectBase* prototype = s->prototype;
    ASSERT_NE(prototype, nullptr);
    EXPECT_STREQ(prototype->className, "[[TBOVLException]]");
    EXPECT_EQ(prototype->prototype, nullptr);
    RValue toString = Member(prototype, "toString");
    ASSERT_EQ(toString.kind, KIND_OBJECT);
    EXPECT_EQ(TBObjectBase_GetKind(toString.obj), kObjectKindCallable);
    GC_RemoveRootObject(s);
}

TEST(Exception, UncaughtWithoutHandlerFramesTheTextAndExitsWith1)
{
    TBOVLException e = RaisedError();
    ChildRun run = RunUncaught(e, [] {});
    EXPECT_EQ(run.ExitCode(), 1);
    std::string framed = kRow + "\n" + e.longMessage + kRow + "\n" + "ovl_Script_hurt (line 3)\n" +
                         "ovl_Object_o_hero_Step_0 (line 12)\n";
    EXPECT_EQ(run.output, "ERROR!!! :: " + framed + "\n");
}

TEST(Exception, UncaughtPlainValueGoesOutAsItsText)
{
    TBOVLException thrown;
    RValue_FromReal(&thrown.value, 2.5);
    ChildRun run = RunUncaught(thrown, [] {});
    EXPECT_EQ(run.ExitCode(), 1);
    EXPECT_EQ(run.output, "ERROR!!! :: 2.5\n\n");
}

namespace {
// The script-set handler of the next test: answers 7 when given the exception struct.
void HandlerReturning7(RValue& result, TBObjectBase*, TBObjectBase*, int argc, RValue* args)
{
    bool isException = argc == 1 && args[0].kind == KIND_OBJECT && args[0].obj != nullptr &&
                       std::string(args[0].obj->className) == "TBOVLException";
    RValue_FromReal(&result, isException ? 7 : 3);
}
} // namespace

TEST(Exception, HandlerResultIsTheExitCode)
{
    TBOVLException e = RaisedError();
    ChildRun run = RunUncaught(e, [] {
        auto* handler = new CScriptRef(0, kMemberKindUnset);
        handler->builtin = HandlerReturning7;
        RValue argument, old;
        RValue_Set(&argument, KIND_OBJECT, 0);
        argument.obj = handler;
        RValue_Set(&old, KIND_UNDEFINED, 0);
        F_ExceptionUnhandledHandler(&old, nullptr, nullptr, 1, &argument);
    });
    EXPECT_EQ(run.ExitCode(), 7);
    EXPECT_EQ(run.output.find("ERROR!!!"), std::string::npos); // no fatal path, no dialog
}

TEST(Exception, SettingTheHandler)
{
    ReporterState reporter;
    g_ObjectHooks.builtinFunctionCount = [] { return 10; };
    g_ObjectHooks.scriptExists = [](int index) { return index == 2; };
    RValue result, argument = Number(100009);
    RValue_Set(&result, KIND_UNDEFINED, 0);
    EXPECT_EQ(RaisedMessage([&] { F_ExceptionUnhandledHandler(&result, nullptr, nullptr, 1, &argument); }),
              "attempting to call invalid function with script index 100009");
    RValue text = String("x");
    EXPECT_EQ(RaisedMessage([&] { F_ExceptionUnhandledHandler(&result, nullptr, nullptr, 1, &text); }),
              "argument needs to be callable");
    RValue_FreeIfRef(&text);

    // A valid index becomes an unbound method through the built-in `method`.
    g_ValueCodeHooks.builtinMethod = [](RValue& r, TBObjectBase*, TBObjectBase*, int, RValue* args) {
        RValue_FromInt64(&r, RValue_GetInt64(&args[1]) + 1000);
    };
    argument = Number(100002);
    F_ExceptionUnhandledHandler(&result, nullptr, nullptr, 1, &argument);
    EXPECT_EQ(result.kind, KIND_UNDEFINED); // the previous handler
    EXPECT_EQ(g_UnhandledExceptionHandler.i64, 101002);
    // undefined clears it and hands back the previous one.
    RValue undefined;
    RValue_Set(&undefined, KIND_UNDEFINED, 0);
    F_ExceptionUnhandledHandler(&result, nullptr, nullptr, 1, &undefined);
    EXPECT_EQ(result.i64, 101002);
    EXPECT_EQ(g_UnhandledExceptionHandler.kind, KIND_UNDEFINED);
    g_ObjectHooks = {};
    g_ValueCodeHooks = {};
}

TEST(Exception, HandlerSearchOutsideInterpretedCode)
{
    ReporterState reporter;
    RValue text = String("boom");
    EXPECT_EQ(RaisedMessage([&] { Exception_ThrowValue(&text); }), "Unable to find a handler for exception boom\n");
    RValue_FreeIfRef(&text);

    // A runner error's struct travels on as a native exception.
    TBOVLException e = RaiseInFrames();
    GC_AddRootObject(e.value.obj);
    try {
        Exception_ThrowValue(&e.value);
        ADD_FAILURE() << "no exception";
    } catch (const TBOVLException& again) {
        EXPECT_EQ(again.value.obj, e.value.obj);
    }
    // A reference error has no prototype and so no text: nothing is reported.
    EXPECT_EQ(RaisedMessage([] { Error_ThrowReferenceError("no constructor"); }), "");
    GC_RemoveRootObject(e.value.obj);
    RValue_Set(&g_InterpreterException.pending, KIND_UNDEFINED, 0);
    g_InterpreterException.isPending = false;
}
