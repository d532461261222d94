#include "builtins/variable_builtins.h"

#include "code/builtin_variables.h"
#include "code/calls.h"
#include "code/script_table.h"
#include "core/instance.h"
#include "core/objects.h"
#include "core/variable_access.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/hash_map.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/text.h"
#include "value/variables.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool IsObjectArg(const RValue* v) { return RValue_Kind(v) == KIND_OBJECT && v->obj != nullptr; }

bool IsBuiltinId(int32_t id) { return id >= 0 && id < kBuiltinVariableIdLimit; }
bool IsInstanceOnlyBuiltin(int32_t id) { return IsBuiltinId(id) && id < BuiltinVariable_FirstGlobalId(); }
bool IsGlobalBuiltin(int32_t id) { return IsBuiltinId(id) && id >= BuiltinVariable_FirstGlobalId(); }

// A name for reading, testing and removing: a built-in variable, else an
// existing game variable name; -1 for neither.
int32_t ReadId(const char* name)
{
    const int32_t builtin = BuiltinVariable_Lookup(name);
    return builtin >= 0 ? builtin : Variable_FindName(nullptr, name);
}

// A name for writing: a built-in variable, else the name's id (made when new).
int32_t WriteId(const char* name)
{
    const int32_t builtin = BuiltinVariable_Lookup(name);
    return builtin >= 0 ? builtin : Variable_SlotForName(nullptr, name);
}

// Reads and writes by id; the global built-ins go to their getters and
// setters, whatever the object, since no object holds them.
// A plain struct keeps a member named like a global built-in ("fps") as a
// member of its own: the built-in is the global's, not the struct's.
bool OwnsBuiltinName(const TBObjectBase* object)
{
    return object != nullptr && object != g_pGlobalObject && object->objectKind == kObjectKindStruct;
}

bool ReadVar(TBObjectBase* object, int32_t id, RValue* out)
{
    if (IsGlobalBuiltin(id) && OwnsBuiltinName(object)) {
        const RValue* cell = Variable_FindOwnCell(object, id);
        if (cell != nullptr)
            RValue_CopyInit(out, cell);
        return cell != nullptr;
    }
    if (IsGlobalBuiltin(id))
        return BuiltinVariable_Read(Instance_From(object), id, kNoArrayIndex, out);
    return Variable_Read(object, id, kNoArrayIndex, out, false, false);
}

bool WriteVar(TBObjectBase* object, int32_t id, RValue* value)
{
    if (IsGlobalBuiltin(id) && OwnsBuiltinName(object)) {
        RValue* cell = Variable_MakeOwnCell(object, id);
        if (cell != nullptr)
            RValue_Assign(cell, value);
        return cell != nullptr;
    }
    if (IsGlobalBuiltin(id)) {
        const BuiltinVariableEntry* e = BuiltinVariable_Entry(id);
        if (e != nullptr && e->settable)
            return e->setter(Instance_From(object), kNoArrayIndex, value);
        Error_Report("unable to set built in variable %s\n", BuiltinVariable_GetName(id));
        return false;
    }
    return Variable_Write(object, id, kNoArrayIndex, value);
}

void UnsetToUndefined(RValue& v)
{
    if (RValue_Kind(&v) == KIND_UNSET)
        RValue_Set(&v, KIND_UNDEFINED, 0);
}

// The first object a target names: a struct or instance value itself, else
// the first that the target iterator yields for the number.
TBObjectBase* FirstTarget(const RValue* args, TBObjectBase* self, TBObjectBase* other)
{
    if (RValue_Kind(&args[0]) == KIND_OBJECT)
        return args[0].obj;
    TargetIterator it;
    TargetIterator_Init(&it, RValue_GetInt32Arg(args, 0), self, other, false);
    return TargetIterator_Next(&it);
}

// Whether the object has the named variable: an instance's variable that
// reads, or a member along the prototype chain.
bool HasVariable(TBObjectBase* object, const char* name)
{
    const int32_t id = ReadId(name);
    if (id < 0)
        return false;
    if (object->objectKind == kObjectKindInstance) {
        RValue v;
        const bool read = ReadVar(object, id, &v);
        const bool has = read && RValue_Kind(&v) != KIND_UNSET;
        RValue_FreeIfRef(&v);
        if (has)
            return true;
    }
    for (TBObjectBase* o = object; o != nullptr; o = o->prototype)
        if (const RValue* cell = Variable_FindOwnCell(o, id); cell != nullptr && RValue_Kind(cell) != KIND_UNSET)
            return true;
    return false;
}

