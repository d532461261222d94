// The list and map built-ins.
#include "data/ds_builtin_support.h"
#include "data/ds_builtins.h"
#include "value/array.h"
#include "value/console.h"

#include <type_traits>

namespace {

// --- lists ------------------------------------------------------------------------------
void F_DsListCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    DsMutexGuard lock;
    DS_Create<CDS_List>(result, self, other, argc, args);
}

void F_DsListDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) { DS_List_DestroyIndex(RValue_GetInt32Arg(args, 0)); }

void F_DsListClear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    DsMutexGuard lock;
    DS_Clear<CDS_List>(result, self, other, argc, args);
}

void F_DsListInsert(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* l = DS_Arg<CDS_List>(args, 0))
        l->Insert(RValue_GetInt32Arg(args, 1), &args[2]);
}

void F_DsListReplace(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* l = DS_Arg<CDS_List>(args, 0))
        l->Replace(RValue_GetInt32Arg(args, 1), &args[2]);
}

void F_DsListDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* l = DS_Arg<CDS_List>(args, 0))
        l->Delete(RValue_GetInt32Arg(args, 1));
}

void F_DsListFindIndex(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* l = DS_Arg<CDS_List>(args, 0))
        DS_ResultReal(result, l->FindIndex(&args[1]));
}

// The element at the position argument, or null (no message) when out of range.
RValue* ListItem(RValue* args, CDS_List** list)
{
    *list = DS_Arg<CDS_List>(args, 0);
    return *list != nullptr ? (*list)->GetItem(RValue_GetInt32Arg(args, 1)) : nullptr;
}

void F_DsListFindValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* l;
    if (RValue* v = ListItem(args, &l))
        DS_ResultCopy(result, v);
}

template <uint32_t Mark>
void F_ListIs(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* l;
    if (RValue* v = ListItem(args, &l))
        DS_ResultBool(result, (v->kind & Mark) != 0);
}

template <uint32_t Mark>
void F_ListMarkAs(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* l;
    RValue* v = ListItem(args, &l);
    if (l == nullptr)
        return;
    if (v == nullptr) {
        DS_ResultReal(result, -1);
        return;
    }
    v->kind |= Mark;
    DS_ResultCopy(result, v);
}

void F_DsListSort(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* l = DS_Arg<CDS_List>(args, 0))
        l->Sort(RValue_GetBoolArg(args, 1));
}

void F_DsListShuffle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* l = DS_Arg<CDS_List>(args, 0))
        l->Shuffle();
}

void F_DsListSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* l = DS_Arg<CDS_List>(args, 0);
    if (l == nullptr)
        return;
    int32_t pos = RValue_GetInt32Arg(args, 1);
    if (pos < 0) {
        DebugLogConsole.Output("LIST %d index is negative (%d)\n", RValue_GetInt32Arg(args, 0), pos);
        return;
    }
    l->Set(pos, &args[2], nullptr);
}

// ds_list_set_post (the element before the write; undefined where the list
// grows, since no element was there) and ds_list_set_pre (the value written).
template <bool Post>
void F_ListSetResult(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* l = DS_Arg<CDS_List>(args, 0);
    if (l == nullptr)
        return;
    int32_t pos = RValue_GetInt32Arg(args, 1);
    bool existed = pos < l->count;
    RValue old;
    RValue_Set(&old, KIND_UNDEFINED, 0);
    if (l->Set(pos, &args[2], &old) == nullptr)
        return;
    RValue_Reset(&result);
    if (!Post)
        RValue_CopyInit(&result, &args[2]);
    else if (existed)
        result = old;
    else
        RValue_FreeIfRef(&old);
    if (!Post)
        RValue_FreeIfRef(&old);
}

// --- maps -------------------------------------------------------------------------------
void F_DsMapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexGuard lock;
    int32_t buckets = argc == 1 ? RValue_GetInt32Arg(args, 0) : CDS_Map::kDefaultBuckets;
    int32_t id = g_DSMaps.NewIndex();
    if (id >= 0)
        g_DSMaps.slots[id] = new CDS_Map(buckets);
    DS_ResultReal(result, id);
}

void F_DsMapAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexGuard lock;
    DS_ResultReal(result, 0);
    if (CDS_Map* m = DS_Arg<CDS_Map>(args, 0))
        DS_ResultReal(result, m->Add(&args[1], &args[2]) ? 1 : 0);
}

