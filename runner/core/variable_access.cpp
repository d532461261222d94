#include "core/variable_access.h"

#include "code/builtin_functions.h"
#include "code/calls.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/objects.h"
#include "value/array.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/ibuffer.h"
#include "value/object.h"
#include "value/value_text.h"
#include "value/variables.h"

#include <cstring>
#include <vector>

bool g_VariableNotFound = false;
TBObjectBase* g_VariableAccessObject = nullptr;
VariableAccessHooks g_VariableAccessHooks{};

namespace {

constexpr int32_t kGameVariableFlagCount = 10000;

// Off: every member store goes through the indexed write (the tests compare).
bool g_VariableWriteFastPath = true;

bool IsObjectValue(const RValue* v)
{
    return RValue_Kind(v) == KIND_OBJECT && v->obj != nullptr;
}

// A built-in instance variable: below the first global id, on an instance.
bool IsInstanceBuiltin(const TBObjectBase* object, int32_t id)
{
    return id >= 0 && id < kBuiltinVariableIdLimit && id < BuiltinVariable_FirstGlobalId() &&
           object->objectKind == kObjectKindInstance;
}

// The slot or own member, never made. Inline: a member store asks it of the
// prototype whenever it makes a member, as a struct literal does for each.
[[gnu::always_inline]] inline RValue* FindCell(TBObjectBase* object, int32_t id)
{
    if (object->slots != nullptr)
        return uint32_t(id) < object->slotCount ? &object->slots[id] : nullptr;
    return TBObjectBase_FindSlot(object, id);
}

RValue* OwnCell(TBObjectBase* object, int32_t id)
{
    return TBObjectBase_GetOwnRef(object, id);
}

bool BelongsTo(const CInstance* instance, int32_t objectIndex)
{
    return instance->object_index == objectIndex || Object_IsAncestor(instance->object_index, objectIndex);
}

CInstance* FirstLive(const CGrowList<CInstance*>& list, int32_t objectIndex)
{
    for (int32_t i = 0; i < list.count; ++i)
        if (list[i]->IsLive() && BelongsTo(list[i], objectIndex))
            return list[i];
    return nullptr;
}

CInstance* FirstLiveOnObjectList(const CObject* object)
{
    for (const SLinkedListNode* n = object->allInstances.head; n != nullptr; n = n->next)
        if (n->item->IsLive())
            return n->item;
    return nullptr;
}

// The first live instance of an object index: its list, then the changed-object list, then the activation list.
CInstance* FirstLiveOfObject(int32_t objectIndex)
{
    if (const CObject* object = Object_Lookup(objectIndex))
        if (CInstance* i = FirstLiveOnObjectList(object))
            return i;
    if (CInstance* i = FirstLive(g_PendingInstances.objectChange, objectIndex))
        return i;
    return FirstLive(g_PendingInstances.activation, objectIndex);
}

CInstance* FirstLiveActive()
{
    CInstance* i = g_InstanceHooks.activeFirst != nullptr ? g_InstanceHooks.activeFirst() : nullptr;
    while (i != nullptr && !i->IsLive())
        i = i->next;
    return i;
}

// Calls f on every live instance of the room's active list; false when there was none.
template <class F>
bool ForEachLiveActive(F&& f)
{
    bool any = false;
    for (CInstance* i = g_InstanceHooks.activeFirst != nullptr ? g_InstanceHooks.activeFirst() : nullptr; i != nullptr;
         i = i->next)
        if (i->IsLive()) {
            any = true;
            f(i);
        }
    return any;
}

// Calls f on every live instance of an object index: its list, then the
// changed-object list and (when asked) the activation list.
template <class F>
bool ForEachLiveOfObject(int32_t objectIndex, bool withActivation, F&& f)
{
    bool any = false;
    if (const CObject* object = Object_Lookup(objectIndex))
        for (const SLinkedListNode* n = object->allInstances.head; n != nullptr; n = n->next)
            if (n->item->IsLive()) {
                any = true;
                f(n->item);
            }
    auto pending = [&](const CGrowList<CInstance*>& list) {
        for (int32_t i = 0; i < list.count; ++i)
            if (list[i]->IsLive() && BelongsTo(list[i], objectIndex)) {
                any = true;
                f(list[i]);
            }
    };
    pending(g_PendingInstances.objectChange);
    if (withActivation)
        pending(g_PendingInstances.activation);
    return any;
}

const char* ObjectNameOrNull(int32_t objectIndex)
{
    const CObject* o = Object_Lookup(objectIndex);
    return o != nullptr && o->name != nullptr ? o->name : "(null)";
}

// The first two failure messages of a read, by precedence: an out-of-range
// record, then no instance found. False when neither applies.
bool ReportPendingFailure(int32_t code, int32_t id, int32_t index)
{
    if (g_ArrayOutOfRange.pending)
        Error_Report("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_ArrayOutOfRange.index,
                     g_ArrayOutOfRange.length, code, id, id, index);
    else if (g_VariableNotFound)
        Error_Report("Unable to find any instance for object index '%d' name '%s'", code, Object_GetName(code));
    else
        return false;
    return true;
}

// Restores the object being accessed when a read leaves, also by an exception.
struct AccessScope {
    TBObjectBase* saved = g_VariableAccessObject;
    ~AccessScope() { g_VariableAccessObject = saved; }
};

} // namespace

