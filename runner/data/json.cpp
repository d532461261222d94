#include "data/json.h"

#include "data/ds_registry.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/text.h"
#include "value/value_text.h"

#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr char kMarkerNan[] = "@@nan$$";
constexpr char kMarkerInfinity[] = "@@infinity$$";
constexpr char kMarkerNegInfinity[] = "@@-infinity$$";
constexpr char kI64Head[] = "@i64@";
constexpr char kI64Tail[] = "$i64$";
constexpr size_t kI64Affix = 5;

// The containers (maps, lists, arrays, structs) whose members are being
// converted: meeting one again is a cycle, written as null.
thread_local std::vector<const void*> t_Converting;

class Converting {
public:
    explicit Converting(const void* container) { t_Converting.push_back(container); }
    ~Converting() { t_Converting.pop_back(); }
    Converting(const Converting&) = delete;
    Converting& operator=(const Converting&) = delete;
    static bool Has(const void* container)
    {
        return std::find(t_Converting.begin(), t_Converting.end(), container) != t_Converting.end();
    }
};

json_object* FromValue(const RValue* v);

json_object* FromNumber(double d)
{
    if (std::isnan(d))
        return json_object_new_string(kMarkerNan);
    if (std::isinf(d))
        return json_object_new_string(d > 0 ? kMarkerInfinity : kMarkerNegInfinity);
    return json_object_new_double(d);
}

json_object* FromInt64(int64_t i)
{
    if (i >= -2147483647 && i <= 2147483646)
        return json_object_new_int64(i);
    const double d = static_cast<double>(i);
    if (d >= -0x1p63 && d < 0x1p63 && static_cast<int64_t>(d) == i)
        return json_object_new_double(d);
    char text[32];
    std::snprintf(text, sizeof text, "%s%" PRIx64 "%s", kI64Head, static_cast<uint64_t>(i), kI64Tail);
    return json_object_new_string(text);
}

json_object* MapObject(CDS_Map* map)
{
    Converting scope(map);
    json_object* object = json_object_new_object();
    map->ForEach([object](const DS_MapEntry& entry) {
        json_object* value = FromValue(&entry.value);
        if (RValue_Kind(&entry.key) == KIND_STRING) {
            json_object_object_add(object, RValue_StringText(&entry.key), value);
            return;
        }
        TextOutput key;
        RValue_ToString(&key, &entry.key);
        json_object_object_add(object, key.start != nullptr ? key.start : "", value);
        Memory_Free(key.start);
    });
    return object;
}

json_object* ListArray(CDS_List* list)
{
    Converting scope(list);
    json_object* array = json_object_new_array_ext(list->Size());
    for (int32_t i = 0; i < list->Size(); ++i)
        json_object_array_add(array, FromValue(list->GetItem(i)));
    return array;
}

json_object* ArrayOf(RefDynamicArrayOfRValue* a)
{
    Converting scope(a);
    const int n = a != nullptr ? a->length : 0;
    json_object* array = json_object_new_array_ext(n);
    for (int i = 0; i < n; ++i)
        json_object_array_add(array, FromValue(&a->items[i]));
    return array;
}

// The object runtime reaches each member's value through this hook.
json_object* MemberToJson(const RValue* value) { return FromValue(value); }

json_object* StructObject(TBObjectBase* object)
{
    if (object == nullptr || Converting::Has(object))
        return nullptr;
    Converting scope(object);
    g_ObjectRuntimeHooks.valueToJSON = MemberToJson;
    return JS_MembersToJSON(object);
}

json_object* FromValue(const RValue* v)
{
    const uint32_t marks = v->kind & DS_MARKS;
    if (marks != 0) {
        int32_t id = -1;
        if (!DS_MarkedId(v, &id))
            return nullptr;
        if ((marks & DS_MARK_MAP) != 0) {
            CDS_Map* map = g_DSMaps.Get(id);
            return map != nullptr && !Converting::Has(map) ? MapObject(map) : nullptr;
        }
        CDS_List* list = g_DSLists.Get(id);
        return list != nullptr && !Converting::Has(list) ? ListArray(list) : nullptr;
    }
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
        return FromNumber(v->real);
    case KIND_INT32:
    case KIND_REF:
        return json_object_new_int(v->i32);
    case KIND_INT64:
        return FromInt64(v->i64);
    case KIND_BOOL:
        return json_object_new_boolean(v->real != 0);
    case KIND_STRING:
        return json_object_new_string(RValue_StringText(v));
    case KIND_ARRAY:
        return Converting::Has(v->arr) ? nullptr : ArrayOf(v->arr);
    case KIND_OBJECT:
        return StructObject(v->obj);
    case KIND_PTR: {
        if (v->ptr == nullptr)
            return nullptr;
        char text[20];
        std::snprintf(text, sizeof text, "%p", v->ptr);
        return json_object_new_string(text);
    }
    default:
        return nullptr; // undefined, null, vectors, accessors, iterators
    }
}