void F_DsMapSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexGuard lock;
    if (CDS_Map* m = DS_Arg<CDS_Map>(args, 0))
        m->Set(&args[1], &args[2], nullptr);
}

void F_DsMapSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexGuard lock;
    if (CDS_Map* m = DS_Arg<CDS_Map>(args, 0)) {
        RValue_Reset(&result);
        RValue_CopyInit(&result, &args[2]);
        m->Set(&args[1], &args[2], nullptr);
    }
}

void F_DsMapSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexGuard lock;
    if (CDS_Map* m = DS_Arg<CDS_Map>(args, 0)) {
        RValue before;
        RValue_Set(&before, KIND_UNDEFINED, 0);
        m->Set(&args[1], &args[2], &before); // the old value, or the new one when the key was absent
        RValue_Reset(&result);
        result = before;
    }
}

// The value argument of the nesting built-ins: live in the table of the kind,
// else "Invalid list (map) index for value".
template <class T>
bool NestedIndexLive(int32_t id)
{
    if (DS_Table<T>().Get(id) != nullptr)
        return true;
    Error_Report(std::is_same_v<T, CDS_List> ? "Invalid list index for value" : "Invalid map index for value");
    return false;
}

// ds_map_add_list and ds_map_add_map: the value must be a plain number (no
// marks) naming a live container; it is added marked.
template <class T, uint32_t Mark>
void F_MapAddNested(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexGuard lock;
    DS_ResultReal(result, 0);
    CDS_Map* m = DS_Arg<CDS_Map>(args, 0);
    if (m == nullptr)
        return;
    if (args[2].kind != KIND_NUMBER) {
        Error_Report(std::is_same_v<T, CDS_List> ? "Invalid list index for value" : "Invalid map index for value");
        return;
    }
    if (!NestedIndexLive<T>(Double_ToInt32Trunc(args[2].real)))
        return;
    RValue marked = args[2];
    marked.kind = Mark;
    if (m->Add(&args[1], &marked))
        DS_ResultReal(result, 1);
}

void F_DsMapReplace(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexGuard lock;
    DS_ResultReal(result, 0);
    if (CDS_Map* m = DS_Arg<CDS_Map>(args, 0))
        DS_ResultReal(result, m->Replace(&args[1], &args[2]) ? 1 : 0);
}

// ds_map_replace_list and ds_map_replace_map: any value that reads as a live
// index; it keeps its kind, loses its marks and gains the mark.
template <class T, uint32_t Mark>
void F_MapReplaceNested(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexGuard lock;
    DS_ResultReal(result, 0);
    CDS_Map* m = DS_Arg<CDS_Map>(args, 0);
    if (m == nullptr)
        return;
    int32_t id = RValue_GetInt32Arg(args, 2);
    if (std::is_same_v<T, CDS_Map> && id == RValue_GetInt32Arg(args, 0)) {
        Error_Report("Unable to use same map for replace");
        return;
    }
    if (!NestedIndexLive<T>(id))
        return;
    RValue marked = args[2];
    marked.kind = (marked.kind & KIND_MASK) | Mark;
    DS_ResultReal(result, m->Replace(&args[1], &marked) ? 1 : 0);
}

void F_DsMapDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexGuard lock;
    if (CDS_Map* m = DS_Arg<CDS_Map>(args, 0))
        m->Delete(&args[1]);
}

void F_DsMapExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexGuard lock;
    if (CDS_Map* m = DS_Arg<CDS_Map>(args, 0))
        DS_ResultReal(result, m->Exists(&args[1]) ? 1 : 0);
}

// ds_map_keys_to_array (Values false) and ds_map_values_to_array.
template <bool Values>
void F_MapToArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexGuard lock;
    RValue_Reset(&result);
    CDS_Map* m = DS_Arg<CDS_Map>(args, 0);
    if (m == nullptr)
        return;
    int index = 0;
    if (argc >= 2) {
        if (RValue_Kind(&args[1]) != KIND_ARRAY) {
            Error_Report("expected array got %s\n", RValue_KindName(&args[1]));
            return;
        }
        RValue_CopyInit(&result, &args[1]); // that same array: writing goes on after its end
        index = args[1].arr != nullptr ? args[1].arr->length : 0;
    }
    m->ForEach([&](DS_MapEntry& e) {
        RValue item = Values ? e.value : e.key; // the marks mean nothing in an array
        item.kind &= KIND_MASK;
        RValue_WriteIndexed(&result, &item, nullptr, index++);
    });
}

