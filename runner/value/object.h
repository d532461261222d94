// The object base and the small object classes of the value layer: callable
// objects, weak references, the collector's object container, property
// accessors; member access, named members, structs and native classes.
#pragma once

#include "value/gc.h"
#include "value/object_base.h"
#include "value/rvalue.h"

#include <cstdint>
#include <emmintrin.h>

// --- classes --------------------------------------------------------------------------
// The first members of objects made by TBObjectBase_Alloc, kept inside them.
// Until an object has more members than cells, or loses one, it has no
// member map: its members are its first cells in the order they were made,
// cell i holding the member of ids[i] (the block form, found by comparing
// the ids, no hashing). Past that the block's entries go into a member map,
// their cells staying where they are, and the map holds every member after
// (the map form; a removal from the map frees a cell for reuse in any
// order). Either form answers and orders its members alike: the block's
// walk gives the order of a map that has had the same inserts.
struct InlineMembers {
    int32_t ids[kInlineCellCount] = {};
    MemberMap* spare = nullptr; // a map emptied at a teardown, kept for the next growth
    RValue cells[kInlineCellCount];
};
static_assert(kInlineCellCount == 4); // the block's look compares its four ids at once

// What TBObjectBase_Alloc makes: the base with its first members inside, so
// a small struct is one block. No other object sets
// inlineMembers, so an object with it set is one of these.
struct CInlineObject final : TBObjectBase {
    CInlineObject(int count, uint32_t memberKind) : TBObjectBase(count, memberKind) { inlineMembers = &store; }
    ~CInlineObject() override;
    // The block's ids and spare map end the third line, so that its cells
    // are the fourth alone (see the base's fields).
    char storeOffset[16] = {};
    InlineMembers store{};
};

// How many inline cells a mask marks as used.
inline int InlineMembers_Count(uint32_t used)
{
    // The bit count of each 4-bit mask, one per nibble: shifts in registers, no table to load.
    constexpr uint64_t kBits = 0x4332322132212110ull;
    return static_cast<int>((kBits >> ((used & 15) * 4)) & 15);
}

// A function object's has-instance hook: 1 when the value is an instance of
// the function, 0 when not, 2 when the function has no "prototype" object.
using HasInstanceHook = int (*)(TBObjectBase* function, const RValue* value);

// A callable object (object kind 3). Its prototype is the method prototype.
struct CScriptRef : TBObjectBase {
    CScriptRef(int slotCount, uint32_t defaultMemberKind);
    bool Mark(uint32_t* bitmap, int bits) override; // also queues environment, bound self and the new prototype

    void* code = nullptr;                  // the byte-code entry, when the function has one
    BuiltinRoutine builtin = nullptr;      // native routine of the built-in shape
    ScriptRoutine script = nullptr;        // native routine of the game's script shape
    RValue environmentValue;               // unset when made
    RValue boundSelf;                      // used when it holds an object
    TBObjectBase* newPrototype = nullptr;  // given to structs made by new
    HasInstanceHook hasInstanceHook = nullptr;
    BuiltinRoutine constructHook = nullptr; // called as (result, the function, other, count, arguments)
    void* reserved = nullptr;
};

// A weak reference (object kind 6): a plain "Object" struct of class
// "WeakRef" whose member "ref" reads the target, or undefined once the target
// has died. It does not keep its target alive; a live target keeps it.
struct CWeakRef : TBObjectBase {
    CWeakRef();
    void ClearWeakRefs() override; // leaves the target's list, clears the target, then the base
    // Points the weak reference at a target (null clears it): it leaves the
    // old target's list and enters the new one's.
    void SetTarget(TBObjectBase* target);

    TBObjectBase* target = nullptr;
};

// The collector's container of held objects (object kind 7).
struct GCObjectContainer : TBObjectBase {
    GCObjectContainer();
    ~GCObjectContainer() override;
    bool Mark(uint32_t* bitmap, int bits) override; // also queues every held object

