// The object built-ins of the resource group: an object definition's sprite,
// mask, flags and parent read and changed, objects added and deleted, and
// events cleared from an object's event map.
#include "builtins/resource_families.h"
#include "code/builtin_functions.h"
#include "core/event_dispatch.h"
#include "core/objects.h"
#include "value/builtin_shorthand.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"

#include <iterator>

namespace {

#define ARGS RValue &result, CInstance *, CInstance *, int, RValue *args

using builtin_shorthand::Number;

CObject* ObjectArg(RValue* args, int n)
{
    return Object_Lookup(RValue_GetInt32Arg(args, n));
}

// A getter: the field of the object named by argument 0, or `missing`.
template <int32_t (*kField)(const CObject&), int32_t kMissing>
void F_Get(ARGS)
{
    const CObject* o = ObjectArg(args, 0);
    Number(result, o != nullptr ? kField(*o) : kMissing);
}

template <uint32_t kFlag>
int32_t Flag(const CObject& o)
{
    return (o.flags & kFlag) != 0 ? 1 : 0;
}
int32_t SpriteOf(const CObject& o) { return o.spriteIndex; }
int32_t MaskOf(const CObject& o) { return o.maskIndex; }
int32_t ParentOf(const CObject& o) { return o.parentIndex; }
int32_t PhysicsOf(const CObject& o) { return o.usesPhysics ? 1 : 0; }

template <int32_t CObject::*kField>
void F_SetIndex(ARGS)
{
    if (CObject* o = ObjectArg(args, 0))
        o->*kField = RValue_GetInt32Arg(args, 1);
}

template <uint32_t kFlag>
void F_SetFlag(ARGS)
{
    if (CObject* o = ObjectArg(args, 0)) {
        if (RValue_GetBoolArg(args, 1))
            o->flags |= kFlag;
        else
            o->flags &= ~kFlag;
    }
}

void F_IsAncestor(ARGS)
{
    Number(result, Object_IsAncestor(RValue_GetInt32Arg(args, 0), RValue_GetInt32Arg(args, 1)) ? 1 : 0);
}

// The object's link to its parent: its index, the pointer and the parent's children map.
void Link(CObject* o, CObject* parent)
{
    if (o->parent != nullptr)
        o->parent->children.Remove(o->index);
    o->parent = parent;
    o->parentIndex = parent != nullptr ? parent->index : -1;
    if (parent != nullptr)
        parent->children.Insert(o->index, o);
}

void F_SetParent(ARGS)
{
    const int32_t index = RValue_GetInt32Arg(args, 0);
    const int32_t parentIndex = RValue_GetInt32Arg(args, 1);
    CObject* o = Object_Lookup(index);
    if (index == parentIndex || o == nullptr)
        return;
    // The refusals come first: a refused parent leaves the object's events as they were.
    CObject* parent = parentIndex >= 0 ? Object_Lookup(parentIndex) : nullptr;
    if (parentIndex >= 0 && parent == nullptr) {
        Error_Report("Setting a non-existing parent.");
        return;
    }
    if (parent != nullptr && Object_IsAncestor(parentIndex, index)) {
        Error_Report("Creating a cycle in the parent relation.");
        return;
    }
    o->RemoveInheritedEvents();
    Link(o, parent);
    o->InheritEvents();
    o->MergeInheritedEvents();
    Object_BuildEventLists();
}

void F_Add(ARGS)
{
    Number(result, Object_AddNew());
}

void F_Delete(ARGS)
{
    Number(result, 0);
    const int32_t index = RValue_GetInt32Arg(args, 0);
    const CObject* o = Object_Lookup(index);
    if (o == nullptr) {
        Error_Report("Trying to delete non-existing object.");
        return;
    }
    // Instances point at their object and sit in its lists: it must outlive them.
    if (o->allInstances.count != 0) {
        Error_Report("Trying to delete an object that has instances.");
        return;
    }
    Object_Delete(index);
    Object_BuildEventLists();
    Number(result, 1);
}

void F_EventClear(ARGS)
{
    CObject* o = ObjectArg(args, 0);
    if (o != nullptr && o->RemoveEvent(RValue_GetInt32Arg(args, 1), RValue_GetInt32Arg(args, 2)))
        Object_BuildEventLists();
}

void F_EventAdd(ARGS)
{
    DebugLogConsole.Output("object_event_add :: deprecated function\n");
}

#undef ARGS

constexpr BuiltinFunctionDef kObjectRoutines[] = {
    {"object_get_sprite", F_Get<SpriteOf, -1>, 1},
    {"object_get_solid", F_Get<Flag<OBJECT_SOLID>, 0>, 1},
    {"object_get_visible", F_Get<Flag<OBJECT_VISIBLE>, 0>, 1},
    {"object_get_persistent", F_Get<Flag<OBJECT_PERSISTENT>, 0>, 1},
    {"object_get_mask", F_Get<MaskOf, -1>, 1},
    {"object_get_parent", F_Get<ParentOf, -1>, 1},
    {"object_get_physics", F_Get<PhysicsOf, 0>, 1},
    {"object_is_ancestor", F_IsAncestor, 2},
    {"object_set_sprite", F_SetIndex<&CObject::spriteIndex>, 2},
    {"object_set_solid", F_SetFlag<OBJECT_SOLID>, 2},
    {"object_set_visible", F_SetFlag<OBJECT_VISIBLE>, 2},
    {"object_set_persistent", F_SetFlag<OBJECT_PERSISTENT>, 2},
    {"object_set_mask", F_SetIndex<&CObject::maskIndex>, 2},
    {"object_set_parent", F_SetParent, 2},
    {"object_add", F_Add, 0},
    {"object_delete", F_Delete, 1},
    {"object_event_clear", F_EventClear, 3},
    {"object_event_add", F_EventAdd, 4},
};

} // namespace

const BuiltinFunctionDef* ObjectBuiltins_Table(int* count)
{
    *count = int(std::size(kObjectRoutines));
    return kObjectRoutines;
}
