#include "value/object.h"

#include "value/array.h"
#include "value/error.h"
#include "value/gc_thread.h"
#include "value/memory.h"
#include "value/variables.h"

#include "platform/timer.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

TBObjectBase* g_pGlobalObject = nullptr;
TBObjectBase* g_pObjectPrototype = nullptr;
TBObjectBase* g_pFunctionPrototype = nullptr;
ObjectHooks g_ObjectHooks = {};
TBObjectBase* g_FreeLists[kObjectKindCount] = {};

namespace {

// --- value cells: the pool and the main-thread free list, linked through the cells -------
RValue* g_CellFreeList = nullptr;
// Written only by the thread that owns the free list (a plain load and
// store, no locked add: cells are made and dropped by the million), read
// by the memory statistics from any thread.
std::atomic<int32_t> g_CellFreeCount{0};

void AddFreeCells(int32_t n)
{
    g_CellFreeCount.store(g_CellFreeCount.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

RValue* NextCell(const RValue* cell)
{
    RValue* next;
    std::memcpy(&next, cell, sizeof next);
    return next;
}

void LinkCell(RValue* cell, RValue* next)
{
    std::memcpy(static_cast<void*>(cell), &next, sizeof next);
}

// --- per-kind free lists (main thread) and pending lists (collector thread) ---------------

struct PendingList {
    TBObjectBase* head;
    TBObjectBase* tail;
};
// Written by the collector thread for every object it frees: on cache lines
// of their own, away from what the main thread reads while making objects.
struct alignas(64) PendingLists {
    PendingList kinds[kObjectKindCount];
};
PendingLists g_Pending = {};

bool IsReusableKind(int kind)
{
    return kind == kObjectKindStruct || kind == kObjectKindPropertyPair || kind == kObjectKindAccessor;
}

bool InKindRange(int kind)
{
    return kind >= 0 && kind < kObjectKindCount;
}

// Inline: TBObjectBase_Alloc, which makes most objects from here, then
// keeps no argument alive across a call but the object's entry.
[[gnu::always_inline]] inline TBObjectBase* PopFree(int kind)
{
    TBObjectBase*& head = g_FreeLists[kind];
    TBObjectBase* object = head;
    if (object == nullptr)
        return nullptr;
    head = object->nextFree;
    if (head != nullptr) {
        // The object after the new head is asked for two allocations ahead:
        // the head's own lines were asked for at the last one, so its link
        // is at hand. This one's map entries (its lines were asked for then)
        // are asked for before its members are looked up.
        if (const TBObjectBase* after = head->nextFree) {
            const char* at = reinterpret_cast<const char*>(after);
            for (int line = 0; line < 4; ++line)
                __builtin_prefetch(at + 64 * line, 1);
        }
    }
    if (object->members != nullptr)
        __builtin_prefetch(object->members->entries, 1);
    return object;
}

// The index of an inline cell of the object; -1 for a pooled cell.
int InlineCellIndex(const TBObjectBase* object, const RValue* cell)
{
    if (object->inlineMembers == nullptr)
        return -1;
    uintptr_t offset = reinterpret_cast<uintptr_t>(cell) - reinterpret_cast<uintptr_t>(object->inlineMembers->cells);
    return offset < sizeof object->inlineMembers->cells ? static_cast<int>(offset / sizeof(RValue)) : -1;
}

// Releases one member cell: onto the release list while the collector
// thread tears the object down and the value needs the main thread;
// otherwise released, made undefined and returned. An inline cell's value
// that must wait for the main thread moves to a pooled cell first, so that
// the object can be reused or deleted before the list is run.
void ReleaseCell(TBObjectBase* object, RValue* cell, ReleaseList* list)
{
    int inlineIndex = InlineCellIndex(object, cell);
    if (inlineIndex < 0) {
        if (!ReleaseList_ReleaseOrDefer(list, cell, 1))
            ValueCell_Free(cell, list != nullptr ? &list->cells : nullptr);
        return;
    }
    object->inlineCellsUsed &= ~(1u << inlineIndex);
    if (list != nullptr && ReleaseList_Wants(cell)) {
        if (auto* moved = static_cast<RValue*>(g_ValueCellPool.Alloc(false))) {
            *moved = *cell;
            RValue_Set(cell, KIND_UNDEFINED, 0);
            ReleaseList_Push(list, moved, 2); // back to the pool it came from
        } else {
            ReleaseList_Push(list, cell, 0); // released in place before the object can be reused
        }
        return;
    }
    RValue_Release(cell);
    RValue_Set(cell, KIND_UNDEFINED, 0);
}

// The collector thread's drop of a plain record's values (see ReleaseMemberMap).
void UndefineInlineCells(TBObjectBase* object)
{
    RValue* cells = object->inlineMembers->cells;
    uint32_t used = object->inlineCellsUsed;
    if (used == (1u << kInlineCellCount) - 1) {
        // What RValue_Set (cell, undefined, 0) leaves, a whole cell to a store.
        RValue undefined;
        RValue_Set(&undefined, KIND_UNDEFINED, 0);
#pragma GCC unroll 4
        for (int i = 0; i < kInlineCellCount; ++i)
            cells[i] = undefined;
    } else {
        for (; used != 0; used &= used - 1)
            RValue_Set(&cells[__builtin_ctz(used)], KIND_UNDEFINED, 0);
    }
}

void DeleteMap(MemberMap* map)
{
    map->Free();
    delete map;
}

void DeleteMemberMap(TBObjectBase* object)
{
    DeleteMap(object->members);
    object->members = nullptr;
}

// Releases the own members of either form. An object with inline members
// goes back to the block form; the map it leaves is kept for its next
// growth when asked to and small.
void ReleaseMemberMap(TBObjectBase* object, bool keepMap, ReleaseList* list)
{
    MemberMap* map = object->members;
    uint32_t inlineUsed = object->inlineCellsUsed;
    if (map == nullptr || map->used == InlineMembers_Count(inlineUsed)) {
        // Every member sits in an inline cell: released from the object's own
        // lines without reading the map's entries. Plain values (most members
        // of most freed structs) are dropped without the full release: on the
        // main thread with their cells, left as they are (a free inline cell
        // is written whole by whoever takes it next), as the plain record's
        // short free leaves them. The collector thread's frees still make
        // them undefined: left so there, the thread's faster frees let more
        // collector passes finish, each marking the live set again, and the
        // churn with the thread on took longer.
        for (; inlineUsed != 0; inlineUsed &= inlineUsed - 1) {
            RValue* cell = &object->inlineMembers->cells[__builtin_ctz(inlineUsed)];
            if (ValueCell_NeedsRelease(cell))
                ReleaseCell(object, cell, list);
            else if (list != nullptr)
                RValue_Set(cell, KIND_UNDEFINED, 0);
        }
        object->inlineCellsUsed = 0;
    } else {
        map->ForEach([object, list](auto& e) { ReleaseCell(object, e.value, list); });
    }
    if (map == nullptr)
        return;
    const bool keep = keepMap && map->slotCount < 9;
    if (InlineMembers* block = object->inlineMembers) {
        object->members = nullptr;
        if (keep && block->spare == nullptr) {
            map->Clear();
            block->spare = map;
        } else {
            DeleteMap(map);
        }
    } else if (keep) {
        map->Clear();
    } else {
        DeleteMemberMap(object);
    }
}

void ClearTargets(TBObjectBase* object)
{
    for (uint32_t i = 0; i < object->weakRefCount; ++i)
        object->weakRefs[i]->target = nullptr;
    Memory_Free(object->weakRefs);
    object->weakRefs = nullptr;
    object->weakRefCount = 0;
}

// A 32-bit integer from a numeric value; INT32_MIN when it does not fit.
int32_t NumberAsInt(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case KIND_INT32:
        return v->i32;
    case KIND_INT64:
        return static_cast<int32_t>(v->i64);
    case KIND_NUMBER:
    case KIND_BOOL:
        return v->real >= -2147483648.0 && v->real < 2147483648.0 ? static_cast<int32_t>(v->real) : INT32_MIN;
    default:
        return INT32_MIN;
    }
}

// A named member for writing: null when the object is not extensible.
RValue* NamedCell(TBObjectBase* object, const char* name)
{
    if (!object->IsExtensible())
        return nullptr;
    int id = Variable_SlotForName(object, name);
    return id >= 0 ? TBObjectBase_GetOwnRef(object, id) : nullptr;
}

// Stores a prepared value into the cell (its old reference released).
void StoreNamed(RValue* cell, const RValue& value, uint32_t attributes)
{
    RValue_FreeIfRef(cell);
    *cell = value;
    cell->flags = attributes;
}

void StoreScalar(TBObjectBase* object, const char* name, uint32_t kind, int64_t payload, uint32_t attributes)
{
    if (RValue* cell = NamedCell(object, name)) {
        RValue v;
        RValue_Set(&v, kind, payload);
        StoreNamed(cell, v, attributes);
    }
}

int64_t RealBits(double d)
{
    int64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

CachedVariableId g_DisposeId{"dispose"};
bool g_MemberBlock = true;
CachedVariableId g_DisposeMethodId{"@@Dispose@@"};

// The "dispose" member through the get hooks; a chain of default hooks is
// read by the cached id without hashing the name per object.
void FindDisposeMember(TBObjectBase* object, RValue* out)
{
    RValue_InitUnset(out);
    for (TBObjectBase* p = object; p != nullptr; p = p->prototype) {
        GetOwnPropertyHook hook = TBObjectBase_FindGetHook(p);
        if (hook == nullptr)
            return;
        if (hook == Member_GetOwnDefault) {
            int id = g_DisposeId.Get();
            if (id < 0)
                return; // no member anywhere can have the name
            if (RValue* cell = TBObjectBase_FindMemberInMap(p, id))
                RValue_CopyInit(out, cell);
        } else {
            hook(p, out, "dispose");
        }
        if (RValue_Kind(out) != KIND_UNSET)
            return;
    }
}

void CallDispose(TBObjectBase* object)
{
    // A struct with the default hook, while no name "dispose" exists, has no such member.
    if (object->getOwnHook == Member_GetOwnDefault && g_DisposeId.Get() < 0)
        return;
    RValue method;
    FindDisposeMember(object, &method);
    if (RValue_Kind(&method) == KIND_OBJECT && method.obj != nullptr && method.obj->objectKind == kObjectKindCallable) {
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        Call_FunctionObject(object, object, &result, method.obj, 0, nullptr);
        RValue_FreeIfRef(&result);
    }
    RValue_FreeIfRef(&method);
}

void ObjectPrototype_ToString(RValue& result, TBObjectBase* self, TBObjectBase*, int, RValue*)
{
    Struct_ToString(&result, self);
}

void SetDefaultHooks(TBObjectBase* object)
{
    object->getOwnHook = Member_GetOwnDefault;
    object->deleteHook = Member_DeleteDefault;
    object->defineHook = Member_DefineDefault;
}

} // namespace

// --- value cells ---------------------------------------------------------------------------
void TBObjectBase_FreeMemberCell(TBObjectBase* object, RValue* cell)
{
    int inlineIndex = InlineCellIndex(object, cell);
    if (inlineIndex >= 0)
        object->inlineCellsUsed &= ~(1u << inlineIndex);
    else
        ValueCell_Free(cell, nullptr);
}

RValue* ValueCell_Alloc()
{
    if (RValue* cell = g_CellFreeList) {
        g_CellFreeList = NextCell(cell);
        AddFreeCells(-1);
        return cell;
    }
    return static_cast<RValue*>(g_ValueCellPool.Alloc(false));
}

void ValueCell_Free(RValue* cell, CellBatch* batch)
{
    if (batch != nullptr) {
        LinkCell(cell, batch->head);
        if (batch->head == nullptr)
            batch->tail = cell;
        batch->head = cell;
        ++batch->count; // counted when the list's owner takes the batch
    } else {
        LinkCell(cell, g_CellFreeList);
        g_CellFreeList = cell;
        AddFreeCells(1);
    }
}

void ValueCell_TakeBatch(CellBatch* batch)
{
    if (batch->head == nullptr)
        return;
    LinkCell(batch->tail, g_CellFreeList);
    g_CellFreeList = batch->head;
    AddFreeCells(batch->count);
    *batch = CellBatch{};
}

int64_t ValueCell_FreeBytes()
{
    return g_ValueCellPool.FreeBytes() + int64_t(g_CellFreeCount.load(std::memory_order_relaxed)) * 16;
}

// --- TBObjectBase ---------------------------------------------------------------------------
CInlineObject::~CInlineObject()
{
    // The cells die with this part of the object: release them first.
    if (members != nullptr || inlineCellsUsed != 0)
        ReleaseMemberMap(this, false, nullptr);
    if (store.spare != nullptr)
        DeleteMap(store.spare);
}

TBObjectBase::TBObjectBase(int count, uint32_t memberKind)
{
    slotCount = slotCapacity = count > 0 ? static_cast<uint32_t>(count) : 0;
    defaultMemberKind = memberKind;
    creationPass = GC_PassNumber();
    if (!g_ValueCellPool.Ready())
        g_ValueCellPool.Init();
}

TBObjectBase::~TBObjectBase()
{
    // An owner that deletes an object the collector still knows takes it out first.
    if (tableIndex >= 0 || (objectFlags & (OBJECT_FLAG_QUEUED | OBJECT_FLAG_REMEMBERED)) != 0)
        GCTable_Remove(this);
    if (members != nullptr)
        ReleaseMemberMap(this, false, nullptr);
    if (slots != nullptr) {
        for (uint32_t i = 0; i < slotCapacity; ++i)
            RValue_Release(&slots[i]);
        Memory_Free(slots);
        slots = nullptr;
    }
    ClearTargets(this); // weak references never point at a deleted target
    prototype = nullptr;
}

RValue* TBObjectBase::GetOwnMemberRef(int id)
{
    if (members == nullptr && inlineMembers != nullptr) {
        const uint32_t used = inlineCellsUsed;
        if (uint32_t hit = InlineMembers_Match(inlineMembers, used, id))
            return &inlineMembers->cells[__builtin_ctz(hit)];
        if (g_MemberBlock && used != (1u << kInlineCellCount) - 1) {
            RValue* cell = TBObjectBase_MakeOwnCell(this); // the block's next cell
            InlineMembers_EnterId(inlineMembers, static_cast<int>(cell - inlineMembers->cells), id);
            return cell;
        }
    }
    if (members == nullptr)
        TBObjectBase_CreateMemberMap(this);
    if (members == nullptr)
        return nullptr;
    // One probe finds the member or places the new one.
    auto* e = members->FindOrInsert(id,
                                    [this](RValue*& cell) { return (cell = TBObjectBase_MakeOwnCell(this)) != nullptr; });
    return e != nullptr ? e->value : nullptr;
}

RValue* TBObjectBase::GetMemberRef(int id)
{
    RValue* cell = TBObjectBase_FindMemberInMap(this, id);
    for (TBObjectBase* p = prototype; cell == nullptr && p != nullptr; p = p->prototype)
        cell = TBObjectBase_FindMemberInMap(p, id);
    if (cell == nullptr)
        return TBObjectBase_GetOwnRefFull(this, id);
    if (RValue_Kind(cell) == KIND_OBJECT && cell->obj != nullptr && cell->obj->objectKind == kObjectKindAccessor) {
        auto* temporary = static_cast<RValue*>(TempArena_Alloc(sizeof(RValue)));
        if (temporary == nullptr)
            return cell;
        RValue_Set(temporary, KIND_UNDEFINED, 0);
        RValue_ReadIndexed(temporary, cell, this, INT_MIN, false, false);
        return temporary;
    }
    return cell;
}

// TBObjectBase::Mark lives with the mark stack (gc.cpp), where its per-member tests inline.

bool TBObjectBase::MarkSelf(uint32_t* bitmap, int bits)
{
    return GC_MarkOnly(this, bitmap, bits);
}

void TBObjectBase::VisitChildren()
{
    auto visit = [](const RValue* v) {
        uint32_t kind = RValue_Kind(v);
        if ((kind == KIND_OBJECT || kind == KIND_ACCESSOR) && v->obj != nullptr)
            v->obj->MarkSelf(nullptr, 0);
    };
    if (prototype != nullptr)
        prototype->MarkSelf(nullptr, 0);
    TBObjectBase_ForEachMember(this, [&](const MemberMap::Entry& e) { visit(e.value); });
    if (slots != nullptr)
        for (uint32_t i = 0; i < slotCount; ++i)
            visit(&slots[i]);
}

// Objects of the kinds that are not reused are deleted by their teardown.
void TBObjectBase::Teardown(bool keepMap)
{
    ClearWeakRefs();
    TBObjectBase_ReleaseMembers(this, keepMap, nullptr);
    if (!IsReusableKind(objectKind))
        delete this;
}

void TBObjectBase::TeardownDeferred(bool keepMap, ReleaseList* list)
{
    TBObjectBase_ReleaseMembers(this, keepMap, list);
    if (!IsReusableKind(objectKind))
        delete this;
}

void TBObjectBase::ClearWeakRefs()
{
    ClearTargets(this);
}

RValue* TBObjectBase::FindDisposeMethod()
{
    if (g_ObjectHooks.gameRunning == nullptr || !g_ObjectHooks.gameRunning())
        return nullptr;
    int id = g_DisposeMethodId.Get();
    if (id < 0)
        return nullptr;
    RValue* m = slots != nullptr && id < static_cast<int>(slotCount) ? &slots[id] : TBObjectBase_FindMemberInMap(this, id);
    return m != nullptr && RValue_Kind(m) == KIND_OBJECT ? m : nullptr;
}

void TBObjectBase::AddString(const char* name, const char* text, uint32_t attributes)
{
    if (RValue* cell = NamedCell(this, name)) {
        RValue v;
        RValue_CreateString(&v, text); // before the release: the text may be the old value's
        StoreNamed(cell, v, attributes);
    }
}

void TBObjectBase::AddValue(const char* name, const RValue* value, uint32_t attributes)
{
    if (RValue* cell = NamedCell(this, name)) {
        RValue v;
        {
            GCContextScope scope(this);
            RValue_CopyInit(&v, value);
        }
        StoreNamed(cell, v, attributes);
    }
}

void TBObjectBase::AddInt(const char* name, int32_t value, uint32_t attributes)
{
    StoreScalar(this, name, KIND_NUMBER, RealBits(value), attributes);
}

void TBObjectBase::AddReal(const char* name, double value, uint32_t attributes)
{
    StoreScalar(this, name, KIND_NUMBER, RealBits(value), attributes);
}

void TBObjectBase::AddObject(const char* name, TBObjectBase* object, uint32_t attributes)
{
    if (RValue* cell = NamedCell(this, name)) {
        RValue v;
        RValue_FromCachedObject(&v, object);
        StoreNamed(cell, v, attributes);
        GC_WriteBarrier(this, object);
    }
}

void TBObjectBase::AddPointer(const char* name, void* pointer, uint32_t attributes)
{
    StoreScalar(this, name, KIND_PTR, static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer)), attributes);
}

