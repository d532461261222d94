#include "code/calls.h"
#include "code/profiler.h"

#include "code/extension.h"
#include "code/internal_builtins.h"
#include "code/script_table.h"
#include "value/code_hooks.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/object_runtime.h"

#include <algorithm>

int32_t g_InstanceVariableCount = 0;
WithHooks g_WithHooks = {};

namespace {

const RValue kUndefined = {{0.0}, 0, KIND_UNDEFINED};

// Built-ins and scripts see instances and structs through the same pointer:
// instances derive from the object base.
CInstance* AsInstance(TBObjectBase* object)
{
    return reinterpret_cast<CInstance*>(object);
}

// A small argument array on the stack, on the heap past 16 values; freed
// also when the callee throws.
class ArgumentCopies {
public:
    explicit ArgumentCopies(int32_t count)
        : values_(count <= 16 ? small_ : static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * size_t(count), MEM_HERE, true))),
          count_(count)
    {
    }
    ~ArgumentCopies()
    {
        if (owned_)
            for (int32_t i = 0; i < count_; ++i)
                RValue_Reset(&values_[i]);
        if (values_ != small_)
            Memory_Free(values_);
    }
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;

    // Bitwise copies: the caller's values stay alive for the call.
    void Borrow(RValue** args)
    {
        for (int32_t i = 0; i < count_; ++i)
            values_[i] = *args[i];
    }
    // Proper copies, released again at the end.
    void Copy(RValue** args)
    {
        for (int32_t i = 0; i < count_; ++i)
            RValue_CopyInit(&values_[i], args[i]);
        owned_ = true;
    }
    RValue* Values() { return values_; }

private:
    RValue small_[16];
    RValue* values_;
    int32_t count_;
    bool owned_ = false;
};

// The method value for a function number when the built-in `method` is not
// there yet: scripts get a method of their native function.
bool MethodForScript(RValue* method, int32_t n)
{
    CScript* s = Script_Get(n - kScriptIdBase);
    if (s == nullptr || s->compiled == nullptr || !CompiledScript_IsScriptStyle(s->compiled->name))
        return false;
    Method_Create(method, s->compiled->function.script, nullptr);
    return true;
}

// The value layer's call of a callable value with a contiguous argument array.
void CallMethodHook(const RValue* method, TBObjectBase* self, TBObjectBase* other, RValue* result, int argc,
                    RValue* args)
{
    ArgumentPointers pointers(args, argc);
    Call_Method(self, other, result, argc, method, pointers.Get());
}

bool ScriptExists(int index)
{
    return Script_Get(index) != nullptr;
}

// Gives the block a list {null, instances...} and makes the last one self.
int32_t IterateList(WithBlock* block, TBObjectBase** self, TBObjectBase** other, const CGrowList<TBObjectBase*>& found)
{
    if (found.count == 0)
        return 0;
    block->list = static_cast<TBObjectBase**>(Memory_Alloc(sizeof(TBObjectBase*) * size_t(found.count + 1), MEM_HERE, false));
    block->list[0] = nullptr;
    std::copy(found.items, found.items + found.count, block->list + 1);
    block->cursor = block->list + found.count;
    *self = *block->cursor;
    *other = block->savedSelf;
    return found.count;
}

int32_t Single(WithBlock* block, TBObjectBase** self, TBObjectBase** other, TBObjectBase* target)
{
    if (target == nullptr)
        return 0;
    *self = target;
    *other = block->savedSelf;
    return 1;
}

} // namespace

// --- argument blocks -------------------------------------------------------------------------

ArgumentPointers::ArgumentPointers(RValue* args, int32_t count)
    : pointers_(count <= 16 ? small_
                            : static_cast<RValue**>(Memory_Alloc(sizeof(RValue*) * size_t(count), MEM_HERE, false)))
{
    for (int32_t i = 0; i < count; ++i)
        pointers_[i] = &args[i];
}

ArgumentPointers::~ArgumentPointers()
{
    if (pointers_ != small_)
        Memory_Free(pointers_);
}

