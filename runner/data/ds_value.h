// What the six script containers share: the kind codes, the nesting marks,
// the comparison precision, the store rule with its collector proxy, the
// container lock and the in-place sort.
#pragma once

#include "value/operators.h"
#include "value/rvalue.h"

#include <cstdint>
#include <cstring>
#include <utility>

// Container kind codes (ds_exists, the collector proxies).
enum DSKind : int {
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
};

// Above the 24 kind bits, a value stored in a list or as a map value may be
// marked as the id of a nested list (bit 30) or map (bit 31; both count as a map).
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARKS = DS_MARK_LIST | DS_MARK_MAP;

// The epsilon of every comparison containers make (ds_set_precision).
extern double g_DSPrecision;
void DS_SetPrecision(double precision); // stores the magnitude

// RValue_Compare with the container precision and error reporting off:
// 0 equal, the sign the order (-2 for incomparable pairs). Two numbers are
// compared here, every other pair by RValue_Compare.
int DS_CompareSlow(const RValue* a, const RValue* b);
inline int DS_Compare(const RValue* a, const RValue* b)
{
    if (RValue_Kind(a) == KIND_NUMBER && RValue_Kind(b) == KIND_NUMBER)
        return Compare_WithinEpsilon(a->real, b->real, g_DSPrecision);
    return DS_CompareSlow(a, b);
}
// Text against text is the plain comparison's byte comparison (a missing
// text reads as the empty one) without its ladder of kinds; the same record
// is the same text unread.
inline bool DS_Equal(const RValue* a, const RValue* b)
{
    if (RValue_Kind(a) == KIND_STRING && RValue_Kind(b) == KIND_STRING)
        return a->str == b->str || std::strcmp(RValue_StringText(a), RValue_StringText(b)) == 0;
    return DS_Compare(a, b) == 0;
}

// The id a marked value names, read without raising errors: numbers, bools
// and integers by truncation; other kinds name nothing.
bool DS_MarkedId(const RValue* v, int32_t* id);

// A handed-out value slot with its marks stripped (the results of the find built-ins).
inline void DS_CopyUnmarked(RValue* dest, const RValue* src)
{
    RValue_CopyInit(dest, src);
    dest->kind &= KIND_MASK;
}

// --- the collector proxy ----------------------------------------------------------
// A collector object that stands for one container once it holds an array,
// struct, method or accessor: a root whose Mark marks the container's values.
struct DS_GCProxy;
struct TBObjectBase;
DS_GCProxy* DS_Proxy_Create(int kind, void* container);
// Cuts the proxy from its container and the root set; the collector frees it.
void DS_Proxy_Detach(DS_GCProxy** proxy);
TBObjectBase* DS_Proxy_Object(DS_GCProxy* proxy);
int DS_Proxy_Kind(const DS_GCProxy* proxy); // -1 once detached

// Kinds whose references the collector must see through a proxy.
inline bool DS_NeedsProxy(const RValue* v)
{
    uint32_t k = v->kind & KIND_MASK;
    return k == KIND_ARRAY || k == KIND_OBJECT || k == KIND_ACCESSOR;
}

// Stores a copy of the value (marks included) into fresh storage. A value
// the collector must see makes the container's proxy first and is copied
// with the proxy as the collector's context, so that the write barrier
// records the new reference against it; other kinds need neither.
void DS_StoreSlow(DS_GCProxy** proxy, int kind, void* container, RValue* slot, const RValue* v);
inline void DS_StoreInit(DS_GCProxy** proxy, int kind, void* container, RValue* slot, const RValue* v)
{
    if (DS_NeedsProxy(v))
        DS_StoreSlow(proxy, kind, container, slot, v);
    else
        RValue_CopyInit(slot, v);
}
// The same into a slot that holds a value: the old one is released after the
// copy is taken, so storing a slot's own value is harmless.
void DS_StoreAssign(DS_GCProxy** proxy, int kind, void* container, RValue* slot, const RValue* v);

// Releases a value and leaves the slot undefined.
inline void DS_ReleaseSlot(RValue* slot) { RValue_Reset(slot); }
inline void DS_ZeroSlot(RValue* slot) { RValue_FromReal(slot, 0.0); }

// Appends a copy of the value at slot *used, growing the array to *used +
// grow slots when it is full. The copy is taken first: the value may lie in
// the array itself.
void DS_Append(DS_GCProxy** proxy, int kind, void* container, RValue** items, int32_t* capacity, int32_t* used,
               int32_t grow, const RValue* v);

// Assign's copy: the n live values go, the storage takes the source's
// capacity and every source slot up to it is copied (spent and never-used
// slots hold only numbers or undefined). False when the storage could not grow.
bool DS_CopyValues(DS_GCProxy** proxy, int kind, void* container, RValue** items, int32_t* capacity, int64_t live,
                   const RValue* source, int32_t sourceCapacity);

// Releases n values, leaving them undefined.
void DS_ReleaseValues(RValue* items, int64_t n);
// Resizes a container's value array to slots entries (0: freed): contents
// kept, new slots the number 0, *capacity updated. When the memory manager
// cannot serve it (or slots is past INT32_MAX) nothing changes: false.
bool DS_Reserve(RValue** items, int32_t* capacity, int64_t slots);

// --- the container lock -------------------------------------------------------------
// "DsMutex": re-entrant, created on first use; guards the slot tables against
// the asynchronous paths and extensions.
void DsMutex_Lock();
void DsMutex_Unlock();
class DsMutexGuard {
public:
    DsMutexGuard() { DsMutex_Lock(); }
    ~DsMutexGuard() { DsMutex_Unlock(); }
    DsMutexGuard(const DsMutexGuard&) = delete;
    DsMutexGuard& operator=(const DsMutexGuard&) = delete;
};

// --- sorting ------------------------------------------------------------------------
// An unstable in-place sort that moves items only by swapping and never reads
// outside [0, n), whatever the comparison answers: the container comparison
// is not transitive (epsilon, mixed kinds) and may raise an error, after
// which every item is still present exactly once. less(a, b) orders a first.
template <class T, class Less>
void DS_Sort(T* items, int64_t n, Less less)
{
    while (n > 16) {
        // Median of three to the front, then a Hoare partition with bounded scans.
        int64_t mid = n / 2;
        if (less(items[mid], items[0]))
            std::swap(items[mid], items[0]);
        if (less(items[n - 1], items[0]))
            std::swap(items[n - 1], items[0]);
        if (less(items[n - 1], items[mid]))
            std::swap(items[n - 1], items[mid]);
        std::swap(items[0], items[mid]);
        int64_t i = 0, j = n;
        for (;;) {
            do
                ++i;
            while (i < n && less(items[i], items[0]));
            do
                --j;
            while (j > 0 && less(items[0], items[j]));
            if (i >= j)
                break;
            std::swap(items[i], items[j]);
        }
        std::swap(items[0], items[j]);
        // Recurse into the smaller side, loop on the larger: the depth stays logarithmic.
        if (j < n - j - 1) {
            DS_Sort(items, j, less);
            items += j + 1;
            n -= j + 1;
        } else {
            DS_Sort(items + j + 1, n - j - 1, less);
            n = j;
        }
    }
    for (int64_t i = 1; i < n; ++i)
        for (int64_t k = i; k > 0 && less(items[k], items[k - 1]); --k)
            std::swap(items[k], items[k - 1]);
}
