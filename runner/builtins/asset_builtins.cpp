// The resource group's own built-ins of this module: the look-up of any asset
// by name, the existence and name queries of objects and rooms (sprites and
// fonts answer their own), the script built-ins and the tag built-ins.
#include "builtins/asset_registry.h"
#include "builtins/asset_tags.h"
#include "builtins/method_builtins.h"
#include "builtins/resource_families.h"
#include "code/builtin_functions.h"
#include "code/script_table.h"
#include "value/array.h"
#include "value/builtin_shorthand.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/js_convert.h"
#include "value/memory.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

#define ARGS RValue &result, CInstance *self, CInstance *other, int argc, RValue *args

using builtin_shorthand::Number;

// A new array of n elements (the number 0) as the result.
RefDynamicArrayOfRValue* ArrayResult(RValue& result, size_t n)
{
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->owner = g_CurrentArrayOwner;
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_ARRAY, 0);
    result.arr = array;
    if (n > 0)
        array->Resize(int32_t(n));
    return array;
}

// --- asset queries ----------------------------------------------------------------------------

void F_AssetGetIndex(ARGS)
{
    int32_t type = AssetType_None;
    Number(result, Asset_FindByName(RValue_GetStringArg(args, 0), &type));
}

void F_AssetGetType(ARGS)
{
    int32_t type = AssetType_None;
    Asset_FindByName(RValue_GetStringArg(args, 0), &type);
    Number(result, type);
}

template <AssetType kType>
void F_Exists(ARGS)
{
    Number(result, Asset_GetNameByType(RValue_GetInt32Arg(args, 0), kType) != nullptr ? 1 : 0);
}

template <AssetType kType>
void F_GetName(ARGS)
{
    const char* name = Asset_GetNameByType(RValue_GetInt32Arg(args, 0), kType);
    RValue_CreateString(&result, name != nullptr ? name : "<undefined>");
}

// --- scripts ----------------------------------------------------------------------------------

void F_ScriptExists(ARGS)
{
    const double id = RValue_GetDoubleArg(args, 0);
    Number(result, id > -1 && id < 2147483648.0 && Script_IsValid(int32_t(id)) ? 1 : 0);
}

void F_ScriptGetName(ARGS)
{
    if (JS_IsCallable(&args[0])) {
        const int32_t id = Method_GetIndex(args[0].obj);
        if (id >= kScriptIdBase && Script_IsValid(id))
            RValue_CreateString(&result, Script_GetDisplayName(id));
        return;
    }
    const int32_t id = RValue_GetInt32Arg(args, 0);
    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int count = 0;
    if (id < 0)
        RValue_CreateString(&result, "<undefined>");
    else if (id >= kScriptIdBase)
        RValue_CreateString(&result, Script_GetDisplayName(id));
    else if (id < BuiltinFunction_Count() && BuiltinFunction_GetEntry(id, &entry, &routine, &count))
        RValue_CreateString(&result, entry->name);
    else
        RValue_CreateString(&result, "<unknown>");
}

// Calls the built-in or runs the script that `id` names with `argc`
// arguments; false when it names neither.
bool Execute(RValue& result, CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args)
{
    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int count = 0;
    if (uint32_t(id) < uint32_t(kScriptIdBase) && id < BuiltinFunction_Count() &&
        BuiltinFunction_GetEntry(id, &entry, &routine, &count)) {
        if (BuiltinFunction_ShortOfArguments(id, argc) != nullptr) {
            Error_Report("%s() - wrong number of arguments", entry->name);
            return true;
        }
        const char* caller = g_CurrentBuiltinName;
        g_CurrentBuiltinName = entry->name;
        struct Restore {
            const char* name;
            ~Restore() { g_CurrentBuiltinName = name; }
        } restore{caller};
        routine(result, self, other, argc, args);
        return true;
    }
    if (!Script_IsValid(id) || id < kScriptIdBase)
        return false;
    RValue returned;
    RValue_Set(&returned, KIND_UNDEFINED, 0);
    Script_RunByIndex(id, reinterpret_cast<TBObjectBase*>(self), reinterpret_cast<TBObjectBase*>(other), argc,
                      &returned, args);
    RValue_FreeIfRef(&result);
    result = returned; // the script's value moves into the result
    return true;
}