void TBObjectBase::AddInt64(const char* name, int64_t value, uint32_t attributes)
{
    StoreScalar(this, name, KIND_INT64, value, attributes);
}

void TBObjectBase::AddBool(const char* name, bool value, uint32_t attributes)
{
    StoreScalar(this, name, KIND_BOOL, RealBits(value ? 1.0 : 0.0), attributes);
}

void TBObjectBase::AddWeakRef(CWeakRef* weakRef)
{
    void* grown = Memory_Realloc(weakRefs, sizeof(CWeakRef*) * (weakRefCount + 1), MEM_HERE);
    if (grown == nullptr)
        return;
    weakRefs = static_cast<CWeakRef**>(grown);
    weakRefs[weakRefCount++] = weakRef;
    GC_WriteBarrier(this, weakRef);
}

// --- subclasses ---------------------------------------------------------------------------
CScriptRef::CScriptRef(int count, uint32_t memberKind) : TBObjectBase(count, memberKind)
{
    RValue_InitUnset(&environmentValue);
    RValue_InitUnset(&boundSelf);
    objectKind = kObjectKindCallable;
    GC_EnterObject(this);
    prototype = Method_GetPrototype();
    GC_WriteBarrier(this, prototype);
}

bool CScriptRef::Mark(uint32_t* bitmap, int bits)
{
    if (!TBObjectBase::Mark(bitmap, bits))
        return false;
    GC_MarkValue(&environmentValue);
    GC_MarkValue(&boundSelf);
    GC_MarkPush(newPrototype, false);
    return true;
}

