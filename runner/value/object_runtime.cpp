#include "value/object_runtime.h"

#include "value/convert.h"
#include "value/error.h"
#include "value/exception.h"
#include "value/gc.h"
#include "value/js_convert.h"
#include "value/memory.h"
#include "value/value_text.h"
#include "value/variables.h"

#include <json-c/json.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

ObjectRuntimeHooks g_ObjectRuntimeHooks = {};
int g_LocalsSlotCount = 0;

namespace {

CachedVariableId g_LengthId{"length"};

bool IsObjectValue(const RValue* v)
{
    return RValue_Kind(v) == KIND_OBJECT && v->obj != nullptr;
}

bool IsFunctionValue(const RValue* v)
{
    return IsObjectValue(v) && TBObjectBase_IsFunction(v->obj);
}

// A property accessor: an object of object kind 2.
bool IsAccessorValue(const RValue* v)
{
    return IsObjectValue(v) && v->obj->objectKind == kObjectKindPropertyPair;
}

bool IsUnsetOrUndefined(const RValue* v)
{
    uint32_t kind = RValue_Kind(v);
    return kind == KIND_UNSET || kind == KIND_UNDEFINED;
}

CScriptRef* AsFunction(TBObjectBase* object)
{
    return TBObjectBase_IsFunction(object) ? dynamic_cast<CScriptRef*>(object) : nullptr;
}

// A value that a lookup copied out: released when it leaves the scope.
struct Found {
    RValue v;
    Found() { RValue_InitUnset(&v); }
    ~Found() { RValue_FreeIfRef(&v); }
    Found(const Found&) = delete;
    Found& operator=(const Found&) = delete;
};

template <class Hook>
Hook FindHook(TBObjectBase* object, Hook TBObjectBase::*field)
{
    for (TBObjectBase* p = object; p != nullptr; p = p->prototype)
        if (p->*field != nullptr)
            return p->*field;
    return nullptr;
}

// Defines through the object's define hook (the default when no object on its chain has one).
int Define(TBObjectBase* object, const char* name, RValue* descriptor, bool throwFlag)
{
    DefineOwnPropertyHook hook = FindHook(object, &TBObjectBase::defineHook);
    return (hook != nullptr ? hook : Member_DefineDefault)(object, name, descriptor, throwFlag);
}

void SetRuntimeDefaultHooks(TBObjectBase* object)
{
    object->getOwnHook = Member_GetOwnDefault;
    object->deleteHook = Member_DeleteDefault;
    object->defineHook = Member_DefineDefault;
}

// The member cell of the name takes a copy of the value with these attributes.
void StoreMember(TBObjectBase* object, const char* name, const RValue* value, uint32_t attributes)
{
    int id = Variable_SlotForName(object, name);
    RValue* cell = id >= 0 ? TBObjectBase_GetOwnRef(object, id) : nullptr;
    if (cell == nullptr)
        return;
    RValue copy;
    {
        GCContextScope scope(object);
        RValue_CopyInit(&copy, value); // before the release: the value may be the cell's own
    }
    RValue_FreeIfRef(cell);
    *cell = copy;
    cell->flags = attributes; // an owned pointer is never owned twice
}

// Whether a definition leaves the value as it is (bool never does).
bool SameForDefine(const RValue* a, const RValue* b)
{
    uint32_t kind = RValue_Kind(a);
    if (kind != RValue_Kind(b))
        return false;
    switch (kind) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_REF:
        return JS_NumericValue(a) == JS_NumericValue(b);
    case KIND_STRING:
        return std::strcmp(RValue_StringText(a), RValue_StringText(b)) == 0;
    case KIND_OBJECT:
        return a->obj == b->obj;
    case KIND_UNDEFINED:
    case KIND_NULL:
        return true;
    default:
        return false;
    }
}

// The index a name of decimal digits spells; the empty name is 0 where allowed.
bool DigitIndex(const char* name, bool emptyIsZero, uint64_t* index)
{
    if (name == nullptr || (*name == '\0' && !emptyIsZero))
        return false;
    uint64_t n = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        n = std::min<uint64_t>(n * 10 + uint64_t(*p - '0'), UINT32_MAX); // past every slot count
    }
    *index = n;
    return true;
}

