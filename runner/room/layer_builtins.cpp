// The layer built-ins proper and the family's shared argument rules.
#include "room/layer_builtins.h"

#include <cstring>

#include "code/builtin_functions.h"
#include "core/instance.h"
#include "core/objects.h"
#include "room/layer_depth.h"
#include "room/layer_proxy.h"
#include "room/room.h"
#include "room/room_draw.h"
#include "room/room_table.h"
#include "value/array.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/text.h"

#include <strings.h>

#include <cstdio>
#include <memory>

namespace layer_builtins {

void SetReal(RValue& result, double value)
{
    RValue_FreeIfRef(&result);
    RValue_FromReal(&result, value);
}

void SetBool(RValue& result, bool value)
{
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_BOOL, 0);
    result.real = value ? 1.0 : 0.0;
}

bool CheckCount(int argc, int expected, const char* name)
{
    if (argc == expected)
        return true;
    Error_Report("%s() - wrong number of arguments", name);
    return false;
}

bool CheckCountText(int argc, int expected, const char* text)
{
    if (argc == expected)
        return true;
    Error_Report("%s", text);
    return false;
}

CLayer* LayerArg(CRoom* room, const RValue* args, int index)
{
    if (RValue_Kind(&args[index]) == KIND_STRING) {
        const char* name = RValue_GetStringArg(args, index);
        return Layer_FindByName(room, name);
    }
    const int32_t id = RValue_GetInt32Arg(args, index);
    return Layer_Find(room, id);
}

CLayer* LayerArgReported(CRoom* room, const RValue* args, const char* missing)
{
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr)
        DebugLogConsole.Output("%s", missing);
    return layer;
}

RoomLayer RoomLayerArg(const RValue* args, const char* missing)
{
    CRoom* room = Room_GetCurrentOrTarget();
    if (room == nullptr)
        return {nullptr, nullptr};
    return {room, LayerArgReported(room, args, missing)};
}

CLayerElementBase* ElementArg(CRoom* room, const RValue* args, int index, int32_t kind)
{
    const int32_t id = RValue_GetInt32Arg(args, index);
    CLayerElementBase* element = Layer_FindElementWithLayer(room, id, nullptr);
    if (element == nullptr || (kind > 0 && element->kind != kind))
        return nullptr;
    return element;
}

RoomElement RoomElementArg(const RValue* args, const char* name)
{
    CRoom* room = Room_GetCurrentOrTarget();
    if (room == nullptr) {
        DebugLogConsole.Output("%s() - room is invalid\n", name);
        return {nullptr, nullptr};
    }
    CLayerElementBase* element = ElementArg(room, args, 0, 0);
    if (element == nullptr)
        DebugLogConsole.Output("%s() - can't find specified element\n", name);
    return {room, element};
}

int32_t AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element)
{
    return Layer_AddElement(room, layer, element, room == g_RunRoom);
}

int32_t ElementIdByName(const CLayer* layer, const char* name, int32_t kind)
{
    if (layer == nullptr || name == nullptr)
        return -1;
    for (const CLayerElementBase* e = layer->first; e != nullptr; e = e->next)
        if (e->name != nullptr && strcasecmp(e->name, name) == 0)
            return e->kind == kind ? e->id : -1;
    return -1;
}

bool LayerHoldsElement(const CLayer* layer, int32_t id, int32_t kind)
{
    if (layer == nullptr)
        return false;
    for (const CLayerElementBase* e = layer->first; e != nullptr; e = e->next)
        if (e->id == id)
            return e->kind == kind;
    return false;
}

RValue* NewArrayResult(RValue& result, int32_t count)
{
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->items = count > 0 ? static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * size_t(count), MEM_HERE, false))
                             : nullptr;
    array->length = count;
    for (int32_t i = 0; i < count; ++i)
        RValue_FromReal(&array->items[i], 0.0);
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_ARRAY, 0);
    result.arr = array;
    return array->items;
}

void* ElementRecord(CRoom* room, const RValue* args, int32_t kind)
{
    CLayerElementBase* element = ElementArg(room, args, 0, kind);
    if (element != nullptr && kind == kLayerElementBackground)
        return static_cast<CLayerBackgroundElement*>(element)->background;
    return static_cast<void*>(element);
}