CWeakRef::CWeakRef() : TBObjectBase(0, kMemberKindUnset)
{
    objectKind = kObjectKindWeakRef;
    GC_EnterObject(this);
    Struct_InitObjectPtr(this);
    className = "WeakRef";
    GCContextScope scope(this);
    AddObject("ref", TBObjectBase_CreateAccessor(nullptr, CWeakRef_GetRef, nullptr), 0);
}

void CWeakRef::ClearWeakRefs()
{
    SetTarget(nullptr);
    TBObjectBase::ClearWeakRefs();
}

void CWeakRef::SetTarget(TBObjectBase* newTarget)
{
    if (target == newTarget)
        return;
    if (target != nullptr) {
        // Leave the old target's list: its last entry fills the gap.
        for (uint32_t i = 0; i < target->weakRefCount; ++i) {
            if (target->weakRefs[i] == this) {
                target->weakRefs[i] = target->weakRefs[--target->weakRefCount];
                break;
            }
        }
    }
    target = newTarget;
    if (newTarget != nullptr)
        newTarget->AddWeakRef(this);
}

GCObjectContainer::GCObjectContainer() : TBObjectBase(0, kMemberKindUnset)
{
    objectKind = kObjectKindContainer;
    held.Init(8);
    GC_EnterObject(this);
}

