// Interpreter pushes and pops: constants and variables of every scope onto
// the stack, values from it into variables, discarding, duplicating and
// moving entries, and the sub-operations of `break`.
#include "code/builtin_variables.h"
#include "code/vm_run.h"
#include "value/array.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/exception.h"
#include "value/gc.h"
#include "value/js_convert.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/variables.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr int32_t kNoIndex = INT32_MIN;
constexpr uint64_t kStaticReady = 1; // CCode::state[0]: the static struct is initialised

const char* NameOf(int32_t id)
{
    const char* name = id >= 0 ? Variable_GetName(id) : nullptr;
    return name != nullptr ? name : "<unknown variable>";
}

int32_t ArrayLength(const RValue* v)
{
    return RValue_Kind(v) == KIND_ARRAY && v->arr != nullptr ? RefArray_Length(v->arr) : 0;
}

// The id of argument_relative (the argument built-ins follow it).
int32_t ArgumentRelative()
{
    static int32_t id = -2;
    if (id == -2)
        id = BuiltinVariable_Lookup("argument_relative");
    return id;
}

const char* ScopeName(int32_t scope)
{
    switch (scope) {
    case SCOPE_SELF:
        return "self";
    case SCOPE_OTHER:
        return "other";
    case SCOPE_ALL:
        return "all";
    case SCOPE_GLOBAL:
        return "global";
    case SCOPE_BUILTIN:
        return "builtin";
    case SCOPE_LOCAL:
        return "local";
    case SCOPE_STATIC:
        return "static";
    default:
        return "instance";
    }
}

// The variable layer's hook, or the run stops.
template <class F>
F Need(VMRun& r, F hook)
{
    if (hook == nullptr)
        VM_Error(r, "variables cannot be reached: the variable layer is not installed");
    return hook;
}

// The index and scope an instruction takes off the stack (index on top).
// A push with the element flag reads in write mode: it designates the element
// for a following write (an index is popped even with the no-index bit,
// which then lets the write grow the array).
struct Place {
    int32_t id;
    int32_t index;
    int32_t scope;
    bool element;
    bool grow;
};
Place TakePlace(VMRun& r, const VMInstruction& in)
{
    const bool element = (in.ref & kRefElementFlag) != 0 && in.base != OP_POP && in.base != OP_POP_LOCAL;
    Place p{in.target, kNoIndex, in.scope, element, element && (in.ref & kRefNoIndex) != 0};
    if ((in.ref & kRefNoIndex) == 0 || element)
        p.index = VM_PopInt(r);
    if (p.scope == INT32_MIN)
        p.scope = VM_PopInt(r);
    return p;
}

// The argument value of scope -13: argument n of the running call, or with a
// depth d of an enclosing function: d environment links up from the locals,
// the struct in that object's slot 0, then the struct in its slot 1, slot n.
RValue* ArgumentCell(VMRun& r, int32_t id)
{
    const int32_t n = id & 0xFF, depth = (id >> 8) & 0xFF;
    if (depth == 0)
        return n < r.fn->argc ? &r.fn->args[n] : nullptr;
    TBObjectBase* o = r.fn->locals;
    for (int32_t k = 0; k < depth && o != nullptr; ++k)
        o = o->environment;
    for (uint32_t slot : {0u, 1u}) {
        const RValue* held = o != nullptr ? TBObjectBase_FindSlot(o, int32_t(slot)) : nullptr;
        o = held != nullptr && RValue_Kind(held) == KIND_OBJECT ? held->obj : nullptr;
    }
    RValue* cell = o != nullptr ? TBObjectBase_FindSlot(o, n) : nullptr;
    if (cell == nullptr)
        VM_Error(r, "Unable to find any instance for argument scope '%d / %d'", n, depth);
    return cell;
}

TBObjectBase* SelfOrOther(VMRun& r, int32_t scope, int32_t id)
{
    TBObjectBase* o = scope == SCOPE_SELF ? r.fn->self : r.fn->other;
    if (o == nullptr)
        VM_Error(r, "Unable to find any instance for object index '%d' name '%s'", scope, NameOf(id));
    return o;
}