bool CheckFieldCount(int argc, int expected, const ElementField& field)
{
    if (argc == expected)
        return true;
    if (field.quotedCountError)
        Error_Report("\"%s\"() - wrong number of arguments", field.name);
    else
        Error_Report("%s() - wrong number of arguments", field.name);
    return false;
}

void Field_Set(RValue& result, int argc, const RValue* args, int32_t kind, const ElementField& field)
{
    SetReal(result, -1.0);
    if (!CheckFieldCount(argc, 2, field))
        return;
    void* record = ElementRecord(Room_GetCurrentOrTarget(), args, kind);
    if (record == nullptr)
        return;
    void* at = field.at(record);
    switch (field.type) {
    case FieldType::Float:
        *static_cast<float*>(at) = RValue_GetFloatArg(args, 1);
        break;
    case FieldType::Bool:
        *static_cast<bool*>(at) = RValue_GetBoolArg(args, 1);
        break;
    case FieldType::Int:
        *static_cast<int32_t*>(at) = RValue_GetInt32Arg(args, 1);
        break;
    case FieldType::UInt:
        *static_cast<uint32_t*>(at) = uint32_t(RValue_GetInt32Arg(args, 1));
        break;
    case FieldType::FloatFlag:
        *static_cast<bool*>(at) = RValue_GetFloatArg(args, 1) != 0.0f;
        break;
    }
}

void Field_Get(RValue& result, int argc, const RValue* args, int32_t kind, const ElementField& field)
{
    SetReal(result, field.getterDefault);
    if (!CheckFieldCount(argc, 1, field))
        return;
    void* record = ElementRecord(Room_GetCurrentOrTarget(), args, kind);
    if (record == nullptr)
        return;
    const void* at = field.at(record);
    switch (field.type) {
    case FieldType::Float:
        SetReal(result, *static_cast<const float*>(at));
        break;
    case FieldType::Bool:
    case FieldType::FloatFlag:
        SetReal(result, *static_cast<const bool*>(at) ? 1.0 : 0.0);
        break;
    case FieldType::Int:
        SetReal(result, *static_cast<const int32_t*>(at));
        break;
    case FieldType::UInt:
        SetReal(result, *static_cast<const uint32_t*>(at));
        break;
    }
}

void DeleteAnyElement(RValue& result, int argc, const RValue* args, const char* name)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, name))
        return;
    CRoom* room = Room_GetCurrentOrTarget();
    if (room != nullptr)
        Layer_DeleteElement(room, RValue_GetInt32Arg(args, 0), true, false);
}

} // namespace layer_builtins

using namespace layer_builtins;

namespace {

using Routine = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
#define LAYER_BUILTIN(fn) void fn(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

constexpr int64_t kRefTag = 0x7FF8000000000000;

// --- finding, creating and destroying layers ---------------------------------------------------

LAYER_BUILTIN(Builtin_GetId)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, "layer_get_id"))
        return;
    const char* name = RValue_GetStringArg(args, 0);
    if (CLayer* layer = Layer_FindByName(Room_GetCurrentOrTarget(), name))
        SetReal(result, layer->id);
}

// Layers the scripts made or the room data gave, in depth order; all
// depths, or only those equal to `depth`.
int32_t CountScriptLayers(const CRoom* room, const int32_t* depth)
{
    int32_t n = 0;
    for (const CLayer* l = room != nullptr ? room->layerFirst : nullptr; l != nullptr; l = l->next)
        if (!l->createdOnDemand && (depth == nullptr || l->depth == *depth))
            ++n;
    return n;
}
void FillScriptLayers(const CRoom* room, const int32_t* depth, RValue* items)
{
    for (const CLayer* l = room->layerFirst; l != nullptr; l = l->next)
        if (!l->createdOnDemand && (depth == nullptr || l->depth == *depth))
            RValue_FromReal(items++, l->id);
}