GCObjectContainer::~GCObjectContainer()
{
    held.Free();
}

bool GCObjectContainer::Mark(uint32_t* bitmap, int bits)
{
    if (!TBObjectBase::Mark(bitmap, bits))
        return false;
    held.ForEach([](auto& e) { GC_MarkPush(e.key, false); });
    return true;
}

// --- making and freeing ------------------------------------------------------------------------
namespace {

// A reused object's fields for its next life. A plain record's free leaves
// its class, hooks and prototype: they are cleared here.
inline void Revive(TBObjectBase* object, uint32_t slotCount, uint32_t memberKind, int objectKind)
{
    object->slotCount = slotCount;
    object->defaultMemberKind = memberKind;
    object->objectKind = objectKind;
    object->nextFree = object->environment = object->prototype = nullptr;
    object->className = nullptr;
    object->getOwnHook = nullptr;
    object->deleteHook = nullptr;
    object->defineHook = nullptr;
}

// Every other make: a new object, or a reused one given slots.
[[gnu::noinline]] TBObjectBase* AllocFull(int count, uint32_t memberKind, int objectKind, bool withSlotArray)
{
    if (count < 0)
        count = 0;
    uint32_t n = static_cast<uint32_t>(count);
    TBObjectBase* object = InKindRange(objectKind) ? PopFree(objectKind) : nullptr;
    if (object != nullptr) {
        if (object->slotCapacity < n) {
            if (withSlotArray && object->slots != nullptr) {
                void* grown = Memory_Realloc(object->slots, sizeof(RValue) * n, MEM_HERE);
                if (grown != nullptr) {
                    object->slots = static_cast<RValue*>(grown);
                    std::memset(static_cast<void*>(object->slots + object->slotCapacity), 0,
                                sizeof(RValue) * (n - object->slotCapacity));
                }
            }
            object->slotCapacity = n;
        }
        Revive(object, n, memberKind, objectKind);
        if (memberKind != kMemberKindUndefined && object->slots != nullptr)
            for (uint32_t i = 0; i < n; ++i)
                object->slots[i].kind = memberKind;
    } else {
        object = new CInlineObject(count, memberKind);
        object->objectKind = objectKind;
    }
    if (withSlotArray && object->slots == nullptr && n > 0) {
        object->slots = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * n, MEM_HERE, true));
        object->slotCapacity = object->slots != nullptr ? n : 0;
        if (memberKind != kMemberKindUndefined && object->slots != nullptr)
            for (uint32_t i = 0; i < n; ++i)
                object->slots[i].kind = memberKind;
    }
    object->objectFlags = OBJECT_FLAG_EXTENSIBLE;
    return GC_EnterObject(object);
}

} // namespace

