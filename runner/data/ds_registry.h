// The container registry: one slot table per kind turning the integer ids
// that scripts hold into container objects, the index rule (the lowest freed
// index first, tables growing by 16), the nested destroy, and the native
// operations through which other runner code and extensions make and fill
// containers.
#pragma once

#include "core/async_queue.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_queue.h"
#include "data/ds_value.h"

#include <cstdint>

// One kind's table. The count never falls: destroying a container only
// empties its entry, which a later creation of the kind takes again.
template <class T>
struct CDS_SlotTable {
    T** slots = nullptr;
    int32_t count = 0;    // entries handed out
    int32_t capacity = 0; // entries allocated
    int32_t firstFree = 0; // no empty entry below this one

    // The container at a live index, else null.
    T* Get(int32_t index) const { return index >= 0 && index < count ? slots[index] : nullptr; }
    bool InRange(int32_t index) const { return index >= 0 && index < count; }
    // The first empty entry, else a new one at the end; nothing is stored in it.
    int32_t NewIndex();
    // Empties a live entry and hands back its container.
    T* Take(int32_t index);
    // Live entries; the highest live index (-1 for none) through highest.
    int32_t CountUsed(int32_t* highest) const;
};

extern CDS_SlotTable<CDS_Map> g_DSMaps;
extern CDS_SlotTable<CDS_List> g_DSLists;
extern CDS_SlotTable<CDS_Stack> g_DSStacks;
extern CDS_SlotTable<CDS_Queue> g_DSQueues;
extern CDS_SlotTable<CDS_Grid> g_DSGrids;
extern CDS_SlotTable<CDS_Priority> g_DSPriorities;

constexpr const char* kDSNoSuchIndex = "Data structure with index does not exist.";

// Destroys the list or map that a marked value names, unless it is gone or
// its own Clear is running (a container that holds its own id, or two that
// hold each other, are destroyed once). Its entry is emptied first.
void DS_DestroyNested(const RValue* v);

// Whether index is live in the table of a kind code (1 to 6).
bool DS_Exists(int32_t index, int kind);

// --- native operations ------------------------------------------------------------------
int32_t DS_Grid_Create(int32_t width, int32_t height);
int32_t DS_List_NewIndex(); // reserved; the caller stores its list there
int32_t DS_Map_NewIndex();  // the same for maps, under DsMutex
// The list at index, else "Data structure with index does not exist." and null.
CDS_List* DS_List_GetChecked(int32_t index);
// Add under DsMutex of a string key with a string, number or 64-bit integer
// value to a live map; true when the key was new.
bool DS_Map_AddStringLocked(int32_t index, const char* key, const char* value);
bool DS_Map_AddRealLocked(int32_t index, const char* key, double value);
bool DS_Map_AddInt64Locked(int32_t index, const char* key, int64_t value);
bool DS_Map_AddBoolLocked(int32_t index, const char* key, bool value);
bool DS_Map_AddValueLocked(int32_t index, const char* key, const RValue* value); // a copy is stored
int32_t DS_List_CreateIndex();
void DS_List_AddInt64(int32_t index, int64_t value);
void DS_List_AddMapLocked(int32_t index, int32_t mapIndex);
void DS_Map_AddListLocked(int32_t index, const char* key, int32_t listIndex);
void DS_List_ClearLocked(int32_t index);
void DS_Map_ClearLocked(int32_t index);
// Live containers of a kind; the highest live index and the table's count.
int32_t DS_Map_CountUsed(int32_t* highest, int32_t* tableCount);
int32_t DS_List_CountUsed(int32_t* highest, int32_t* tableCount);
int32_t DS_Queue_CountUsed(int32_t* highest, int32_t* tableCount);
int32_t DS_Grid_CountUsed(int32_t* highest, int32_t* tableCount);
int32_t DS_Priority_CountUsed(int32_t* highest, int32_t* tableCount);
int32_t DS_Stack_CountUsed(int32_t* highest, int32_t* tableCount);
// The tables' entries and counts (the collector, DS_DestroyAll).
CDS_Grid** DS_Grid_GetArray(int32_t* count);
CDS_Priority** DS_Priority_GetArray(int32_t* count);
CDS_Queue** DS_Queue_GetArray(int32_t* count);
CDS_Stack** DS_Stack_GetArray(int32_t* count);

// ds_map_destroy and ds_list_destroy: an index outside the table is a script
// error, a freed one is passed over; the container's Clear destroys the lists
// and maps its marked values name.
void DS_Map_DestroyIndex(int32_t index);
void DS_List_DestroyIndex(int32_t index);
// At shut-down: every container of every kind, every entry emptied; the
// async_load map id becomes -1.
void DS_DestroyAll();
// DS_DestroyAll, then the tables themselves are freed (a fresh start for tests).
void DS_FreeTables();
// Hands the instance built-ins' list forms the lists they fill, the request
// queue the HTTP poll and the struct runtime the JSON form of a value.
void DS_InstallHooks();

// The map of the running asynchronous event (async_load); -1 when none. The
// asynchronous request queue sets it around each event.
inline int32_t& g_AsyncLoadMap = g_AsyncLoad;