LAYER_BUILTIN(Builtin_GetIdAtDepth)
{
    SetReal(result, -1.0);
    if (!CheckCountText(argc, 1, "layer_get_id_at_depth() - takes a single argument"))
        return;
    const int32_t depth = RValue_GetInt32Arg(args, 0);
    CRoom* room = Room_GetCurrentOrTarget();
    const int32_t n = CountScriptLayers(room, &depth);
    if (n == 0) {
        RValue_FromReal(NewArrayResult(result, 1), -1.0);
        return;
    }
    FillScriptLayers(room, &depth, NewArrayResult(result, n));
}

LAYER_BUILTIN(Builtin_GetDepth)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, "layer_get_depth"))
        return;
    if (CLayer* layer = LayerArgReported(Room_GetCurrentOrTarget(), args,
                                         "layer_get_depth() - layer not found in current room\n"))
        SetReal(result, layer->depth);
}

LAYER_BUILTIN(Builtin_Exists)
{
    SetReal(result, 0.0);
    if (!CheckCount(argc, 1, "layer_exists"))
        return;
    SetReal(result, LayerArg(Room_GetCurrentOrTarget(), args, 0) != nullptr ? 1.0 : 0.0);
}

LAYER_BUILTIN(Builtin_GetName)
{
    SetReal(result, -1.0);
    if (!CheckCountText(argc, 1, "layer_get_name() - takes a layer name or ID"))
        return;
    const CLayer* layer =
        RoomLayerArg(args, "layer_get_name() - could not find specified layer in current room\n").layer;
    if (layer == nullptr)
        return;
    RValue_FreeIfRef(&result);
    RValue_CreateString(&result, layer->name != nullptr ? layer->name : "");
}

LAYER_BUILTIN(Builtin_LayerCreate)
{
    SetReal(result, -1.0);
    if (argc < 1) {
        Error_Report("layer_create() - must have at least 1 argument");
        return;
    }
    const int32_t depth = RValue_GetInt32Arg(args, 0);
    const char* name = argc >= 2 ? RValue_GetStringArg(args, 1) : nullptr;
    CLayer* layer = Layer_Create(Room_GetCurrentOrTarget(), depth, name);
    if (name == nullptr) {
        char text[16];
        snprintf(text, sizeof text, "%s_%x", "_layer", unsigned(layer->id));
        layer->name = String_Duplicate(text);
    }
    SetReal(result, layer->id);
}

LAYER_BUILTIN(Builtin_LayerDestroy)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, "layer_destroy"))
        return;
    CRoom* room = Room_GetCurrentOrTarget();
    if (CLayer* layer = LayerArgReported(room, args, "layer_destroy() - layer not found in current room\n"))
        Layer_Delete(room, layer->id);
}

LAYER_BUILTIN(Builtin_GetAll)
{
    SetReal(result, -1.0);
    if (!CheckCountText(argc, 0, "layer_get_all() - doesn't take any arguments"))
        return;
    CRoom* room = Room_GetCurrentOrTarget();
    if (room == nullptr)
        return;
    RValue* items = NewArrayResult(result, CountScriptLayers(room, nullptr));
    FillScriptLayers(room, nullptr, items);
}

// --- layer properties --------------------------------------------------------------------------

float CLayer::*const kLayerFloats[] = {&CLayer::xOffset, &CLayer::yOffset, &CLayer::hSpeed, &CLayer::vSpeed};
const char* const kLayerFloatSetters[] = {"layer_x", "layer_y", "layer_hspeed", "layer_vspeed"};
const char* const kLayerFloatGetters[] = {"layer_get_x", "layer_get_y", "layer_get_hspeed", "layer_get_vspeed"};

template <int F>
LAYER_BUILTIN(Builtin_SetFloat)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, kLayerFloatSetters[F]))
        return;
    if (CLayer* layer = LayerArg(Room_GetCurrentOrTarget(), args, 0))
        layer->*kLayerFloats[F] = RValue_GetFloatArg(args, 1);
}