// --- on one object --------------------------------------------------------------------------------------

bool Variable_Read(TBObjectBase* o, int32_t n, int32_t i, RValue* r, bool w, bool g)
{
    r->kind = KIND_UNSET;
    if (IsInstanceBuiltin(o, n))
        return BuiltinVariable_Read(static_cast<CInstance*>(o), n, i, r);
    AccessScope scope;
    g_VariableAccessObject = o;
    RValue* cell = FindCell(o, n);
    if (cell == nullptr) {
        TBObjectBase* p = o->prototype;
        if (p == nullptr && g_VariableAccessHooks.interpreterStatic != nullptr)
            p = g_VariableAccessHooks.interpreterStatic();
        for (; p != nullptr; p = p->prototype)
            if (RValue* inherited = FindCell(p, n)) {
                g_VariableAccessObject = p;
                return RValue_ReadIndexed(r, inherited, o, i, w, g);
            }
        if (!w)
            return false;
        cell = OwnCell(o, n);
        RValue_FreeIfRef(cell);
        RValue_Set(cell, KIND_ARRAY, 0);
        cell->arr = RefArray_Create();
        GC_WriteBarrier(o, RefArray_Object(cell->arr));
    }
    return RValue_ReadIndexed(r, cell, o, i, w, g);
}