// The backing object of an arguments object (its slot 1).
TBObjectBase* ArgumentsBacking(const TBObjectBase* arguments)
{
    const RValue* slot = TBObjectBase_FindSlot(arguments, 1);
    return slot != nullptr && IsObjectValue(slot) ? slot->obj : nullptr;
}

RValue* ArgumentSlot(const TBObjectBase* arguments, uint64_t index)
{
    TBObjectBase* backing = ArgumentsBacking(arguments);
    return backing != nullptr && index < backing->slotCount ? TBObjectBase_FindSlot(backing, int(index)) : nullptr;
}

// A built-in handed to another as a callback or accessor gets the caller's
// count: refused (reported) when that is fewer than its routine reads.
bool RefusedBuiltinCall(const CScriptRef* f, int argc)
{
    const char* name = g_ObjectRuntimeHooks.builtinShortOfArguments != nullptr
                           ? g_ObjectRuntimeHooks.builtinShortOfArguments(f->builtin, argc)
                           : nullptr;
    if (name != nullptr)
        Error_Report("%s() - wrong number of arguments", name);
    return name != nullptr;
}

int CallAnswer()
{
    return g_InterpreterException.unwinding ? CONVERT_UNWINDING : CONVERT_DONE;
}

// A byte-code function through the interpreter: a locals object whose
// environment link is the function's environment; arguments padded to the
// function's "length" when asked; the arguments object when the script uses it.
void RunByteCode(CScriptRef* f, TBObjectBase* self, TBObjectBase* other, RValue* result, int argc, RValue* args,
                 bool padToLength)
{
    if (g_ObjectRuntimeHooks.runByteCode == nullptr)
        return; // no interpreter: byte code cannot run
    uint32_t flags = g_ObjectRuntimeHooks.codeArgumentFlags != nullptr ? g_ObjectRuntimeHooks.codeArgumentFlags(f->code) : 0;
    TBObjectBase* locals = Struct_CreateLocals(g_LocalsSlotCount);
    if (IsObjectValue(&f->environmentValue)) {
        locals->environment = f->environmentValue.obj;
        GC_WriteBarrier(locals, locals->environment);
    }
    int length = 0;
    if (padToLength) {
        int id = g_LengthId.Get();
        const RValue* cell = id >= 0 ? TBObjectBase_FindMemberInMap(f, id) : nullptr;
        if (cell != nullptr && RValue_IsNumericKind(cell->kind))
            length = std::max(Double_ToInt32Trunc(JS_NumericValue(cell)), 0);
    }
    RValue* values = args;
    int count = argc;
    if (length > argc) {
        values = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * size_t(length), MEM_HERE, false));
        if (values == nullptr) {
            values = args;
        } else {
            count = length;
            for (int i = 0; i < count; ++i) {
                if (i < argc)
                    RValue_CopyInit(&values[i], &args[i]);
                else
                    RValue_Set(&values[i], KIND_UNDEFINED, 0);
            }
        }
    }
    RValue argumentsObject;
    RValue_InitUnset(&argumentsObject);
    if ((flags & CODE_FLAG_ARGUMENTS_OBJECT) != 0)
        Arguments_Create(&argumentsObject, f, argc, args, false);
    g_ObjectRuntimeHooks.runByteCode(f->code, self, other, result, locals, count, values, &argumentsObject);
    if (values != args) {
        for (int i = 0; i < count; ++i)
            RValue_FreeIfRef(&values[i]);
        Memory_Free(values);
    }
    if ((flags & (CODE_FLAG_ARGUMENTS_OBJECT | CODE_FLAG_KEEPS_LOCALS)) == 0)
        TBObjectBase_Free(locals, true);
}

using CppBuiltinRoutine = void (*)(TBObjectBase* self, TBObjectBase* other, RValue* value);

