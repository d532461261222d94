// The script value: one 16-byte tagged record that the game's code, the
// built-ins, the variable layer and the containers exchange by pointer.
//
// Every holder applies the rules explicitly: construct into fresh storage,
// copy with RValue_CopyInit, assign with RValue_Assign, and release (or reset
// to undefined) before the storage is dropped or overwritten. Strings are
// counted and freed at zero; arrays are counted for copy-on-write and freed by
// the collector; objects belong to the collector.
#pragma once

#include "value/array.h"
#include "value/gc.h"
#include "value/text.h"

#include <cstddef>
#include <cstdint>

enum RValueKind : uint32_t {
    KIND_NUMBER = 0,
    KIND_STRING = 1,
    KIND_ARRAY = 2,
    KIND_PTR = 3,
    KIND_VEC3 = 4,
    KIND_UNDEFINED = 5,
    KIND_OBJECT = 6, // struct, instance or method
    KIND_INT32 = 7,
    KIND_VEC4 = 8,
    KIND_VEC44 = 9,
    KIND_INT64 = 10,
    KIND_ACCESSOR = 11,
    KIND_NULL = 12,
    KIND_BOOL = 13,
    KIND_ITERATOR = 14,
    KIND_REF = 15,
    KIND_UNSET = 0xFFFFFF,
};
constexpr uint32_t KIND_MASK = 0xFFFFFF; // the upper 8 bits travel along untested

constexpr uint32_t kRefKinds = 0x46;       // string, array, object
constexpr uint32_t kNumericKinds = 0x2481; // number, int32, int64, bool

// Flags: bits 0-2 the attributes of a member or variable; bit 3 an owned pointer.
constexpr uint32_t RVALUE_FLAG_OWNED = 8;

// Objects that a kind-3 value may own: releasing the value deletes them.
struct IOwnedPointer {
    virtual ~IOwnedPointer() = default;
};

struct RValue {
    union {
        double real;
        int32_t i32;
        int64_t i64;
        void* ptr;
        TextRecord* str;
        RefDynamicArrayOfRValue* arr;
        TBObjectBase* obj;
    };
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(RValue) == 16);
static_assert(offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12);

// The current array owner: the self of the running function of the game's
// code, or a constant token of its own; arrays remember it (copy-on-write).
extern void* g_CurrentArrayOwner;

// One shift and mask: unset (low bits 31) is no reference kind.
inline bool RValue_IsRefKind(uint32_t kind) { return (kRefKinds >> (kind & 31)) & 1; }
inline bool RValue_IsNumericKind(uint32_t kind)
{
    kind &= KIND_MASK;
    return kind < 14 && ((kNumericKinds >> kind) & 1);
}
inline uint32_t RValue_Kind(const RValue* v) { return v->kind & KIND_MASK; }

// --- construction (fresh storage: kind and payload, flags 0) ---------------------------
inline void RValue_Set(RValue* v, uint32_t kind, int64_t payload)
{
    v->i64 = payload;
    v->flags = 0;
    v->kind = kind;
}
inline void RValue_InitUnset(RValue* v) { RValue_Set(v, KIND_UNSET, 0); }
inline void RValue_FromReal(RValue* v, double d)
{
    v->real = d;
    v->flags = 0;
    v->kind = KIND_NUMBER;
}
inline void RValue_FromInt(RValue* v, int32_t i) { RValue_FromReal(v, i); }
inline void RValue_FromInt64(RValue* v, int64_t i) { RValue_Set(v, KIND_INT64, i); }
inline void RValue_FromBool(RValue* v, bool b)
{
    v->real = b ? 1.0 : 0.0;
    v->flags = 0;
    v->kind = KIND_BOOL;
}
inline void RValue_FromCachedObject(RValue* v, TBObjectBase* object)
{
    v->obj = object;
    v->flags = 0;
    v->kind = KIND_OBJECT;
}

// --- reference handling ------------------------------------------------------------
// Takes one more reference to what a reference-kind value holds: a string
// record's count (no lock), an array's count and owner, the write barrier.
inline void RValue_AddRef(const RValue* v)
{
    switch (v->kind & KIND_MASK) {
    case KIND_STRING:
        if (v->str != nullptr)
            ++v->str->count;
        break;
    case KIND_ARRAY:
        if (v->arr != nullptr)
            RefArray_AddRef(v->arr);
        break;
    case KIND_OBJECT:
        if (v->obj != nullptr)
            GC_WriteBarrier(GCContext_Top(), v->obj);
        break;
    default:
        break;
    }
}