void F_ScriptExecute(ARGS)
{
    const int32_t id = RValue_GetInt32Arg(args, 0);
    if (!Execute(result, self, other, id, argc > 0 ? argc - 1 : 0, args + 1))
        Error_Report("Trying to execute non-existing script.");
}

// Copies of the selected elements, released when it goes (the script runner
// may have released them already).
struct ArgumentCopies {
    std::vector<RValue> values;
    ~ArgumentCopies()
    {
        for (RValue& v : values)
            RValue_FreeIfRef(&v);
    }
};

void F_ScriptExecuteExt(ARGS)
{
    const RValue* elements = nullptr;
    int32_t count = 0;
    const bool isArray = argc >= 2 && RValue_Kind(&args[1]) == KIND_ARRAY;
    if (isArray && args[1].arr != nullptr) {
        elements = args[1].arr->items;
        count = args[1].arr->items != nullptr ? args[1].arr->length : 0;
    }
    if (argc >= 3) {
        const int32_t offset = RValue_GetInt32Arg(args, 2);
        if (offset < 0 || offset > count) {
            Error_Report("array base offset %d is out of range 0..%d", offset, count);
            return;
        }
        elements += offset;
        count -= offset;
    }
    if (argc >= 4) {
        // A negative count passes nothing.
        const int32_t most = RValue_GetInt32Arg(args, 3);
        count = std::max(0, std::min(count, most));
    }
    if (!isArray) {
        Error_Report("script_execute_ext : argument 2 is not an array");
        return;
    }
    const int32_t id = RValue_GetInt32Arg(args, 0);
    ArgumentCopies copies;
    copies.values.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        RValue_CopyInit(&copies.values[size_t(i)], &elements[i]);
    if (!Execute(result, self, other, id, count, copies.values.data()))
        Error_Report("Trying to execute non-existing script.");
}

// --- tags -------------------------------------------------------------------------------------

// The texts of a tag argument (one string, or the strings of an array);
// false, said on the debug console, for anything else.
bool TagTexts(const char* name, const RValue* args, int n, std::vector<const char*>* out)
{
    const RValue& v = args[n];
    if (RValue_Kind(&v) == KIND_STRING) {
        out->push_back(RValue_GetStringArg(args, n));
        return true;
    }
    if (RValue_Kind(&v) != KIND_ARRAY) {
        DebugLogConsole.Output("%s: parameter %d should be string or array of strings\n", name, n + 1);
        return false;
    }
    if (v.arr == nullptr || (v.arr->items == nullptr && v.arr->length != 0)) {
        DebugLogConsole.Output("%s: array parameter %d invalid\n", name, n + 1);
        return false;
    }
    for (int32_t i = 0; i < v.arr->length; ++i)
        if (RValue_Kind(&v.arr->items[i]) == KIND_STRING)
            out->push_back(RValue_GetStringArg(v.arr->items, i));
    return true;
}

// The asset of a tag built-in: by name (index and type found), or by index
// with the type argument at `typeAt`, which must then be given.
bool TagAsset(const char* name, int argc, RValue* args, int typeAt, int32_t* index, int32_t* type)
{
    if (RValue_Kind(&args[0]) == KIND_STRING) {
        *type = AssetType_None;
        *index = Asset_FindByName(RValue_GetStringArg(args, 0), type);
        return true;
    }
    *index = RValue_GetInt32Arg(args, 0);
    if (argc <= typeAt) {
        Error_Report("%s() - asset type argument is required", name);
        return false;
    }
    *type = RValue_GetInt32Arg(args, typeAt);
    return true;
}

// False, reported, for an argument count outside least..most.
bool CountOk(const char* name, int argc, int least, int most)
{
    if (argc >= least && argc <= most)
        return true;
    Error_Report("%s() - wrong number of arguments", name);
    return false;
}

// The four (asset, tags, [type]) built-ins.
template <bool (*kOperation)(int32_t, int32_t, const char**, int32_t)>
void TagChange(const char* name, RValue& result, int argc, RValue* args)
{
    Number(result, 0);
    int32_t index, type;
    std::vector<const char*> tags;
    if (!CountOk(name, argc, 2, 3) || !TagAsset(name, argc, args, 2, &index, &type) || !TagTexts(name, args, 1, &tags))
        return;
    Number(result, kOperation(index, type, tags.data(), int32_t(tags.size())) ? 1 : 0);
}