bool IsInternalName(const char* name) { return name[0] == '@' && name[1] == '@'; }

// The name of a set built-in: internal names are refused (the write still
// happens when the reporter returns).
const char* NameToSet(const RValue* args)
{
    const char* name = RValue_GetStringArg(args, 1);
    if (IsInternalName(name))
        Error_Report("illegal to use internal names (names that start with @@)");
    return name;
}

bool IsPlainObject(const TBObjectBase* object) { return object->objectKind != kObjectKindInstance; }

// --- globals -------------------------------------------------------------------------------------

void F_VariableGlobalExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t id = ReadId(RValue_GetStringArg(args, 0));
    bool exists = false;
    if (id >= 0 && g_pGlobalObject != nullptr) {
        RValue v;
        exists = ReadVar(g_pGlobalObject, id, &v) && RValue_Kind(&v) != KIND_UNSET;
        RValue_FreeIfRef(&v);
    }
    RValue_FromBool(&result, exists);
}

void F_VariableGlobalGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_InitUnset(&result);
    const int32_t id = ReadId(RValue_GetStringArg(args, 0));
    if (id >= 0 && !IsInstanceOnlyBuiltin(id) && g_pGlobalObject != nullptr)
        ReadVar(g_pGlobalObject, id, &result);
    UnsetToUndefined(result);
}

void F_VariableGlobalSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = RValue_GetStringArg(args, 0);
    if (IsInternalName(name))
        Error_Report("illegal to use internal names (names that start with @@)");
    const int32_t builtin = BuiltinVariable_Lookup(name);
    if (builtin >= 0) {
        if (!IsInstanceOnlyBuiltin(builtin) && g_pGlobalObject != nullptr)
            WriteVar(g_pGlobalObject, builtin, &args[1]);
        return;
    }
    Variable_Global_SetElement(Variable_SlotForName(nullptr, name), kNoArrayIndex, &args[1]);
}

// --- instances and structs -------------------------------------------------------------------------

void F_VariableInstanceExists(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const char* name = RValue_GetStringArg(args, 1);
    bool exists = false;
    if (RValue_Kind(&args[0]) == KIND_OBJECT) {
        TBObjectBase* o = args[0].obj;
        exists = o != nullptr && (IsPlainObject(o) || Instance_From(o)->IsLive()) && HasVariable(o, name);
    } else {
        TargetIterator it;
        TargetIterator_Init(&it, RValue_GetInt32Arg(args, 0), self, other, false);
        for (TBObjectBase* o = TargetIterator_Next(&it); o != nullptr && !exists;
             TargetIterator_Advance(&it), o = TargetIterator_Next(&it)) {
            const CInstance* instance = Instance_From(o);
            if (instance == nullptr || instance->IsLive())
                exists = HasVariable(o, name);
        }
    }
    RValue_FromBool(&result, exists);
}

void F_VariableInstanceGet(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    RValue_InitUnset(&result);
    TBObjectBase* o = FirstTarget(args, self, other);
    const int32_t id = o != nullptr ? ReadId(RValue_GetStringArg(args, 1)) : -1;
    if (id >= 0)
        ReadVar(o, id, &result);
    UnsetToUndefined(result);
}

void F_VariableInstanceSet(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    const char* name = NameToSet(args);
    if (TBObjectBase* o = FirstTarget(args, self, other))
        WriteVar(o, WriteId(name), &args[2]);
}