// A JSON text value: the markers become the values they stand for.
void FromText(json_object* node, RValue* out)
{
    const char* text = json_object_get_string(node);
    const size_t length = static_cast<size_t>(json_object_get_string_len(node));
    if (length > 2 * kI64Affix && std::memcmp(text, kI64Head, kI64Affix) == 0 &&
        std::memcmp(text + length - kI64Affix, kI64Tail, kI64Affix) == 0) {
        uint64_t bits = 0;
        for (const char* p = text + kI64Affix; std::isxdigit(static_cast<unsigned char>(*p)); ++p)
            bits = bits * 16 + static_cast<uint64_t>(*p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10);
        RValue_FromInt64(out, static_cast<int64_t>(bits));
        return;
    }
    static constexpr struct {
        const char* marker;
        double value;
    } kNumbers[] = {
        {kMarkerNan, std::numeric_limits<double>::quiet_NaN()},
        {kMarkerInfinity, std::numeric_limits<double>::infinity()},
        {kMarkerNegInfinity, -std::numeric_limits<double>::infinity()},
    };
    for (const auto& n : kNumbers)
        if (std::strcmp(text, n.marker) == 0)
            return RValue_FromReal(out, n.value);
    RValue_CreateString(out, text);
}

void NullPointer(RValue* out) { RValue_Set(out, KIND_PTR, 0); }

// The kinds both models read alike: null, booleans, doubles and texts. False for the others.
bool CommonScalar(json_object* node, RValue* out)
{
    switch (json_object_get_type(node)) {
    case json_type_null:
        NullPointer(out);
        return true;
    case json_type_boolean:
        RValue_FromReal(out, json_object_get_boolean(node) ? 1 : 0);
        return true;
    case json_type_double:
        RValue_FromReal(out, json_object_get_double(node));
        return true;
    case json_type_string:
        FromText(node, out);
        return true;
    default:
        return false;
    }
}

int32_t NewMapIndex()
{
    DsMutexGuard lock;
    const int32_t id = g_DSMaps.NewIndex();
    if (id >= 0)
        g_DSMaps.slots[id] = new CDS_Map();
    return id;
}

// The members in the object's order; a key the map holds keeps its value.
void FillDsMap(CDS_Map* map, json_object* object)
{
    if (!json_object_is_type(object, json_type_object))
        return;
    json_object_object_foreach(object, name, member)
    {
        RValue key;
        RValue_CreateString(&key, name);
        if (!map->Exists(&key)) {
            RValue value;
            JSON_ToDsValue(member, &value);
            map->Add(&key, &value);
            RValue_FreeIfRef(&value);
        }
        RValue_FreeIfRef(&key);
    }
}

void FillDsList(CDS_List* list, json_object* array)
{
    const size_t n = json_object_is_type(array, json_type_array) ? json_object_array_length(array) : 0;
    for (size_t i = 0; i < n; ++i) {
        json_object* element = json_object_array_get_idx(array, i);
        RValue value;
        if (element == nullptr)
            RValue_Set(&value, KIND_UNDEFINED, 0); // a null element, unlike a null member
        else
            JSON_ToDsValue(element, &value);
        list->Add(&value);
        RValue_FreeIfRef(&value);
    }
}

} // namespace

json_object* JSON_FromDsValue(const RValue* value)
{
    DsMutexGuard lock;
    return FromValue(value);
}

json_object* JSON_FromDsMap(CDS_Map* map)
{
    DsMutexGuard lock;
    return map != nullptr ? MapObject(map) : json_object_new_object();
}