template <int F>
LAYER_BUILTIN(Builtin_GetFloat)
{
    SetReal(result, 0.0);
    if (!CheckCount(argc, 1, kLayerFloatGetters[F]))
        return;
    if (CLayer* layer = LayerArg(Room_GetCurrentOrTarget(), args, 0))
        SetReal(result, layer->*kLayerFloats[F]);
}

LAYER_BUILTIN(Builtin_SetVisible)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, "layer_set_visible"))
        return;
    if (CLayer* layer = LayerArgReported(Room_GetCurrentOrTarget(), args,
                                         "layer_set_visible() - could not find specified layer in current room\n"))
        layer->visible = RValue_GetBoolArg(args, 1);
}

LAYER_BUILTIN(Builtin_GetVisible)
{
    SetReal(result, 0.0);
    if (!CheckCount(argc, 1, "layer_get_visible"))
        return;
    if (CLayer* layer = LayerArgReported(Room_GetCurrentOrTarget(), args,
                                         "layer_get_visible() - could not find specified layer in current room\n"))
        SetReal(result, layer->visible ? 1.0 : 0.0);
}

LAYER_BUILTIN(Builtin_Depth)
{
    SetReal(result, -1.0);
    if (!CheckCountText(argc, 2, "layer_depth() - wrong number of parameters"))
        return;
    const auto [room, layer] = RoomLayerArg(args, "layer_depth() - can't find specified layer\n");
    if (layer == nullptr)
        return;
    const int32_t depth = RValue_GetInt32Arg(args, 1);
    if (depth == layer->depth)
        return;
    Layer_SetDepth(room, layer, depth, false);
    // The instances follow; the update phases settle them on this layer.
    for (CLayerElementBase* e = layer->first; e != nullptr; e = e->next) {
        if (e->kind != kLayerElementInstance)
            continue;
        if (CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance) {
            instance->depth = float(depth);
            InstanceList_AddOnce(&g_PendingInstances.depthChange, instance);
        }
    }
}

LAYER_BUILTIN(Builtin_Shader)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, "layer_shader"))
        return;
    if (CLayer* layer = LayerArg(Room_GetCurrentOrTarget(), args, 0))
        layer->shader = RValue_GetInt32Arg(args, 1);
}

LAYER_BUILTIN(Builtin_GetShader)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, "layer_get_shader"))
        return;
    if (CLayer* layer = LayerArg(Room_GetCurrentOrTarget(), args, 0))
        SetReal(result, layer->shader);
}

template <bool End>
LAYER_BUILTIN(Builtin_Script)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, End ? "layer_script_end" : "layer_script_begin"))
        return;
    CLayer* layer = LayerArg(Room_GetCurrentOrTarget(), args, 0);
    if (layer == nullptr)
        return;
    if (End)
        Layer_SetScriptEnd(layer, &args[1]);
    else
        Layer_SetScriptBegin(layer, &args[1]);
    if (End ? Layer_HasScriptEnd(layer) : Layer_HasScriptBegin(layer))
        Layer_EnsureScriptInstance();
}

template <bool End>
LAYER_BUILTIN(Builtin_LayerGetScript)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, End ? "layer_get_script_end" : "layer_get_script_begin"))
        return;
    if (CLayer* layer = LayerArg(Room_GetCurrentOrTarget(), args, 0))
        RValue_Assign(&result, End ? &layer->endScript : &layer->beginScript);
}

// --- the target room ---------------------------------------------------------------------------

LAYER_BUILTIN(Builtin_SetTargetRoom)
{
    if (argc >= 1)
        g_LayerTargetRoom = RValue_GetInt32Arg(args, 0);
}

LAYER_BUILTIN(Builtin_GetTargetRoom) { SetReal(result, g_LayerTargetRoom); }

LAYER_BUILTIN(Builtin_ResetTargetRoom) { g_LayerTargetRoom = -1; }

// --- elements ----------------------------------------------------------------------------------

bool InstanceGone(const CLayerElementBase* e)
{
    if (e->kind != kLayerElementInstance)
        return false;
    const CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->instance;
    return instance != nullptr && (instance->flags & INSTANCE_GONE) != 0;
}

