#include "code/internal_builtins.h"

#include "code/script_table.h"
#include "value/array.h"
#include "value/code_hooks.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/exception.h"
#include "value/gc.h"
#include "value/object_runtime.h"
#include "value/variables.h"

#include <cstring>

InternalBuiltinHooks g_InternalBuiltinHooks = {};

namespace {

constexpr size_t kScriptPrefixLength = 11; // "ovl_Script_"

// Self and other of a built-in are any object of the runtime (an instance,
// a struct): CInstance derives from TBObjectBase as its only base.
TBObjectBase* AsObject(CInstance* instance)
{
    return reinterpret_cast<TBObjectBase*>(instance);
}

const RValue kUndefinedResult = {{0.0}, 0, KIND_UNDEFINED};

// Argument i, or undefined when the call passed fewer.
const RValue* Arg(int argc, const RValue* args, int i)
{
    return i < argc ? &args[i] : &kUndefinedResult;
}

bool IsObjectValue(const RValue* v)
{
    return RValue_Kind(v) == KIND_OBJECT && v->obj != nullptr;
}

CScriptRef* AsFunction(const RValue* v)
{
    return IsObjectValue(v) && TBObjectBase_IsFunction(v->obj) ? dynamic_cast<CScriptRef*>(v->obj) : nullptr;
}

void SetObject(RValue& result, TBObjectBase* object)
{
    RValue_FreeIfRef(&result);
    RValue_FromCachedObject(&result, object);
}

// The global variable that holds a script used as a constructor: made as an
// unbound method for the script on first use.
bool ScriptConstructor(TBObjectBase* self, TBObjectBase* other, int id, RValue* out)
{
    int index = id - kScriptIdBase;
    if (g_ObjectHooks.scriptExists == nullptr || !g_ObjectHooks.scriptExists(index))
        return false;
    const char* name = g_InternalBuiltinHooks.scriptName != nullptr ? g_InternalBuiltinHooks.scriptName(index) : nullptr;
    TBObjectBase* global = g_pGlobalObject;
    if (name == nullptr || global == nullptr)
        return false;
    // Names shorter than the prefix are used whole rather than read past their end.
    const char* shortName = std::strlen(name) >= kScriptPrefixLength ? name + kScriptPrefixLength : name;
    int variable = Variable_FindName(global, shortName);
    if (const RValue* cell = variable >= 0 ? TBObjectBase_FindSlot(global, variable) : nullptr;
        cell != nullptr && RValue_Kind(cell) != KIND_UNSET) {
        *out = *cell; // the global keeps it alive
        return true;
    }
    if (g_ValueCodeHooks.builtinMethod == nullptr)
        return false; // no `method` to make one with
    RValue methodArgs[2];
    RValue_FromCachedObject(&methodArgs[0], nullptr);
    RValue_FromReal(&methodArgs[1], id);
    RValue method;
    RValue_Set(&method, KIND_UNDEFINED, 0);
    g_ValueCodeHooks.builtinMethod(method, self, other, 2, methodArgs);
    RValue* cell = TBObjectBase_GetOwnRef(global, Variable_SlotForName(global, shortName));
    {
        GCContextScope scope(global);
        RValue_Assign(cell, &method);
    }
    cell->flags = 0;
    *out = *cell;
    RValue_FreeIfRef(&method);
    return true;
}

// Restores the current array owner when the fill leaves, also by an exception.
struct ArrayOwnerScope {
    void* saved = g_CurrentArrayOwner;
    explicit ArrayOwnerScope(void* owner) { g_CurrentArrayOwner = owner; }
    ~ArrayOwnerScope() { g_CurrentArrayOwner = saved; }
    ArrayOwnerScope(const ArrayOwnerScope&) = delete;
    ArrayOwnerScope& operator=(const ArrayOwnerScope&) = delete;
};

bool OnChain(const TBObjectBase* from, const TBObjectBase* object)
{
    for (const TBObjectBase* p = from; p != nullptr; p = p->prototype)
        if (p == object)
            return true;
    return false;
}

constexpr BuiltinFunctionDef kInternalFunctions[] = {
    {"@@NewOVLObject@@", Struct_New, 0},
    {"@@NewOVLArray@@", Array_NewFromArgs, 0},
    {"@@This@@", Builtin_This, 0},
    {"@@Global@@", Builtin_Global, 0},
    {"@@try_hook@@", Builtin_TryHook, 2},
    {"@@try_unhook@@", Builtin_TryUnhook, 0},
    {"@@throw@@", Builtin_Throw, 1},
    {"@@finish_catch@@", Builtin_FinishCatch, 0},
    {"@@finish_finally@@", Builtin_FinishFinally, 0},
    {"$PRINT", Builtin_Print, 1},
    {"$FAIL", Builtin_Fail, 1},
    {"$ERROR", Builtin_Fail, 1},
    {"ERROR", Builtin_Fail, 1},
    {"testFailed", Builtin_Fail, 1},
    {"@@typeof@@", Builtin_TypeOf, 1},
    {"@@new@@", Builtin_New, 1},
    {"@@delete@@", Builtin_Delete, 1},
    {"exception_unhandled_handler", Builtin_ExceptionUnhandledHandler, 1},
    {"@@instanceof@@", Builtin_InstanceOf, 2},
    {"@@Null@@", Builtin_Null, 0},
    {"@@NullObject@@", Builtin_NullObject, 0},
    {"@@Other@@", Builtin_Other, 0},
    {"@@GetInstance@@", Builtin_GetInstance, 1},
    {"@@GlobalScope@@", Builtin_GlobalScope, 0},
    {"@@NewObject@@", Builtin_NewObject, 0},
    {"@@NewProperty@@", Builtin_NewProperty, 0},
    {"@@CopyStatic@@", Builtin_CopyStatic, 1},
};

} // namespace