bool JSON_Parse(const char* text, json_object** node)
{
    *node = nullptr;
    if (text == nullptr)
        return false;
    json_tokener* tokener = json_tokener_new_ex(kJsonMaxDepth);
    if (tokener == nullptr)
        return false;
    json_object* root = json_tokener_parse_ex(tokener, text, -1);
    const bool parsed = json_tokener_get_error(tokener) == json_tokener_success;
    json_tokener_free(tokener);
    if (!parsed) {
        json_object_put(root);
        return false;
    }
    *node = root;
    return true;
}

void JSON_ToValue(json_object* node, RValue* result)
{
    if (CommonScalar(node, result))
        return;
    switch (json_object_get_type(node)) {
    case json_type_int: {
        const int64_t i = json_object_get_int64(node);
        if (i > 2147483647 || i < -2147483647)
            return RValue_FromInt64(result, i);
        return RValue_FromReal(result, static_cast<double>(i));
    }
    case json_type_object: {
        Struct_CreateObject(result);
        TBObjectBase* object = result->obj;
        object->className = "___struct___";
        json_object_object_foreach(node, name, member)
        {
            RValue value;
            JSON_ToValue(member, &value);
            object->AddValue(name, &value, kAttributesScript);
            RValue_FreeIfRef(&value);
        }
        return;
    }
    case json_type_array: {
        RefDynamicArrayOfRValue* array = RefArray_Create();
        RValue_Set(result, KIND_ARRAY, 0);
        result->arr = array;
        const size_t n = json_object_array_length(node);
        if (n == 0)
            return;
        array->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * n, MEM_HERE, true));
        if (array->items == nullptr)
            return;
        array->length = static_cast<int32_t>(n);
        GCContextScope scope(RefArray_Object(array));
        for (size_t i = n; i-- > 0;) { // the last element first: the array is sized once
            RValue value;
            JSON_ToValue(json_object_array_get_idx(node, i), &value);
            RValue_CopyInit(&array->items[i], &value);
            RValue_FreeIfRef(&value);
        }
        return;
    }
    default:
        return;
    }
}

void JSON_ToDsValue(json_object* node, RValue* result)
{
    if (CommonScalar(node, result))
        return;
    switch (json_object_get_type(node)) {
    case json_type_int:
        return RValue_FromReal(result, std::clamp<int64_t>(json_object_get_int64(node), INT32_MIN, INT32_MAX));
    case json_type_object:
        RValue_FromReal(result, JSON_ToNewDsMap(node));
        result->kind |= DS_MARK_MAP;
        return;
    case json_type_array:
        RValue_FromReal(result, JSON_ToNewDsList(node));
        result->kind |= DS_MARK_LIST;
        return;
    default:
        return;
    }
}

int32_t JSON_ToNewDsMap(json_object* object)
{
    DsMutexGuard lock;
    const int32_t id = NewMapIndex(); // before the nested ones: a parent's index comes first
    if (id >= 0)
        FillDsMap(g_DSMaps.slots[id], object);
    return id;
}

int32_t JSON_ToNewDsList(json_object* array)
{
    DsMutexGuard lock;
    const int32_t id = DS_List_CreateIndex();
    if (id >= 0)
        FillDsList(g_DSLists.slots[id], array);
    return id;
}

bool JSON_ParseValue(const char* text, RValue* result)
{
    RValue_FreeIfRef(result);
    RValue_Set(result, KIND_UNDEFINED, 0);
    if (text == nullptr)
        return true;
    json_object* root = nullptr;
    if (!JSON_Parse(text, &root))
        return false;
    JSON_ToValue(root, result);
    json_object_put(root);
    return true;
}

int32_t JSON_ToDsMap(const char* text, int32_t mapIndex)
{
    json_object* root = nullptr;
    if (!JSON_Parse(text, &root))
        return -1;
    DsMutexGuard lock;
    int32_t answer = -1;
    if (mapIndex == -1)
        answer = JSON_ToNewDsMap(root);
    else if (CDS_Map* map = g_DSMaps.Get(mapIndex))
        FillDsMap(map, root);
    json_object_put(root);
    return answer;
}

void JSON_DsMapToText(int32_t mapIndex, RValue* text)
{
    DsMutexGuard lock;
    CDS_Map* map = g_DSMaps.Get(mapIndex);
    if (map == nullptr)
        return RValue_SetString(text, "");
    JSON_PrintInto(text, MapObject(map), JSON_C_TO_STRING_SPACED);
}

void JSON_PrintInto(RValue* text, json_object* node, int flags)
{
    RValue_SetString(text, json_object_to_json_string_ext(node, flags));
    json_object_put(node);
}
