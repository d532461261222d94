// The runtime's internal built-in functions: reserved names in the built-in
// function table through which the game's code ("@@NewOVLObject@@" for new,
// "@@NewOVLArray@@" for array literals, "@@This@@", "@@Other@@") and the
// byte-code interpreter reach the script object runtime. They are called by
// id like any other built-in.
#pragma once

#include "code/builtin_functions.h"

struct CScriptRef;
struct TBObjectBase;

// What they ask of the script table; while a hook is missing the built-in
// goes on as when the table does not have what it asks for.
struct InternalBuiltinHooks {
    const char* (*scriptName)(int index);           // the script's name ("ovl_Script_..."), null when none
    TBObjectBase* (*scriptStaticStruct)(int index); // the static struct the script's code entry has, null when none
    const char* (*functionScriptName)(const CScriptRef* function); // the script a method runs, null when none
};
extern InternalBuiltinHooks g_InternalBuiltinHooks;

// Registers them in their fixed order (the "Tamber.." group).
void JS_RegisterInternalFunctions();

// The routines, by the names they are registered under.
void Struct_New(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);        // @@NewOVLObject@@
void Array_NewFromArgs(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args); // @@NewOVLArray@@
void Builtin_This(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_Global(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_TryHook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_TryUnhook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_Throw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_FinishCatch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_FinishFinally(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_Print(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args); // $PRINT
void Builtin_Fail(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);  // $FAIL, $ERROR, ERROR, testFailed
void Builtin_TypeOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_New(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_Delete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_ExceptionUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_InstanceOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_Null(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_NullObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_Other(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_GetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_GlobalScope(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_NewObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_NewProperty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Builtin_CopyStatic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