namespace {

// A whole value copied by its two 8-byte halves. The values stored here
// were mostly made just before by narrower stores (the payload, then the
// flags and the kind: an argument built on the stack): a 16-byte read of
// them, which is what the compiler makes of the struct's copy, is not fed
// from those stores and waits for them to reach the cache; each half is fed
// from the stores inside it. The empty asm keeps the halves in integer
// registers, which the compiler would join again into the one wide read.
inline void CopyValueByHalves(RValue* dest, const RValue* src)
{
    uint64_t payload;
    uint64_t tail;
    std::memcpy(&payload, src, sizeof payload);
    std::memcpy(&tail, reinterpret_cast<const char*>(src) + sizeof payload, sizeof tail);
    asm("" : "+r"(payload), "+r"(tail));
    std::memcpy(dest, &payload, sizeof payload);
    std::memcpy(reinterpret_cast<char*>(dest) + sizeof payload, &tail, sizeof tail);
}

bool IsAccessorCell(const RValue* cell)
{
    return cell != nullptr && IsObjectValue(cell) && cell->obj->objectKind == kObjectKindAccessor;
}

// A whole value into a cell that holds neither an array nor an object (so
// no accessor whose setter would run) comes to the assignment the indexed
// write makes; two kinds of them need no container: most member stores are
// of values that refer to nothing into cells that refer to nothing, a plain
// copy (RValue_AssignPlain), and an object over a value that refers to
// nothing (a link stored into a new member) is the copy and the barrier the
// assignment applies, the object being the container it would find on the
// context stack. Out of line, so that the short store reaches it by a jump.
inline bool IsObjectOverPlain(const RValue* cell, const RValue* v)
{
    return RValue_Kind(v) == KIND_OBJECT && !RValue_IsRefKind(cell->kind);
}

[[gnu::noinline]] bool StoreObjectOverPlain(TBObjectBase* o, RValue* cell, const RValue* v)
{
    CopyValueByHalves(cell, v);
    GC_WriteBarrier(o, v->obj);
    return true;
}

// Every member store that the short one in Variable_Write leaves.
[[gnu::noinline]] bool WriteFull(TBObjectBase* o, int32_t n, int32_t i, RValue* v)
{
    if (CInstance* instance = Instance_From(o);
        instance != nullptr && instance->object != nullptr && (instance->object->flags & OBJECT_MANAGED) != 0 &&
        g_VariableAccessHooks.managedChecks != nullptr && g_VariableAccessHooks.managedChecks()) {
        const char* reason =
            g_VariableAccessHooks.managedReadOnly != nullptr ? g_VariableAccessHooks.managedReadOnly() : nullptr;
        if (reason != nullptr) {
            Error_Report("Writing to variable '%s' in managed object '%s' which is read-only. %s", Variable_GetName(n),
                         Object_GetName(instance->object_index), reason);
            return true;
        }
        if (RValue_Kind(v) == KIND_REF)
            if (const CInstance* referred = Instance_FindById(v->i32);
                referred != nullptr && (referred->flags & INSTANCE_MANAGED) == 0) {
                Error_Report("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                             Object_GetName(referred->object_index), Variable_GetName(n),
                             Object_GetName(instance->object_index));
                return true;
            }
    }
    if (IsInstanceBuiltin(o, n)) {
        const BuiltinVariableEntry* e = BuiltinVariable_Entry(n);
        if (e != nullptr && e->settable)
            return e->setter(static_cast<CInstance*>(o), i, v);
        Error_Report("unable to set built in variable %s\n", BuiltinVariable_GetName(n));
        return false;
    }
    // The object is the container of the store's value copies (the barrier
    // of an object stored reads it). The lookups below copy no value: it is
    // pushed only around the stores that may.
    // A struct's member map is looked at once: the home slot that answers
    // "absent" is where a new member goes (nothing below changes the map first).
    MemberHomeLook look;
    RValue* cell;
    if (o->slots == nullptr) {
        look = TBObjectBase_LookAtHome(o, n);
        cell = look.decided ? look.found : TBObjectBase_FindMemberInMap(o, n);
    } else {
        cell = FindCell(o, n);
    }
    if (cell == nullptr && o->prototype != nullptr) {
        if (RValue* inherited = FindCell(o->prototype, n); IsAccessorCell(inherited)) {
            GCContextScope context(o);
            RValue_WriteIndexed(inherited, v, o, i); // the accessor's setter runs
            return true;
        }
    }
    if (cell == nullptr)
        cell = o->slots == nullptr ? TBObjectBase_MakeOwnAt(o, n, look) : OwnCell(o, n);
    if (uint32_t kind = RValue_Kind(cell);
        i == kNoArrayIndex && kind != KIND_ARRAY && kind != KIND_OBJECT && g_VariableWriteFastPath) {
        if (RValue_AssignPlain(cell, v))
            return true;
        if (IsObjectOverPlain(cell, v))
            return StoreObjectOverPlain(o, cell, v);
        GCContextScope context(o);
        RValue_Assign(cell, v);
    } else {
        GCContextScope context(o);
        RValue_WriteIndexed(cell, v, o, i);
    }
    return true;
}

// The store Variable_Write leaves to the looks of either form, out of line:
// the block form's store reaches it by a jump.
[[gnu::noinline]] bool WriteMember(TBObjectBase* o, int32_t n, int32_t i, RValue* v);

} // namespace