void ScriptArgs_Build(ScriptArgs* block, int32_t passed, int32_t declared, RValue** args)
{
    passed = std::max(passed, 0);
    const int32_t count = std::max(passed, declared);
    block->count = count;
    block->pointers = nullptr;
    if (count <= 0) {
        block->count = 0;
        return;
    }
    RValue* values;
    if (count <= ScriptArgs::kInline) {
        block->pointers = block->inlinePointers;
        values = reinterpret_cast<RValue*>(block->inlineValues);
    } else {
        block->pointers =
            static_cast<RValue**>(Memory_Alloc((sizeof(RValue*) + sizeof(RValue)) * size_t(count), MEM_HERE, false));
        values = reinterpret_cast<RValue*>(block->pointers + count);
    }
    for (int32_t i = 0; i < count; ++i) {
        block->pointers[i] = &values[i];
        if (i < passed)
            RValue_CopyInit(&values[i], args[i]);
        else
            values[i] = kUndefined;
    }
}

void ScriptArgs_Free(ScriptArgs* block)
{
    for (int32_t i = 0; i < block->count; ++i)
        RValue_Reset(block->pointers[i]);
    if (block->pointers != block->inlinePointers)
        Memory_Free(block->pointers);
    block->pointers = nullptr;
    block->count = 0;
}

RValue* ScriptArgs_Get(const ScriptArgs* block, int32_t i)
{
    if (i >= 0 && i < block->count)
        return block->pointers[i];
    // Shared and read-only by convention: the game's code never writes through it.
    return const_cast<RValue*>(&kUndefined);
}

// --- calls ----------------------------------------------------------------------------------

RValue* Call_BuiltinFunction(TBObjectBase* self, TBObjectBase* other, RValue* result, int32_t argc, int32_t index,
                             RValue** args)
{
    ArgumentCopies copies(argc);
    copies.Borrow(args);
    RValue_Reset(result);
    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int declared;
    BuiltinFunction_GetEntry(index, &entry, &routine, &declared);
    const char* const caller = g_CurrentBuiltinName;
    g_CurrentBuiltinName = entry->name;
    struct Restore {
        const char* name;
        ~Restore() { g_CurrentBuiltinName = name; }
    } restore{caller};
    CProfileSample sample(PROFILE_BUILTIN, index);
    routine(*result, AsInstance(self), AsInstance(other), argc, copies.Values());
    return result;
}

RValue* Call_ExtensionFunction(TBObjectBase* self, TBObjectBase* other, RValue* result, int32_t argc, int32_t id,
                               RValue** args)
{
    ArgumentCopies copies(argc);
    copies.Copy(args);
    const int32_t index = id - 500000;
    if (Extension_FunctionKind(index) == 0)
        Extension_CallExternal(index, self, other, argc, copies.Values(), result);
    return result;
}

RValue* Call_Method(TBObjectBase* self, TBObjectBase* other, RValue* result, int32_t argc, const RValue* callee,
                    RValue** args)
{
    RValue made;
    RValue_Set(&made, KIND_UNDEFINED, 0);
    struct Release {
        RValue* v;
        ~Release() { RValue_FreeIfRef(v); }
    } release{&made};
    if (RValue_IsNumericKind(callee->kind)) {
        const int32_t n = RValue_ToInt32(callee);
        const bool builtin = n >= 0 && n < BuiltinFunction_Count();
        if (!builtin && !(n >= kScriptIdBase && Script_Get(n - kScriptIdBase) != nullptr)) {
            Error_Report("attempting to call invalid function with script index %d", n);
        } else if (g_ValueCodeHooks.builtinMethod != nullptr) {
            RValue methodArgs[2];
            RValue_Set(&methodArgs[0], KIND_UNDEFINED, 0);
            RValue_FromInt(&methodArgs[1], n);
            g_ValueCodeHooks.builtinMethod(made, self, other, 2, methodArgs);
            callee = &made;
        } else if (builtin) {
            // Without the `method` built-in's hook (a module run alone), a
            // built-in's number calls it directly, as its unbound method would.
            if (const char* name = BuiltinFunction_ShortOfArguments(n, argc)) {
                Error_Report("%s() - wrong number of arguments", name);
                return result;
            }
            return Call_BuiltinFunction(self, other, result, argc, n, args);
        } else if (MethodForScript(&made, n)) {
            callee = &made;
        }
    }
    if (RValue_Kind(callee) != KIND_OBJECT || callee->obj == nullptr || callee->obj->objectKind != kObjectKindCallable) {
        Error_Report("argument is not a method, unable to call");
        return result;
    }
    auto* method = static_cast<CScriptRef*>(callee->obj);
    RValue_Reset(result);
    if (method->script != nullptr) {
        const RValue& bound = method->boundSelf;
        TBObjectBase* target = RValue_Kind(&bound) == KIND_OBJECT && bound.obj != nullptr ? bound.obj : self;
        method->script(target, other, result, argc, args);
        return result;
    }
    ArgumentCopies copies(argc);
    copies.Copy(args);
    Call_FunctionObject(self, other, result, method, argc, copies.Values());
    return result;
}