// The pre and post forms: the result is the new value or the old one.
void SetAndAnswer(RValue& result, CInstance* self, CInstance* other, RValue* args, bool answerOld)
{
    const char* name = NameToSet(args);
    TBObjectBase* o = FirstTarget(args, self, other);
    if (o == nullptr)
        return;
    const int32_t id = WriteId(name);
    if (o != g_pGlobalObject && !IsBuiltinId(id)) {
        RValue* cell = Variable_MakeOwnCell(o, id);
        if (answerOld) {
            RValue_CopyInit(&result, cell);
            UnsetToUndefined(result);
        }
        GCContextScope scope(o);
        RValue_WriteIndexed(cell, &args[2], o, kNoArrayIndex);
    } else {
        if (answerOld) {
            ReadVar(o, id, &result);
            UnsetToUndefined(result);
        }
        WriteVar(o, id, &args[2]);
    }
    if (!answerOld)
        RValue_CopyInit(&result, &args[2]);
}

void F_VariableStructSetPre(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetAndAnswer(result, self, other, args, false);
}

void F_VariableStructSetPost(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetAndAnswer(result, self, other, args, true);
}

void F_VariableInstanceGetNames(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    RValue_Set(&result, KIND_ARRAY, 0);
    result.arr = RefArray_Create();
    TBObjectBase* o = FirstTarget(args, self, other);
    if (o == nullptr || !TBObjectBase_HasMembers(o))
        return;
    int index = 0;
    TBObjectBase_ForEachMember(o, [&](const MemberMap::Entry& e) {
        RValue name;
        RValue_CreateString(&name, Variable_GetName(e.key));
        Array_SetOwnedValue(&result, &name, reinterpret_cast<TBObjectBase*>(self), index++);
        RValue_FreeIfRef(&name);
    });
}

void F_VariableInstanceNamesCount(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    TBObjectBase* o = FirstTarget(args, self, other);
    RValue_FromReal(&result, o == nullptr ? -1 : !TBObjectBase_HasMembers(o) ? 0 : TBObjectBase_MemberCount(o));
}

void F_VariableStructRemove(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    if (TBObjectBase* o = FirstTarget(args, self, other))
        Struct_RemoveMember(o, RValue_GetStringArg(args, 1));
}

void F_StructGetFromHash(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    RValue_InitUnset(&result);
    if (TBObjectBase* o = FirstTarget(args, self, other))
        ReadVar(o, RValue_GetInt32Arg(args, 1), &result);
    UnsetToUndefined(result);
}

void F_StructSetFromHash(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    if (TBObjectBase* o = FirstTarget(args, self, other))
        WriteVar(o, RValue_GetInt32Arg(args, 1), &args[2]);
}

void F_StructForeach(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    if (!IsObjectArg(&args[0]) || !IsPlainObject(args[0].obj)) {
        Error_Report("struct_foreach :: argument 0 should be of type struct");
        return;
    }
    auto* s = reinterpret_cast<TBObjectBase*>(self);
    auto* o = reinterpret_cast<TBObjectBase*>(other);
    const RValue* method = RValue_GetMethodArg(args, 1, s, o);
    TBObjectBase* object = args[0].obj;
    if (method == nullptr || !TBObjectBase_HasMembers(object))
        return;
    // The ids first: the method may add or remove members, which moves the map.
    std::vector<int32_t> ids;
    ids.reserve(size_t(TBObjectBase_MemberCount(object)));
    TBObjectBase_ForEachMember(object, [&](const MemberMap::Entry& e) { ids.push_back(e.key); });
    for (int32_t id : ids) {
        const RValue* cell = TBObjectBase_FindMemberInMap(object, id);
        if (cell == nullptr)
            continue;
        RValue pair[2];
        RValue_CreateString(&pair[0], Variable_GetName(id));
        RValue_CopyInit(&pair[1], cell);
        RValue answer;
        RValue_Set(&answer, KIND_UNDEFINED, 0);
        struct Release {
            RValue* values[3];
            ~Release()
            {
                for (RValue* v : values)
                    RValue_FreeIfRef(v);
            }
        } release{{&pair[0], &pair[1], &answer}};
        Call_IfMethod(s, o, &answer, method, 2, pair);
    }
}

void F_VariableGetHash(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FromReal(&result, Variable_SlotForName(nullptr, RValue_GetStringArg(args, 0)));
}

void F_VariableClone(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    int depth = 128;
    if (argc >= 2) {
        const double d = RValue_GetDoubleArg(args, 1); // NaN and negative depths copy nothing deep
        depth = d > 0 ? int(std::min(d, double(INT32_MAX))) : 0;
    }
    Variable_Clone(&result, &args[0], depth);
}