    CHashPointerMap<TBObjectBase, TBObjectBase*> held;
};

// --- globals ----------------------------------------------------------------------------
extern TBObjectBase* g_pGlobalObject;    // made while the game data loads
extern TBObjectBase* g_pObjectPrototype; // the shared "[[Object]]" prototype, made on first use
extern TBObjectBase* g_pFunctionPrototype; // the method prototype; made by the object runtime

// What the object base asks of the modules above it; missing hooks answer false or 0.
struct ObjectHooks {
    bool (*gameRunning)();           // the game is running (dispose methods are looked for)
    int (*builtinFunctionCount)();   // the built-in function table's count
    bool (*scriptExists)(int index); // the script table has that script
};
extern ObjectHooks g_ObjectHooks;

// --- making and freeing ------------------------------------------------------------------
// Reuses an object of the kind's free list or makes one, enters it in the
// collector's table (new-object generation, flags 1).
TBObjectBase* TBObjectBase_Alloc(int slotCount, uint32_t defaultMemberKind, int objectKind, bool withSlotArray);
// Retires an object: out of the collector's table; kinds 0, 2 and 4 wait on
// their free list, other kinds are deleted.
void TBObjectBase_Free(TBObjectBase* object, bool keepMap);
void TBObjectBase_ReleaseMembers(TBObjectBase* object, bool keepMap, ReleaseList* list);
// The collector's free of a plain record: a struct that TBObjectBase_Alloc
// made, with no slot array and no weak references, whose members are in its
// block (no map) and hold no string, array or owned pointer. Most swept objects are such records; their teardown only
// drops plain values. Each answers false, touching nothing, for any other
// object. On the main thread, for the sweep, which takes the object out of
// the collector's table itself (it is neither queued nor in a remembered
// set), and only while no name "dispose" exists (Object_DisposeNamed, asked
// by the caller): what TBObjectBase_Free (object, true) does, unless a
// "dispose" member may have to be called, but for the retirement (its class,
// hooks and prototype stay for the next make to write over). On the
// collector thread: what GC_DeferredFree does.
// TBObjectBase_FreePlainRecord and its parts are inline, below.
bool Object_DisposeNamed();
bool TBObjectBase_FreePlainRecordDeferred(TBObjectBase* object);
void TBObjectBase_TeardownAndDelete(TBObjectBase* object, bool keepMap);
void TBObjectBase_TeardownDeferredAndDelete(TBObjectBase* object, bool keepMap, ReleaseList* list);
// Deletes every object of the free lists (process exit).
void TBObjectBase_FreePools();
// Deletes free-list objects for at most the budget (microseconds), the time
// looked at every 8 objects; answers what is left of the budget, never below 0.
int64_t TBObjectBase_DeleteFreeFor(int64_t budget);
int TBObjectBase_FreeListLength(int objectKind);
// The collector thread's side: onto the kind's pending list, and the main
// thread's splice of the pending lists onto the free lists.
void TBObjectBase_PushPending(TBObjectBase* object);
void TBObjectBase_SplicePending();

// --- member access -------------------------------------------------------------------------
int TBObjectBase_GetKind(const TBObjectBase* object); // -1 for none
bool TBObjectBase_IsFunction(const TBObjectBase* object);
// The own cell of the id, made when absent (TBObjectBase::GetOwnMemberRef);
// slot i when the slot array has it.
inline RValue* TBObjectBase_GetOwnRef(TBObjectBase* object, int id);
// Its lookup in the map, where the answer is not at the key's home slot.
RValue* TBObjectBase_GetOwnRefFull(TBObjectBase* object, int id);
// Off: TBObjectBase_GetOwnRef takes the map's own find-or-insert for every
// member and TBObjectBase_FindInMap the map's own lookup, the plain paths the
// tests compare their home-slot answers with.
void TBObjectBase_SetOwnRefFastPath(bool on);
extern bool g_OwnRefFastPath;
RValue* TBObjectBase_FindMemberInMap(const TBObjectBase* object, int id); // never creates
RValue* TBObjectBase_GetMemberByName(TBObjectBase* object, const char* name);
RValue* TBObjectBase_FindMember(TBObjectBase* object, const char* name);
// The get-own-property hook of the first object on the chain that has one; null when none.
GetOwnPropertyHook TBObjectBase_FindGetHook(const TBObjectBase* object);
// Own slot i (the slot array, else the member with variable id i); never creates.
inline RValue* TBObjectBase_FindSlot(const TBObjectBase* object, int index);
bool TBObjectBase_HasMember(const TBObjectBase* object, const char* name);
// Gives the object a member map when it has none (the block's members enter
// it, in their order); the object keeps none when memory runs out.
void TBObjectBase_CreateMemberMap(TBObjectBase* object);