TBObjectBase* TBObjectBase_Alloc(int count, uint32_t memberKind, int objectKind, bool withSlotArray)
{
    // Most objects made are structs without slots that reuse a freed one:
    // what the full make does to those, with nothing kept across a call (no
    // registers saved), ending in the table's entry.
    if (count <= 0 && InKindRange(objectKind)) {
        if (TBObjectBase* object = PopFree(objectKind)) {
            Revive(object, 0, memberKind, objectKind);
            object->objectFlags = OBJECT_FLAG_EXTENSIBLE;
            return GC_EnterObject(object);
        }
    }
    return AllocFull(count, memberKind, objectKind, withSlotArray);
}

TBObjectBase* Struct_NewObject()
{
    // Made once: every later struct reads it here, without the call. First,
    // as its make takes an object of the free list too.
    TBObjectBase* prototype = g_pObjectPrototype != nullptr ? g_pObjectPrototype : Struct_CreateObjectPrototype();
    TBObjectBase* object = PopFree(kObjectKindStruct);
    if (object == nullptr) {
        object = AllocFull(0, kMemberKindUnset, kObjectKindStruct, false);
        Struct_InitObjectPtr(object);
        return object;
    }
    // Its list is its kind; the class, the hooks, the prototype and the
    // flags are this life's, written over what its last one left.
    object->slotCount = 0;
    object->defaultMemberKind = kMemberKindUnset;
    object->nextFree = object->environment = nullptr;
    object->prototype = prototype;
    object->className = "Object";
    SetDefaultHooks(object);
    object->objectFlags = OBJECT_FLAG_EXTENSIBLE;
    GC_EnterObject(object);
    GC_WriteBarrier(object, prototype);
    return object;
}