RValue* LocalSlot(VMRun& r, int32_t id)
{
    if (r.fn->locals == nullptr || id < 0 || uint32_t(id) >= r.fn->locals->slotCount)
        VM_Error(r, "local variable %s(%d) is outside the %d locals of %s", NameOf(id), id,
                 r.fn->locals != nullptr ? int(r.fn->locals->slotCount) : 0, r.fn->code->name != nullptr ? r.fn->code->name : "");
    RValue* slot = TBObjectBase_FindSlot(r.fn->locals, id);
    if (slot == nullptr)
        VM_Error(r, "local variable %s(%d) not set before reading it.", NameOf(id), id);
    return slot;
}

// The object a target value names (scopes -9 and -10), or null after a report.
TBObjectBase* ResolveTarget(VMRun& r, const RValue* target, const Place& p, bool write)
{
    switch (RValue_Kind(target)) {
    case KIND_OBJECT:
        return target->obj;
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_REF: {
        TBObjectBase* o = Target_GetFirst(r.fn->self, r.fn->other, RValue_GetInt32(target));
        if (o == nullptr)
            Error_Report("Unable to find instance for object index %d", RValue_GetInt32(target));
        return o;
    }
    case KIND_UNSET:
        if (write)
            break;
        Error_ThrowReferenceError("Variable cannot be resolved.");
        return nullptr;
    default:
        break;
    }
    Error_Report("Variable %s.%s(%d, %d) cannot be resolved.", RValue_KindName(target), NameOf(p.id), p.id, p.index);
    return nullptr;
}

// The built-in variables of a scope -6 id: the instance's own (self) or the table's.
bool IsSelfBuiltin(int32_t id)
{
    return id < ArgumentRelative() || id >= 10000;
}

