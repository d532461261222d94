#include "room/layer_depth.h"

#include "core/game_data.h"
#include "core/instance.h"
#include "room/layers.h"
#include "room/room.h"
#include "value/console.h"
#include "value/convert.h"

#include <cmath>

namespace {

CInstance* DepthElementInstance(const CLayerElementBase* e)
{
    return e->kind == kLayerElementInstance ? static_cast<const CLayerInstanceElement*>(e)->instance : nullptr;
}

// The element of an instance that is active: it belongs at the head of its layer.
bool IsActiveInstanceElement(const CLayerElementBase* e)
{
    const CInstance* i = DepthElementInstance(e);
    return i != nullptr && (i->flags & INSTANCE_ON_DEACTIVATED_LIST) == 0;
}

bool IsHeldInDeactivatedList(const CLayerElementBase* e)
{
    const CInstance* i = DepthElementInstance(e);
    return i != nullptr && (i->flags & INSTANCE_ON_DEACTIVATED_LIST) != 0;
}

void MoveElement(CLayer* layer, CLayerElementBase* e, CLayerElementBase* after)
{
    if (e == after || (after != nullptr ? after->next == e : layer->first == e))
        return;
    IntrusiveList_Remove(layer->first, layer->last, e);
    IntrusiveList_InsertAfter(layer->first, layer->last, e, after);
}

// Moves the elements from `first` to `last` (a run of `from`) into `to` after `after`.
void SpliceRun(CLayer* from, CLayerElementBase* first, CLayerElementBase* last, CLayer* to, CLayerElementBase* after)
{
    for (CLayerElementBase* e = first; e != nullptr;) {
        CLayerElementBase* next = e == last ? nullptr : e->next;
        IntrusiveList_Remove(from->first, from->last, e);
        IntrusiveList_InsertAfter(to->first, to->last, e, after);
        after = e;
        e = next;
    }
}

void LinkLayerAfter(CRoom* room, CLayer* layer, CLayer* after)
{
    IntrusiveList_InsertAfter(room->layerFirst, room->layerLast, layer, after);
    ++room->layerCount;
}

// The moved layer's elements join the target group by group: its leading
// active-instance elements at the front, its middle after the target's
// active-instance elements, its trailing deactivated-instance elements
// before the target's; then the emptied layer is freed.
void MergeInto(CRoom* room, CLayer* moved, CLayer* target)
{
    for (CLayerElementBase* e = moved->first; e != nullptr; e = e->next) {
        e->layer = target;
        if (CInstance* i = DepthElementInstance(e))
            i->layer = target->id;
    }
    // The moved layer's three groups.
    CLayerElementBase* leadEnd = nullptr;
    for (CLayerElementBase* e = moved->first; e != nullptr && IsActiveInstanceElement(e); e = e->next)
        leadEnd = e;
    CLayerElementBase* tailStart = leadEnd != nullptr ? leadEnd->next : moved->first;
    while (tailStart != nullptr && !IsHeldInDeactivatedList(tailStart))
        tailStart = tailStart->next;
    CLayerElementBase* middleStart = leadEnd != nullptr ? leadEnd->next : moved->first;
    CLayerElementBase* middleEnd = tailStart != nullptr ? tailStart->prev : moved->last;
    if (middleStart == tailStart)
        middleStart = middleEnd = nullptr;

    if (leadEnd != nullptr)
        SpliceRun(moved, moved->first, leadEnd, target, nullptr);
    if (middleStart != nullptr) {
        CLayerElementBase* after = nullptr;
        for (CLayerElementBase* e = target->first; e != nullptr && IsActiveInstanceElement(e); e = e->next)
            after = e;
        SpliceRun(moved, middleStart, middleEnd, target, after);
    }
    if (tailStart != nullptr) {
        CLayerElementBase* before = target->first;
        while (before != nullptr && !IsHeldInDeactivatedList(before))
            before = before->next;
        SpliceRun(moved, tailStart, moved->last, target, before != nullptr ? before->prev : target->last);
    }
    target->elementCount += moved->elementCount;
    target->animatedCount += moved->animatedCount;
    moved->elementCount = moved->animatedCount = 0;
    Layer_Unlink(room, moved);
    room->layerHash.Remove(moved->id);
    LayerManager_FreeLayer(moved);
}

int32_t TruncatedDepth(float depth)
{
    return Double_ToInt32Trunc(depth);
}

} // namespace