// Copies the reference of a reference-kind source; writes nothing for other kinds.
inline void RValue_CopyRef(RValue* dest, const RValue* src)
{
    if (!RValue_IsRefKind(src->kind))
        return;
    dest->ptr = src->ptr;
    RValue_AddRef(src); // the same record, array or object
}

// Drops the reference the value holds and leaves the kind as it is: a string
// loses its record, an array its count (it is freed by the collector), an
// owned pointer its object. Owners reset the value afterwards.
inline void RValue_Release(RValue* v)
{
    switch (v->kind & KIND_MASK) {
    case KIND_STRING:
        if (v->str != nullptr)
            TextRecord_Release(v->str);
        v->str = nullptr;
        break;
    case KIND_ARRAY:
        if (RefDynamicArrayOfRValue* a = v->arr) {
            --a->count;
            if (a->owner == nullptr)
                a->owner = g_CurrentArrayOwner;
        }
        break;
    case KIND_PTR:
        if ((v->flags & RVALUE_FLAG_OWNED) != 0 && v->ptr != nullptr)
            delete static_cast<IOwnedPointer*>(v->ptr);
        break;
    default:
        break;
    }
}

inline void RValue_FreeIfRef(RValue* v)
{
    if (RValue_IsRefKind(v->kind))
        RValue_Release(v);
}
inline void RValue_Destruct(RValue* v) { RValue_FreeIfRef(v); }

// Frees the value: undefined, payload 0, flags 0.
inline void RValue_Reset(RValue* v)
{
    RValue_FreeIfRef(v);
    RValue_Set(v, KIND_UNDEFINED, 0);
}

// --- copy and assignment -------------------------------------------------------------
// Copy-construct into fresh storage.
inline void RValue_CopyInit(RValue* dest, const RValue* src)
{
    *dest = *src;
    if (RValue_IsRefKind(dest->kind))
        RValue_AddRef(dest);
}
inline void RValue_Copy(RValue* dest, const RValue* src) { RValue_CopyInit(dest, src); }
// The interpreter's twin (it zeroes the destination first; every field is written anyway).
inline void RValue_CopyInitInterp(RValue* dest, const RValue* src) { RValue_CopyInit(dest, src); }

void RValue_AssignSlow(RValue* dest, const RValue* src);

// The assignment of a value that refers to nothing over one that refers to
// nothing: a plain copy, with no count to change and no barrier (so no
// container) to apply. False, touching nothing, for any other pair.
inline bool RValue_AssignPlain(RValue* dest, const RValue* src)
{
    if ((((1u << (dest->kind & 31)) | (1u << (src->kind & 31))) & kRefKinds) != 0)
        return false;
    *dest = *src;
    return true;
}

// Copy-assignment: releases the old content; assigning a value to itself is harmless.
inline RValue* RValue_Assign(RValue* dest, const RValue* src)
{
    if (dest == src)
        return dest;
    if (!RValue_AssignPlain(dest, src))
        RValue_AssignSlow(dest, src);
    return dest;
}
// The store extension libraries are given: the same steps.
inline RValue* RValue_StoreCopy(RValue* dest, const RValue* src) { return RValue_Assign(dest, src); }

// --- assigners (old reference released, flags kept) ---------------------------------------
inline void RValue_AssignReal(RValue* v, double d)
{
    RValue_FreeIfRef(v);
    v->real = d;
    v->kind = KIND_NUMBER;
}
inline void RValue_AssignInt(RValue* v, int32_t i) { RValue_AssignReal(v, i); }
inline void RValue_AssignInt64(RValue* v, int64_t i)
{
    RValue_FreeIfRef(v);
    v->i64 = i;
    v->kind = KIND_INT64;
}
inline void RValue_AssignBool(RValue* v, bool b)
{
    RValue_FreeIfRef(v);
    v->real = b ? 1.0 : 0.0;
    v->kind = KIND_BOOL;
}

// --- queries ---------------------------------------------------------------------------
// The text of a string value; null records and texts read as the empty text.
inline const char* RValue_StringText(const RValue* v) { return TextRecord_Text(v->str); }

const char* RValue_KindName(const RValue* v);
uint32_t RValue_Hash(const RValue* v);

// --- the temporaries arena (main thread; reset once per tick) ---------------------------------
// Scratch memory valid until the next reset, 8-byte aligned.
void* TempArena_Alloc(size_t size);
void TempArena_Reset();