// ds_map_find_value, ds_map_find_first/last/next/previous: copies without marks.
void F_DsMapFindValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexGuard lock;
    if (CDS_Map* m = DS_Arg<CDS_Map>(args, 0))
        if (DS_MapEntry* e = m->Find(&args[1]))
            DS_ResultCopy(result, &e->value);
}

template <uint32_t Mark>
void F_MapIs(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexGuard lock;
    if (CDS_Map* m = DS_Arg<CDS_Map>(args, 0))
        if (DS_MapEntry* e = m->Find(&args[1]))
            DS_ResultBool(result, (e->value.kind & Mark) != 0);
}

template <DS_MapEntry* (CDS_Map::*Walk)(const RValue*) const>
void F_MapStep(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexGuard lock;
    if (CDS_Map* m = DS_Arg<CDS_Map>(args, 0))
        if (DS_MapEntry* e = (m->*Walk)(&args[1]))
            DS_ResultCopy(result, &e->key);
}

template <DS_MapEntry* (CDS_Map::*End)() const>
void F_MapEnd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexGuard lock;
    if (CDS_Map* m = DS_Arg<CDS_Map>(args, 0))
        if (DS_MapEntry* e = (m->*End)())
            DS_ResultCopy(result, &e->key);
}

void F_DsMapRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    DsMutexGuard lock;
    CDS_Map* m = DS_Arg<CDS_Map>(args, 0);
    if (m == nullptr || argc < 2)
        return;
    if (argc == 3)
        RValue_GetInt32Arg(args, 2); // read (and checked) but without effect
    m->ReadFromString(RValue_GetStringArg(args, 1));
}

void F_DsMapDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) { DS_Map_DestroyIndex(RValue_GetInt32Arg(args, 0)); }

} // namespace

// Device-bound map files (ds_secure.cpp).
void F_DsMapSecureSave(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureLoad(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureLoadBuffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureSaveBuffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

const BuiltinFunctionDef kDSListFunctions[23] = {
    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", DS_Copy<CDS_List>, 2},
    {"ds_list_size", DS_Size<CDS_List>, 1},
    {"ds_list_empty", DS_Empty<CDS_List>, 1},
    {"ds_list_add", DS_PutEach<CDS_List, &CDS_List::Add, true>, -1},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_is_map", F_ListIs<DS_MARK_MAP>, 2},
    {"ds_list_is_list", F_ListIs<DS_MARK_LIST>, 2},
    {"ds_list_mark_as_list", F_ListMarkAs<DS_MARK_LIST>, 2},
    {"ds_list_mark_as_map", F_ListMarkAs<DS_MARK_MAP>, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", DS_Write<CDS_List>, 1},
    {"ds_list_read", DS_Read<CDS_List>, 2},
    {"ds_list_set", F_DsListSet, 3},
    {"ds_list_set_post", F_ListSetResult<true>, 3},
    {"ds_list_set_pre", F_ListSetResult<false>, 3},
};

const BuiltinFunctionDef kDSMapFunctions[32] = {
    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", DS_Clear<CDS_Map>, 1},
    {"ds_map_copy", DS_Copy<CDS_Map>, 2},
    {"ds_map_size", DS_Size<CDS_Map>, 1},
    {"ds_map_empty", DS_Empty<CDS_Map>, 1},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3},
    {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_add_list", F_MapAddNested<CDS_List, DS_MARK_LIST>, 3},
    {"ds_map_add_map", F_MapAddNested<CDS_Map, DS_MARK_MAP>, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_MapReplaceNested<CDS_List, DS_MARK_LIST>, 3},
    {"ds_map_replace_map", F_MapReplaceNested<CDS_Map, DS_MARK_MAP>, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_keys_to_array", F_MapToArray<false>, -1},
    {"ds_map_values_to_array", F_MapToArray<true>, -1},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_is_map", F_MapIs<DS_MARK_MAP>, 2},
    {"ds_map_is_list", F_MapIs<DS_MARK_LIST>, 2},
    {"ds_map_find_previous", F_MapStep<&CDS_Map::FindPrevious>, 2},
    {"ds_map_find_next", F_MapStep<&CDS_Map::FindNext>, 2},
    {"ds_map_find_first", F_MapEnd<&CDS_Map::FindFirst>, 1},
    {"ds_map_find_last", F_MapEnd<&CDS_Map::FindLast>, 1},
    {"ds_map_write", DS_Write<CDS_Map>, 1},
    {"ds_map_read", F_DsMapRead, 2},
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},
    {"ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1},
    {"ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2},
};