// Calls an accessor's getter (value null: out gets the result) or setter.
void CallAccessorFunction(TBObjectBase* self, const RValue* slot, RValue* out, const RValue* value)
{
    uint32_t kind = RValue_Kind(slot);
    CScriptRef* f = (kind == KIND_ACCESSOR || kind == KIND_OBJECT) ? AsFunction(slot->obj) : nullptr;
    if (f == nullptr)
        return;
    RValue argument;
    RValue_Set(&argument, KIND_UNDEFINED, 0);
    if (value != nullptr)
        argument = *value; // the call's argument array is a bitwise copy
    int argc = value != nullptr ? 1 : 0;
    if (f->code != nullptr) {
        RunByteCode(f, self, self, out, argc, &argument, false);
    } else if (f->builtin != nullptr) {
        if (RefusedBuiltinCall(f, argc))
            return;
        GCContextScope scope(self);
        f->builtin(*out, self, self, argc, &argument);
    } else {
        const RValue* cell = TBObjectBase_FindMember(f, "[[Call_Cpp_Builtin]]");
        if (cell != nullptr && RValue_Kind(cell) == KIND_PTR && cell->ptr != nullptr) {
            GCContextScope scope(self);
            reinterpret_cast<CppBuiltinRoutine>(cell->ptr)(self, nullptr, value != nullptr ? &argument : out);
        }
    }
}

// The ids of an object's own members, taken before anything may change the map.
std::vector<int> MemberIds(const TBObjectBase* object)
{
    std::vector<int> ids;
    if (TBObjectBase_HasMembers(object)) {
        ids.reserve(size_t(TBObjectBase_MemberCount(object)));
        TBObjectBase_ForEachMember(object, [&](const auto& e) { ids.push_back(e.key); });
    }
    return ids;
}

// "toString" of the exception's prototype and of plain structs.
void StructToStringRoutine(RValue& result, TBObjectBase* self, TBObjectBase*, int, RValue*)
{
    Struct_ToString(&result, self);
}

TBObjectBase* NewStruct()
{
    RValue v;
    Struct_CreateObject(&v);
    return v.obj;
}

} // namespace

// --- property access ------------------------------------------------------------------------------
void Member_GetOwnDefault(TBObjectBase* object, RValue* out, const char* name)
{
    RValue_InitUnset(out);
    if (!TBObjectBase_HasMembers(object))
        return;
    int id = Variable_SlotForName(object, name);
    if (RValue* cell = id >= 0 ? TBObjectBase_FindMemberInMap(object, id) : nullptr)
        RValue_CopyInit(out, cell);
}

void JS_InvokeGetHook(TBObjectBase* object, RValue* out, const char* name)
{
    RValue_InitUnset(out);
    if (GetOwnPropertyHook hook = TBObjectBase_FindGetHook(object))
        hook(object, out, name);
}

void JS_GetPropertyByName(TBObjectBase* object, RValue* out, const char* name)
{
    RValue_InitUnset(out);
    for (TBObjectBase* p = object; p != nullptr; p = p->prototype) {
        GetOwnPropertyHook hook = TBObjectBase_FindGetHook(p);
        if (hook == nullptr)
            return;
        hook(p, out, name);
        if (RValue_Kind(out) != KIND_UNSET)
            return;
    }
}

void JS_GetWithAccessor(TBObjectBase* object, RValue* out, const char* name)
{
    JS_GetPropertyByName(object, out, name);
    if (IsAccessorValue(out)) {
        RValue accessor = *out; // an object: no reference to drop
        Accessor_Get(object, out, &accessor);
    }
}

bool JS_HasProperty(TBObjectBase* object, const char* name)
{
    Found found;
    JS_InvokeGetHook(object, &found.v, name);
    if (RValue_Kind(&found.v) != KIND_UNSET)
        return true;
    if (object->prototype == nullptr)
        return false;
    RValue_FreeIfRef(&found.v);
    JS_GetPropertyByName(object->prototype, &found.v, name);
    return RValue_Kind(&found.v) != KIND_UNSET;
}

bool JS_CanPut(TBObjectBase* object, const char* name)
{
    Found own;
    JS_InvokeGetHook(object, &own.v, name);
    if (IsAccessorValue(&own.v)) {
        const RValue* setter = TBObjectBase_FindSlot(own.v.obj, 1);
        return setter != nullptr && !IsUnsetOrUndefined(setter);
    }
    if (!IsUnsetOrUndefined(&own.v))
        return (own.v.flags & ATTR_WRITABLE) != 0;
    if (object->prototype != nullptr) {
        Found inherited;
        JS_GetPropertyByName(object->prototype, &inherited.v, name);
        if (!IsUnsetOrUndefined(&inherited.v) && !IsAccessorValue(&inherited.v))
            return (inherited.v.flags & ATTR_WRITABLE) != 0;
    }
    return object->IsExtensible();
}

