#include "data/json.h"

#include "data/ds_registry.h"
#include "data/json_reader.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/text.h"
#include "value/value_text.h"

#include <json-c/json.h>

#include <algorithm>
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
void FromText(const char* text, size_t length, RValue* out)
{
    if (length > 2 * kI64Affix && std::memcmp(text, kI64Head, kI64Affix) == 0 &&
        std::memcmp(text + length - kI64Affix, kI64Tail, kI64Affix) == 0) {
        uint64_t bits = 0;
        int d;
        for (const char* p = text + kI64Affix; (d = Text_HexDigit(*p)) >= 0; ++p)
            bits = bits * 16 + static_cast<uint64_t>(d);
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
    RValue_CreateString(out, text); // up to a NUL the text may hold
}

void NullPointer(RValue* out) { RValue_Set(out, KIND_PTR, 0); }

// The kinds both models read alike: null, booleans, doubles and texts. False for the others.
bool CommonScalar(const CJsonTree& tree, const JsonNode& node, RValue* out)
{
    switch (node.kind) {
    case JsonKind::Null:
        NullPointer(out);
        return true;
    case JsonKind::Bool:
        RValue_FromReal(out, node.truth ? 1 : 0);
        return true;
    case JsonKind::Double:
        RValue_FromReal(out, node.number);
        return true;
    case JsonKind::Text:
        FromText(tree.Text(node), node.count, out);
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

int32_t ToNewDsMap(const CJsonTree& tree, const JsonNode& object);
int32_t ToNewDsList(const CJsonTree& tree, const JsonNode& array);

// The container rules (numbers as 32-bit, nested maps and lists made and
// marked, JSON null a null pointer), into fresh storage.
void ToDsValue(const CJsonTree& tree, const JsonNode& node, RValue* result)
{
    if (CommonScalar(tree, node, result))
        return;
    switch (node.kind) {
    case JsonKind::Integer:
        return RValue_FromReal(result, std::clamp<int64_t>(node.integer, INT32_MIN, INT32_MAX));
    case JsonKind::Object:
        RValue_FromReal(result, ToNewDsMap(tree, node));
        result->kind |= DS_MARK_MAP;
        return;
    case JsonKind::Array:
        RValue_FromReal(result, ToNewDsList(tree, node));
        result->kind |= DS_MARK_LIST;
        return;
    default:
        return;
    }
}

// The members in the object's order; a key the map holds keeps its value.
// A map made for the object holds none of them: its members' names are
// unique in the tree, so each is appended without a lookup.
void FillDsMap(CDS_Map* map, const CJsonTree& tree, const JsonNode& object, bool fresh)
{
    if (object.kind != JsonKind::Object)
        return;
    CDS_Map::Appender append(*map);
    for (uint32_t i = 0; i < object.count; ++i) {
        RValue key;
        RValue_CreateString(&key, tree.Key(object, i));
        if (fresh || !map->Exists(&key)) {
            RValue value;
            ToDsValue(tree, tree.Value(object, i), &value);
            if (fresh)
                append.Add(&key, &value);
            else
                map->Add(&key, &value);
            RValue_FreeIfRef(&value);
        }
        RValue_FreeIfRef(&key);
    }
}

void FillDsList(CDS_List* list, const CJsonTree& tree, const JsonNode& array)
{
    for (uint32_t i = 0; i < array.count; ++i) {
        const JsonNode& element = tree.Element(array, i);
        RValue value;
        if (element.kind == JsonKind::Null)
            RValue_Set(&value, KIND_UNDEFINED, 0); // a null element, unlike a null member
        else
            ToDsValue(tree, element, &value);
        list->Add(&value);
        RValue_FreeIfRef(&value);
    }
}

// A new map (list) registered in the container tables, filled from a JSON
// object (array); answers its index.
int32_t ToNewDsMap(const CJsonTree& tree, const JsonNode& object)
{
    DsMutexGuard lock;
    const int32_t id = NewMapIndex(); // before the nested ones: a parent's index comes first
    if (id >= 0)
        FillDsMap(g_DSMaps.slots[id], tree, object, true);
    return id;
}

int32_t ToNewDsList(const CJsonTree& tree, const JsonNode& array)
{
    DsMutexGuard lock;
    const int32_t id = DS_List_CreateIndex();
    if (id >= 0)
        FillDsList(g_DSLists.slots[id], tree, array);
    return id;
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

void JSON_ToValue(const CJsonTree& tree, const JsonNode& node, RValue* result)
{
    if (CommonScalar(tree, node, result))
        return;
    switch (node.kind) {
    case JsonKind::Integer: {
        const int64_t i = node.integer;
        if (i > 2147483647 || i < -2147483647)
            return RValue_FromInt64(result, i);
        return RValue_FromReal(result, static_cast<double>(i));
    }
    case JsonKind::Object: {
        Struct_CreateObject(result);
        TBObjectBase* object = result->obj;
        object->className = "___struct___";
        for (uint32_t i = 0; i < node.count; ++i) {
            RValue value;
            JSON_ToValue(tree, tree.Value(node, i), &value);
            object->AddValue(tree.Key(node, i), &value, kAttributesScript);
            RValue_FreeIfRef(&value);
        }
        return;
    }
    case JsonKind::Array: {
        RefDynamicArrayOfRValue* array = RefArray_Create();
        RValue_Set(result, KIND_ARRAY, 0);
        result->arr = array;
        const uint32_t n = node.count;
        if (n == 0)
            return;
        array->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * n, MEM_HERE, true));
        if (array->items == nullptr)
            return;
        array->length = static_cast<int32_t>(n);
        GCContextScope scope(RefArray_Object(array));
        for (uint32_t i = n; i-- > 0;) { // the last element first: the array is sized once
            RValue value;
            JSON_ToValue(tree, tree.Element(node, i), &value);
            RValue_CopyInit(&array->items[i], &value);
            RValue_FreeIfRef(&value);
        }
        return;
    }
    default:
        return;
    }
}

int32_t JSON_ToNewDsMap(const CJsonTree& tree, const JsonNode& object) { return ToNewDsMap(tree, object); }

bool JSON_ParseValue(const char* text, RValue* result)
{
    RValue_FreeIfRef(result);
    RValue_Set(result, KIND_UNDEFINED, 0);
    if (text == nullptr)
        return true;
    CJsonTree tree;
    if (!tree.Parse(text))
        return false;
    JSON_ToValue(tree, tree.Root(), result);
    return true;
}

int32_t JSON_ToDsMap(const char* text, int32_t mapIndex)
{
    CJsonTree tree;
    if (!tree.Parse(text))
        return -1;
    DsMutexGuard lock;
    int32_t answer = -1;
    if (mapIndex == -1)
        answer = ToNewDsMap(tree, tree.Root());
    else if (CDS_Map* map = g_DSMaps.Get(mapIndex))
        FillDsMap(map, tree, tree.Root(), false);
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