void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool mergingAllowed)
{
    if (room == nullptr || layer == nullptr || layer->depth == depth)
        return;
    const bool decreasing = depth < layer->depth;
    layer->depth = depth;
    const bool canMerge = mergingAllowed && layer->createdOnDemand;
    auto mergesInto = [&](const CLayer* l) { return canMerge && l->depth == depth && l->createdOnDemand; };
    if (decreasing) {
        // Before the layers that already have the new depth.
        for (CLayer* l = layer->prev; l != nullptr; l = l->prev) {
            if (l->depth < depth) {
                if (layer->prev != l) {
                    Layer_Unlink(room, layer);
                    LinkLayerAfter(room, layer, l);
                }
                return;
            }
            if (mergesInto(l))
                return MergeInto(room, layer, l);
        }
        Layer_Unlink(room, layer);
        LinkLayerAfter(room, layer, nullptr);
        return;
    }
    // After the layers that already have the new depth.
    for (CLayer* l = layer->next; l != nullptr; l = l->next) {
        if (l->depth > depth) {
            if (layer->next != l) {
                Layer_Unlink(room, layer);
                LinkLayerAfter(room, layer, l->prev);
            }
            return;
        }
        if (mergesInto(l))
            return MergeInto(room, layer, l);
    }
    Layer_Unlink(room, layer);
    LinkLayerAfter(room, layer, room->layerLast);
}

int32_t Layer_FindInstanceLayerId(CRoom* room, int32_t instanceId)
{
    const CLayerElementBase* e = Layer_FindInstanceElement(room, instanceId);
    return e != nullptr && e->layer != nullptr ? e->layer->id : -1;
}

void Layer_AddInstance(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || !g_GameData.layeredMode || (instance->flags & INSTANCE_ON_LAYER) != 0)
        return;
    CLayer* layer = instance->layer != -1 ? Layer_Find(room, instance->layer) : nullptr;
    if (layer == nullptr) {
        const int32_t depth = TruncatedDepth(instance->depth);
        for (CLayer* l = room->layerFirst; l != nullptr && l->depth <= depth; l = l->next)
            if (l->depth == depth && l->createdOnDemand) {
                layer = l;
                break;
            }
        if (layer == nullptr)
            layer = Layer_CreateAtDepth(room, depth);
    }
    Layer_PlaceInstance(room, layer, instance);
}

void Layer_PlaceInstance(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || (instance->flags & INSTANCE_ON_LAYER) != 0)
        return;
    auto* element = static_cast<CLayerInstanceElement*>(Layer_FindInstanceElement(room, instance->id));
    if (element != nullptr && element->instance != nullptr) {
        DebugLogConsole.Output("Attempting to add instance %d multiple times to a layer\n", instance->id);
        return;
    }
    const bool reused = element != nullptr;
    if (reused) {
        // An element built from the room record before the instance existed
        // keeps its place: the instance joins the element's layer.
        if (element->layer != nullptr)
            layer = element->layer;
    } else {
        element = static_cast<CLayerInstanceElement*>(LayerManager_NewElement(kLayerElementInstance));
        element->id = Layer_NewElementId();
        element->instanceId = instance->id;
    }
    element->instance = instance;
    element->realised = true;
    instance->flags |= INSTANCE_ON_LAYER;
    instance->layer = layer->id;
    instance->depth = float(layer->depth);
    const bool deactivated = (instance->flags & INSTANCE_ON_DEACTIVATED_LIST) != 0;
    if (!reused)
        Layer_InsertElement(room, layer, element, deactivated);
    else if (g_GameData.layeredMode && (instance->flags & INSTANCE_DEACTIVATED) != 0)
        MoveElement(layer, element, layer->last);
}