void JS_SetPropertyByName(TBObjectBase* object, const RValue* value, const char* name, bool throwFlag)
{
    if (!JS_CanPut(object, name)) {
        if (throwFlag)
            Error_Report("NoMessage");
        return;
    }
    Found own;
    JS_InvokeGetHook(object, &own.v, name);
    RValue descriptor = *value; // the define step copies it
    if (RValue_Kind(&own.v) == KIND_UNSET || IsAccessorValue(&own.v)) {
        Found found;
        JS_GetPropertyByName(object, &found.v, name);
        if (IsAccessorValue(&found.v)) {
            Accessor_Set(object, value, &found.v);
            return;
        }
        descriptor.flags = kAttributesScript;
        Define(object, name, &descriptor, throwFlag);
        return;
    }
    descriptor.flags = own.v.flags & 7;
    if (Object_HasClassName(object, "Arguments"))
        Arguments_Put(object, &descriptor, name);
    else
        Define(object, name, &descriptor, throwFlag);
}

int Member_DefineDefault(TBObjectBase* object, const char* name, RValue* d, bool throwFlag)
{
    const int refused = throwFlag ? 2 : 0;
    Found current;
    JS_InvokeGetHook(object, &current.v, name);
    uint32_t attributes = d->flags & 7;
    if (RValue_Kind(&current.v) == KIND_UNSET) {
        if (!object->IsExtensible())
            return refused;
        StoreMember(object, name, d, attributes);
        return 1;
    }
    uint32_t had = current.v.flags & 7;
    if (RValue_Kind(d) == KIND_UNSET || (attributes == had && SameForDefine(d, &current.v)))
        return 1;
    bool configurable = (had & ATTR_CONFIGURABLE) != 0;
    if (!configurable && ((attributes & ATTR_CONFIGURABLE) != 0 || ((attributes ^ had) & ATTR_ENUMERABLE) != 0))
        return refused;
    bool wasAccessor = IsAccessorValue(&current.v);
    if (wasAccessor != IsAccessorValue(d)) {
        if (!configurable)
            return refused;
        // Enumerable and configurable survive only where the property had them.
        attributes = (attributes & ~3u) | (attributes & had & 3u);
    } else if (wasAccessor) {
        Error_Report("these are both accessors i guess??");
    } else if (!configurable && (had & ATTR_WRITABLE) == 0 &&
               ((attributes & ATTR_WRITABLE) != 0 || !SameForDefine(d, &current.v))) {
        return refused;
    }
    StoreMember(object, name, d, attributes);
    return 1;
}

void Member_DeleteDefault(TBObjectBase* object, RValue* out, const char* name, bool strict)
{
    uint64_t index;
    if (Object_HasClassName(object, "Arguments") && DigitIndex(name, false, &index)) {
        RValue* slot = ArgumentSlot(object, index);
        if (slot != nullptr) {
            RValue_FreeIfRef(slot);
            RValue_Set(slot, KIND_UNDEFINED, 0);
        }
        RValue_FromBool(out, slot != nullptr);
        return;
    }
    int id = Variable_FindName(object, name);
    RValue* cell = id >= 0 ? TBObjectBase_FindMemberInMap(object, id) : nullptr;
    bool deleted = true;
    if (cell != nullptr && RValue_Kind(cell) != KIND_UNSET) {
        if ((cell->flags & ATTR_CONFIGURABLE) == 0) {
            if (strict)
                Error_Report("Trying to delete a non-configurable variable in a strict mode script.");
            deleted = false;
        } else {
            RValue_FreeIfRef(cell);
            RValue_InitUnset(cell);
        }
    }
    RValue_FromBool(out, deleted);
}