// --- static structs --------------------------------------------------------------------------------

void F_StaticGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    TBObjectBase* statics = IsObjectArg(&args[0]) && IsPlainObject(args[0].obj)
                                ? args[0].obj->prototype
                                : Script_GetStaticStruct(RValue_GetInt32Arg(args, 0));
    if (statics != nullptr)
        RValue_FromCachedObject(&result, statics);
}

void F_StaticSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    TBObjectBase* object = RValue_GetStructArg(args, 0);
    TBObjectBase* statics = RValue_GetStructArg(args, 1);
    if (object != nullptr && statics != nullptr)
        TBObjectBase_SetPrototype(object, statics);
}

// --- deep copies ---------------------------------------------------------------------------------------

// What one clone has copied so far: source array or object to its copy.
using CloneMap = CHashPointerMap<void, void*>;

void CloneInto(RValue* destination, const RValue* source, int depth, CloneMap* copies);

void CloneArray(RValue* destination, const RValue* source, int depth, CloneMap* copies)
{
    RefDynamicArrayOfRValue* from = source->arr;
    RValue_Set(destination, KIND_ARRAY, 0);
    destination->arr = RefArray_Create();
    destination->arr->owner = g_CurrentArrayOwner;
    copies->Insert(from, destination->arr);
    for (int32_t i = from->length - 1; i >= 0; --i) {
        RValue item;
        RValue_Set(&item, KIND_UNDEFINED, 0);
        CloneInto(&item, &from->items[i], depth - 1, copies);
        Array_SetOwnedValue(destination, &item, static_cast<TBObjectBase*>(g_CurrentArrayOwner), i);
        RValue_FreeIfRef(&item);
    }
}

void CloneObject(RValue* destination, const RValue* source, int depth, CloneMap* copies)
{
    TBObjectBase* from = source->obj;
    RValue_NewStruct(destination);
    Struct_InitObject(destination);
    TBObjectBase* copy = destination->obj;
    copy->className = from->className;
    TBObjectBase_SetPrototype(copy, from->prototype);
    copies->Insert(from, copy);
    if (!TBObjectBase_HasMembers(from))
        return;
    // The member ids first: writing into the copy never touches the source's
    // map, but a source that is its own member would otherwise be walked
    // while the copy's map grows.
    std::vector<std::pair<int32_t, RValue*>> members;
    members.reserve(size_t(TBObjectBase_MemberCount(from)));
    TBObjectBase_ForEachMember(from, [&](const MemberMap::Entry& e) { members.emplace_back(e.key, e.value); });
    for (const auto& [id, cell] : members) {
        RValue item;
        RValue_Set(&item, KIND_UNDEFINED, 0);
        if (IsObjectArg(cell) && cell->obj->objectKind == kObjectKindCallable) {
            const auto* method = static_cast<const CScriptRef*>(cell->obj);
            if (IsObjectArg(&method->boundSelf) && method->boundSelf.obj == from)
                Method_Rebind(&item, method, copy); // bound to the source: bound to the copy
            else
                RValue_CopyInit(&item, cell);
        } else {
            CloneInto(&item, cell, depth - 1, copies);
        }
        Variable_Write(copy, id, kNoArrayIndex, &item);
        RValue_FreeIfRef(&item);
    }
}

void CloneInto(RValue* destination, const RValue* source, int depth, CloneMap* copies)
{
    const uint32_t kind = RValue_Kind(source);
    if ((kind == KIND_ARRAY && source->arr != nullptr) || (kind == KIND_OBJECT && source->obj != nullptr)) {
        if (auto* seen = copies->Find(source->ptr)) {
            RValue shared = *source;
            shared.ptr = seen->value;
            RValue_CopyInit(destination, &shared);
            return;
        }
        if (depth <= 0)
            RValue_CopyInit(destination, source);
        else if (kind == KIND_ARRAY)
            CloneArray(destination, source, depth, copies);
        else
            CloneObject(destination, source, depth, copies);
        return;
    }
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_PTR: // an owning pointer is not copied as owning: only one value may delete it
    case KIND_INT64:
    case KIND_INT32:
    case KIND_REF:
    case KIND_UNDEFINED:
        RValue_Set(destination, kind, source->i64);
        break;
    case KIND_STRING:
        RValue_CreateString(destination, RValue_StringText(source));
        break;
    case KIND_ARRAY:
    case KIND_OBJECT:
        RValue_CopyInit(destination, source); // no array or object behind it
        break;
    case KIND_UNSET:
        Error_Report("STRING argument is unset");
        break;
    default:
        break; // vectors, matrices, accessors, null and iterators are not copied
    }
}