void Layer_RemoveInstance(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || (instance->flags & INSTANCE_ON_LAYER) == 0)
        return;
    if (CLayer* layer = Layer_Find(room, instance->layer)) {
        Layer_RemoveInstanceElement(room, layer, instance);
        return;
    }
    instance->flags &= ~INSTANCE_ON_LAYER;
    instance->layer = -1;
}

void Layer_RemoveInstanceElement(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || (instance->flags & INSTANCE_ON_LAYER) == 0)
        return;
    CLayerElementBase* element = Layer_FindInstanceElement(room, instance->id);
    if (element == nullptr || element->layer == nullptr)
        return;
    if (element->layer != layer) {
        DebugLogConsole.Output("Layer system integrity compromised, instance %d not on layer %d\n", instance->id,
                               layer->id);
        return;
    }
    room->elementHash.Remove(element->id);
    room->instanceElementHash.Remove(instance->id);
    IntrusiveList_Remove(layer->first, layer->last, element);
    Layer_CountElement(layer, element, -1);
    if (room->elementCache == element)
        room->elementCache = nullptr;
    static_cast<CLayerInstanceElement*>(element)->instance = nullptr;
    element->realised = false;
    LayerManager_FreeElementRecord(element);
    instance->flags &= ~INSTANCE_ON_LAYER;
    instance->layer = -1;
    if (layer->createdOnDemand && layer->elementCount == 0)
        Layer_Delete(room, layer->id);
}

void Layer_OnInstanceDepthChange(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || (instance->flags & INSTANCE_ON_LAYER) == 0)
        return;
    CLayer* layer = Layer_Find(room, instance->layer);
    if (layer == nullptr)
        return;
    const float depth = instance->depth;
    const int32_t target = TruncatedDepth(depth);
    if (layer->depth == target)
        return;
    // Alone on a layer made for its depth and moving a little: the layer goes along.
    if (std::fabs(depth - float(layer->depth)) < 20.0f && layer->createdOnDemand && layer->elementCount == 1) {
        if (DepthElementInstance(layer->first) == instance)
            Layer_SetDepth(room, layer, target, true);
        return;
    }
    Layer_RemoveInstanceElement(room, layer, instance);
    instance->layer = -1;
    Layer_AddInstance(room, instance);
}

void Layer_ReorderInstanceElement(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || !g_GameData.layeredMode)
        return;
    CLayerElementBase* element = Layer_FindInstanceElement(room, instance->id);
    if (element == nullptr || element->layer == nullptr)
        return;
    CLayer* layer = element->layer;
    MoveElement(layer, element, (instance->flags & INSTANCE_DEACTIVATED) != 0 ? layer->last : nullptr);
}

void CRoom_CreateLayerSequences(CRoom* room)
{
    if (room == nullptr || !g_GameData.layeredMode)
        return;
    for (CLayer* l = room->layerFirst; l != nullptr; l = l->next)
        for (CLayerElementBase* e = l->first; e != nullptr;) {
            CLayerElementBase* next = e->next;
            Layer_CreateSequenceInstance(room, l, e);
            e = next;
        }
    // The instances of the id map are the room's own at this point of the room start.
    for (const RoomInstanceChain* chain : {&room->active, &room->deactivated})
        for (CInstance* i = chain->first; i != nullptr; i = i->next)
            if ((i->flags & INSTANCE_ON_LAYER) == 0)
                Layer_AddInstance(room, i);
    for (CLayer* l = room->layerFirst; l != nullptr; l = l->next)
        for (CLayerElementBase* e = l->last; e != nullptr;) {
            CLayerElementBase* previous = e->prev;
            const CInstance* i = DepthElementInstance(e);
            if (i != nullptr && (i->flags & INSTANCE_DEACTIVATED) != 0)
                MoveElement(l, e, l->last);
            e = previous;
        }
}