bool JS_GetMemberByKey(const RValue* object, const RValue* key, RValue* out)
{
    if (!IsObjectValue(object))
        return false;
    Found text;
    const char* name;
    if (RValue_Kind(key) == KIND_STRING) {
        name = RValue_StringText(key);
    } else {
        if (JS_ToString(&text.v, key) != CONVERT_DONE || RValue_Kind(&text.v) != KIND_STRING)
            return false;
        name = RValue_StringText(&text.v);
    }
    int id = Variable_FindName(object->obj, name);
    const RValue* cell = id >= 0 ? TBObjectBase_FindSlot(object->obj, id) : nullptr;
    if (cell == nullptr || RValue_Kind(cell) == KIND_UNSET)
        return false;
    RValue_CopyInit(out, cell);
    return true;
}

void Accessor_Get(TBObjectBase* self, RValue* out, const RValue* accessor)
{
    if (!IsAccessorValue(accessor))
        return;
    RValue_Set(out, KIND_UNDEFINED, 0);
    const RValue* getter = TBObjectBase_FindSlot(accessor->obj, 0);
    if (getter != nullptr && !IsUnsetOrUndefined(getter))
        CallAccessorFunction(self, getter, out, nullptr);
}

void Accessor_Set(TBObjectBase* self, const RValue* value, RValue* accessor)
{
    if (!IsAccessorValue(accessor))
        return;
    const RValue* setter = TBObjectBase_FindSlot(accessor->obj, 1);
    if (setter == nullptr || RValue_Kind(setter) == KIND_UNSET) {
        RValue_Set(accessor, KIND_UNDEFINED, 0);
        return;
    }
    RValue scratch;
    RValue_Set(&scratch, KIND_UNDEFINED, 0);
    CallAccessorFunction(self, setter, &scratch, value);
    RValue_FreeIfRef(&scratch);
}

json_object* JS_MembersToJSON(TBObjectBase* object)
{
    if (g_ObjectRuntimeHooks.valueToJSON == nullptr)
        return nullptr; // the containers' JSON writer is not there
    json_object* json = json_object_new_object();
    for (TBObjectBase* p = object; p != nullptr; p = p->prototype) {
        for (int id : MemberIds(p)) {
            RValue* cell = TBObjectBase_FindMemberInMap(p, id);
            const char* name = Variable_GetName(id);
            if (cell == nullptr || name == nullptr || RValue_Kind(cell) == KIND_UNSET || IsFunctionValue(cell))
                continue;
            RValue v;
            RValue_Set(&v, KIND_UNDEFINED, 0);
            RValue_ReadIndexed(&v, cell, object, INT_MIN, false, false);
            json_object_object_add(json, name, g_ObjectRuntimeHooks.valueToJSON(&v)); // a later level replaces
            RValue_FreeIfRef(&v);
        }
    }
    return json;
}

void Struct_ToString(RValue* result, TBObjectBase* self)
{
    TextOutput text;
    Text_Append(&text, "{ ");
    bool first = true;
    if (self != nullptr) {
        for (int id : MemberIds(self)) {
            const RValue* cell = TBObjectBase_FindMemberInMap(self, id);
            if (cell == nullptr || RValue_Kind(cell) == KIND_UNSET)
                continue;
            if (!first)
                Text_Append(&text, ", ");
            first = false;
            Text_Append(&text, Variable_GetName(id));
            Text_Append(&text, " : ");
            if (RValue_Kind(cell) == KIND_UNDEFINED)
                Text_Append(&text, "undefined");
            else if (IsObjectValue(cell) && VisitedSet_Contains(cell->obj))
                Text_Append(&text, "\"Warning: recursive struct found\"");
            else
                RValue_ToString(&text, cell);
        }
    }
    Text_Append(&text, " }");
    RValue_FreeIfRef(result);
    RValue_CreateString(result, text.start != nullptr ? text.start : "");
    Memory_Free(text.start);
}

// --- objects ----------------------------------------------------------------------------------------
void Struct_CreateObject(RValue* out)
{
    RValue_FromCachedObject(out, Struct_NewObject());
}

void Struct_Construct(RValue& result, TBObjectBase*, TBObjectBase*, int, RValue*)
{
    RValue_FreeIfRef(&result);
    Struct_CreateObject(&result);
}

TBObjectBase* Struct_CreateLocals(int slotCount)
{
    TBObjectBase* locals = TBObjectBase_Alloc(slotCount, kMemberKindUnset, kObjectKindStruct, slotCount > 0);
    locals->className = "Locals";
    locals->environment = nullptr;
    return locals;
}

