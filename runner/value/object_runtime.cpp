#include "value/object_runtime.h"

#include "value/error.h"
#include "value/exception.h"
#include "value/gc.h"
#include "value/js_convert.h"
#include "value/memory.h"
#include "value/object.h"

#include <cstring>

namespace {

bool IsFunctionValue(const RValue* v)
{
    return RValue_Kind(v) == KIND_OBJECT && v->obj != nullptr && TBObjectBase_IsFunction(v->obj);
}

// A plain struct: class "Object", the default hooks and the shared prototype.
TBObjectBase* NewStruct()
{
    TBObjectBase* object = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    Struct_InitObjectPtr(object);
    return object;
}

// "toString" of the exception's prototype.
void ExceptionToString(RValue& result, TBObjectBase* self, TBObjectBase*, int, RValue*)
{
    Struct_ToString(&result, self);
}

} // namespace

bool Object_CallToString(TBObjectBase* object, RValue* result)
{
    RValue method;
    RValue_InitUnset(&method);
    JS_GetPropertyByName(object, &method, "toString");
    bool called = IsFunctionValue(&method);
    if (called) {
        RValue_Set(result, KIND_UNDEFINED, 0);
        Call_FunctionObject(object, object, result, method.obj, 0, nullptr);
    }
    RValue_FreeIfRef(&method);
    return called;
}

bool Object_HasClassName(const TBObjectBase* object, const char* className)
{
    return object->className != nullptr && std::strcmp(object->className, className) == 0;
}

bool Object_GetMemberByName(TBObjectBase* object, const char* name, RValue* out)
{
    RValue_InitUnset(out);
    JS_GetPropertyByName(object, out, name);
    return RValue_Kind(out) != KIND_UNSET;
}

void Object_SetRoot(TBObjectBase* object, bool root)
{
    if (root)
        GC_AddRootObject(object);
    else
        GC_RemoveRootObject(object);
}

void ExceptionStruct_Create(RValue* out, const char* message, const char* longMessage, const char* script, int line,
                            char* const* stacktrace, int count)
{
    TBObjectBase* exception = NewStruct();
    GCContextScope filling(exception);
    exception->className = "TBOVLException";

    // A prototype of its own: no prototype, extensible, the default lookup hook and "toString".
    TBObjectBase* prototype = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    prototype->className = "[[TBOVLException]]";
    prototype->prototype = nullptr;
    prototype->objectFlags |= OBJECT_FLAG_EXTENSIBLE;
    prototype->getOwnHook = Member_GetOwnDefault;
    prototype->AddObject("toString", Function_CreateNative(ExceptionToString, 0, false), 6);
    exception->prototype = prototype;
    GC_WriteBarrier(exception, prototype);

    exception->AddString("message", message != nullptr ? message : "", 0);
    exception->AddString("longMessage", longMessage != nullptr ? longMessage : "", 0);
    exception->AddString("script", script != nullptr ? script : "", 0);
    exception->AddReal("line", line, 0);

    RefDynamicArrayOfRValue* array = RefArray_Create();
    RValue trace;
    RValue_Set(&trace, KIND_ARRAY, 0);
    trace.arr = array;
    if (count > 0) {
        array->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * size_t(count), MEM_HERE, true));
        if (array->items != nullptr) {
            array->length = count;
            for (int i = count - 1; i >= 0; --i) // last entry first
                RValue_CreateString(&array->items[i], stacktrace[i]);
        }
    }
    exception->AddValue("stacktrace", &trace, 0);
    RValue_FreeIfRef(&trace);

    RValue_Set(out, KIND_OBJECT, 0);
    out->obj = exception;
}

int JS_DefaultValue(TBObjectBase* object, RValue* out, uint32_t hint)
{
    static const char* const kStringFirst[] = {"toString", "valueOf"};
    static const char* const kNumber[] = {"valueOf"};
    bool numberHint = hint == KIND_NUMBER || hint == KIND_INT32 || hint == KIND_INT64;
    bool stringFirst = hint == KIND_STRING || (!numberHint && Object_HasClassName(object, "Date"));
    const char* const* names = stringFirst ? kStringFirst : kNumber;
    int count = stringFirst ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        RValue method;
        Object_GetMemberByName(object, names[i], &method);
        uint32_t kind = RValue_Kind(&method);
        if (IsFunctionValue(&method)) {
            RValue result;
            RValue_Set(&result, KIND_UNDEFINED, 0);
            if (Call_FunctionObject(object, object, &result, method.obj, 0, nullptr) == CONVERT_UNWINDING) {
                RValue_FreeIfRef(&result);
                return CONVERT_UNWINDING;
            }
            if (RValue_Kind(&result) != KIND_OBJECT && RValue_Kind(&result) != KIND_ARRAY &&
                RValue_Kind(&result) != KIND_UNSET) {
                *out = result; // a primitive: out takes it over
                return CONVERT_DONE;
            }
            RValue_FreeIfRef(&result);
        } else if (kind > KIND_REF && kind != KIND_UNSET) {
            Error_Report("unhandled type for JS_IsCallable %d", static_cast<int>(kind));
        }
        RValue_FreeIfRef(&method);
    }
    if (stringFirst)
        return CONVERT_FAILED;
    RValue_Set(out, KIND_NUMBER, 0x7FF8000000000000); // "valueOf" gave nothing: NaN
    return CONVERT_DONE;
}

void Exception_CreateError(const char* name, TBObjectBase* prototype, RValue* result, int argc, const RValue* args)
{
    TBObjectBase* error = NewStruct();
    GCContextScope filling(error);
    error->className = "Error";
    error->prototype = prototype;
    if (prototype != nullptr)
        GC_WriteBarrier(error, prototype);

    RValue text;
    RValue_Set(&text, KIND_UNDEFINED, 0);
    if (argc > 0 && JS_ToString(&text, &args[0]) == CONVERT_DONE && RValue_Kind(&text) == KIND_STRING)
        error->AddString("message", RValue_StringText(&text), 6);
    else
        error->AddString("message", "", 6);
    RValue_FreeIfRef(&text);
    error->AddString("name", name, 6);
    error->AddString("callstack", "", 6);

    // Slot 0: a plain struct whose "constructor" is the error object.
    TBObjectBase* holder = NewStruct();
    holder->AddObject("constructor", error, 6);
    RValue* slot = TBObjectBase_GetOwnRef(error, 0);
    RValue_FreeIfRef(slot);
    RValue_Set(slot, KIND_OBJECT, 0);
    slot->obj = holder;
    slot->flags = 6;
    GC_WriteBarrier(error, holder);

    RValue_Set(result, KIND_OBJECT, 0);
    result->obj = error;
}