bool Variable_Write(TBObjectBase* o, int32_t n, int32_t i, RValue* v)
{
    // Most stores are into a struct still in the block form (no map, no slot
    // array) whose prototype is one too, as a struct literal's are: the
    // member is found, or found absent from both blocks, by one compare of
    // the four ids each, and a plain value or an object goes whole into the
    // member's cell or the block's next one. Nothing here calls but the
    // jumps to the other ways, so the store saves no registers; any step this
    // does not take goes to them, which answer it as before.
    // The two switches (this store's and the block's look) are asked
    // together: one test of both, not a branch for each.
    InlineMembers* block = o->inlineMembers;
    if (block == nullptr || (reinterpret_cast<uintptr_t>(o->members) | reinterpret_cast<uintptr_t>(o->slots)) != 0 ||
        i != kNoArrayIndex || (g_VariableWriteFastPath & g_MemberBlockLook) == 0)
        return WriteMember(o, n, i, v);
    const uint32_t used = o->inlineCellsUsed;
    if (const uint32_t hit = InlineMembers_Match(block, used, n)) {
        if (RValue_AssignPlain(&block->cells[__builtin_ctz(hit)], v))
            return true;
        return WriteMember(o, n, i, v);
    }
    if (used == (1u << kInlineCellCount) - 1 || RValue_IsRefKind(o->defaultMemberKind))
        return WriteMember(o, n, i, v);
    // No member of the id on the prototype, so no accessor whose setter the store would run.
    if (const TBObjectBase* p = o->prototype) {
        const InlineMembers* inherited = p->inlineMembers;
        if (inherited == nullptr ||
            (reinterpret_cast<uintptr_t>(p->members) | reinterpret_cast<uintptr_t>(p->slots)) != 0 ||
            InlineMembers_Match(inherited, p->inlineCellsUsed, n) != 0)
            return WriteMember(o, n, i, v);
    }
    // The new member takes the block's next cell, its id entered there. Each
    // kind of value has its own copy of these steps: a value that refers to
    // nothing leaves at its copy, an object at the jump to its barrier, and
    // no test of the kind is kept for after them.
    auto enter = [&]() __attribute__((always_inline)) {
        const uint32_t room = static_cast<uint32_t>(__builtin_ctz(~used));
        o->inlineCellsUsed = used | 1u << room;
        InlineMembers_EnterId(block, static_cast<int>(room), n);
        return block->cells + room;
    };
    if (!RValue_IsRefKind(v->kind)) {
        CopyValueByHalves(enter(), v);
        return true;
    }
    if (RValue_Kind(v) != KIND_OBJECT)
        return WriteMember(o, n, i, v);
    return StoreObjectOverPlain(o, enter(), v);
}

namespace {

bool WriteMember(TBObjectBase* o, int32_t n, int32_t i, RValue* v)
{
    // A struct's whole-member store where the looks answer: its own
    // member's and, for a new member, the prototype's (no accessor of the
    // id there); the new member goes into the block's room, or the vacant
    // home slot and a free inline cell, and the value needs no container.
    // Nothing here calls, so the store saves no registers; any other store,
    // or a step this cannot take, goes the full way (after a member made here
    // it finds the member, as it would have made it).
    if (o->objectKind != kObjectKindInstance && o->slots == nullptr && i == kNoArrayIndex && g_VariableWriteFastPath) {
        const MemberHomeLook look = TBObjectBase_LookAtHome(o, n);
        if (!look.decided)
            return WriteFull(o, n, i, v);
        RValue* cell = look.found;
        if (cell == nullptr) {
            if (TBObjectBase* p = o->prototype) {
                const MemberHomeLook inherited = p->slots == nullptr ? TBObjectBase_LookAtHome(p, n) : MemberHomeLook{};
                if (!inherited.decided || IsAccessorCell(inherited.found))
                    return WriteFull(o, n, i, v);
            }
            if (!TBObjectBase_CanEnterInlineAt(o, look))
                return WriteFull(o, n, i, v);
            // A new member over a default that refers to nothing takes a value
            // that refers to nothing, or an object, whole into its inline cell:
            // what the assignments below would leave there, without first
            // writing the default.
            if (const bool plain = !RValue_IsRefKind(v->kind);
                !RValue_IsRefKind(o->defaultMemberKind) && (plain || RValue_Kind(v) == KIND_OBJECT)) {
                RValue* fresh = TBObjectBase_EnterOwnAt(o, n, look);
                if (!plain)
                    return StoreObjectOverPlain(o, fresh, v);
                CopyValueByHalves(fresh, v);
                return true;
            }
            cell = TBObjectBase_MakeOwnAt(o, n, look); // in an inline cell, without a call
        }
        if (uint32_t kind = RValue_Kind(cell); kind != KIND_ARRAY && kind != KIND_OBJECT) {
            if (RValue_AssignPlain(cell, v))
                return true;
            if (IsObjectOverPlain(cell, v))
                return StoreObjectOverPlain(o, cell, v);
        }
    }
    return WriteFull(o, n, i, v);
}

} // namespace