// --- values that call ------------------------------------------------------------------------

void Method_Create(RValue* value, ScriptRoutine function, TBObjectBase* bound)
{
    auto* method = new CScriptRef(g_InstanceVariableCount, kMemberKindUnset);
    RValue_FromCachedObject(value, method);
    if (bound != nullptr) {
        RValue_FromCachedObject(&method->boundSelf, bound);
        GC_WriteBarrier(method, bound);
    }
    method->script = function;
    CScript* s = function != nullptr ? Script_FindByFunction(function) : nullptr;
    if (s == nullptr)
        return;
    if ((uint32_t(s->codeIndex) & 0x80000000u) != 0)
        method->objectFlags |= OBJECT_FLAG_CONSTRUCTOR;
    method->newPrototype = Script_StaticStruct(s);
    GC_WriteBarrier(method, method->newPrototype);
}

void Method_Rebind(RValue* value, const CScriptRef* from, TBObjectBase* bound)
{
    auto* method = new CScriptRef(g_InstanceVariableCount, kMemberKindUnset);
    RValue_FromCachedObject(value, method);
    method->code = from->code;
    method->builtin = from->builtin;
    method->script = from->script;
    RValue_CopyInit(&method->environmentValue, &from->environmentValue);
    method->newPrototype = from->newPrototype;
    method->hasInstanceHook = from->hasInstanceHook;
    method->constructHook = from->constructHook;
    method->className = from->className;
    method->objectFlags |= from->objectFlags & OBJECT_FLAG_CONSTRUCTOR;
    RValue_FromCachedObject(&method->boundSelf, bound);
    for (TBObjectBase* held : {RValue_Kind(&method->environmentValue) == KIND_OBJECT ? method->environmentValue.obj
                                                                                      : nullptr,
                               method->newPrototype, bound})
        if (held != nullptr)
            GC_WriteBarrier(method, held);
}

TBObjectBase* MethodObject_Create(const char* className)
{
    TBObjectBase* object = TBObjectBase_Alloc(g_InstanceVariableCount, kMemberKindUnset, kObjectKindStruct, false);
    object->objectFlags |= OBJECT_FLAG_EXTENSIBLE;
    TBObjectBase_SetPrototype(object, Struct_CreateObjectPrototype());
    object->className = className;
    object->getOwnHook = Member_GetOwnDefault;
    GC_AddRootObject(object);
    return object;
}

void RValue_NewStruct(RValue* value)
{
    RValue_FromCachedObject(value, TBObjectBase_Alloc(g_InstanceVariableCount, kMemberKindUnset, kObjectKindStruct, false));
}

void RValue_NewScriptRef(RValue* value)
{
    RValue_FromCachedObject(value, new CScriptRef(g_InstanceVariableCount, kMemberKindUnset));
}

