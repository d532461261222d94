#include "data/ds_list.h"

#include "core/random.h"
#include "data/ds_registry.h"
#include "value/error.h"
#include "value/memory.h"

#include <algorithm>
#include <climits>
#include <cstring>

CDS_List::~CDS_List()
{
    Clear();
    Memory_Free(items);
    DS_Proxy_Detach(&proxy);
}

void CDS_List::Add(const RValue* v)
{
    DS_Append(&proxy, DS_KIND_LIST, this, &items, &capacity, &count, std::max(16, capacity / 8), v);
}

void CDS_List::Insert(int32_t index, const RValue* v)
{
    if (index < 0 || index > count)
        return;
    RValue copy;
    Store(&copy, v); // before growing: v may point into this list
    if (count >= capacity && !Reserve(static_cast<int64_t>(count) + 16)) {
        RValue_FreeIfRef(&copy);
        return;
    }
    std::memmove(static_cast<void*>(&items[index + 1]), &items[index], static_cast<size_t>(count - index) * sizeof(RValue));
    items[index] = copy;
    ++count;
}

void CDS_List::Replace(int32_t index, const RValue* v)
{
    if (index >= 0 && index < count)
        DS_StoreAssign(&proxy, DS_KIND_LIST, this, &items[index], v);
}

RValue* CDS_List::Set(int32_t index, const RValue* v, RValue* out)
{
    if (index < 0) {
        Error_Report("DS_LIST index is negative (%d)\n", index);
        return nullptr;
    }
    RValue copy;
    Store(&copy, v); // before growing: v may point into this list
    if (index >= count) {
        int64_t newCount = static_cast<int64_t>(index) + 1;
        if (newCount > capacity && !Reserve(newCount + 16)) {
            RValue_FreeIfRef(&copy);
            return out;
        }
        count = static_cast<int32_t>(newCount);
    }
    if (out != nullptr)
        RValue_CopyInit(out, &items[index]);
    RValue_FreeIfRef(&items[index]);
    items[index] = copy;
    return out;
}

void CDS_List::Delete(int32_t index)
{
    if (index < 0 || index >= count)
        return;
    DS_ReleaseSlot(&items[index]);
    std::memmove(static_cast<void*>(&items[index]), &items[index + 1], static_cast<size_t>(count - index - 1) * sizeof(RValue));
    --count;
    DS_ZeroSlot(&items[count]);
}

int32_t CDS_List::FindIndex(const RValue* v) const
{
    for (int32_t i = 0; i < count; ++i)
        if (DS_Equal(&items[i], v))
            return i;
    return -1;
}

void CDS_List::Sort(bool ascending)
{
    int direction = ascending ? 1 : -1;
    DS_Sort(items, count, [direction](const RValue& a, const RValue& b) { return DS_Compare(&a, &b) * direction < 0; });
}

void CDS_List::Shuffle()
{
    for (int64_t i = 0, n = static_cast<int64_t>(count) * 8; i < n; ++i) {
        uint32_t a = Random_IRandom(count);
        uint32_t b = Random_IRandom(count);
        std::swap(items[a], items[b]);
    }
}

void CDS_List::Clear()
{
    DsMutexGuard lock;
    bool wasClearing = clearing;
    clearing = true;
    for (int32_t i = 0; i < count; ++i) {
        DS_DestroyNested(&items[i]);
        DS_ReleaseSlot(&items[i]);
    }
    count = 0;
    clearing = wasClearing;
    DS_Proxy_Detach(&proxy);
}

void CDS_List::Assign(const CDS_List* source)
{
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this)
        return;
    if (source->proxy != nullptr && proxy == nullptr)
        proxy = DS_Proxy_Create(DS_KIND_LIST, this);
    int32_t live = count;
    count = 0;
    if (DS_CopyValues(&proxy, DS_KIND_LIST, this, &items, &capacity, live, source->items, source->capacity))
        count = source->count;
}