void Variable_SetWriteFastPath(bool on)
{
    g_VariableWriteFastPath = on;
}

RValue* Variable_FindOwnCell(TBObjectBase* object, int32_t id)
{
    return FindCell(object, id);
}

RValue* Variable_MakeOwnCell(TBObjectBase* object, int32_t id)
{
    return OwnCell(object, id);
}

// --- global variables -------------------------------------------------------------------------------------

bool Variable_Global_GetElement(int32_t n, int32_t i, RValue* r, bool w, bool g)
{
    TBObjectBase* global = g_pGlobalObject;
    if (global == nullptr)
        return false;
    RValue* slot = OwnCell(global, n);
    if (w && RValue_Kind(slot) != KIND_ARRAY) {
        RValue_FreeIfRef(slot);
        RValue_Set(slot, KIND_ARRAY, 0);
        slot->arr = RefArray_Create();
        GC_WriteBarrier(global, RefArray_Object(slot->arr));
    }
    const bool ok = RValue_ReadIndexed(r, slot, global, i, w, g);
    int function;
    if (RValue_Kind(r) == KIND_UNSET && FunctionId_FindByName(Variable_GetName(n), &function) && function >= 0 &&
        function < BuiltinFunction_Count()) {
        // An unset global named like a built-in reads as a method for it.
        BuiltinFunctionEntry* entry;
        TRoutine routine;
        int argc;
        BuiltinFunction_GetEntry(function, &entry, &routine, &argc);
        RValue_NewScriptRef(r);
        static_cast<CScriptRef*>(r->obj)->builtin = reinterpret_cast<BuiltinRoutine>(routine);
        return true;
    }
    return ok;
}

void Variable_Global_SetElement(int32_t n, int32_t i, RValue* v)
{
    TBObjectBase* global = g_pGlobalObject;
    if (global == nullptr)
        return;
    GCContextScope context(global);
    RValue* slot = OwnCell(global, n);
    const bool wasUnset = RValue_Kind(slot) == KIND_UNSET;
    const uint32_t flags = slot->flags;
    RValue_WriteIndexed(slot, v, global, i);
    slot->flags = wasUnset ? 7 : flags;
}

void Variable_Global_Init()
{
    GameVariable_InitFlags(kGameVariableFlagCount);
}