void TBObjectBase_Free(TBObjectBase* object, bool keepMap)
{
    if (object == nullptr)
        return;
    if (object->objectKind == kObjectKindCallable) {
        GCTable_Remove(object);
        object->ClearWeakRefs();
        delete object;
        return;
    }
    // The sweep has taken the object out already: nothing of the table left to undo.
    if (object->tableIndex >= 0 || (object->objectFlags & (OBJECT_FLAG_QUEUED | OBJECT_FLAG_REMEMBERED)) != 0)
        GCTable_Remove(object);
    object->generation = 0;
    if (object->objectKind == kObjectKindStruct && object->slots == nullptr)
        CallDispose(object);
    TBObjectBase_Retire(object);
    bool reusable = IsReusableKind(object->objectKind);
    if (reusable && object->inlineMembers != nullptr) {
        // An object that TBObjectBase_Alloc made (the base's own kind, whose
        // teardown no class overrides): the base teardown, called directly.
        if (object->weakRefs != nullptr || object->weakRefCount != 0)
            ClearTargets(object);
        TBObjectBase_ReleaseMembers(object, keepMap, nullptr);
        TBObjectBase_PushFree(object);
        return;
    }
    object->Teardown(keepMap); // deletes the object unless its kind is reused
    if (reusable)
        TBObjectBase_PushFree(object);
}

void TBObjectBase_ReleaseMembers(TBObjectBase* object, bool keepMap, ReleaseList* list)
{
    if (object->slots != nullptr) {
        for (uint32_t i = 0; i < object->slotCapacity; ++i)
            ReleaseList_ReleaseOrDefer(list, &object->slots[i], 0);
        // Values on the release list still live in the slot array: the
        // collector thread frees it after the main thread has released them.
        if (list != nullptr)
            list->blocks.Push(object->slots);
        else
            Memory_Free(object->slots);
        object->slots = nullptr;
        object->slotCapacity = 0;
        object->slotCount = 0;
    }
    if (object->members != nullptr || object->inlineCellsUsed != 0)
        ReleaseMemberMap(object, keepMap, list);
    object->prototype = nullptr;
}

bool Object_DisposeNamed()
{
    return g_DisposeId.Get() >= 0;
}

bool TBObjectBase_FreePlainRecordDeferred(TBObjectBase* object)
{
    if (!TBObjectBase_IsPlainRecord(object))
        return false;
    // Retired, and its cells made undefined, here as before: the thread's
    // free left as it was keeps the hand-offs' timing, which the collector's
    // passes follow (see ReleaseMemberMap).
    TBObjectBase_Retire(object);
    UndefineInlineCells(object);
    TBObjectBase_DropPlainRecord(object);
    TBObjectBase_PushPending(object);
    return true;
}

void TBObjectBase_TeardownAndDelete(TBObjectBase* object, bool keepMap)
{
    TBObjectBase_ReleaseMembers(object, keepMap, nullptr);
    delete object;
}

void TBObjectBase_TeardownDeferredAndDelete(TBObjectBase* object, bool keepMap, ReleaseList* list)
{
    TBObjectBase_ReleaseMembers(object, keepMap, list);
    delete object;
}

void TBObjectBase_FreePools()
{
    for (int kind = 0; kind < kObjectKindCount; ++kind)
        while (TBObjectBase* object = PopFree(kind))
            delete object;
}

int64_t TBObjectBase_DeleteFreeFor(int64_t budget)
{
    int64_t start = Platform_CounterRead();
    auto spent = [start] { return (Platform_CounterRead() - start) / 1000; };
    for (int kind = 0; kind < kObjectKindCount; ++kind) {
        int deleted = 0;
        while (TBObjectBase* object = PopFree(kind)) {
            delete object;
            if (++deleted % 8 == 0 && spent() > budget)
                return 0;
        }
    }
    int64_t left = budget - spent();
    return left > 0 ? left : 0;
}

int TBObjectBase_FreeListLength(int objectKind)
{
    int length = 0;
    if (InKindRange(objectKind))
        for (TBObjectBase* o = g_FreeLists[objectKind]; o != nullptr; o = o->nextFree)
            ++length;
    return length;
}

void TBObjectBase_PushPending(TBObjectBase* object)
{
    PendingList& list = g_Pending.kinds[object->objectKind];
    object->nextFree = list.head;
    if (list.head == nullptr)
        list.tail = object;
    list.head = object;
}

void TBObjectBase_SplicePending()
{
    for (int kind = 0; kind < kObjectKindCount; ++kind) {
        PendingList& list = g_Pending.kinds[kind];
        if (list.head == nullptr)
            continue;
        TBObjectBase*& head = g_FreeLists[kind];
        list.tail->nextFree = head;
        head = list.head;
        list = PendingList{};
    }
}

// --- member access ---------------------------------------------------------------------------
int TBObjectBase_GetKind(const TBObjectBase* object)
{
    return object != nullptr ? object->objectKind : -1;
}

