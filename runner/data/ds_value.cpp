#include "data/ds_value.h"

#include "value/convert.h"
#include "value/gc.h"
#include "value/memory.h"
#include "value/named_lock.h"
#include "value/operators.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

double g_DSPrecision = 1e-08;

void DS_SetPrecision(double precision) { g_DSPrecision = std::fabs(precision); }

int DS_CompareSlow(const RValue* a, const RValue* b) { return RValue_Compare(a, b, g_DSPrecision, COMPARE_EQUALITY); }

bool DS_MarkedId(const RValue* v, int32_t* id)
{
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        *id = Double_ToInt32Trunc(v->real);
        return true;
    case KIND_INT32:
    case KIND_REF:
        *id = v->i32;
        return true;
    case KIND_INT64:
        *id = static_cast<int32_t>(v->i64);
        return true;
    default:
        return false;
    }
}

void DS_StoreSlow(DS_GCProxy** proxy, int kind, void* container, RValue* slot, const RValue* v)
{
    if (*proxy == nullptr)
        *proxy = DS_Proxy_Create(kind, container);
    GCContextScope context(DS_Proxy_Object(*proxy));
    RValue_CopyInit(slot, v);
    // An accessor is copied as plain bits: its reference is recorded here.
    if (RValue_Kind(v) == KIND_ACCESSOR && v->obj != nullptr)
        GC_WriteBarrier(DS_Proxy_Object(*proxy), v->obj);
}

void DS_StoreAssign(DS_GCProxy** proxy, int kind, void* container, RValue* slot, const RValue* v)
{
    RValue copy;
    DS_StoreInit(proxy, kind, container, &copy, v);
    RValue_FreeIfRef(slot);
    *slot = copy;
}

bool DS_Reserve(RValue** items, int32_t* capacity, int64_t slots)
{
    if (slots > INT32_MAX)
        return false;
    if (slots <= 0) {
        Memory_Free(*items);
        *items = nullptr;
        *capacity = 0;
        return true;
    }
    auto* grown = static_cast<RValue*>(Memory_Realloc(*items, static_cast<size_t>(slots) * sizeof(RValue), MEM_HERE));
    if (grown == nullptr)
        return false;
    // The block may be larger than the slots it held: clear every new slot.
    if (slots > *capacity)
        std::memset(static_cast<void*>(grown + *capacity), 0, static_cast<size_t>(slots - *capacity) * sizeof(RValue));
    *items = grown;
    *capacity = static_cast<int32_t>(slots);
    return true;
}

void DS_ReleaseValues(RValue* items, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        DS_ReleaseSlot(&items[i]);
}

void DS_Append(DS_GCProxy** proxy, int kind, void* container, RValue** items, int32_t* capacity, int32_t* used,
               int32_t grow, const RValue* v)
{
    RValue copy;
    DS_StoreInit(proxy, kind, container, &copy, v);
    if (*used >= *capacity && !DS_Reserve(items, capacity, static_cast<int64_t>(*used) + grow)) {
        RValue_FreeIfRef(&copy);
        return;
    }
    (*items)[(*used)++] = copy;
}

bool DS_CopyValues(DS_GCProxy** proxy, int kind, void* container, RValue** items, int32_t* capacity, int64_t live,
                   const RValue* source, int32_t sourceCapacity)
{
    DS_ReleaseValues(*items, live);
    if (!DS_Reserve(items, capacity, sourceCapacity))
        return false;
    for (int32_t i = 0; i < sourceCapacity; ++i)
        DS_StoreInit(proxy, kind, container, &(*items)[i], &source[i]);
    return true;
}

namespace {
NamedLock& DsMutex()
{
    static NamedLock lock;
    static std::once_flag made;
    std::call_once(made, [] { NamedLock_Create(&lock, "DsMutex"); });
    return lock;
}
} // namespace

void DsMutex_Lock() { NamedLock_Enter(&DsMutex()); }
void DsMutex_Unlock() { NamedLock_Leave(&DsMutex()); }