LAYER_BUILTIN(Builtin_GetAllElements)
{
    SetReal(result, -1.0);
    if (!CheckCountText(argc, 1, "layer_get_all_elements() - takes one argument"))
        return;
    const CLayer* layer = RoomLayerArg(args, "layer_get_all_elements() - can't find specified layer\n").layer;
    if (layer == nullptr)
        return;
    RValue* items = NewArrayResult(result, layer->elementCount);
    int32_t n = 0;
    for (const CLayerElementBase* e = layer->first; e != nullptr && n < layer->elementCount; e = e->next)
        if (!InstanceGone(e))
            RValue_FromReal(&items[n++], e->id);
    result.arr->length = n; // the rest were never set to anything but reals
}

LAYER_BUILTIN(Builtin_GetElementLayer)
{
    SetReal(result, -1.0);
    if (!CheckCountText(argc, 1, "layer_get_element_layer() - takes a single parameter"))
        return;
    const CLayerElementBase* element = RoomElementArg(args, "layer_get_element_layer").element;
    if (element == nullptr)
        return;
    if (element->layer == nullptr)
        DebugLogConsole.Output("layer_get_element_layer() - element is not on a valid layer\n");
    else
        SetReal(result, element->layer->id);
}

LAYER_BUILTIN(Builtin_GetElementType)
{
    SetReal(result, -1.0);
    if (!CheckCountText(argc, 1, "layer_get_element_type() - takes a single parameter"))
        return;
    if (const CLayerElementBase* element = RoomElementArg(args, "layer_get_element_type").element)
        SetReal(result, element->kind);
}

LAYER_BUILTIN(Builtin_ElementMove)
{
    SetReal(result, -1.0);
    if (!CheckCountText(argc, 2, "layer_element_move() - takes two parameters"))
        return;
    const auto [room, element] = RoomElementArg(args, "layer_element_move");
    if (element == nullptr)
        return;
    CLayer* target = Layer_Find(room, RValue_GetInt32Arg(args, 1));
    if (target == nullptr) {
        DebugLogConsole.Output("layer_element_move() - can't find target layer\n");
        return;
    }
    CLayer* source = element->layer;
    if (target == source)
        return;
    if (source != nullptr) {
        IntrusiveList_Remove(source->first, source->last, element);
        Layer_CountElement(source, element, -1);
    }
    // Out of the hashes too: the insert enters it again under the same id.
    room->elementHash.Remove(element->id);
    CInstance* instance = nullptr;
    if (element->kind == kLayerElementInstance) {
        auto* ie = static_cast<CLayerInstanceElement*>(element);
        room->instanceElementHash.Remove(ie->instanceId);
        instance = ie->instance;
        if (instance != nullptr) {
            instance->layer = target->id;
            instance->flags |= kInstanceOnLayer;
        }
    }
    Layer_InsertElement(room, target, element, false);
    if (instance != nullptr)
        Layer_ReorderInstanceElement(room, instance);
}

LAYER_BUILTIN(Builtin_InstanceGetInstance)
{
    SetReal(result, -4.0);
    if (!CheckCount(argc, 1, "layer_instance_get_instance"))
        return;
    auto* e = ElementArgOf<CLayerInstanceElement>(Room_GetCurrentOrTarget(), args, 0, kLayerElementInstance);
    if (e != nullptr && e->instance != nullptr) {
        RValue_FreeIfRef(&result);
        RValue_Set(&result, KIND_REF, int64_t(e->instance->id) | kRefTag);
    }
}

// --- instances and layers ----------------------------------------------------------------------

