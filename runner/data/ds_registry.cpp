#include "data/ds_registry.h"

#include "core/async_queue.h"
#include "core/instance.h"
#include "data/ds_list.h"
#include "data/http.h"
#include "data/json.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/object_runtime.h"

#include <algorithm>
#include <cstring>

CDS_SlotTable<CDS_Map> g_DSMaps;
CDS_SlotTable<CDS_List> g_DSLists;
CDS_SlotTable<CDS_Stack> g_DSStacks;
CDS_SlotTable<CDS_Queue> g_DSQueues;
CDS_SlotTable<CDS_Grid> g_DSGrids;
CDS_SlotTable<CDS_Priority> g_DSPriorities;

template <class T>
int32_t CDS_SlotTable<T>::NewIndex()
{
    // Entries below the hint are all taken: making n containers stays linear.
    for (int32_t i = std::max(firstFree, 0); i < count; ++i)
        if (slots[i] == nullptr)
            return firstFree = i;
    firstFree = count;
    if (count >= capacity) {
        // Room for 16 more at least, a half more for large tables (fewer copies).
        int32_t grown = count + std::max(16, count / 2);
        auto* block = static_cast<T**>(Memory_Realloc(slots, sizeof(T*) * static_cast<size_t>(grown), MEM_HERE));
        if (block == nullptr)
            return -1;
        std::memset(static_cast<void*>(block + capacity), 0, sizeof(T*) * static_cast<size_t>(grown - capacity));
        slots = block;
        capacity = grown;
    }
    return count++;
}

template <class T>
T* CDS_SlotTable<T>::Take(int32_t index)
{
    T* c = Get(index);
    if (c != nullptr) {
        slots[index] = nullptr;
        firstFree = std::min(firstFree, index);
    }
    return c;
}

template <class T>
int32_t CDS_SlotTable<T>::CountUsed(int32_t* highest) const
{
    int32_t used = 0;
    *highest = -1;
    for (int32_t i = 0; i < count; ++i)
        if (slots[i] != nullptr) {
            ++used;
            *highest = i;
        }
    return used;
}

template struct CDS_SlotTable<CDS_Map>;
template struct CDS_SlotTable<CDS_List>;
template struct CDS_SlotTable<CDS_Stack>;
template struct CDS_SlotTable<CDS_Queue>;
template struct CDS_SlotTable<CDS_Grid>;
template struct CDS_SlotTable<CDS_Priority>;

namespace {
template <class T>
void DestroyIfIdle(CDS_SlotTable<T>& table, int32_t id)
{
    T* c = table.Get(id);
    if (c == nullptr || c->clearing)
        return;
    table.Take(id);
    delete c;
}

template <class T>
void DestroyEvery(CDS_SlotTable<T>& table)
{
    for (int32_t i = 0; i < table.count; ++i)
        delete table.Take(i);
}

template <class T>
void FreeTable(CDS_SlotTable<T>& table)
{
    Memory_Free(table.slots);
    table = {};
}

template <class T>
int32_t CountUsed(const CDS_SlotTable<T>& table, int32_t* highest, int32_t* tableCount)
{
    *tableCount = table.count;
    return table.CountUsed(highest);
}

template <class T>
T** GetArray(const CDS_SlotTable<T>& table, int32_t* count)
{
    *count = table.count;
    return table.slots;
}
} // namespace

void DS_DestroyNested(const RValue* v)
{
    uint32_t marks = v->kind & DS_MARKS;
    int32_t id;
    if (marks == 0 || !DS_MarkedId(v, &id))
        return;
    if ((marks & DS_MARK_MAP) != 0)
        DestroyIfIdle(g_DSMaps, id);
    else
        DestroyIfIdle(g_DSLists, id);
}

