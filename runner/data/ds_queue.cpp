#include "data/ds_queue.h"

#include "data/ds_list.h"
#include "value/memory.h"

#include <algorithm>
#include <utility>

// --- stack ------------------------------------------------------------------------------
void CDS_Stack::Push(const RValue* v) { DS_Append(&proxy, DS_KIND_STACK, this, &items, &capacity, &count, 16, v); }

bool CDS_Stack::Pop(RValue* out)
{
    if (count == 0)
        return false;
    --count;
    *out = items[count];
    DS_ZeroSlot(&items[count]);
    return true;
}

void CDS_Stack::Clear()
{
    DS_ReleaseValues(items, count);
    Memory_Free(items);
    items = nullptr;
    count = capacity = 0;
    DS_Proxy_Detach(&proxy);
}

void CDS_Stack::Assign(const CDS_Stack* source)
{
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this)
        return;
    int32_t live = count;
    count = 0;
    if (DS_CopyValues(&proxy, DS_KIND_STACK, this, &items, &capacity, live, source->items, source->capacity))
        count = source->count;
}

// --- queue ------------------------------------------------------------------------------
CDS_Queue::~CDS_Queue()
{
    Clear();
    Memory_Free(items);
}

void CDS_Queue::Enqueue(const RValue* v) { DS_Append(&proxy, DS_KIND_QUEUE, this, &items, &capacity, &tail, 16, v); }

bool CDS_Queue::Dequeue(RValue* out)
{
    if (head == tail)
        return false;
    *out = items[head];
    DS_ZeroSlot(&items[head]);
    ++head;
    if (head > 16 && head > tail / 2) {
        // The live slots move to the front; the spent ones they land on hold only numbers.
        for (int32_t i = head; i < tail; ++i) {
            items[i - head] = items[i];
            DS_ZeroSlot(&items[i]);
        }
        tail -= head;
        head = 0;
    }
    return true;
}

void CDS_Queue::Clear()
{
    DS_ReleaseValues(items, capacity);
    head = tail = capacity = 0;
    DS_Proxy_Detach(&proxy);
}

void CDS_Queue::Assign(const CDS_Queue* source)
{
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this)
        return;
    head = tail = 0;
    if (DS_CopyValues(&proxy, DS_KIND_QUEUE, this, &items, &capacity, capacity, source->items, source->capacity)) {
        head = source->head;
        tail = source->tail;
    }
}

// --- priority queue ---------------------------------------------------------------------
bool CDS_Priority::Reserve(int64_t slots)
{
    // The two arrays change in step; the capacity is what both hold.
    int32_t valueSlots = capacity, prioritySlots = capacity;
    bool grown = DS_Reserve(&values, &valueSlots, slots) && DS_Reserve(&priorities, &prioritySlots, slots);
    capacity = std::min(valueSlots, prioritySlots);
    return grown;
}

void CDS_Priority::Add(const RValue* value, const RValue* priority)
{
    RValue v, p; // copied before growing: either may point into this queue
    DS_StoreInit(&proxy, DS_KIND_PRIORITY, this, &v, value);
    DS_StoreInit(&proxy, DS_KIND_PRIORITY, this, &p, priority);
    if (count >= capacity && !Reserve(static_cast<int64_t>(count) + 16)) {
        RValue_FreeIfRef(&v);
        RValue_FreeIfRef(&p);
        return;
    }
    values[count] = v;
    priorities[count++] = p;
}

int32_t CDS_Priority::Find(const RValue* value) const
{
    for (int32_t i = 0; i < count; ++i)
        if (DS_Equal(&values[i], value))
            return i;
    return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority)
{
    int32_t i = Find(value);
    if (i >= 0)
        DS_StoreAssign(&proxy, DS_KIND_PRIORITY, this, &priorities[i], priority);
}

RValue* CDS_Priority::FindPriority(const RValue* value)
{
    int32_t i = Find(value);
    return i >= 0 ? &priorities[i] : nullptr;
}

void CDS_Priority::DeleteValue(const RValue* value)
{
    int32_t i = Find(value);
    if (i < 0)
        return;
    DS_ReleaseSlot(&values[i]);
    RemoveAt(i);
}

int32_t CDS_Priority::Extreme(int sign) const
{
    int32_t best = count > 0 ? 0 : -1;
    for (int32_t i = 1; i < count; ++i)
        if (DS_Compare(&priorities[i], &priorities[best]) * sign > 0)
            best = i;
    return best;
}

// The value at slot is already gone; the priority goes and the last entry fills the hole.
void CDS_Priority::RemoveAt(int32_t slot)
{
    DS_ReleaseSlot(&priorities[slot]);
    --count;
    values[slot] = values[count];
    priorities[slot] = priorities[count];
    DS_ZeroSlot(&values[count]);
    DS_ZeroSlot(&priorities[count]);
}

void CDS_Priority::DeleteExtreme(int sign, RValue* out)
{
    RValue_FromReal(out, 0.0);
    int32_t i = Extreme(sign);
    if (i < 0)
        return;
    *out = values[i];
    RemoveAt(i);
}

void CDS_Priority::Clear()
{
    DS_ReleaseValues(values, capacity);
    DS_ReleaseValues(priorities, capacity);
    Memory_Free(values);
    Memory_Free(priorities);
    values = priorities = nullptr;
    count = capacity = 0;
    DS_Proxy_Detach(&proxy);
}

void CDS_Priority::Assign(const CDS_Priority* source)
{
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this)
        return;
    int32_t live = count, valueSlots = capacity, prioritySlots = capacity;
    count = 0;
    bool copied = DS_CopyValues(&proxy, DS_KIND_PRIORITY, this, &values, &valueSlots, live, source->values, source->capacity) &&
                  DS_CopyValues(&proxy, DS_KIND_PRIORITY, this, &priorities, &prioritySlots, live, source->priorities,
                                source->capacity);
    capacity = std::min(valueSlots, prioritySlots);
    if (copied)
        count = source->count;
}