LAYER_BUILTIN(Builtin_AddInstance)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, "layer_add_instance"))
        return;
    CRoom* room = Room_GetCurrentOrTarget();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        Error_Report("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int32_t id = RValue_GetInt32Arg(args, 1);
    if (room == g_RunRoom) {
        CInstance* instance = Instance_FindById(id);
        if (instance == nullptr) {
            Error_Report("layer_add_instance() - could not find specified instance");
            return;
        }
        Layer_RemoveInstance(room, instance);
        Layer_PlaceInstance(room, layer, instance);
        return;
    }
    // A template: only the record of which layer the instance will start on changes.
    if (CLayerElementBase* old = Layer_FindInstanceElement(room, id)) {
        CLayer* recorded = old->layer;
        CLayer* holder = recorded != nullptr ? Layer_Find(room, recorded->id) : nullptr;
        if (holder != recorded || holder == nullptr) {
            DebugLogConsole.Output("Layer system integrity compromised, instance %d not on layer %d\n", id,
                                   recorded != nullptr ? recorded->id : -1);
        } else {
            // Forget the instance first: a live instance of that id in a
            // running room must not be taken off its layer.
            auto* oldElement = static_cast<CLayerInstanceElement*>(old);
            room->instanceElementHash.Remove(id);
            oldElement->instanceId = kLayerInstanceNoDestroy;
            Layer_DeleteElement(room, old->id, true, false);
        }
    }
    auto* element = static_cast<CLayerInstanceElement*>(LayerManager_NewElement(kLayerElementInstance));
    element->instanceId = id;
    Layer_AddElement(room, layer, element, false);
}

LAYER_BUILTIN(Builtin_HasInstance)
{
    SetBool(result, false);
    if (!CheckCount(argc, 2, "layer_has_instance"))
        return;
    const CLayer* layer = LayerArgReported(Room_GetCurrentOrTarget(), args,
                                           "layer_has_instance() - could not find specified layer in current room\n");
    if (layer == nullptr)
        return;
    const int32_t which = RValue_GetInt32Arg(args, 1);
    if (which >= kInstanceIdBase) {
        const CInstance* instance = Instance_FindById(which);
        if (instance == nullptr) {
            DebugLogConsole.Output("layer_has_instance() - could not find specified instance\n");
            return;
        }
        SetBool(result, (instance->flags & kInstanceOnLayer) != 0 && instance->layer == layer->id);
        return;
    }
    for (const CLayerElementBase* e = layer->first; e != nullptr; e = e->next) {
        if (e->kind != kLayerElementInstance)
            continue;
        const CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->instance;
        if (instance != nullptr &&
            (instance->object_index == which || Object_IsAncestor(instance->object_index, which))) {
            SetBool(result, true);
            return;
        }
    }
}

LAYER_BUILTIN(Builtin_DestroyInstances)
{
    SetReal(result, -1.0);
    if (!CheckCountText(argc, 1, "layer_destroy_instances() - takes one argument"))
        return;
    auto [room, layer] = RoomLayerArg(args, "layer_destroy_instances() - can't find specified layer\n");
    if (layer == nullptr)
        return;
    const int32_t layerId = layer->id;
    CLayerElementBase* e = layer->first;
    while (e != nullptr) {
        if (e->kind != kLayerElementInstance) {
            e = e->next;
            continue;
        }
        CLayerElementBase* before = e->prev;
        Layer_DeleteElement(room, e->id, false, true);
        // Destroy events may have changed the list, or deleted the layer.
        layer = Layer_Find(room, layerId);
        if (layer == nullptr)
            return;
        e = before != nullptr && before->layer == layer ? before : layer->first;
    }
}

template <bool Activate>
LAYER_BUILTIN(Builtin_ActivateLayer)
{
    SetReal(result, 0.0);
    if (!CheckCount(argc, 1, Activate ? "instance_activate_layer" : "instance_deactivate_layer"))
        return;
    CLayer* layer = LayerArg(Room_GetCurrentOrTarget(), args, 0);
    if (layer == nullptr)
        return;
    // Active instance elements lead the list and deactivated ones trail it:
    // walk in from the end holding the instances to change.
    for (CLayerElementBase* e = Activate ? layer->last : layer->first; e != nullptr;
         e = Activate ? e->prev : e->next) {
        if (e->kind != kLayerElementInstance)
            continue;
        CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance;
        if (instance == nullptr)
            continue;
        if (((instance->flags & INSTANCE_DEACTIVATED) == 0) == Activate)
            break;
        instance->SetDeactivated(!Activate);
        g_PendingInstances.activation.Push(instance);
    }
}

// --- the forced draw depth ----------------------------------------------------------------------