bool Variable_Global_Serialise(IBuffer* buffer)
{
    TBObjectBase* global = g_pGlobalObject;
    const int32_t count = global != nullptr ? int32_t(global->slotCount) : 0;
    RValue word;
    RValue_FromReal(&word, count);
    bool ok = buffer->WriteTyped(BUFFER_S32, &word) == 0;
    RValue unset;
    RValue_InitUnset(&unset);
    // A value the writer refuses (a cycle) is written as undefined: the rest still follows.
    for (int32_t n = 0; n < count && ok; ++n) {
        const RValue* cell = FindCell(global, n);
        RValue_WriteToBuffer(cell != nullptr ? cell : &unset, buffer);
    }
    const int32_t flagCount = GameVariable_FlagCount();
    RValue_FromReal(&word, flagCount);
    ok = ok && buffer->WriteTyped(BUFFER_S32, &word) == 0;
    const uint8_t* flags = GameVariable_FlagBytes();
    for (int32_t k = 0; k < flagCount && ok; ++k) {
        RValue_FromReal(&word, flags[k]);
        ok = buffer->WriteTyped(BUFFER_S32, &word) == 0;
    }
    return ok;
}

bool Variable_Global_ReadSaved(IBuffer* buffer, SavedGlobals* saved)
{
    TBObjectBase* global = g_pGlobalObject;
    const int32_t count = global != nullptr ? int32_t(global->slotCount) : 0;
    if (Buffer_ReadInt(buffer) != count) {
        // Refused like any damaged save: raising here would end the frame step.
        saved->formatChanged = true;
        DebugLogConsole.Output("Save game format has changed\n");
        return false;
    }
    {
        GCContextScope context(global);
        for (int32_t n = 0; n < count; ++n) {
            saved->values.emplace_back();
            RValue_Set(&saved->values.back(), KIND_UNDEFINED, 0);
            if (!RValue_ReadFromBuffer(&saved->values.back(), buffer))
                return false;
        }
    }
    // The flags grow as they are read: a stored count the data does not
    // hold ends with the data instead of a huge allocation.
    RValue word;
    RValue_Set(&word, KIND_UNDEFINED, 0);
    if (buffer->ReadTyped(BUFFER_S32, &word) != 0)
        return false;
    const int32_t stored = RValue_ToInt32(&word);
    for (int32_t k = 0; k < stored; ++k) {
        RValue_Set(&word, KIND_UNDEFINED, 0);
        if (buffer->ReadTyped(BUFFER_S32, &word) != 0)
            return false;
        saved->flags.push_back(RValue_GetBoolArg(&word, 0) ? 1 : 0);
    }
    return true;
}

void Variable_Global_ApplySaved(SavedGlobals* saved)
{
    TBObjectBase* global = g_pGlobalObject;
    const int32_t count = global != nullptr ? int32_t(global->slotCount) : 0;
    {
        GCContextScope context(global);
        for (int32_t n = 0; n < count && size_t(n) < saved->values.size(); ++n) {
            RValue* cell = OwnCell(global, n);
            const uint32_t flags = cell->flags; // the cell keeps its own attributes
            RValue_FreeIfRef(cell);
            *cell = saved->values[size_t(n)];
            cell->flags = flags;
            RValue_Set(&saved->values[size_t(n)], KIND_UNDEFINED, 0); // moved
        }
    }
    GameVariable_InitFlags(int32_t(saved->flags.size()));
    if (!saved->flags.empty())
        std::memcpy(GameVariable_FlagBytes(), saved->flags.data(), saved->flags.size());
    Variable_Global_FreeSaved(saved);
}

void Variable_Global_FreeSaved(SavedGlobals* saved)
{
    for (RValue& v : saved->values)
        RValue_FreeIfRef(&v);
    saved->values.clear();
    saved->flags.clear();
}

bool Variable_Global_Deserialise(IBuffer* buffer)
{
    SavedGlobals saved;
    const bool ok = Variable_Global_ReadSaved(buffer, &saved);
    if (saved.formatChanged)
        Error_Report("Save game format has changed");
    if (ok)
        Variable_Global_ApplySaved(&saved);
    Variable_Global_FreeSaved(&saved);
    return ok;
}

// --- by target code ------------------------------------------------------------------------------------------

