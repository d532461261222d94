// Shared steps of the ds_* built-ins: finding a container by its index
// argument, the lock of the map side, and shaping results.
#pragma once

#include "code/builtin_functions.h"
#include "data/ds_registry.h"
#include "value/convert.h"
#include "value/error.h"

#include <string>

template <class T>
CDS_SlotTable<T>& DS_Table();
template <>
inline CDS_SlotTable<CDS_Map>& DS_Table<CDS_Map>() { return g_DSMaps; }
template <>
inline CDS_SlotTable<CDS_List>& DS_Table<CDS_List>() { return g_DSLists; }
template <>
inline CDS_SlotTable<CDS_Stack>& DS_Table<CDS_Stack>() { return g_DSStacks; }
template <>
inline CDS_SlotTable<CDS_Queue>& DS_Table<CDS_Queue>() { return g_DSQueues; }
template <>
inline CDS_SlotTable<CDS_Grid>& DS_Table<CDS_Grid>() { return g_DSGrids; }
template <>
inline CDS_SlotTable<CDS_Priority>& DS_Table<CDS_Priority>() { return g_DSPriorities; }

// The map built-ins hold DsMutex for their whole run; the other kinds take no lock.
template <class T>
struct DS_KindLock {};
template <>
struct DS_KindLock<CDS_Map> : DsMutexGuard {};

// The container that argument i names, else "Data structure with index does
// not exist." and null (when the reporter returns).
template <class T>
T* DS_Arg(const RValue* args, int i)
{
    T* c = DS_Table<T>().Get(RValue_GetInt32Arg(args, i));
    if (c == nullptr)
        Error_Report("%s", kDSNoSuchIndex);
    return c;
}

inline void DS_ResultReal(RValue& result, double d)
{
    RValue_FreeIfRef(&result);
    RValue_FromReal(&result, d);
}
inline void DS_ResultBool(RValue& result, bool b)
{
    RValue_FreeIfRef(&result);
    RValue_FromBool(&result, b);
}
// A copy of a stored value without its nesting marks.
inline void DS_ResultCopy(RValue& result, const RValue* v)
{
    RValue_FreeIfRef(&result);
    DS_CopyUnmarked(&result, v);
}
inline void DS_ResultText(RValue& result, const std::string& text) { RValue_SetString(&result, text.c_str()); }

// The legacy flag of the _read built-ins: the third argument, when exactly
// three are given, as an integer above 0.
inline bool DS_LegacyArg(int argc, const RValue* args) { return argc == 3 && RValue_GetInt32Arg(args, 2) > 0; }

// --- the routines shared by the kinds -----------------------------------------------------
// Creation by the index rule; lists and maps create under DsMutex.
template <class T>
void DS_Create(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    int32_t id = DS_Table<T>().NewIndex();
    if (id >= 0)
        DS_Table<T>().slots[id] = new T();
    DS_ResultReal(result, id);
}

// Destination first, then the source; the destination becomes a copy.
template <class T>
void DS_Copy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    [[maybe_unused]] DS_KindLock<T> lock;
    T* dest = DS_Arg<T>(args, 0);
    if (dest == nullptr)
        return;
    if (T* source = DS_Arg<T>(args, 1))
        dest->Assign(source);
}

template <class T>
void DS_Size(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    [[maybe_unused]] DS_KindLock<T> lock;
    DS_ResultReal(result, 0);
    if (T* c = DS_Arg<T>(args, 0))
        DS_ResultReal(result, c->Size());
}

template <class T>
void DS_Empty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    [[maybe_unused]] DS_KindLock<T> lock;
    if (T* c = DS_Arg<T>(args, 0))
        DS_ResultReal(result, c->Empty() ? 1 : 0);
}

template <class T>
void DS_Write(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    [[maybe_unused]] DS_KindLock<T> lock;
    if (T* c = DS_Arg<T>(args, 0))
        DS_ResultText(result, c->WriteToString());
}

template <class T>
void DS_Clear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    [[maybe_unused]] DS_KindLock<T> lock;
    if (T* c = DS_Arg<T>(args, 0))
        c->Clear();
}

// ds_list_add, ds_stack_push and ds_queue_enqueue: every argument after the
// index, in order. The index alone is reported as a missing container, except
// by ds_queue_enqueue, which then does nothing.
template <class T, void (T::*Put)(const RValue*), bool ReportAlone>
void DS_PutEach(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        if (ReportAlone)
            Error_Report("%s", kDSNoSuchIndex);
        return;
    }
    if (T* c = DS_Arg<T>(args, 0))
        for (int i = 1; i < argc; ++i)
            (c->*Put)(&args[i]);
}

// ds_list_read, ds_stack_read, ds_queue_read, ds_grid_read: the text
// replaces the content; the third argument, when given, is the legacy flag.
template <class T>
void DS_Read(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    T* c = DS_Arg<T>(args, 0);
    if (c == nullptr || argc < 2)
        return;
    bool legacy = DS_LegacyArg(argc, args);
    c->ReadFromString(RValue_GetStringArg(args, 1), legacy);
}

// The rows of each family, in registration order.
extern const BuiltinFunctionDef kDSListFunctions[23];
extern const BuiltinFunctionDef kDSMapFunctions[32];
extern const BuiltinFunctionDef kDSGridFunctions[40];