LAYER_BUILTIN(Builtin_ForceDrawDepth)
{
    if (!CheckCountText(argc, 2, "layer_force_draw_depth() - takes two parameters"))
        return;
    g_RoomFrameDraw.forceDepth = RValue_GetBoolArg(args, 0);
    int32_t depth = RValue_GetInt32Arg(args, 1);
    depth = depth < -16000 ? -16000 : depth > 16000 ? 16000 : depth;
    g_RoomFrameDraw.forcedDepth = float(depth);
}

LAYER_BUILTIN(Builtin_IsDrawDepthForced) { SetReal(result, g_RoomFrameDraw.forceDepth ? 1.0 : 0.0); }

LAYER_BUILTIN(Builtin_GetForcedDepth) { SetReal(result, g_RoomFrameDraw.forcedDepth); }

// Sequence elements: their built-ins come with the sequence module's table;
// each entry keeps its place here and is bound to that table's routine, or
// to the placeholder while no table was handed over.
LAYER_BUILTIN(Builtin_SequenceNotBuilt) { Builtin_NotAvailableYet(result, self, other, argc, args); }
const BuiltinFunctionDef* (*g_SequenceTable)(int* count) = nullptr;
// The table's answers by the tail's places, kept for the process (every run
// registers the tail alike) until another table is handed over.
std::unique_ptr<BuiltinFamilies> g_SequenceFamilies;

// The routine the table's first row of the name gives, else the placeholder.
TRoutine SequenceRoutine(int place, const char* name)
{
    if (g_SequenceTable == nullptr)
        return Builtin_NotAvailableYet;
    if (g_SequenceFamilies == nullptr) {
        g_SequenceFamilies = std::make_unique<BuiltinFamilies>();
        g_SequenceFamilies->Add(g_SequenceTable);
    }
    return g_SequenceFamilies->RoutineAt(place, name);
}

const BuiltinFunctionDef kLayerBuiltins[] = {
    {"layer_get_id", Builtin_GetId, 1},
    {"layer_get_id_at_depth", Builtin_GetIdAtDepth, 1},
    {"layer_get_depth", Builtin_GetDepth, 1},
    {"layer_create", Builtin_LayerCreate, 2},
    {"layer_destroy", Builtin_LayerDestroy, 1},
    {"layer_destroy_instances", Builtin_DestroyInstances, 1},
    {"layer_add_instance", Builtin_AddInstance, 2},
    {"layer_has_instance", Builtin_HasInstance, 2},
    {"layer_set_visible", Builtin_SetVisible, 2},
    {"layer_get_visible", Builtin_GetVisible, 1},
    {"layer_exists", Builtin_Exists, 1},
    {"layer_x", Builtin_SetFloat<0>, 2},
    {"layer_y", Builtin_SetFloat<1>, 2},
    {"layer_get_x", Builtin_GetFloat<0>, 1},
    {"layer_get_y", Builtin_GetFloat<1>, 1},
    {"layer_hspeed", Builtin_SetFloat<2>, 2},
    {"layer_vspeed", Builtin_SetFloat<3>, 2},
    {"layer_get_hspeed", Builtin_GetFloat<2>, 1},
    {"layer_get_vspeed", Builtin_GetFloat<3>, 1},
    {"layer_script_begin", Builtin_Script<false>, 2},
    {"layer_script_end", Builtin_Script<true>, 2},
    {"layer_shader", Builtin_Shader, 2},
    {"layer_get_script_begin", Builtin_LayerGetScript<false>, 1},
    {"layer_get_script_end", Builtin_LayerGetScript<true>, 1},
    {"layer_get_shader", Builtin_GetShader, 1},
    {"layer_set_target_room", Builtin_SetTargetRoom, 1},
    {"layer_get_target_room", Builtin_GetTargetRoom, 0},
    {"layer_reset_target_room", Builtin_ResetTargetRoom, 0},
    {"layer_get_all", Builtin_GetAll, 0},
    {"layer_get_all_elements", Builtin_GetAllElements, 1},
    {"layer_get_name", Builtin_GetName, 1},
    {"layer_depth", Builtin_Depth, 2},
    {"layer_get_element_layer", Builtin_GetElementLayer, 1},
    {"layer_get_element_type", Builtin_GetElementType, 1},
    {"layer_element_move", Builtin_ElementMove, 2},
    {"layer_force_draw_depth", Builtin_ForceDrawDepth, 2},
    {"layer_is_draw_depth_forced", Builtin_IsDrawDepthForced, 0},
    {"layer_get_forced_depth", Builtin_GetForcedDepth, 0},
};