bool TBObjectBase_IsFunction(const TBObjectBase* object)
{
    return object != nullptr && object->objectKind == kObjectKindCallable;
}

RValue* TBObjectBase_GetOwnRefFull(TBObjectBase* object, int id)
{
    // No class overrides the own-member lookup: called directly, not through the table.
    return object->TBObjectBase::GetOwnMemberRef(id);
}

bool g_OwnRefFastPath = true;
bool g_MemberBlockLook = true;

void TBObjectBase_SetOwnRefFastPath(bool on)
{
    g_OwnRefFastPath = on;
    g_MemberBlockLook = g_OwnRefFastPath && g_MemberBlock;
}

void TBObjectBase_SetMemberBlock(bool on)
{
    g_MemberBlock = on;
    g_MemberBlockLook = g_OwnRefFastPath && g_MemberBlock;
}

RValue* TBObjectBase_FindMemberInMap(const TBObjectBase* object, int id)
{
    if (object->members == nullptr) {
        InlineMembers* block = object->inlineMembers;
        if (block == nullptr)
            return nullptr;
        uint32_t hit = InlineMembers_Match(block, object->inlineCellsUsed, id);
        return hit != 0 ? &block->cells[__builtin_ctz(hit)] : nullptr;
    }
    auto* e = object->members->Find(id);
    return e != nullptr ? e->value : nullptr;
}

GetOwnPropertyHook TBObjectBase_FindGetHook(const TBObjectBase* object)
{
    for (const TBObjectBase* p = object; p != nullptr; p = p->prototype)
        if (p->getOwnHook != nullptr)
            return p->getOwnHook;
    return nullptr;
}

RValue* TBObjectBase_GetMemberByName(TBObjectBase* object, const char* name)
{
    int id = Variable_SlotForName(object, name);
    return id >= 0 ? TBObjectBase_GetOwnRef(object, id) : nullptr;
}

RValue* TBObjectBase_FindMember(TBObjectBase* object, const char* name)
{
    int id = Variable_FindName(object, name);
    return id >= 0 ? TBObjectBase_GetOwnRef(object, id) : nullptr;
}

bool TBObjectBase_HasMember(const TBObjectBase* object, const char* name)
{
    if (TBObjectBase_MemberCount(object) == 0)
        return false;
    int id = Variable_FindName(object, name);
    RValue* cell = id >= 0 ? TBObjectBase_FindMemberInMap(object, id) : nullptr;
    return cell != nullptr && RValue_Kind(cell) != KIND_UNSET;
}

void TBObjectBase_CreateMemberMap(TBObjectBase* object)
{
    if (object->members != nullptr)
        return;
    InlineMembers* block = object->inlineMembers;
    MemberMap* map = block != nullptr ? block->spare : nullptr;
    if (map != nullptr) {
        block->spare = nullptr; // emptied at its size of 8 slots
    } else {
        map = new MemberMap();
        // Out of memory: no map rather than one without entries, which the
        // home look of every member access would read.
        if (!map->Init(8)) {
            delete map;
            return;
        }
    }
    object->reserved1 = 0;
    if (block != nullptr) {
        // The block's members in the order they were made: the map they make
        // is the one those inserts would have made (four fit in eight slots).
        const int count = InlineMembers_Count(object->inlineCellsUsed);
        for (int i = 0; i < count; ++i)
            map->Insert(block->ids[i], &block->cells[i]);
    }
    object->members = map;
}

int InlineMembers_Order(const InlineMembers* block, uint32_t used, int order[kInlineCellCount])
{
    const int count = InlineMembers_Count(used);
    if (count < 2) {
        order[0] = 0;
        return count;
    }
    // The block's inserts replayed into an eight-slot map of the stack, which
    // places them as the object's own map would.
    MemberMap::Entry storage[8];
    MemberMap map;
    map.InitOver(storage, 8);
    for (int i = 0; i < count; ++i)
        map.Insert(block->ids[i], const_cast<RValue*>(&block->cells[i]));
    int n = 0;
    map.ForEach([&](const MemberMap::Entry& e) { order[n++] = static_cast<int>(e.value - block->cells); });
    return n;
}

bool TBObjectBase_RemoveMember(TBObjectBase* object, int id)
{
    RValue* cell = TBObjectBase_FindMemberInMap(object, id);
    if (cell == nullptr)
        return false;
    // Removal leaves the block form: the map keeps the order of what is left.
    TBObjectBase_CreateMemberMap(object);
    if (object->members == nullptr)
        return false;
    RValue_FreeIfRef(cell);
    RValue_Set(cell, KIND_UNDEFINED, 0);
    TBObjectBase_FreeMemberCell(object, cell);
    object->members->Remove(id);
    return true;
}

// --- structs, accessors and native classes ------------------------------------------------------
TBObjectBase* Struct_CreateObjectPrototype()
{
    if (g_pObjectPrototype != nullptr)
        return g_pObjectPrototype;
    TBObjectBase* prototype = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    prototype->className = "[[Object]]";
    SetDefaultHooks(prototype);
    GCContextScope scope(prototype);
    prototype->AddObject("toString", Function_CreateNative(ObjectPrototype_ToString, 0, false), 6);
    GC_AddRootObject(prototype);
    g_pObjectPrototype = prototype;
    return prototype;
}