void TBObjectBase_SetPrototype(TBObjectBase* object, TBObjectBase* prototype)
{
    object->prototype = prototype;
    if (prototype != nullptr)
        GC_WriteBarrier(object, prototype);
}

// --- with-blocks -----------------------------------------------------------------------------

int32_t WithBlock_Begin(WithBlock* block, TBObjectBase** self, TBObjectBase** other, const RValue* target)
{
    block->savedSelf = *self;
    block->savedOther = *other;
    block->list = block->cursor = nullptr;
    const uint32_t kind = RValue_Kind(target);
    if (kind == KIND_OBJECT)
        return Single(block, self, other, target->obj);
    if (kind == KIND_UNDEFINED)
        return -1;
    if (!RValue_IsNumericKind(kind) && kind != KIND_STRING && kind != KIND_REF) {
        Error_Report("invalid with reference");
        return 0; // nothing that names instances: the body does not run
    }
    const int32_t code = RValue_ToInt32(target);
    CGrowList<TBObjectBase*> found;
    struct Free {
        CGrowList<TBObjectBase*>* list;
        ~Free() { list->Free(); }
    } free{&found};
    switch (code) {
    case -1:
    case -6:
        *other = block->savedSelf;
        return 1;
    case -2:
        *self = block->savedOther;
        *other = block->savedSelf;
        return 1;
    case -3:
        if (g_WithHooks.roomInstances != nullptr)
            g_WithHooks.roomInstances(&found);
        return IterateList(block, self, other, found);
    case -4:
    case -5:
    case -7:
        return -1;
    default:
        break;
    }
    if (code < 0)
        return 0; // -9 and the other negative codes name nothing here
    if (code >= kScriptIdBase)
        return Single(block, self, other, g_WithHooks.findInstance != nullptr ? g_WithHooks.findInstance(code) : nullptr);
    if (g_WithHooks.objectInstances != nullptr)
        g_WithHooks.objectInstances(code, &found);
    // Each instance once: one met again moves to the end of the collection.
    int32_t kept = 0;
    for (int32_t i = 0; i < found.count; ++i) {
        TBObjectBase* instance = found[i];
        TBObjectBase** end = found.items + kept;
        TBObjectBase** seen = std::find(found.items, end, instance);
        if (seen != end) {
            std::rotate(seen, seen + 1, end);
            found[kept - 1] = instance;
        } else {
            found[kept++] = instance;
        }
    }
    found.count = kept;
    return IterateList(block, self, other, found);
}

bool WithBlock_Next(WithBlock* block, TBObjectBase** self)
{
    if (block->list == nullptr || block->cursor == block->list)
        return false;
    --block->cursor;
    if (*block->cursor == nullptr)
        return false;
    *self = *block->cursor;
    return true;
}

void WithBlock_End(WithBlock* block, TBObjectBase** self, TBObjectBase** other)
{
    FreeOwnedBlock(block);
    *self = block->savedSelf;
    *other = block->savedOther;
}

void FreeOwnedBlock(WithBlock* block)
{
    Memory_Free(block->list);
    block->list = block->cursor = nullptr;
}

void Calls_InitHooks()
{
    g_ValueCodeHooks.callMethod = CallMethodHook;
    g_ObjectRuntimeHooks.builtinShortOfArguments = [](BuiltinRoutine routine, int argc) {
        return BuiltinFunction_ShortOfArguments(BuiltinFunction_IdOfRoutine(reinterpret_cast<TRoutine>(routine)), argc);
    };
    g_ObjectHooks.builtinFunctionCount = BuiltinFunction_Count;
    g_ObjectHooks.scriptExists = ScriptExists;
    // What the internal built-ins ask of the script table.
    InternalBuiltinHooks& internal = g_InternalBuiltinHooks;
    internal.scriptName = Script_GetName;
    internal.scriptStaticStruct = [](int index) { return Script_GetStaticStruct(index + kScriptIdBase); };
    internal.functionScriptName = [](const CScriptRef* f) {
        return Script_GetName(Script_IndexOfFunction(static_cast<const CCode*>(f->code), f->script));
    };
}