const BuiltinFunctionDef kLayerActivationBuiltins[] = {
    {"instance_activate_layer", Builtin_ActivateLayer<true>, 1},
    {"instance_deactivate_layer", Builtin_ActivateLayer<false>, 1},
};

const BuiltinFunctionDef kLayerTailBuiltins[] = {
    {"layer_instance_get_instance", Builtin_InstanceGetInstance, 1},
    {"layer_sequence_create", Builtin_SequenceNotBuilt, 4},
    {"layer_sequence_destroy", Builtin_SequenceNotBuilt, 1},
    {"layer_sequence_exists", Builtin_SequenceNotBuilt, 2},
    {"layer_sequence_x", Builtin_SequenceNotBuilt, 2},
    {"layer_sequence_y", Builtin_SequenceNotBuilt, 2},
    {"layer_sequence_angle", Builtin_SequenceNotBuilt, 2},
    {"layer_sequence_xscale", Builtin_SequenceNotBuilt, 2},
    {"layer_sequence_yscale", Builtin_SequenceNotBuilt, 2},
    {"layer_sequence_headpos", Builtin_SequenceNotBuilt, 2},
    {"layer_sequence_headdir", Builtin_SequenceNotBuilt, 2},
    {"layer_sequence_pause", Builtin_SequenceNotBuilt, 1},
    {"layer_sequence_play", Builtin_SequenceNotBuilt, 1},
    {"layer_sequence_speedscale", Builtin_SequenceNotBuilt, 2},
    {"layer_sequence_get_x", Builtin_SequenceNotBuilt, 1},
    {"layer_sequence_get_y", Builtin_SequenceNotBuilt, 1},
    {"layer_sequence_get_angle", Builtin_SequenceNotBuilt, 1},
    {"layer_sequence_get_xscale", Builtin_SequenceNotBuilt, 1},
    {"layer_sequence_get_yscale", Builtin_SequenceNotBuilt, 1},
    {"layer_sequence_get_headpos", Builtin_SequenceNotBuilt, 1},
    {"layer_sequence_get_headdir", Builtin_SequenceNotBuilt, 1},
    {"layer_sequence_get_sequence", Builtin_SequenceNotBuilt, 1},
    {"layer_sequence_get_instance", Builtin_SequenceNotBuilt, 1},
    {"layer_sequence_is_paused", Builtin_SequenceNotBuilt, 1},
    {"layer_sequence_is_finished", Builtin_SequenceNotBuilt, 1},
    {"layer_sequence_get_speedscale", Builtin_SequenceNotBuilt, 1},
    {"layer_sequence_get_length", Builtin_SequenceNotBuilt, 1},
    {"sequence_instance_exists", Builtin_SequenceNotBuilt, 1},
};

} // namespace

void LayerBuiltins_SetSequenceTable(const BuiltinFunctionDef* (*table)(int* count))
{
    if (table == g_SequenceTable)
        return; // handed over again at every run's start: its answers stand
    g_SequenceTable = table;
    g_SequenceFamilies.reset();
}

void Layer_RegisterFunctions()
{
    BuiltinFunction_RegisterAll(kLayerBuiltins);
    ElementBuiltins_Register();
    BuiltinFunction_RegisterAll(kLayerActivationBuiltins);
    TilemapBuiltins_Register();
    int place = 0;
    for (const BuiltinFunctionDef& d : kLayerTailBuiltins) {
        const TRoutine routine = d.routine == Builtin_SequenceNotBuilt ? SequenceRoutine(place, d.name) : d.routine;
        BuiltinFunction_RegisterFixed(d.name, routine, d.argumentCount);
        ++place;
    }
}