bool DS_Exists(int32_t index, int kind)
{
    switch (kind) {
    case DS_KIND_MAP:
        return g_DSMaps.Get(index) != nullptr;
    case DS_KIND_LIST:
        return g_DSLists.Get(index) != nullptr;
    case DS_KIND_STACK:
        return g_DSStacks.Get(index) != nullptr;
    case DS_KIND_QUEUE:
        return g_DSQueues.Get(index) != nullptr;
    case DS_KIND_GRID:
        return g_DSGrids.Get(index) != nullptr;
    case DS_KIND_PRIORITY:
        return g_DSPriorities.Get(index) != nullptr;
    default:
        return false;
    }
}

// --- native operations ------------------------------------------------------------------
int32_t DS_Grid_Create(int32_t width, int32_t height)
{
    int32_t id = g_DSGrids.NewIndex();
    if (id >= 0)
        g_DSGrids.slots[id] = new CDS_Grid(width, height);
    return id;
}

int32_t DS_List_NewIndex() { return g_DSLists.NewIndex(); }

int32_t DS_Map_NewIndex()
{
    DsMutexGuard lock;
    return g_DSMaps.NewIndex();
}

CDS_List* DS_List_GetChecked(int32_t index)
{
    CDS_List* list = g_DSLists.Get(index);
    if (list == nullptr)
        Error_Report("%s", kDSNoSuchIndex);
    return list;
}

namespace {
CDS_Map* MapChecked(int32_t index)
{
    CDS_Map* map = g_DSMaps.Get(index);
    if (map == nullptr)
        Error_Report("%s", kDSNoSuchIndex);
    return map;
}

// Add of a string key and a value that the caller made; the value is released.
bool AddToMapLocked(int32_t index, const char* key, RValue* value)
{
    DsMutexGuard lock;
    bool added = false;
    if (CDS_Map* map = g_DSMaps.Get(index)) { // callers pass live maps; a stale one adds nothing
        RValue k;
        RValue_CreateString(&k, key);
        added = map->Add(&k, value);
        RValue_FreeIfRef(&k);
    }
    RValue_FreeIfRef(value);
    return added;
}
} // namespace

bool DS_Map_AddStringLocked(int32_t index, const char* key, const char* value)
{
    RValue v;
    RValue_CreateString(&v, value);
    return AddToMapLocked(index, key, &v);
}

bool DS_Map_AddRealLocked(int32_t index, const char* key, double value)
{
    RValue v;
    RValue_FromReal(&v, value);
    return AddToMapLocked(index, key, &v);
}

bool DS_Map_AddInt64Locked(int32_t index, const char* key, int64_t value)
{
    RValue v;
    RValue_FromInt64(&v, value);
    return AddToMapLocked(index, key, &v);
}

bool DS_Map_AddBoolLocked(int32_t index, const char* key, bool value)
{
    RValue v;
    RValue_FromBool(&v, value);
    return AddToMapLocked(index, key, &v);
}

bool DS_Map_AddValueLocked(int32_t index, const char* key, const RValue* value)
{
    RValue v;
    RValue_CopyInit(&v, value);
    return AddToMapLocked(index, key, &v);
}

int32_t DS_List_CreateIndex()
{
    DsMutexGuard lock;
    int32_t id = g_DSLists.NewIndex();
    if (id >= 0)
        g_DSLists.slots[id] = new CDS_List();
    return id;
}

void DS_List_AddInt64(int32_t index, int64_t value)
{
    if (CDS_List* list = DS_List_GetChecked(index)) {
        RValue v;
        RValue_FromInt64(&v, value);
        list->Add(&v);
    }
}

void DS_List_AddMapLocked(int32_t index, int32_t mapIndex)
{
    DsMutexGuard lock;
    if (CDS_List* list = DS_List_GetChecked(index)) {
        RValue v;
        RValue_FromReal(&v, mapIndex);
        v.kind |= DS_MARK_MAP;
        list->Add(&v);
    }
}

