#include "value/exception.h"

#include "value/code_hooks.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/js_convert.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/object_runtime.h"

#include <algorithm>
#include <cstdlib>

RValue g_UnhandledExceptionHandler = {{0.0}, 0, KIND_UNDEFINED};
InterpreterExceptionState g_InterpreterException = {{{0.0}, 0, KIND_UNDEFINED}, false, false, nullptr};
bool (*g_InterpreterFindHandler)() = nullptr;
void (*g_InterpreterTryHook)(int32_t, int32_t) = nullptr;
void (*g_InterpreterTryUnhook)() = nullptr;

void TBOVLException_Throw(TBOVLException* result, const char* message, const char* longMessage,
                          const char* script, int line, char** stacktrace, int count)
{
    if (message == nullptr)
        message = "";
    ExceptionStruct_Create(&result->value, message, longMessage, script, line, stacktrace, count);
    result->message = message;
    result->longMessage = longMessage != nullptr ? longMessage : "";
    result->script = script != nullptr ? script : "";
    result->line = line;
    result->stacktrace.clear();
    for (int i = 0; i < count; ++i) {
        result->stacktrace.emplace_back(stacktrace[i] != nullptr ? stacktrace[i] : "");
        Memory_Free(stacktrace[i]);
    }
}

namespace {

bool IsExceptionStruct(const RValue* v)
{
    return RValue_Kind(v) == KIND_OBJECT && v->obj != nullptr && Object_HasClassName(v->obj, "TBOVLException");
}

// A runner error's long message and stack trace; false for any other value.
bool RunnerErrorText(const TBOVLException& e, std::string* longMessage, std::vector<std::string>* trace)
{
    if (IsExceptionStruct(&e.value)) {
        RValue member;
        RValue_Set(&member, KIND_UNDEFINED, 0);
        if (Object_GetMemberByName(e.value.obj, "longMessage", &member) && RValue_Kind(&member) == KIND_STRING)
            *longMessage = RValue_StringText(&member);
        RValue_FreeIfRef(&member);
        RValue_Set(&member, KIND_UNDEFINED, 0);
        if (Object_GetMemberByName(e.value.obj, "stacktrace", &member) && RValue_Kind(&member) == KIND_ARRAY &&
            member.arr != nullptr)
            for (int i = 0; i < member.arr->length; ++i)
                trace->emplace_back(RValue_StringText(&member.arr->items[i]));
        RValue_FreeIfRef(&member);
        return true;
    }
    return false;
}

[[noreturn]] void EndProcess(int code)
{
    if (g_ValueCodeHooks.endProcess != nullptr)
        g_ValueCodeHooks.endProcess(code);
    std::exit(code);
}

} // namespace

void Exception_Unhandled(const TBOVLException& exception)
{
    int code = 1;
    if (JS_IsCallable(&g_UnhandledExceptionHandler)) {
        RValue result;
        RValue_FromReal(&result, 1);
        RValue argument = exception.value; // arguments are a bitwise copy
        if (g_ValueCodeHooks.callMethod != nullptr)
            g_ValueCodeHooks.callMethod(&g_UnhandledExceptionHandler, g_pGlobalObject, g_pGlobalObject, &result, 1,
                                        &argument);
        else
            Call_FunctionObject(g_pGlobalObject, g_pGlobalObject, &result, g_UnhandledExceptionHandler.obj, 1,
                                &argument);
        g_ErrorSuppress = true; // for good: nothing may stop the way out now
        code = RValue_GetInt32(&result);
        RValue_FreeIfRef(&result);
    } else {
        TErrStreamConsole text;
        std::string longMessage;
        std::vector<std::string> trace;
        if (RunnerErrorText(exception, &longMessage, &trace)) {
            char row[kRowOfHashes + 1];
            std::fill(row, row + kRowOfHashes, '#');
            row[kRowOfHashes] = '\0';
            text.Output("%s\n%s%s\n", row, longMessage.c_str(), row);
            for (const std::string& entry : trace)
                text.Output("%s\n", entry.c_str());
        } else {
            RValue converted;
            if (JS_ToString(&converted, &exception.value) == CONVERT_DONE && RValue_Kind(&converted) == KIND_STRING)
                text.Output("%s\n", RValue_StringText(&converted));
            RValue_FreeIfRef(&converted);
        }
        Error_Fatal(text.Text(), true);
    }
    EndProcess(code);
}

