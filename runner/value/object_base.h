// The base of every object that script code can hold: structs, instances,
// methods, arrays, weak references, property accessors and the runner's
// proxies. Members live in 16-byte value cells reached through an
// integer-keyed map (variable id to cell), so a member's address is stable
// while it exists; the collector's bookkeeping sits in the object. Objects
// made by TBObjectBase_Alloc carry their first few cells inside themselves,
// with the ids of the members they hold, and need no map until they have
// more members (one block per small struct, members found without hashing,
// and a mark that reads them without leaving the object); other cells come
// from the pool.
//
// This header needs only the declaration of RValue, so that the array (an
// object itself) can derive from the base below the value header.
#pragma once

#include "value/hash_map.h"

#include <cstdint>

struct RValue;
struct TBObjectBase;
struct CWeakRef;
struct ReleaseList;
struct CellBatch;

// The native routine shapes: the game's script functions (self, other,
// result, argument count, argument pointers; returns the result) and the
// built-in functions (result, self, other, argument count, arguments).
using ScriptRoutine = RValue* (*)(TBObjectBase* self, TBObjectBase* other, RValue* result, int argc, RValue** args);
using BuiltinRoutine = void (*)(RValue& result, TBObjectBase* self, TBObjectBase* other, int argc, RValue* args);

// The three property hooks of the object runtime.
using GetOwnPropertyHook = void (*)(TBObjectBase* object, RValue* out, const char* name);
using DeletePropertyHook = void (*)(TBObjectBase* object, RValue* out, const char* name, bool strict);
using DefineOwnPropertyHook = int (*)(TBObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);

// Object kinds (0 to 25); the free lists and the collector use the number.
constexpr int kObjectKindStruct = 0; // also the global object and locals objects
constexpr int kObjectKindInstance = 1;
constexpr int kObjectKindPropertyPair = 2;
constexpr int kObjectKindCallable = 3;
constexpr int kObjectKindAccessor = 4;
constexpr int kObjectKindArray = 5;
constexpr int kObjectKindWeakRef = 6;
constexpr int kObjectKindContainer = 7;
constexpr int kObjectKindCount = 26;

// Object flags.
constexpr uint32_t OBJECT_FLAG_EXTENSIBLE = 1;
constexpr uint32_t OBJECT_FLAG_DISPOSED = 2;    // the dispose method was called
constexpr uint32_t OBJECT_FLAG_CONSTRUCTOR = 4; // a method object that new accepts
constexpr uint32_t OBJECT_FLAG_QUEUED = 0x10;   // on the mark stack
constexpr uint32_t OBJECT_FLAG_REMEMBERED = 0x20;

constexpr uint32_t kMemberKindUnset = 0xFFFFFF;
constexpr uint32_t kMemberKindUndefined = 5;

using MemberMap = CHashIntMap<RValue*>;

// Cells that live inside an object: free while their bit in the object's
// mask is clear.
constexpr int kInlineCellCount = 4;
struct InlineMembers;

// The abstract root: the virtual table.
struct CInstanceBase {
    virtual ~CInstanceBase() = default;
    virtual RValue* GetMemberRef(int id) = 0;
    virtual RValue* GetOwnMemberRef(int id) = 0;
};

struct TBObjectBase : CInstanceBase {
    TBObjectBase(int slotCount, uint32_t defaultMemberKind);
    ~TBObjectBase() override;
    TBObjectBase(const TBObjectBase&) = delete;
    TBObjectBase& operator=(const TBObjectBase&) = delete;

    // The member cell for reading: own, else the first prototype's that has
    // it, else a new own cell. An accessor (object kind 4) found there reads
    // as a temporary holding its getter's result.
    RValue* GetMemberRef(int id) override;
    // The own cell, made when absent (kind: the default member kind).
    RValue* GetOwnMemberRef(int id) override;
    // Marks the object for the current pass and queues what it references;
    // false when nothing was done.
    virtual bool Mark(uint32_t* bitmap, int bits);
    // Marks only the object; answers whether it was newly marked.
    virtual bool MarkSelf(uint32_t* bitmap, int bits);
    virtual void VisitChildren();
    virtual void Teardown(bool keepMap);
    // The collector thread's teardown: string, array and owned-pointer
    // releases go onto the release list for the main thread.
    virtual void TeardownDeferred(bool keepMap, ReleaseList* list);
    virtual void ClearWeakRefs();
    // The own "@@Dispose@@" member while the game runs, when it holds an object.
    virtual RValue* FindDisposeMethod();

    bool IsExtensible() const { return (objectFlags & OBJECT_FLAG_EXTENSIBLE) != 0; }

    // Named members: nothing when the object is not extensible; else the own
    // cell of the name takes the value and the attribute flags.
    void AddString(const char* name, const char* text, uint32_t attributes);
    void AddValue(const char* name, const RValue* value, uint32_t attributes);
    void AddInt(const char* name, int32_t value, uint32_t attributes);
    void AddReal(const char* name, double value, uint32_t attributes);
    void AddObject(const char* name, TBObjectBase* object, uint32_t attributes);
    void AddPointer(const char* name, void* pointer, uint32_t attributes);
    void AddInt64(const char* name, int64_t value, uint32_t attributes);
    void AddBool(const char* name, bool value, uint32_t attributes);

    // Enters a weak reference in this target's list.
    void AddWeakRef(CWeakRef* weakRef);

    // The fields sit by who reads them, a 64-byte line at a time from the
    // start of the 256-byte block an object of TBObjectBase_Alloc fills: the
    // first line holds what a make, a class, a hook or a slot array reads;
    // the second everything the collector reads of each object it pushes or
    // marks, and the sweep's first tests; the third what the sweep reads
    // besides. The inline cells fill the fourth alone: a mark of a small
    // struct reads the second line and the fourth, no other.
    TBObjectBase* environment = nullptr; // the enclosing scope of a locals object (cleared when a freed object is made again)
    const char* className = nullptr;     // not owned
    DeletePropertyHook deleteHook = nullptr;
    DefineOwnPropertyHook defineHook = nullptr;
    uint32_t slotCount = 0;
    uint32_t slotCapacity = 0;
    uint32_t creationPass = 0;
    uint32_t defaultMemberKind = kMemberKindUnset;
    uint32_t reserved0 = 0;
    uint32_t reserved1 = 0;
    // The second line: a push's and a mark's fields, and the free link.
    RValue* slots = nullptr;             // null: slot i is the own member with variable id i
    TBObjectBase* prototype = nullptr;   // next object of the member lookup chain
    MemberMap* members = nullptr;        // null until the first member (past the inline ones, where there are any)
    InlineMembers* inlineMembers = nullptr; // the object's own ids and cells, when it has them
    uint32_t weakRefCount = 0;
    uint32_t inlineCellsUsed = 0;           // bit i: inline cell i holds a member
    uint32_t objectFlags = OBJECT_FLAG_EXTENSIBLE;
    uint32_t lastPassMarked = 0;
    int32_t generation = 0;
    int32_t tableIndex = -1;             // in the collector's object table
    TBObjectBase* nextFree = nullptr;    // link of the per-kind free list
    // The third: what the sweep's plain free reads besides.
    GetOwnPropertyHook getOwnHook = nullptr;
    CWeakRef** weakRefs = nullptr;       // the weak references whose target this is
    // Last: a derived object's own fields that are read with the kind (an
    // instance's step fields) follow it in the same cache line.
    int32_t objectKind = kObjectKindStruct;
};