// The own members, whichever form holds them: whether there are any (or a
// map), how many, and each as a map entry (its id and cell) in the order of
// the object's member map (the caller changes no member while the walk runs).
inline bool TBObjectBase_HasMembers(const TBObjectBase* object);
inline int TBObjectBase_MemberCount(const TBObjectBase* object);
template <class F>
void TBObjectBase_ForEachMember(const TBObjectBase* object, F&& f);
// The block's cells in the order a member map given the same inserts walks
// them; answers their count.
int InlineMembers_Order(const InlineMembers* block, uint32_t used, int order[kInlineCellCount]);
// Removes the own member of the id (its value released, its cell freed);
// false when there is none.
bool TBObjectBase_RemoveMember(TBObjectBase* object, int id);
// Off: objects give their first members a map as any other object does,
// the plain form the tests compare the block with (objects in the block
// form keep it until their next new member).
void TBObjectBase_SetMemberBlock(bool on);

// Returns a member cell that has left the object's map (its value already
// released) to the object's inline cells or to the main-thread list.
void TBObjectBase_FreeMemberCell(TBObjectBase* object, RValue* cell);

// Member cells: pooled, never moved. Alloc does not clear the cell.
RValue* ValueCell_Alloc();
void ValueCell_Free(RValue* cell, CellBatch* batch); // onto the batch, or the main-thread list when null
// Splices a batch of returned cells in front of the main-thread list.
void ValueCell_TakeBatch(CellBatch* batch);
int64_t ValueCell_FreeBytes();

// --- structs, accessors and native classes ---------------------------------------------------
// The shared "[[Object]]" prototype of plain structs, made on first use.
TBObjectBase* Struct_CreateObjectPrototype();
// Makes the struct a value holds a plain "Object": extensible, the default
// hooks, the shared "[[Object]]" prototype.
void Struct_InitObject(RValue* value);
void Struct_InitObjectPtr(TBObjectBase* object);
// A new plain "Object": what TBObjectBase_Alloc (0, kMemberKindUnset,
// kObjectKindStruct, false) and Struct_InitObjectPtr make, a reused struct's
// fields each written once (not cleared and then set).
TBObjectBase* Struct_NewObject();
// A property accessor: class "Property", object kind 4, members 0, 1 and 2
// holding the bound object, the getter and the setter as pointers.
TBObjectBase* TBObjectBase_CreateAccessor(TBObjectBase* bound, ScriptRoutine getter, ScriptRoutine setter);
struct AccessorParts {
    TBObjectBase* bound;
    ScriptRoutine getter;
    ScriptRoutine setter;
};
bool Accessor_GetParts(TBObjectBase* accessor, AccessorParts* parts);

struct NativeProperty {
    const char* name;
    ScriptRoutine getter;
    ScriptRoutine setter;
};
// Gives a runner object of a native class its class name, the default hooks
// and the class prototype (made once into the holder: a struct holding an
// accessor per property, entered in the root container).
void TBObjectBase_InitNativeClass(TBObjectBase* object, TBObjectBase** prototypeHolder, const char* className,
                                  const char* prototypeClassName, const NativeProperty* properties, int count);