void F_ExceptionUnhandledHandler(RValue* result, TBObjectBase* self, TBObjectBase* other, int argc, RValue* args)
{
    RValue argument;
    RValue_Set(&argument, KIND_UNDEFINED, 0);
    if (argc > 0)
        argument = args[0];
    RValue handler;
    RValue_CopyInit(&handler, &argument);
    if (RValue_IsNumericKind(argument.kind)) {
        // A function by index becomes an unbound method.
        if (RValue_IsCallable(&argument) && g_ValueCodeHooks.builtinMethod != nullptr) {
            RValue methodArgs[2];
            RValue_Set(&methodArgs[0], KIND_UNDEFINED, 0);
            methodArgs[1] = argument;
            RValue_Set(&handler, KIND_UNDEFINED, 0);
            g_ValueCodeHooks.builtinMethod(handler, self, other, 2, methodArgs);
        } else if (!RValue_IsCallable(&argument)) {
            Error_Report("attempting to call invalid function with script index %d", RValue_GetInt32(&argument));
        }
    } else if (RValue_Kind(&argument) != KIND_UNDEFINED && !RValue_IsCallable(&argument)) {
        RValue_FreeIfRef(&handler);
        Error_Report("argument needs to be callable");
        RValue_CopyInit(&handler, &argument); // errors suppressed: stored all the same
    }
    RValue old = g_UnhandledExceptionHandler;
    if (RValue_Kind(&old) == KIND_OBJECT && old.obj != nullptr)
        Object_SetRoot(old.obj, false);
    if (RValue_Kind(&handler) == KIND_OBJECT && handler.obj != nullptr)
        Object_SetRoot(handler.obj, true);
    g_UnhandledExceptionHandler = handler; // takes over the reference
    *result = old;                         // so does the result
}

void Exception_ThrowValue(const RValue* value)
{
    RValue_Assign(&g_InterpreterException.pending, value);
    g_InterpreterException.isPending = true;
    Exception_FindHandler();
}

void Exception_FindHandler()
{
    if (g_InterpreterFindHandler != nullptr && g_InterpreterFindHandler())
        return;
    g_InterpreterException.unwinding = false;
    const RValue* pending = &g_InterpreterException.pending;
    if (IsExceptionStruct(pending)) {
        TBOVLException exception;
        RValue_CopyInit(&exception.value, pending);
        throw exception;
    }
    RValue converted;
    if (JS_ToString(&converted, pending) != CONVERT_DONE || RValue_Kind(&converted) != KIND_STRING) {
        RValue_FreeIfRef(&converted);
        return; // no text (an error object without a prototype): nothing to report
    }
    std::string text = RValue_StringText(&converted);
    RValue_FreeIfRef(&converted);
    RValue callstack;
    RValue_Set(&callstack, KIND_UNDEFINED, 0);
    bool hasCallstack = RValue_Kind(pending) == KIND_OBJECT && pending->obj != nullptr &&
                        Object_GetMemberByName(pending->obj, "callstack", &callstack);
    std::string stack = hasCallstack && RValue_Kind(&callstack) == KIND_STRING ? RValue_StringText(&callstack) : "";
    RValue_FreeIfRef(&callstack);
    if (hasCallstack)
        Error_Report("Unable to find a handler for exception %s\n%s\n", text.c_str(), stack.c_str());
    else
        Error_Report("Unable to find a handler for exception %s\n", text.c_str());
}

void Exception_FinishCatch()
{
    g_InterpreterException.isPending = false;
    g_InterpreterException.resumeFrame = nullptr;
}

void Exception_FinishFinally(RValue* result)
{
    if (!g_InterpreterException.isPending)
        return;
    Exception_FindHandler();
    *result = g_InterpreterException.pending;
}

void Error_ThrowReferenceError(const char* message)
{
    RValue text;
    RValue_CreateString(&text, message);
    RValue error;
    Exception_CreateError("ReferenceError", nullptr, &error, 1, &text);
    RValue_FreeIfRef(&text);
    Exception_ThrowValue(&error);
    RValue_FreeIfRef(&error);
}