void JS_RegisterInternalFunctions()
{
    BuiltinFunction_RegisterAll(kInternalFunctions);
}

void Struct_New(RValue& result, CInstance* selfInstance, CInstance* otherInstance, int argc, RValue* args)
{
    TBObjectBase* self = AsObject(selfInstance);
    RValue_FreeIfRef(&result);
    Struct_CreateObject(&result);
    TBObjectBase* object = result.obj;

    RValue f = *Arg(argc, args, 0);
    if (RValue_Kind(&f) == KIND_UNSET) {
        Error_ThrowReferenceError("Trying to find a constructor which does not exist");
    } else if (RValue_Kind(&f) != KIND_OBJECT) {
        int id = RValue_GetInt32(&f);
        if (id >= kScriptIdBase)
            ScriptConstructor(self, AsObject(otherInstance), id, &f);
    }
    CScriptRef* function = AsFunction(&f);
    if (function == nullptr) {
        Error_Report("Trying to construct something that isn't a function");
        return;
    }

    object->prototype = function->newPrototype;
    if (object->prototype != nullptr)
        GC_WriteBarrier(object, object->prototype);
    GCContextScope scope(object);
    function->boundSelf.obj = object; // the kind stays: an unbound method stays unbound
    GC_WriteBarrier(function, object);
    if (const char* name = g_InternalBuiltinHooks.functionScriptName != nullptr
                               ? g_InternalBuiltinHooks.functionScriptName(function)
                               : nullptr) {
        object->className = name;
        if (object->prototype != nullptr)
            object->prototype->className = name;
    }
    if ((function->objectFlags & OBJECT_FLAG_CONSTRUCTOR) == 0)
        Error_Report("target function for 'new' must be a constructor");

    RValue ignored;
    RValue_Set(&ignored, KIND_UNDEFINED, 0);
    int count = argc > 0 ? argc - 1 : 0;
    if (g_ValueCodeHooks.callMethod != nullptr)
        g_ValueCodeHooks.callMethod(&f, object, self, &ignored, count, args + 1);
    else
        Call_FunctionObject(object, self, &ignored, function, count, args + 1);
    RValue_FreeIfRef(&ignored);
}

void Array_NewFromArgs(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    RValue_FreeIfRef(&result);
    RefDynamicArrayOfRValue* array = RefArray_Create();
    ++array->count; // counted as shared: the first write under an owner copies it
    RValue_Set(&result, KIND_ARRAY, 0);
    result.arr = array;
    ArrayOwnerScope owner(nullptr);
    GCContextScope scope(AsObject(self));
    for (int i = argc - 1; i >= 0; --i) // the first store sizes the array
        Array_SetOwnedValue(&result, &args[i], AsObject(self), i);
}

void Builtin_This(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    SetObject(result, AsObject(self));
}

void Builtin_Global(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetObject(result, g_pGlobalObject);
}

void Builtin_Other(RValue& result, CInstance*, CInstance* other, int, RValue*)
{
    SetObject(result, AsObject(other));
}

void Builtin_NullObject(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetObject(result, nullptr);
}

void Builtin_GlobalScope(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetObject(result, g_pGCRootContainer);
}

void Builtin_Null(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_NULL, 0);
}

void Builtin_GetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    int target = RValue_GetInt32(Arg(argc, args, 0));
    SetObject(result, Target_GetFirst(AsObject(self), AsObject(other), target));
}

void Builtin_TryHook(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (g_InterpreterTryHook != nullptr)
        g_InterpreterTryHook(RValue_GetInt32(Arg(argc, args, 0)), RValue_GetInt32(Arg(argc, args, 1)));
}

void Builtin_TryUnhook(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (g_InterpreterTryUnhook != nullptr)
        g_InterpreterTryUnhook();
}

void Builtin_Throw(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Exception_ThrowValue(Arg(argc, args, 0));
}

void Builtin_FinishCatch(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Exception_FinishCatch();
}

void Builtin_FinishFinally(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Exception_FinishFinally(&result);
}