bool Variable_ReadForCode(int32_t c, int32_t n, int32_t i, RValue* r, bool w, bool g)
{
    g_VariableNotFound = false;
    TBObjectBase* target = nullptr;
    if (c == kTargetAll) {
        target = FirstLiveActive();
    } else if (c >= 0 && c < kInstanceIdBase) {
        target = FirstLiveOfObject(c);
    } else if (c >= kInstanceIdBase) {
        CInstance* instance = Instance_FindById(c);
        if (instance != nullptr && !instance->IsGone())
            target = instance;
    }
    if (target == nullptr) {
        g_VariableNotFound = true;
        return false;
    }
    return Variable_Read(target, n, i, r, w, g);
}

bool Variable_ReadForCodeOrReport(int32_t c, int32_t n, int32_t i, RValue* r)
{
    if (Variable_ReadForCode(c, n, i, r, false, false))
        return true;
    if (!ReportPendingFailure(c, n, i))
        Error_Report("Variable Get %d (%d, %d)", c, n, i);
    return false;
}

bool Variable_ReadForObjectIndex(int32_t c, int32_t n, int32_t i, RValue* r, bool w, bool g)
{
    TBObjectBase* target = nullptr;
    if (c == kTargetAll) {
        target = FirstLiveActive();
    } else if (c == kTargetGlobal) {
        target = g_pGlobalObject;
    } else if (c == kTargetNoone) {
        RValue_FreeIfRef(r);
        RValue_Set(r, KIND_UNDEFINED, 0);
        return true;
    } else if (c >= kInstanceIdBase) {
        CInstance* instance = Instance_FindById(c);
        if (instance == nullptr || instance->IsGone())
            return true; // lenient: the result stays as it was
        target = instance;
    } else if (c >= 0) {
        target = FirstLiveOfObject(c);
        if (target == nullptr)
            return true;
    }
    if (target != nullptr && Variable_Read(target, n, i, r, w, g))
        return true;
    int32_t shown = c;
    if (c == kTargetSelf && g_VariableAccessHooks.interpreterSelf != nullptr)
        if (const CInstance* self = Instance_From(g_VariableAccessHooks.interpreterSelf()))
            shown = self->id;
    if (!ReportPendingFailure(c, n, i))
        Error_Report("Variable Get %d (%d, %d)", shown, n, i);
    return false;
}

bool Variable_WriteForObjectIndex(int32_t c, int32_t n, int32_t i, RValue* v)
{
    bool result = false;
    auto write = [&](CInstance* instance) { result = Variable_Write(instance, n, i, v); };
    if (c == kTargetAll) {
        if (!ForEachLiveActive(write))
            Error_Report("Unable to find any instance for object index '%d'", c);
    } else if (c >= kInstanceIdBase) {
        CInstance* instance = Instance_FindById(c);
        if (instance == nullptr)
            Error_Report("Unable to find any instance for object index '%d'", c);
        else if (!instance->IsGone())
            write(instance);
    } else if (c >= 0) {
        if (!ForEachLiveOfObject(c, true, write) || !Object_Exists(c))
            Error_Report("Unable to find any instance for object index '%d' name '%s'", c, ObjectNameOrNull(c));
    }
    return result;
}

bool Variable_WriteElementForObjectIndex(int32_t c, int32_t n, int32_t i, RValue* v)
{
    auto write = [&](CInstance* instance) {
        GCContextScope context(instance);
        RValue_WriteIndexed(OwnCell(instance, n), v, instance, i);
    };
    if (c == kTargetAll) {
        ForEachLiveActive(write);
    } else if (c >= kInstanceIdBase) {
        CInstance* instance = Instance_FindById(c);
        if (instance != nullptr && !instance->IsGone())
            write(instance);
    } else if (c >= 0) {
        ForEachLiveOfObject(c, false, write);
    } else {
        return false;
    }
    return true;
}

CInstance* Instance_FindByIdOrObject(int32_t c)
{
    if (c >= 0 && c < kInstanceIdBase) {
        const CObject* object = Object_Lookup(c);
        if (object != nullptr)
            if (CInstance* listed = FirstLiveOnObjectList(object)) {
                if (CInstance* i = FirstLive(g_PendingInstances.activation, c))
                    return i;
                if (CInstance* i = FirstLive(g_PendingInstances.objectChange, c))
                    return i;
                return listed;
            }
    }
    CInstance* instance = Instance_FindById(c);
    if (instance == nullptr)
        Error_Report("Unable to find any instance for object index '%d' name '%s'", c, ObjectNameOrNull(c));
    return instance;
}