// Empties every holder a class prototype was made into (GC_DestroyAll, which
// frees the prototypes): the next object of the class makes its prototype anew.
void TBObjectBase_ForgetNativeClasses();

// The getter of a weak reference's "ref".
RValue* CWeakRef_GetRef(TBObjectBase* self, TBObjectBase* other, RValue* result, int argc, RValue** args);

// An object value that is callable, or a number naming a built-in function
// (below the table's count) or a script (100000 and up).
bool RValue_IsCallable(const RValue* value);

// --- the script object runtime (object_runtime.cpp; its whole face is object_runtime.h) --------
void Member_GetOwnDefault(TBObjectBase* object, RValue* out, const char* name);
void Member_DeleteDefault(TBObjectBase* object, RValue* out, const char* name, bool strict);
int Member_DefineDefault(TBObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
TBObjectBase* Method_GetPrototype();
TBObjectBase* Function_CreateNative(BuiltinRoutine routine, int length, bool constructor);
void Struct_ToString(RValue* result, TBObjectBase* self);
int Call_FunctionObject(TBObjectBase* self, TBObjectBase* other, RValue* result, TBObjectBase* function, int argc,
                        RValue* args);
// [[Get]] through the get hooks of the object and its prototypes; unset when none has it.
void JS_GetPropertyByName(TBObjectBase* object, RValue* out, const char* name);

// --- own members, inline: a struct's members are made and found by the million ----------------
// A free inline cell of the object, else a pooled one.
inline RValue* TBObjectBase_TakeCell(TBObjectBase* object)
{
    uint32_t free = ~object->inlineCellsUsed & ((1u << kInlineCellCount) - 1);
    if (object->inlineMembers == nullptr || free == 0)
        return ValueCell_Alloc();
    int index = __builtin_ctz(free);
    object->inlineCellsUsed |= 1u << index;
    return &object->inlineMembers->cells[index];
}

// A new own member's cell holds the object's default member kind.
inline void TBObjectBase_InitOwnCell(const TBObjectBase* object, RValue* cell)
{
    cell->kind = object->defaultMemberKind;
    cell->flags = 0; // a reused cell's old flags could mark the new value's pointer as owned
    cell->i64 = 0;
}

// A cell for a new own member, holding the object's default member kind.
inline RValue* TBObjectBase_MakeOwnCell(TBObjectBase* object)
{
    RValue* cell = TBObjectBase_TakeCell(object);
    if (cell != nullptr)
        TBObjectBase_InitOwnCell(object, cell);
    return cell;
}

// What a look at an object's own members tells. In the block form every
// lookup is answered by comparing the block's ids: the member is there
// (found), or it is not, and a new member goes into the next inline cell
// (room) while the block has one. In the map form most lookups in a small
// map are answered at the id's home slot: the member is there (found), or
// the slot is empty and the map has no member of the id (probing never
// passes an empty slot, and a removal shifts the following run back): then
// a new member goes into that slot (vacant) when the map needs no growth, as
// the map's own insert would place it. Not decided: no map (and no block),
// the fast path off, or another member at the home slot; the full walk
// answers. An object's map, once there, has its entries
// (TBObjectBase_CreateMemberMap keeps no map it could not size): the look
// reads them untested.
struct MemberHomeLook {
    RValue* found = nullptr;
    MemberMap::Entry* vacant = nullptr;
    int32_t room = -1; // the block's cell for a new member
    uint32_t hash = 0;
    bool decided = false;
};

// The fast path of the look and the block form of new objects' members,
// both on: the block's look tests this one flag (the tests turn either off).
extern bool g_MemberBlockLook;

// The block's ids that are the id, used cells or not: bit i for ids[i].
[[gnu::always_inline]] inline uint32_t InlineMembers_Same(const InlineMembers* block, int id)
{
    // The four ids against the id at once: no hashing, no branch per id.
    const __m128i ids = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block->ids));
    const __m128i same = _mm_cmpeq_epi32(ids, _mm_set1_epi32(id));
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(same)));
}