TBObjectBase* Method_GetPrototype()
{
    return g_pFunctionPrototype; // made when the scripts are prepared
}

TBObjectBase* Function_CreateNative(BuiltinRoutine routine, int length, bool constructor)
{
    auto* function = new CScriptRef(0, kMemberKindUnset);
    function->builtin = routine;
    function->className = "Function";
    SetRuntimeDefaultHooks(function);
    function->hasInstanceHook = Function_HasInstance;
    if (constructor) {
        function->objectFlags |= OBJECT_FLAG_CONSTRUCTOR;
        function->constructHook = Struct_Construct;
    }
    function->AddInt("length", length, 0);
    return function;
}

int Function_HasInstance(TBObjectBase* function, const RValue* value)
{
    if (!IsObjectValue(value))
        return 0;
    const RValue* prototype = TBObjectBase_FindSlot(function, 0);
    if (prototype == nullptr || !IsObjectValue(prototype))
        return 2;
    for (TBObjectBase* p = value->obj->prototype; p != nullptr; p = p->prototype) {
        GC_WriteBarrier(value->obj, p);
        if (p == prototype->obj)
            return 1;
    }
    return 0;
}

// --- calls ----------------------------------------------------------------------------------------
// Lacks the profiler's sample around byte-code runs (no profiler yet).
int Call_FunctionObject(TBObjectBase* self, TBObjectBase* other, RValue* result, TBObjectBase* function, int argc,
                        RValue* args)
{
    CScriptRef* f = AsFunction(function);
    if (f == nullptr)
        return CONVERT_DONE;
    if (IsObjectValue(&f->boundSelf))
        self = f->boundSelf.obj;
    if (f->code != nullptr) {
        RunByteCode(f, self, other, result, argc, args, true);
    } else if (f->builtin != nullptr) {
        if (RefusedBuiltinCall(f, argc))
            return CallAnswer();
        GCContextScope scope(self);
        f->builtin(*result, self, other, argc, args);
    } else if (f->script != nullptr) {
        GCContextScope scope(self);
        RValue* small[16];
        RValue** pointers = argc <= 16 ? small : static_cast<RValue**>(Memory_Alloc(sizeof(RValue*) * size_t(argc), MEM_HERE, false));
        if (pointers == nullptr)
            return CallAnswer();
        for (int i = 0; i < argc; ++i)
            pointers[i] = &args[i];
        f->script(self, other, result, argc, pointers);
        if (pointers != small)
            Memory_Free(pointers);
    }
    return CallAnswer();
}

int Call_IfMethod(TBObjectBase* self, TBObjectBase* other, RValue* result, const RValue* value, int argc, RValue* args)
{
    if (!IsFunctionValue(value))
        return 1;
    return Call_FunctionObject(self, other, result, value->obj, argc, args);
}

int Call_IfCallableOnSelf(TBObjectBase* self, RValue* result, const RValue* value, int argc, RValue* args)
{
    return Call_IfMethod(self, self, result, value, argc, args);
}

TBObjectBase* Target_GetFirst(TBObjectBase* self, TBObjectBase* other, int target)
{
    return g_ObjectRuntimeHooks.targetGetFirst != nullptr ? g_ObjectRuntimeHooks.targetGetFirst(self, other, target)
                                                          : nullptr;
}