void Builtin_Print(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    DebugLogConsole.Output("%s", RValue_GetStringArg(Arg(argc, args, 0), 0));
}

void Builtin_Fail(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Error_Report("%s", RValue_GetStringArg(Arg(argc, args, 0), 0));
}

void Builtin_TypeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue* v = Arg(argc, args, 0);
    const char* name;
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_REF:
        name = "number";
        break;
    case KIND_STRING:
        name = "string";
        break;
    case KIND_UNDEFINED:
    case KIND_UNSET:
        name = "undefined";
        break;
    case KIND_OBJECT:
        name = TBObjectBase_IsFunction(v->obj) ? "function" : "object";
        break;
    case KIND_NULL:
        name = "object";
        break;
    case KIND_BOOL:
        name = "boolean";
        break;
    default:
        name = "[[unknown]]";
        break;
    }
    RValue_FreeIfRef(&result);
    RValue_CreateString(&result, name);
}

void Builtin_New(RValue& result, CInstance*, CInstance* other, int argc, RValue* args)
{
    const RValue* f = Arg(argc, args, 0);
    if (RValue_Kind(f) == KIND_UNSET) {
        Error_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    if (argc < 1 || RValue_Kind(f) != KIND_OBJECT) {
        Error_Report("Trying to construct something which isn't an object");
        return;
    }
    CScriptRef* function = AsFunction(f);
    if (function == nullptr) {
        Error_Report("Trying to construct something that isn't a function");
        return;
    }
    if (function->constructHook == nullptr) {
        Error_Report("Trying to construct something that does not have a constructor");
        return;
    }
    GCContextScope scope(function);
    function->constructHook(result, function, AsObject(other), argc - 1, args + 1);
}

void Builtin_Delete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0)
        RValue_Reset(&args[0]);
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_UNDEFINED, 0);
}

void Builtin_ExceptionUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    F_ExceptionUnhandledHandler(&result, AsObject(self), AsObject(other), argc, args);
}

void Builtin_InstanceOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue* f = Arg(argc, args, 0);
    const RValue* tested = Arg(argc, args, 1);
    if (RValue_Kind(tested) == KIND_UNSET) {
        Error_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (RValue_Kind(f) == KIND_UNSET) {
        Error_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    RValue_FreeIfRef(&result);
    RValue_FromBool(&result, false);
    if (RValue_Kind(f) != KIND_OBJECT) {
        Error_Report("Trying to look for instances of something which isn't an object");
        return;
    }
    if (f->obj == nullptr)
        return;
    CScriptRef* function = AsFunction(f);
    if (function == nullptr) {
        Error_Report("Trying to find instances of something which isn't a function (2)");
        return;
    }
    if (function->hasInstanceHook == nullptr) {
        Error_Report("Trying to find instances of something which isn't a function (1)");
        return;
    }
    int answer = function->hasInstanceHook(function, tested);
    if (answer == 2)
        Error_Report("Left-hand side of instanceof is not an object");
    else
        RValue_FromBool(&result, answer == 1);
}

void Builtin_NewObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FreeIfRef(&result);
    Struct_CreateObject(&result);
    TBObjectBase* object = result.obj;
    GCContextScope scope(object);
    for (int i = 0; i + 1 < argc; i += 2)
        object->AddValue(RValue_GetStringArg(args, i), &args[i + 1], kAttributesScript);
}

void Builtin_NewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TBObjectBase* accessor = TBObjectBase_Alloc(2, kMemberKindUnset, kObjectKindPropertyPair, true);
    // Slot 0 the getter (argument 1), slot 1 the setter (argument 0).
    const RValue* parts[2] = {Arg(argc, args, 1), Arg(argc, args, 0)};
    for (int i = 0; i < 2; ++i) {
        RValue* slot = TBObjectBase_FindSlot(accessor, i);
        if (slot == nullptr || !IsObjectValue(parts[i]))
            continue;
        RValue_Set(slot, KIND_ACCESSOR, 0);
        slot->obj = parts[i]->obj;
        GC_WriteBarrier(accessor, slot->obj);
    }
    SetObject(result, accessor);
}

void Builtin_CopyStatic(RValue&, CInstance* selfInstance, CInstance*, int argc, RValue* args)
{
    int id = RValue_GetInt32(Arg(argc, args, 0));
    int index = id >= kScriptIdBase ? id - kScriptIdBase : id;
    TBObjectBase* self = AsObject(selfInstance);
    TBObjectBase* statics =
        g_InternalBuiltinHooks.scriptStaticStruct != nullptr ? g_InternalBuiltinHooks.scriptStaticStruct(index) : nullptr;
    if (statics == nullptr || self == nullptr || self->prototype == nullptr)
        return;
    // A link that would close the chain into a loop is not made: every lookup would run forever.
    if (OnChain(statics, self->prototype))
        return;
    self->prototype->prototype = statics;
    GC_WriteBarrier(self->prototype, statics);
}