// The block's cell of the id, as a mask of the one used cell (0 when none).
[[gnu::always_inline]] inline uint32_t InlineMembers_Match(const InlineMembers* block, uint32_t used, int id)
{
    return InlineMembers_Same(block, id) & used;
}

// Enters the id of the block's cell at the index. The four ids are written
// together, as the look reads them: a wide read of a narrow store made just
// before waits for the store to reach the cache, and a struct's next member
// is looked up right after the last one is made.
[[gnu::always_inline]] inline void InlineMembers_SetId(InlineMembers* block, int index, int id)
{
    auto* at = reinterpret_cast<__m128i*>(block->ids);
    const __m128i lane = _mm_cmpeq_epi32(_mm_set1_epi32(index), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i ids = _mm_loadu_si128(at);
    _mm_storeu_si128(at, _mm_or_si128(_mm_andnot_si128(lane, ids), _mm_and_si128(lane, _mm_set1_epi32(id))));
}

// Enters the id of a new member at the block's free cell at the index, where
// the block does not hold it there already. A free cell keeps the id its
// last member had, and a struct's block keeps its ids through a free and the
// next make: a struct made again by the same literal, as most reused ones
// are, finds each id in its place, and the block is then not written at all.
// The one id is read (a narrow read of the last wide write takes its bytes
// from it), so the callers keep no answer of the block's look for this.
[[gnu::always_inline]] inline void InlineMembers_EnterId(InlineMembers* block, int index, int id)
{
    if (block->ids[index] != id)
        InlineMembers_SetId(block, index, id);
}

[[gnu::always_inline]] inline MemberHomeLook TBObjectBase_LookAtHome(const TBObjectBase* object, int id)
{
    MemberHomeLook look;
    MemberMap* map = object->members;
    if (map == nullptr) {
        InlineMembers* block = object->inlineMembers;
        if (block == nullptr || !g_MemberBlockLook)
            return look;
        const uint32_t used = object->inlineCellsUsed; // the block's cells are its first ones
        look.decided = true;
        if (uint32_t hit = InlineMembers_Match(block, used, id))
            look.found = &block->cells[__builtin_ctz(hit)];
        else if (used != (1u << kInlineCellCount) - 1)
            look.room = __builtin_ctz(~used);
        return look;
    }
    if (!g_OwnRefFastPath)
        return look;
    look.hash = MemberMap::StoredHash(id);
    MemberMap::Entry& home = map->entries[static_cast<int32_t>(look.hash) & map->mask];
    if (home.hash == look.hash && home.key == id) {
        look.found = home.value;
        look.decided = true;
    } else if (home.hash == 0) {
        look.vacant = &home;
        look.decided = true;
    }
    return look;
}

// The member of the id in the map, never made.
inline RValue* TBObjectBase_FindInMap(const TBObjectBase* object, int id)
{
    const MemberHomeLook look = TBObjectBase_LookAtHome(object, id);
    return look.decided ? look.found : TBObjectBase_FindMemberInMap(object, id);
}

inline RValue* TBObjectBase_FindSlot(const TBObjectBase* object, int index)
{
    if (object->slots != nullptr && index >= 0 && static_cast<uint32_t>(index) < object->slotCount)
        return &object->slots[index];
    return TBObjectBase_FindInMap(object, index);
}

// A new member of the id its look found absent goes where the look says
// without a call: the block's room, or the map's vacant home slot while the
// map needs no growth.
inline bool TBObjectBase_CanEnterAt(const TBObjectBase* object, const MemberHomeLook& look)
{
    return look.room >= 0 || (look.vacant != nullptr && object->members->used <= object->members->threshold);
}

// The same into an inline cell: the block's room is one; a map's vacant
// slot takes one while the object has a free one.
inline bool TBObjectBase_CanEnterInlineAt(const TBObjectBase* object, const MemberHomeLook& look)
{
    return look.room >= 0 ||
           (TBObjectBase_CanEnterAt(object, look) && object->inlineMembers != nullptr &&
            (~object->inlineCellsUsed & ((1u << kInlineCellCount) - 1)) != 0);
}

// Enters a new own member where its look placed it (see
// TBObjectBase_CanEnterAt): the block's room, or a cell taken for the map's
// vacant slot (null when none could be had). The cell is the caller's to fill.
[[gnu::always_inline]] inline RValue* TBObjectBase_EnterOwnAt(TBObjectBase* object, int id, const MemberHomeLook& look)
{
    if (look.room >= 0) {
        InlineMembers* block = object->inlineMembers;
        object->inlineCellsUsed |= 1u << look.room;
        InlineMembers_EnterId(block, look.room, id);
        return &block->cells[look.room];
    }
    RValue* cell = TBObjectBase_TakeCell(object);
    if (cell == nullptr)
        return nullptr;
    *look.vacant = MemberMap::MakeEntry(id, cell, look.hash);
    ++object->members->used;
    return cell;
}

// A new own member of an id its home look found absent (or did not decide),
// for an object without a slot array for the id: where the look placed it
// without a call, else by the full make. It holds the default member kind.
[[gnu::always_inline]] inline RValue* TBObjectBase_MakeOwnAt(TBObjectBase* object, int id, const MemberHomeLook& look)
{
    if (!TBObjectBase_CanEnterAt(object, look))
        return TBObjectBase_GetOwnRefFull(object, id);
    RValue* cell = TBObjectBase_EnterOwnAt(object, id, look);
    if (cell != nullptr)
        TBObjectBase_InitOwnCell(object, cell);
    return cell;
}

// Always inline, as the two steps it joins are: most member stores and
// struct literals come here, and a call would cost them more than the make.
[[gnu::always_inline]] inline RValue* TBObjectBase_GetOwnRef(TBObjectBase* object, int id)
{
    // An id past the slot array goes to the member map rather than past the array's end.
    // Structs seldom have a slot array: the pointer's test alone is on their
    // way to the home look (the compiler joins the id's tests to it where
    // both lead there, five instructions more a store); an object with an
    // array takes the map's own walk for an id past it.
    if (object->slots != nullptr) [[unlikely]] {
        if (id >= 0 && static_cast<uint32_t>(id) < object->slotCount)
            return &object->slots[id];
        return TBObjectBase_GetOwnRefFull(object, id);
    }
    const MemberHomeLook look = TBObjectBase_LookAtHome(object, id);
    return look.found != nullptr ? look.found : TBObjectBase_MakeOwnAt(object, id, look);
}

// --- the plain free, inline: the sweep frees most objects by it ------------------------------
// The per-kind free lists of reused objects, linked through nextFree only:
// they are pushed and popped at the head, and nothing walks them backwards.
extern TBObjectBase* g_FreeLists[kObjectKindCount];

inline void TBObjectBase_PushFree(TBObjectBase* object)
{
    TBObjectBase*& list = g_FreeLists[object->objectKind];
    object->nextFree = list;
    list = object;
}

// What a torn-down object keeps for its next life: nothing of its class.
// The hooks go too, so that a reused struct starts as a new one does.
inline void TBObjectBase_Retire(TBObjectBase* object)
{
    object->className = nullptr;
    object->prototype = nullptr;
    object->getOwnHook = nullptr;
    object->deleteHook = nullptr;
    object->defineHook = nullptr;
    object->objectFlags = OBJECT_FLAG_EXTENSIBLE;
}

// Strings, arrays and owned pointers: the kinds whose release does
// something. Any other value in a cell is dropped by making it undefined.
inline bool ValueCell_NeedsRelease(const RValue* cell)
{
    constexpr uint32_t kReleasedKinds = 1u << KIND_STRING | 1u << KIND_ARRAY | 1u << KIND_PTR;
    uint32_t kind = RValue_Kind(cell);
    return kind < 32 && ((kReleasedKinds >> kind) & 1) != 0;
}

// Every inline cell used, as in most small records: the four cells are
// tested in turn, without a walk of the mask, each kind by one bit test of
// its low five bits (the bit-test instruction takes them so: no mask, no
// shift by a count). One past 31 may answer yes, and the full free then runs.
inline bool InlineMembers_AnyNeedsRelease(const RValue* cells, uint32_t used)
{
    constexpr uint32_t kAll = (1u << kInlineCellCount) - 1;
    constexpr uint32_t kReleasedKinds = 1u << KIND_STRING | 1u << KIND_ARRAY | 1u << KIND_PTR;
    if (used == kAll) {
#pragma GCC unroll 4
        for (int i = 0; i < kInlineCellCount; ++i)
            if ((kReleasedKinds >> (cells[i].kind & 31)) & 1)
                return true;
        return false;
    }
    for (; used != 0; used &= used - 1)
        if (ValueCell_NeedsRelease(&cells[__builtin_ctz(used)]))
            return true;
    return false;
}

// A struct whose members are in its block (no map), none of them a value
// whose release does something.
inline bool TBObjectBase_IsPlainRecord(const TBObjectBase* object)
{
    // A struct (kind 0) with no slot array, no weak references and no map: one test of the five fields together.
    static_assert(kObjectKindStruct == 0);
    if ((reinterpret_cast<uintptr_t>(object->slots) | reinterpret_cast<uintptr_t>(object->weakRefs) |
         reinterpret_cast<uintptr_t>(object->members) | object->weakRefCount |
         static_cast<uint32_t>(object->objectKind)) != 0 ||
        object->inlineMembers == nullptr)
        return false;
    return !InlineMembers_AnyNeedsRelease(object->inlineMembers->cells, object->inlineCellsUsed);
}

// What the member release leaves of a plain record: its block empty, every
// cell free. The cells keep the plain values they held: a free cell is
// never read, and every way a cell is taken (TBObjectBase_TakeCell, the
// block's room) has its taker write it whole before anything reads it, so
// they are not made undefined here only to be written again (the collector
// thread's free still does that first: see ReleaseMemberMap). Its class,
// hooks, prototype, flags and generation stay too: every make that reuses
// it writes them (Revive clears them for TBObjectBase_Alloc,
// Struct_NewObject sets them).
[[gnu::always_inline]] inline void TBObjectBase_DropPlainRecord(TBObjectBase* object)
{
    object->inlineCellsUsed = 0;
}

// Inline in the sweep, which frees most of its objects here.
[[gnu::always_inline]] inline bool TBObjectBase_FreePlainRecord(TBObjectBase* object)
{
    // The test CallDispose starts with, its name's half the caller's.
    if (object->getOwnHook != Member_GetOwnDefault || !TBObjectBase_IsPlainRecord(object))
        return false;
    TBObjectBase_DropPlainRecord(object);
    TBObjectBase_PushFree(object);
    return true;
}

// --- the own members of either form -------------------------------------------------------
inline bool TBObjectBase_HasMembers(const TBObjectBase* object)
{
    return object->members != nullptr || (object->inlineMembers != nullptr && object->inlineCellsUsed != 0);
}

inline int TBObjectBase_MemberCount(const TBObjectBase* object)
{
    if (object->members != nullptr)
        return object->members->used;
    return object->inlineMembers != nullptr ? InlineMembers_Count(object->inlineCellsUsed) : 0;
}

template <class F>
void TBObjectBase_ForEachMember(const TBObjectBase* object, F&& f)
{
    if (const MemberMap* map = object->members) {
        map->ForEach(f);
        return;
    }
    if (InlineMembers* block = object->inlineMembers) {
        int order[kInlineCellCount];
        const int count = InlineMembers_Order(block, object->inlineCellsUsed, order);
        for (int i = 0; i < count; ++i)
            f(MemberMap::MakeEntry(block->ids[order[i]], &block->cells[order[i]], 0));
    }
}