// --- the arguments object -------------------------------------------------------------------------------
void Arguments_Create(RValue* out, TBObjectBase* function, int argc, const RValue* args, bool strict)
{
    TBObjectBase* arguments = NewStruct();
    GCContextScope scope(arguments);
    arguments->getOwnHook = Arguments_GetOwn;
    arguments->className = "Arguments";
    arguments->AddInt("length", argc, kAttributesRuntime);

    int declared = 0;
    if (function != nullptr) {
        Found length;
        JS_GetPropertyByName(function, &length.v, "length");
        if (RValue_IsNumericKind(length.v.kind))
            declared = Double_ToInt32Trunc(JS_NumericValue(&length.v));
    }
    int count = std::max({declared, argc, 0});
    TBObjectBase* backing = TBObjectBase_Alloc(count, kMemberKindUndefined, kObjectKindStruct, true);
    for (int i = 0; i < count && backing->slots != nullptr; ++i)
        RValue_Set(&backing->slots[i], KIND_UNDEFINED, 0);
    RValue* slot = TBObjectBase_GetOwnRef(arguments, 1);
    RValue_FreeIfRef(slot);
    RValue_FromCachedObject(slot, backing);
    GC_WriteBarrier(arguments, backing);
    {
        GCContextScope filling(backing);
        for (int i = std::min(argc, count) - 1; i >= 0; --i) {
            if (RValue* item = TBObjectBase_FindSlot(backing, i)) {
                RValue_CopyInit(item, &args[i]);
                item->flags = kAttributesScript;
            }
        }
    }
    if (!strict && function != nullptr) {
        RValue callee;
        RValue_FromCachedObject(&callee, function);
        callee.flags = kAttributesRuntime;
        Define(arguments, "callee", &callee, false);
    }
    RValue_FromCachedObject(out, arguments);
}

void Arguments_GetOwn(TBObjectBase* object, RValue* out, const char* name)
{
    uint64_t index;
    const RValue* item = DigitIndex(name, true, &index) ? ArgumentSlot(object, index) : nullptr;
    if (item == nullptr) {
        Member_GetOwnDefault(object, out, name);
        return;
    }
    RValue_CopyInit(out, item);
}

void Arguments_Put(TBObjectBase* object, const RValue* descriptor, const char* name)
{
    uint64_t index;
    if (!DigitIndex(name, true, &index)) {
        RValue d = *descriptor;
        Define(object, name, &d, false);
        return;
    }
    // A write past the backing slots is dropped: the arguments object does not grow.
    if (RValue* item = ArgumentSlot(object, index)) {
        GCContextScope scope(ArgumentsBacking(object));
        RValue_Assign(item, descriptor);
        item->flags = kAttributesScript;
    }
}

// --- what value text, conversions and exceptions use ----------------------------------------------------
bool Object_CallToString(TBObjectBase* object, RValue* result)
{
    Found method;
    JS_GetPropertyByName(object, &method.v, "toString");
    if (!IsFunctionValue(&method.v))
        return false;
    RValue_Set(result, KIND_UNDEFINED, 0);
    Call_FunctionObject(object, object, result, method.v.obj, 0, nullptr);
    return true;
}

bool Object_HasClassName(const TBObjectBase* object, const char* className)
{
    return object->className != nullptr && std::strcmp(object->className, className) == 0;
}

bool Object_GetMemberByName(TBObjectBase* object, const char* name, RValue* out)
{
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
    prototype->AddObject("toString", Function_CreateNative(StructToStringRoutine, 0, false), kAttributesRuntime);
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

    RValue_FromCachedObject(out, exception);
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
        Found method;
        JS_GetWithAccessor(object, &method.v, names[i]);
        if (!JS_IsCallable(&method.v))
            continue;
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        if (Call_FunctionObject(object, object, &result, method.v.obj, 0, nullptr) == CONVERT_UNWINDING) {
            RValue_FreeIfRef(&result);
            return CONVERT_UNWINDING;
        }
        if (JS_IsPrimitiveKind(RValue_Kind(&result))) {
            *out = result; // out takes the result over
            return CONVERT_DONE;
        }
        RValue_FreeIfRef(&result);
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

    Found text;
    if (argc > 0 && JS_ToString(&text.v, &args[0]) == CONVERT_DONE && RValue_Kind(&text.v) == KIND_STRING)
        error->AddString("message", RValue_StringText(&text.v), kAttributesRuntime);
    else
        error->AddString("message", "", kAttributesRuntime);
    error->AddString("name", name, kAttributesRuntime);
    error->AddString("callstack", "", kAttributesRuntime);

    // Slot 0: a plain struct whose "constructor" is the error object.
    TBObjectBase* holder = NewStruct();
    holder->AddObject("constructor", error, kAttributesRuntime);
    RValue* slot = TBObjectBase_GetOwnRef(error, 0);
    RValue_FreeIfRef(slot);
    RValue_FromCachedObject(slot, holder);
    slot->flags = kAttributesRuntime;
    GC_WriteBarrier(error, holder);

    RValue_FromCachedObject(result, error);
}