void Struct_InitObjectPtr(TBObjectBase* object)
{
    object->objectFlags |= OBJECT_FLAG_EXTENSIBLE;
    object->className = "Object";
    SetDefaultHooks(object);
    // Made once: every later struct reads it here, without the call.
    TBObjectBase* prototype = g_pObjectPrototype != nullptr ? g_pObjectPrototype : Struct_CreateObjectPrototype();
    object->prototype = prototype;
    GC_WriteBarrier(object, prototype);
}

void Struct_InitObject(RValue* value)
{
    if (RValue_Kind(value) == KIND_OBJECT && value->obj != nullptr)
        Struct_InitObjectPtr(value->obj);
}

TBObjectBase* TBObjectBase_CreateAccessor(TBObjectBase* bound, ScriptRoutine getter, ScriptRoutine setter)
{
    TBObjectBase* accessor = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindAccessor, false);
    Struct_InitObjectPtr(accessor);
    accessor->className = "Property";
    void* const parts[3] = {bound, reinterpret_cast<void*>(getter), reinterpret_cast<void*>(setter)};
    for (int i = 0; i < 3; ++i) {
        RValue* cell = TBObjectBase_GetOwnRef(accessor, i);
        RValue_Set(cell, KIND_PTR, 0);
        cell->ptr = parts[i];
    }
    return accessor;
}

bool Accessor_GetParts(TBObjectBase* accessor, AccessorParts* parts)
{
    *parts = {nullptr, nullptr, nullptr};
    if (accessor == nullptr || accessor->objectKind != kObjectKindAccessor)
        return false;
    void* read[3] = {};
    for (int i = 0; i < 3; ++i) {
        const RValue* cell = TBObjectBase_FindSlot(accessor, i);
        if (cell != nullptr && RValue_Kind(cell) == KIND_PTR)
            read[i] = cell->ptr;
    }
    parts->bound = static_cast<TBObjectBase*>(read[0]);
    parts->getter = reinterpret_cast<ScriptRoutine>(read[1]);
    parts->setter = reinterpret_cast<ScriptRoutine>(read[2]);
    return true;
}

namespace {

// The holders native classes made their prototypes into.
std::vector<TBObjectBase**> g_NativeClassHolders;

} // namespace

void TBObjectBase_ForgetNativeClasses()
{
    for (TBObjectBase** holder : g_NativeClassHolders)
        *holder = nullptr;
    g_NativeClassHolders.clear();
}

void TBObjectBase_InitNativeClass(TBObjectBase* object, TBObjectBase** holder, const char* className,
                                  const char* prototypeClassName, const NativeProperty* properties, int count)
{
    object->className = className;
    SetDefaultHooks(object);
    object->objectFlags |= OBJECT_FLAG_EXTENSIBLE;
    if (*holder == nullptr) {
        TBObjectBase* prototype = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
        prototype->className = prototypeClassName;
        prototype->getOwnHook = Member_GetOwnDefault;
        GCContextScope scope(prototype);
        for (int i = 0; i < count; ++i) {
            // A built-in variable's name is keyed by its index (the name map lookup gives it).
            int id = Variable_SlotForName(prototype, properties[i].name);
            if (id < 0)
                continue;
            TBObjectBase* accessor = TBObjectBase_CreateAccessor(nullptr, properties[i].getter, properties[i].setter);
            RValue* cell = TBObjectBase_GetOwnRef(prototype, id);
            RValue v;
            RValue_FromCachedObject(&v, accessor);
            StoreNamed(cell, v, 0);
            GC_WriteBarrier(prototype, accessor);
        }
        GC_AddRootObject(prototype);
        if (std::find(g_NativeClassHolders.begin(), g_NativeClassHolders.end(), holder) == g_NativeClassHolders.end())
            g_NativeClassHolders.push_back(holder);
        *holder = prototype;
    }
    object->prototype = *holder;
    GC_WriteBarrier(object, *holder);
}

RValue* CWeakRef_GetRef(TBObjectBase* self, TBObjectBase*, RValue* result, int argc, RValue** args)
{
    int32_t index = argc > 0 && args != nullptr && args[0] != nullptr ? NumberAsInt(args[0]) : INT32_MIN;
    if (index != INT32_MIN) {
        Error_Report("trying to index a property which is not an array");
        return result;
    }
    auto* weakRef = dynamic_cast<CWeakRef*>(self);
    if (weakRef != nullptr && weakRef->target != nullptr)
        RValue_FromCachedObject(result, weakRef->target);
    else
        RValue_Set(result, KIND_UNDEFINED, 0);
    return result;
}

bool RValue_IsCallable(const RValue* value)
{
    uint32_t kind = RValue_Kind(value);
    if (kind == KIND_OBJECT)
        return value->obj != nullptr && value->obj->objectKind == kObjectKindCallable;
    if (!RValue_IsNumericKind(kind))
        return false;
    int32_t n = NumberAsInt(value);
    int builtins = g_ObjectHooks.builtinFunctionCount != nullptr ? g_ObjectHooks.builtinFunctionCount() : 0;
    if (n >= 0 && n < builtins)
        return true;
    return n >= kVariableIdBase && g_ObjectHooks.scriptExists != nullptr && g_ObjectHooks.scriptExists(n - kVariableIdBase);
}