bool HasAll(int32_t index, int32_t type, const char** tags, int32_t count)
{
    return TagManager_HasTags(index, type, tags, count, true);
}
bool HasAny(int32_t index, int32_t type, const char** tags, int32_t count)
{
    return TagManager_HasTags(index, type, tags, count, false);
}

void F_AssetAddTags(ARGS) { TagChange<TagManager_AddTags>("asset_add_tags", result, argc, args); }
void F_AssetRemoveTags(ARGS) { TagChange<TagManager_RemoveTags>("asset_remove_tags", result, argc, args); }
void F_AssetHasTags(ARGS) { TagChange<HasAll>("asset_has_tag", result, argc, args); }
void F_AssetHasAnyTag(ARGS) { TagChange<HasAny>("asset_has_any_tag", result, argc, args); }

void F_AssetClearTags(ARGS)
{
    Number(result, 0);
    int32_t index, type;
    if (CountOk("asset_clear_tags", argc, 1, 2) && TagAsset("asset_clear_tags", argc, args, 1, &index, &type))
        Number(result, TagManager_ClearTags(index, type) ? 1 : 0);
}

void StringArray(RValue& result, const std::vector<const char*>& texts)
{
    RefDynamicArrayOfRValue* array = ArrayResult(result, texts.size());
    for (size_t i = 0; i < texts.size() && array->items != nullptr; ++i)
        RValue_CreateString(&array->items[i], texts[i]);
}

void F_AssetGetTags(ARGS)
{
    ArrayResult(result, 0);
    int32_t index, type;
    if (!CountOk("asset_get_tags", argc, 1, 2) || !TagAsset("asset_get_tags", argc, args, 1, &index, &type))
        return;
    if (const TagList* list = TagManager_GetTags(index, type))
        StringArray(result, std::vector<const char*>(list->items, list->items + list->count));
}

void F_TagGetAssets(ARGS)
{
    ArrayResult(result, 0);
    std::vector<const char*> tags;
    if (CountOk("tag_get_assets", argc, 1, 1) && TagTexts("tag_get_assets", args, 0, &tags))
        StringArray(result, TagManager_GetAssetNames(tags.data(), int32_t(tags.size())));
}

void F_TagGetAssetIds(ARGS)
{
    ArrayResult(result, 0);
    std::vector<const char*> tags;
    if (!CountOk("tag_get_asset_ids", argc, 2, 2) || !TagTexts("tag_get_asset_ids", args, 0, &tags))
        return;
    const std::vector<int32_t> ids =
        TagManager_GetAssetIds(tags.data(), RValue_GetInt32Arg(args, 1), int32_t(tags.size()));
    RefDynamicArrayOfRValue* array = ArrayResult(result, ids.size());
    for (size_t i = 0; i < ids.size() && array->items != nullptr; ++i)
        RValue_FromReal(&array->items[i], ids[i]);
}

#undef ARGS

constexpr BuiltinFunctionDef kRoutines[] = {
    {"object_exists", F_Exists<AssetType_Object>, 1},
    {"object_get_name", F_GetName<AssetType_Object>, 1},
    {"room_exists", F_Exists<AssetType_Room>, 1},
    {"room_get_name", F_GetName<AssetType_Room>, 1},
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_execute", F_ScriptExecute, -1},
    {"script_execute_ext", F_ScriptExecuteExt, -1},
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
    {"tag_get_asset_ids", F_TagGetAssetIds, 2},
    {"tag_get_assets", F_TagGetAssets, 1},
    {"asset_get_tags", F_AssetGetTags, 1},
    {"asset_add_tags", F_AssetAddTags, 2},
    {"asset_remove_tags", F_AssetRemoveTags, 2},
    {"asset_has_tags", F_AssetHasTags, 2},
    {"asset_has_any_tag", F_AssetHasAnyTag, 2},
    {"asset_clear_tags", F_AssetClearTags, 1},
};

} // namespace

const BuiltinFunctionDef* AssetBuiltins_Table(int* count)
{
    *count = int(std::size(kRoutines));
    return kRoutines;
}