// --- by target value --------------------------------------------------------------------------------------------

void Variable_ReadByTargetValue(const RValue* t, int32_t n, int32_t i, RValue* r, TBObjectBase* self,
                                TBObjectBase* other)
{
    if (IsObjectValue(t)) {
        Variable_Read(t->obj, n, i, r, false, false);
        return;
    }
    if (!RValue_IsNumericKind(t->kind) && RValue_Kind(t) != KIND_REF)
        return;
    int32_t code = RValue_ToInt32(t);
    if (code == kTargetSelf || code == kTargetOther) {
        TBObjectBase* named = code == kTargetSelf ? self : other;
        if (const CInstance* instance = Instance_From(named)) {
            code = instance->id;
        } else if (named != nullptr) {
            // A struct as self: its own variables.
            Variable_Read(named, n, i, r, false, false);
            return;
        }
    }
    Variable_ReadForCodeOrReport(code, n, i, r);
}

bool Variable_ReadFromTarget(const RValue* t, int32_t n, int32_t i, RValue* r, bool w, bool g)
{
    if (!IsObjectValue(t))
        return Variable_ReadForObjectIndex(RValue_ToInt32(t), n, i, r, w, g);
    if (Variable_Read(t->obj, n, i, r, w, g))
        return true;
    const CInstance* instance = Instance_From(t->obj);
    const int32_t code = instance != nullptr ? instance->object_index : -1;
    if (!ReportPendingFailure(code, n, i))
        Error_Report("Unable to get variable %s from object %p\n", Variable_GetName(n), static_cast<void*>(t->obj));
    return false;
}

bool Variable_WriteByTargetValue(const RValue* t, int32_t n, int32_t i, RValue* v)
{
    if (IsObjectValue(t))
        return Variable_Write(t->obj, n, i, v);
    if (RValue_IsNumericKind(t->kind) || RValue_Kind(t) == KIND_REF)
        return Variable_WriteForObjectIndex(RValue_ToInt32(t), n, i, v);
    return false;
}

bool Variable_WriteToTarget(const RValue* t, int32_t n, int32_t i, RValue* v)
{
    if (IsObjectValue(t))
        return Variable_Write(t->obj, n, i, v);
    return Variable_WriteElementForObjectIndex(RValue_ToInt32(t), n, i, v);
}

const char* Target_GetTypeName(TBObjectBase* self, TBObjectBase* other, int32_t code)
{
    TargetIterator it;
    TargetIterator_Init(&it, code, self, other, false);
    TBObjectBase* o = TargetIterator_Next(&it);
    const char* name = nullptr;
    if (o == nullptr) {
        name = nullptr;
    } else if (const CInstance* instance = Instance_From(o)) {
        if (instance->object != nullptr)
            return Object_GetName(instance->object_index);
    } else if (o->objectKind == kObjectKindPropertyPair) {
        return "accessor";
    } else if (o->objectKind == kObjectKindCallable) {
        return "function";
    } else if ((name = o->className) != nullptr) {
        static constexpr char kScriptPrefix[] = "ovl_Script_";
        if (std::strncmp(name, "___struct___", 12) == 0)
            return "struct";
        if (std::strncmp(name, kScriptPrefix, sizeof kScriptPrefix - 1) == 0)
            return name + sizeof kScriptPrefix - 1;
        return name;
    }
    g_VariableNotFound = true;
    return "<unknown_object>";
}

VMVariableHooks VariableAccess_InterpreterHooks()
{
    return {Variable_Read,
            Variable_Write,
            Variable_Global_GetElement,
            Variable_Global_SetElement,
            Variable_ReadForObjectIndex,
            Variable_WriteForObjectIndex,
            GameData_String};
}