void DS_Map_AddListLocked(int32_t index, const char* key, int32_t listIndex)
{
    DsMutexGuard lock;
    CDS_Map* map = MapChecked(index);
    if (map == nullptr)
        return;
    if (g_DSLists.Get(listIndex) == nullptr) {
        Error_Report("Invalid list index for value");
        return;
    }
    RValue k, v;
    RValue_CreateString(&k, key);
    RValue_FromReal(&v, listIndex);
    v.kind |= DS_MARK_LIST;
    map->Add(&k, &v);
    RValue_FreeIfRef(&k);
}

void DS_List_ClearLocked(int32_t index)
{
    DsMutexGuard lock;
    if (CDS_List* list = DS_List_GetChecked(index))
        list->Clear();
}

void DS_Map_ClearLocked(int32_t index)
{
    DsMutexGuard lock;
    if (CDS_Map* map = MapChecked(index))
        map->Clear();
}

int32_t DS_Map_CountUsed(int32_t* highest, int32_t* tableCount) { return CountUsed(g_DSMaps, highest, tableCount); }
int32_t DS_List_CountUsed(int32_t* highest, int32_t* tableCount) { return CountUsed(g_DSLists, highest, tableCount); }
int32_t DS_Queue_CountUsed(int32_t* highest, int32_t* tableCount) { return CountUsed(g_DSQueues, highest, tableCount); }
int32_t DS_Grid_CountUsed(int32_t* highest, int32_t* tableCount) { return CountUsed(g_DSGrids, highest, tableCount); }
int32_t DS_Priority_CountUsed(int32_t* highest, int32_t* tableCount)
{
    return CountUsed(g_DSPriorities, highest, tableCount);
}
int32_t DS_Stack_CountUsed(int32_t* highest, int32_t* tableCount) { return CountUsed(g_DSStacks, highest, tableCount); }

CDS_Grid** DS_Grid_GetArray(int32_t* count) { return GetArray(g_DSGrids, count); }
CDS_Priority** DS_Priority_GetArray(int32_t* count) { return GetArray(g_DSPriorities, count); }
CDS_Queue** DS_Queue_GetArray(int32_t* count) { return GetArray(g_DSQueues, count); }
CDS_Stack** DS_Stack_GetArray(int32_t* count) { return GetArray(g_DSStacks, count); }

namespace {
template <class T>
void DestroyIndex(CDS_SlotTable<T>& table, int32_t index)
{
    DsMutexGuard lock;
    if (!table.InRange(index)) {
        Error_Report("%s", kDSNoSuchIndex);
        return;
    }
    delete table.Take(index); // the entry is empty before the Clear runs
}
} // namespace

void DS_Map_DestroyIndex(int32_t index) { DestroyIndex(g_DSMaps, index); }
void DS_List_DestroyIndex(int32_t index) { DestroyIndex(g_DSLists, index); }

void DS_DestroyAll()
{
    DsMutexGuard lock;
    DestroyEvery(g_DSMaps);
    DestroyEvery(g_DSLists);
    DestroyEvery(g_DSStacks);
    DestroyEvery(g_DSQueues);
    DestroyEvery(g_DSGrids);
    DestroyEvery(g_DSPriorities);
    g_AsyncLoadMap = -1;
}

void DS_FreeTables()
{
    DsMutexGuard lock;
    DS_DestroyAll();
    FreeTable(g_DSMaps);
    FreeTable(g_DSLists);
    FreeTable(g_DSStacks);
    FreeTable(g_DSQueues);
    FreeTable(g_DSGrids);
    FreeTable(g_DSPriorities);
}

void DS_InstallHooks()
{
    g_AsyncQueueHooks.httpPoll = Http_Poll;
    g_ObjectRuntimeHooks.valueToJSON = JSON_FromDsValue;
    g_InstanceHooks.listCheck = [](int32_t list) { return DS_List_GetChecked(list) != nullptr; };
    g_InstanceHooks.listAdd = [](int32_t list, const RValue* value) {
        if (CDS_List* l = DS_List_GetChecked(list))
            l->Add(value);
    };
}