// Reads the variable into out (unset on entry); false when the variable layer failed.
bool Read(VMRun& r, const Place& p, RValue* out)
{
    const VMVariableHooks& h = g_VMVariableHooks;
    const bool w = p.element, g = p.grow;
    bool ok = true;
    switch (p.scope) {
    case SCOPE_SELF:
    case SCOPE_OTHER:
        ok = Need(r, h.read)(SelfOrOther(r, p.scope, p.id), p.id, p.index, out, w, g);
        break;
    case SCOPE_NOONE:
        VM_Error(r, "Unable to find any instance for object index '%d' name '%s'", p.scope, NameOf(p.id));
    case SCOPE_GLOBAL:
        ok = Need(r, h.globalRead)(p.id, p.index, out, w, g);
        break;
    case SCOPE_BUILTIN:
        if (IsSelfBuiltin(p.id))
            ok = Need(r, h.read)(SelfOrOther(r, SCOPE_SELF, p.id), p.id, p.index, out, w, g);
        else
            ok = BuiltinVariable_Read(reinterpret_cast<CInstance*>(r.fn->self), p.id, p.index, out);
        break;
    case SCOPE_LOCAL:
        ok = RValue_ReadIndexed(out, LocalSlot(r, p.id), r.fn->self, p.index, w, g);
        break;
    case SCOPE_MEMBER: {
        const RValue* cell = p.id >= kVariableIdBase && r.fn->locals != nullptr ? TBObjectBase_FindMemberInMap(r.fn->locals, p.id)
                                                                            : nullptr;
        if (cell != nullptr && RValue_Kind(cell) != KIND_UNSET)
            ok = RValue_ReadIndexed(out, const_cast<RValue*>(cell), r.fn->self, p.index, w, g);
        else
            ok = Need(r, h.read)(SelfOrOther(r, SCOPE_SELF, p.id), p.id, p.index, out, w, g);
        break;
    }
    case SCOPE_STACKTOP: {
        VMHeld target;
        VM_PopValue(r, &target.v);
        TBObjectBase* o = ResolveTarget(r, &target.v, p, false);
        if (o == nullptr)
            return true;
        ok = Need(r, h.read)(o, p.id, p.index, out, w, g);
        break;
    }
    case SCOPE_KEYED: {
        VMHeld target, key;
        VM_PopValue(r, &target.v);
        VM_PopValue(r, &key.v);
        if (RValue_Kind(&target.v) == KIND_ARRAY) {
            ok = RValue_ReadIndexed(out, &target.v, r.fn->self, RValue_GetInt32(&key.v), false, false);
            break;
        }
        TBObjectBase* o = RValue_Kind(&target.v) == KIND_OBJECT ? target.v.obj : ResolveTarget(r, &target.v, p, false);
        if (o == nullptr)
            return true;
        if (o->className != nullptr && std::strcmp(o->className, "Array") == 0) {
            JS_GetMemberByKey(&target.v, &key.v, out);
            break;
        }
        VMHeld name;
        if (JS_ToString(&name.v, &key.v) != CONVERT_DONE)
            Error_Report("could not convert array-style access key to a string");
        JS_GetWithAccessor(o, out, RValue_StringText(&name.v));
        if (RValue_Kind(out) == KIND_UNSET)
            RValue_Set(out, KIND_UNDEFINED, 0);
        break;
    }
    case SCOPE_ARGUMENT: {
        RValue* cell = ArgumentCell(r, p.id);
        if (cell != nullptr)
            ok = RValue_ReadIndexed(out, cell, r.fn->self, p.index, w, g);
        else
            RValue_Set(out, KIND_UNDEFINED, 0);
        break;
    }
    case SCOPE_NONE:
        return true;
    case SCOPE_ARGUMENTS: {
        const int32_t base = ArgumentRelative();
        const int32_t n = p.id == base + 1 ? p.index : p.id - base - 2;
        if (base >= 0 && p.id > base && n >= 0 && n < r.fn->argc)
            ok = RValue_ReadIndexed(out, &r.fn->args[n], r.fn->self, p.id == base + 1 ? kNoIndex : p.index, w, g);
        else
            RValue_Set(out, KIND_UNDEFINED, 0);
        break;
    }
    case SCOPE_STATIC:
        ok = Need(r, h.read)(r.fn->code->GetStaticStruct(), p.id, p.index, out, w, g);
        break;
    default:
        if (p.scope >= 0 || p.scope == SCOPE_ALL) {
            ok = Need(r, h.readForObjectIndex)(p.scope, p.id, p.index, out, w, g);
            break;
        }
        VM_Error(r, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", p.scope, NameOf(p.id), p.id, p.index);
    }
    return ok;
}

// The value a pop stores, taken off the stack by the second type.
void TakeValue(VMRun& r, const VMInstruction& in, RValue* out)
{
    switch (in.t2) {
    case VT_DOUBLE:
        RValue_FromReal(out, VM_Peek(r, 0, TAG_RAW8)->real);
        break;
    case VT_INT:
        RValue_FromReal(out, VM_Peek(r, 0, TAG_RAW4)->i32);
        break;
    case VT_LONG: {
        const int64_t l = VM_Peek(r, 0, TAG_RAW8)->i64;
        if (in.t1 == VT_VAR)
            RValue_FromInt64(out, l);
        else
            RValue_FromReal(out, double(l));
        break;
    }
    case VT_BOOL:
        RValue_FromBool(out, VM_Peek(r, 0, TAG_RAW4)->i32 != 0);
        break;
    case VT_VAR:
        *out = *VM_Peek(r, 0, TAG_VAL);
        break;
    case VT_STRING:
        *out = *VM_Peek(r, 0, TAG_STR);
        break;
    default:
        VM_Error(r, "Pop :: Execution Engine");
    }
    VM_Drop(r);
}

// Writes the value; false when the variable layer refused it.
bool Write(VMRun& r, const Place& p, RValue* value, bool remove, RValue* target, RValue* key)
{
    const VMVariableHooks& h = g_VMVariableHooks;
    switch (p.scope) {
    case SCOPE_SELF:
    case SCOPE_OTHER:
    case SCOPE_MEMBER:
        return Need(r, h.write)(SelfOrOther(r, p.scope == SCOPE_OTHER ? SCOPE_OTHER : SCOPE_SELF, p.id), p.id, p.index,
                                value);
    case SCOPE_GLOBAL:
        Need(r, h.globalWrite)(p.id, p.index, value);
        return true;
    case SCOPE_BUILTIN: {
        if (IsSelfBuiltin(p.id))
            return Need(r, h.write)(SelfOrOther(r, SCOPE_SELF, p.id), p.id, p.index, value);
        const BuiltinVariableEntry* e = BuiltinVariable_Entry(p.id);
        if (e == nullptr || !e->settable) {
            Error_Report("unable to set built in variable %s\n", BuiltinVariable_GetName(p.id));
            return true;
        }
        return BuiltinVariable_Write(reinterpret_cast<CInstance*>(r.fn->self), p.id, p.index, value);
    }
    case SCOPE_LOCAL: {
        RValue* slot = LocalSlot(r, p.id);
        if (remove) {
            RValue_FromBool(VM_Push(r, TAG_VAL), RValue_Kind(slot) == KIND_UNDEFINED);
            return true;
        }
        GCContextScope context(r.fn->locals);
        RValue_WriteIndexed(slot, value, r.fn->self, p.index);
        return true;
    }
    case SCOPE_STACKTOP: {
        if (remove && RValue_Kind(target) == KIND_UNSET)
            Error_ThrowReferenceError("Cannot find variable to delete");
        const uint32_t kind = RValue_Kind(target);
        if (kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL || kind == KIND_REF)
            return Need(r, h.writeForObjectIndex)(RValue_GetInt32(target), p.id, p.index, value);
        if (kind == KIND_OBJECT)
            return target->obj == nullptr || Need(r, h.write)(target->obj, p.id, p.index, value);
        Error_Report("Variable %s.%s(%d, %d) cannot be resolved.", RValue_KindName(target), NameOf(p.id), p.id,
                     p.index);
        return true;
    }
    case SCOPE_KEYED: {
        if (remove && RValue_Kind(target) == KIND_UNSET)
            Error_ThrowReferenceError("Cannot find variable to delete");
        if (RValue_Kind(target) == KIND_ARRAY && !remove) {
            const double n = RValue_GetReal(key);
            if (!(n >= 0) || n >= double(INT32_MAX))
                VM_Error(r, "Variable Index [%d] out of range [%d]", int32_t(n), ArrayLength(target));
            Array_SetOwnedValue(target, value, r.fn->self, int32_t(n));
            return true;
        }
        if (RValue_Kind(target) != KIND_OBJECT || target->obj == nullptr) {
            Error_Report("Variable %s[%s](%d, %d) cannot be resolved.", RValue_KindName(target), NameOf(p.id), p.id,
                         p.index);
            return true;
        }
        VMHeld name;
        if (JS_ToString(&name.v, key) != CONVERT_DONE || RValue_Kind(&name.v) != KIND_STRING) {
            Error_Report("could not convert array-style access key to a string");
            return true;
        }
        if (remove) {
            RValue* out = VM_Push(r, TAG_VAL);
            RValue_FromBool(out, false);
            if (target->obj->deleteHook != nullptr)
                target->obj->deleteHook(target->obj, out, RValue_StringText(&name.v), false);
            return true;
        }
        JS_SetPropertyByName(target->obj, value, RValue_StringText(&name.v), false);
        return true;
    }
    case SCOPE_ARGUMENT: {
        if (remove) {
            RValue_FromBool(VM_Push(r, TAG_VAL), false);
            return true;
        }
        RValue* cell = ArgumentCell(r, p.id);
        if (cell == nullptr)
            VM_Error(r, "Unable to find any instance for argument scope '%d / %d'", p.id & 0xFF, (p.id >> 8) & 0xFF);
        RValue_WriteIndexed(cell, value, r.fn->self, p.index);
        return true;
    }
    case SCOPE_ARGUMENTS: {
        const int32_t base = ArgumentRelative();
        const int32_t n = p.id == base + 1 ? p.index : p.id - base - 2;
        if (base < 0 || p.id <= base || n < 0 || n >= r.fn->argc)
            return false;
        RValue_WriteIndexed(&r.fn->args[n], value, r.fn->self, p.id == base + 1 ? kNoIndex : p.index);
        return true;
    }
    case SCOPE_STATIC:
        return Need(r, h.write)(r.fn->code->GetStaticStruct(), p.id, p.index, value);
    default:
        if (p.scope >= 0)
            return Need(r, h.writeForObjectIndex)(p.scope, p.id, p.index, value);
        VM_Error(r, "Pop :: Execution Error - Variable references invalid object (%d).%s", p.scope, NameOf(p.id));
    }
}

// Pushes the designator of the element a write-mode read handed out.
void PushDesignator(VMRun& r, const Place& p, const RValue* read)
{
    RefDynamicArrayOfRValue* a = g_LastIndexedArray;
    if (RValue_Kind(read) != KIND_PTR || a == nullptr || a->items == nullptr || read->ptr < a->items ||
        read->ptr >= a->items + a->length) {
        if (g_ArrayOutOfRange.pending)
            VM_Error(r, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                     g_ArrayOutOfRange.index, g_ArrayOutOfRange.length, p.scope, NameOf(p.id), p.id, p.index);
        VM_Error(r, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", p.scope, NameOf(p.id), p.id, p.index);
    }
    RValue* slot = VM_Push(r, TAG_ELEM);
    slot->ptr = a;
    slot->flags = uint32_t(static_cast<RValue*>(read->ptr) - a->items);
    slot->kind = KIND_PTR;
}

// The element a designator names, looked up now.
RValue* DesignatedItem(VMRun& r, const RValue* designator)
{
    auto* a = static_cast<RefDynamicArrayOfRValue*>(designator->ptr);
    const int32_t i = int32_t(designator->flags);
    if (a == nullptr || i < 0 || i >= a->length)
        VM_Error(r, "Variable Index [%d] out of range [%d]", i, a != nullptr ? a->length : 0);
    return &a->items[i];
}

// `delete` of a named member of a struct scope (self, other, a struct on the
// stack, the static struct): the struct's delete hook answers, and its bool
// is pushed; a scope that names no struct has nothing to delete.
void DeleteMember(VMRun& r, const Place& p, const RValue* target)
{
    TBObjectBase* o = nullptr;
    switch (p.scope) {
    case SCOPE_SELF:
    case SCOPE_OTHER:
    case SCOPE_MEMBER:
        o = SelfOrOther(r, p.scope == SCOPE_OTHER ? SCOPE_OTHER : SCOPE_SELF, p.id);
        break;
    case SCOPE_STACKTOP:
        o = RValue_Kind(target) == KIND_OBJECT ? target->obj : nullptr;
        break;
    case SCOPE_STATIC:
        o = r.fn->code->GetStaticStruct();
        break;
    default:
        break;
    }
    if (o == nullptr || p.index != kNoIndex)
        VM_Error(r, "Pop :: Execution Error - nothing to delete in scope %d", p.scope);
    RValue* out = VM_Push(r, TAG_VAL);
    RValue_FromBool(out, false);
    if (o->deleteHook != nullptr)
        o->deleteHook(o, out, NameOf(p.id), false);
}

// Pops the index i and gives the array below it: an array value, or the
// element a designator names; anything else stops the run.
RValue* DesignatedArray(VMRun& r, int32_t* i)
{
    *i = VM_PopInt(r);
    VM_Need(r, 1);
    RValue* array = r.Tag(r.sp) == TAG_ELEM ? DesignatedItem(r, r.sp) : VM_Peek(r, 0, TAG_VAL);
    if (RValue_Kind(array) != KIND_ARRAY)
        VM_Error(r, "variable is not an array");
    return array;
}

} // namespace

void VM_DoPushVariable(VMRun& r, const VMInstruction& in)
{
    // A local without an index, the most frequent form.
    if (in.scope == SCOPE_LOCAL && (in.ref & (kRefNoIndex | kRefElementFlag)) == kRefNoIndex) {
        const RValue* slot = LocalSlot(r, in.target);
        if (RValue_Kind(slot) == KIND_UNSET)
            VM_Error(r, "Variable %s.%s(%d, %d) not set before reading it.", "local", NameOf(in.target), in.target,
                     kNoIndex);
        RValue_CopyInit(VM_Push(r, TAG_VAL), slot);
        return;
    }
    if (in.scope == SCOPE_ARGUMENT && (in.ref & (kRefNoIndex | kRefElementFlag)) == kRefNoIndex &&
        (in.target & 0xFF00) == 0) {
        const int32_t n = in.target & 0xFF;
        RValue* out = VM_Push(r, TAG_VAL);
        if (n < r.fn->argc)
            RValue_CopyInit(out, &r.fn->args[n]);
        else
            RValue_Set(out, KIND_UNDEFINED, 0);
        return;
    }
    const Place p = TakePlace(r, in);
    VMHeld out;
    RValue_InitUnset(&out.v);
    GCContextScope context(nullptr);
    g_ArrayOutOfRange.pending = false;
    const bool ok = Read(r, p, &out.v);
    if (p.element) {
        PushDesignator(r, p, &out.v);
        return;
    }
    if (RValue_Kind(&out.v) == KIND_UNSET && p.scope != SCOPE_NONE) {
        if (ok || !g_ArrayOutOfRange.pending)
            VM_Error(r, "Variable %s.%s(%d, %d) not set before reading it.", ScopeName(p.scope), NameOf(p.id), p.id,
                     p.index);
        VM_Error(r, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                 g_ArrayOutOfRange.index, g_ArrayOutOfRange.length, p.scope, NameOf(p.id), p.id, p.index);
    }
    if (!ok)
        VM_Error(r, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", p.scope, NameOf(p.id), p.id, p.index);
    *VM_Push(r, TAG_VAL) = out.v;
    RValue_Set(&out.v, KIND_UNDEFINED, 0);
}

void VM_DoPushLocal(VMRun& r, const VMInstruction& in)
{
    const RValue* slot = LocalSlot(r, in.target);
    if (RValue_Kind(slot) == KIND_UNSET)
        VM_Error(r, "local variable %s(%d) not set before reading it.", NameOf(in.target), in.target);
    RValue_CopyInit(VM_Push(r, TAG_VAL), slot);
}

void VM_DoPushGlobal(VMRun& r, const VMInstruction& in)
{
    VMHeld out;
    RValue_InitUnset(&out.v);
    Need(r, g_VMVariableHooks.globalRead)(in.target, kNoIndex, &out.v, false, false);
    if (RValue_Kind(&out.v) == KIND_UNSET)
        VM_Error(r, "global variable name '%s' index (%d) not set before reading it.", NameOf(in.target), in.target);
    *VM_Push(r, TAG_VAL) = out.v;
    RValue_Set(&out.v, KIND_UNDEFINED, 0);
}

void VM_DoPushBuiltin(VMRun& r, const VMInstruction& in)
{
    if (in.target >= BuiltinVariable_Count())
        VM_Error(r, "DoPushBuiltin :: variable index is out of range %d max is %d", in.target,
                 BuiltinVariable_Count());
    VMHeld out;
    RValue_InitUnset(&out.v);
    BuiltinVariable_Read(nullptr, in.target, kNoIndex, &out.v);
    *VM_Push(r, TAG_VAL) = out.v;
    RValue_Set(&out.v, KIND_UNDEFINED, 0);
}

void VM_DoPop(VMRun& r, const VMInstruction& in)
{
    const bool remove = in.t2 == VT_DELETE;
    VMHeld value, target, key;
    if (in.t1 == VT_INT) {
        if (remove || in.t2 == VT_UNSET)
            VM_Error(r, "Pop :: Execution Engine");
        TakeValue(r, in, &value.v);
    }
    const Place p = TakePlace(r, in);
    if (p.scope == SCOPE_STACKTOP || p.scope == SCOPE_KEYED)
        VM_PopValue(r, &target.v);
    if (p.scope == SCOPE_KEYED)
        VM_PopValue(r, &key.v);
    if (in.t1 == VT_VAR) {
        if (in.t2 == VT_UNSET)
            RValue_InitUnset(&value.v);
        else if (!remove)
            TakeValue(r, in, &value.v);
    }
    if (remove && p.scope != SCOPE_LOCAL && p.scope != SCOPE_KEYED && p.scope != SCOPE_ARGUMENT &&
        !(p.scope == SCOPE_STACKTOP && RValue_Kind(&target.v) == KIND_UNSET)) {
        DeleteMember(r, p, &target.v);
        return;
    }
    if ((in.ref & kRefElementFlag) != 0)
        value.v.flags &= ~2u;
    g_ArrayOutOfRange.pending = false;
    if (!Write(r, p, &value.v, remove, &target.v, &key.v)) {
        if (g_ArrayOutOfRange.pending)
            VM_Error(r, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                     g_ArrayOutOfRange.index, g_ArrayOutOfRange.length, p.scope, NameOf(p.id), p.id, p.index);
        VM_Error(r, "Pop :: Execution Error - Variable set failed %s - read only variable?", NameOf(p.id));
    }
}

void VM_DoPopLocal(VMRun& r, const VMInstruction& in)
{
    if ((in.ref & kRefNoIndex) == 0) {
        VM_DoPop(r, in);
        return;
    }
    RValue* slot = LocalSlot(r, in.target);
    RValue* top = VM_Peek(r, 0, TAG_VAL);
    if (RValue_Kind(slot) == KIND_ARRAY || RValue_Kind(top) == KIND_ARRAY) {
        VM_DoPop(r, in);
        return;
    }
    // The value moves into the slot.
    RValue_FreeIfRef(slot);
    *slot = *top;
    if ((in.ref & kRefElementFlag) != 0)
        slot->flags &= ~2u;
    if (RValue_Kind(slot) == KIND_OBJECT && slot->obj != nullptr)
        GC_WriteBarrier(r.fn->locals, slot->obj);
    VM_Drop(r);
}

void VM_DoPopMove(VMRun& r, const VMInstruction& in)
{
    // The top entry goes below the entries that fill the next f bytes.
    const int32_t f = 4 * int8_t(in.word & 0xFF);
    const int32_t h = 4 * int8_t((in.word >> 8) & 0xFF);
    const uint8_t tag = VM_TagOf(in.t2);
    VM_Peek(r, 0, tag == TAG_NONE ? uint8_t(TAG_RAW4) : tag);
    int32_t bytes = 0, entries = 0;
    while (bytes < f) {
        RValue* s = r.sp + 1 + entries;
        if (s >= r.Floor())
            VM_Error(r, "pop.e moves past the function's entries");
        bytes += VM_TagBytes(r.Tag(s));
        ++entries;
    }
    if (bytes != f || f < 0 || h < 0)
        VM_Error(r, "pop.e does not fall on whole entries");
    std::rotate(r.sp, r.sp + 1, r.sp + 1 + entries);
    std::rotate(&r.Tag(r.sp), &r.Tag(r.sp) + 1, &r.Tag(r.sp) + 1 + entries);
    // Then the top h bytes of entries are dropped.
    int32_t dropped = 0;
    while (dropped < h) {
        if (r.sp >= r.Floor())
            VM_Error(r, "pop.e moves past the function's entries");
        dropped += VM_TagBytes(r.Tag(r.sp));
        VM_ReleaseSlot(r, r.sp);
        ++r.sp;
    }
    if (dropped != h)
        VM_Error(r, "pop.e does not fall on whole entries");
}

void VM_DoPopz(VMRun& r, const VMInstruction& in)
{
    const uint8_t tag = VM_TagOf(in.t1);
    if (tag == 0 || in.t1 == VT_E)
        return;
    RValue* slot = VM_Peek(r, 0, tag);
    if (tag == TAG_VAL && RValue_Kind(slot) == KIND_UNSET)
        Error_ThrowReferenceError("DoPopNull : Could not find variable");
    VM_ReleaseSlot(r, slot);
    ++r.sp;
}

void VM_DoDup(VMRun& r, const VMInstruction& in)
{
    const uint32_t imm = in.word & 0xFFFF;
    const uint8_t tag = VM_TagOf(in.t1);
    if (tag == 0 || in.t1 == VT_E)
        return;
    if ((imm & 0x8000) != 0) {
        const int32_t n = int32_t(imm & 0x7FF), m = int32_t((imm >> 11) & 15);
        if (in.t1 != VT_INT && in.t1 != VT_VAR) {
            Error_Report("Argument type %d currently unhandled by DoDup swap mode", int(in.t1));
            return;
        }
        VM_Need(r, int64_t(n) + m);
        for (int32_t k = 0; k < n + m; ++k)
            VM_Peek(r, k, tag);
        std::rotate(r.sp, r.sp + n, r.sp + n + m);
        return;
    }
    const int32_t n = int32_t(imm & 0x7FFF) + 1;
    VM_Need(r, n);
    for (int32_t k = 0; k < n; ++k)
        VM_Peek(r, k, tag);
    VM_EnsureRoom(r, n);
    RValue* from = r.sp;
    r.sp -= n;
    for (int32_t k = 0; k < n; ++k) {
        r.Tag(r.sp + k) = VMTag(tag);
        if (tag == TAG_VAL || tag == TAG_STR)
            RValue_CopyInit(r.sp + k, from + k);
        else
            r.sp[k] = from[k];
    }
}

void VM_DoBreak(VMRun& r, const VMInstruction& in)
{
    switch (in.imm) {
    case 0: // a pause point: it holds the game while a debugger is attached
        VM_DebugBreakWord(r);
        return;
    case -1: {
        const int32_t i = VM_Peek(r, 0, TAG_RAW4)->i32;
        if (i < 0)
            VM_Error(r, "Array index must be positive");
        if (i > 31999)
            VM_Error(r, "Array index must be < %d", 32000);
        return;
    }
    case -2: { // pushaf: element i of the array below (an array value or a designated element)
        int32_t i;
        RValue* designator = r.sp + 1;
        RValue* array = DesignatedArray(r, &i);
        VMHeld element;
        if (!RValue_ReadIndexed(&element.v, array, r.fn->self, i, false, false))
            Error_Report("Variable Index [%d] out of range [%d]", i, ArrayLength(array));
        VM_ReleaseSlot(r, designator);
        *designator = element.v;
        r.Tag(designator) = TAG_VAL;
        RValue_Set(&element.v, KIND_UNDEFINED, 0);
        return;
    }
    case -3: { // popaf: the value below the designator goes into its element i
        const int32_t i = VM_PopInt(r);
        VM_Need(r, 2);
        if (r.Tag(r.sp) != TAG_ELEM) {
            VM_Peek(r, 1, TAG_VAL);
            VM_ReleaseSlot(r, r.sp);
            VM_ReleaseSlot(r, r.sp + 1);
            r.sp += 2;
            Error_Report("Array setup incorrect");
            return;
        }
        RValue* item = DesignatedItem(r, r.sp);
        TBObjectBase* array = static_cast<TBObjectBase*>(r.sp->ptr);
        VMHeld value;
        *&value.v = *VM_Peek(r, 1, TAG_VAL);
        r.Tag(r.sp + 1) = TAG_NONE;
        VM_ReleaseSlot(r, r.sp);
        r.sp += 2;
        if (i < 0)
            Error_Report("Variable Index [%d] out of range [%d]", i, ArrayLength(item));
        GCContextScope context(array);
        RValue_WriteIndexed(item, &value.v, r.fn->self, i);
        return;
    }
    case -4: { // pushac: the designated array's element i, made an array, is designated next
        int32_t i;
        RValue* designator = r.sp + 1;
        RValue* holder = DesignatedArray(r, &i);
        if (i < 0 || holder->arr == nullptr)
            VM_Error(r, "Variable Index [%d] out of range [%d]", i, ArrayLength(holder));
        RefArray_SetOwner(holder->arr);
        RValue* element = RValue_MakeArrayOwned(holder, i);
        if (element == nullptr)
            VM_Error(r, "Variable Index [%d] out of range [%d]", i, ArrayLength(holder));
        if (RValue_Kind(element) != KIND_ARRAY) {
            RValue_MakeArrayOwned(element, -1);
            GC_WriteBarrier(RefArray_Object(holder->arr), RefArray_Object(element->arr));
        }
        RefDynamicArrayOfRValue* a = holder->arr;
        VM_ReleaseSlot(r, designator);
        r.Tag(designator) = TAG_ELEM;
        designator->ptr = a;
        designator->flags = uint32_t(i);
        designator->kind = KIND_PTR;
        return;
    }
    case -5:
        g_CurrentArrayOwner = reinterpret_cast<void*>(intptr_t(VM_PopInt(r)));
        return;
    case -6: {
        RValue* out = VM_Push(r, TAG_RAW4);
        RValue_Set(out, KIND_BOOL, (r.fn->code->state[0] & kStaticReady) != 0 ? 1 : 0);
        return;
    }
    case -7:
        r.fn->code->state[0] |= kStaticReady;
        return;
    case -8:
    case -9: // the last-reached array is only set by pushac
        return;
    case -10: {
        const RValue* v = VM_Peek(r, 0, TAG_VAL);
        const bool nullish = RValue_Kind(v) == KIND_UNDEFINED || RValue_Kind(v) == KIND_NULL ||
                             (RValue_Kind(v) == KIND_PTR && v->ptr == nullptr);
        RValue_Set(VM_Push(r, TAG_RAW4), KIND_BOOL, nullish ? 1 : 0);
        return;
    }
    default:
        VM_Error(r, "Unhandled break instruction %08x", uint32_t(in.imm));
    }
}