const BuiltinFunctionDef kVariableRows[] = {
    {"variable_global_exists", F_VariableGlobalExists, 1},
    {"variable_global_get", F_VariableGlobalGet, 1},
    {"variable_global_set", F_VariableGlobalSet, 2},
    {"variable_instance_exists", F_VariableInstanceExists, 2},
    {"variable_struct_exists", F_VariableInstanceExists, 2},
    {"struct_exists", F_VariableInstanceExists, 2},
    {"variable_instance_get", F_VariableInstanceGet, 2},
    {"variable_struct_get", F_VariableInstanceGet, 2},
    {"struct_get", F_VariableInstanceGet, 2},
    {"variable_instance_set", F_VariableInstanceSet, 3},
    {"variable_struct_set", F_VariableInstanceSet, 3},
    {"struct_set", F_VariableInstanceSet, 3},
    {"variable_instance_get_names", F_VariableInstanceGetNames, 1},
    {"variable_struct_get_names", F_VariableInstanceGetNames, 1},
    {"struct_get_names", F_VariableInstanceGetNames, 1},
    {"variable_instance_names_count", F_VariableInstanceNamesCount, 1},
    {"variable_struct_names_count", F_VariableInstanceNamesCount, 1},
    {"struct_names_count", F_VariableInstanceNamesCount, 1},
    {"variable_struct_remove", F_VariableStructRemove, 2},
    {"struct_remove", F_VariableStructRemove, 2},
    {"variable_struct_set_pre", F_VariableStructSetPre, 3},
    {"variable_struct_set_post", F_VariableStructSetPost, 3},
    {"struct_get_from_hash", F_StructGetFromHash, 2},
    {"struct_set_from_hash", F_StructSetFromHash, 3},
    {"struct_foreach", F_StructForeach, 2},
    {"variable_get_hash", F_VariableGetHash, 1},
    {"variable_clone", F_VariableClone, -1},
    {"static_get", F_StaticGet, 1},
    {"static_set", F_StaticSet, 2},
};

} // namespace

void VariableFunctions_Register()
{
    BuiltinFunction_RegisterAll(kVariableRows);
}

void Variable_SetByName(CInstance* self, CInstance* other, RValue* target, RValue* name, RValue* value)
{
    RValue args[3] = {*target, *name, *value}; // bitwise: the routine takes no references of its own
    RValue unused;
    RValue_Set(&unused, KIND_UNDEFINED, 0);
    F_VariableInstanceSet(unused, self, other, 3, args);
}

void Struct_RemoveMember(TBObjectBase* object, const char* name)
{
    const int32_t builtin = BuiltinVariable_Lookup(name);
    int32_t id = builtin >= 0 ? builtin : Variable_FindName(nullptr, name);
    if (id < 0 || !TBObjectBase_HasMembers(object))
        return;
    if (!TBObjectBase_RemoveMember(object, id) && builtin >= 0) {
        id = Variable_FindName(nullptr, name); // a member named like a built-in
        if (id >= 0)
            TBObjectBase_RemoveMember(object, id);
    }
}

void Variable_Clone(RValue* destination, const RValue* source, int depth)
{
    // Freed however the copy ends: a value it cannot copy raises a script error.
    struct OwnedCloneMap : CloneMap {
        ~OwnedCloneMap() { Free(); }
    } copies;
    // Reserved for the depth, within reason: the depth comes from the script.
    int32_t slots = 16;
    while (slots < depth && slots < 1024)
        slots *= 2;
    copies.Init(slots);
    CloneInto(destination, source, depth, &copies);
}
