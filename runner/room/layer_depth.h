// Instances on layers and layer depth: in layer mode every instance of the
// running room sits on a layer as an instance element. Placing an instance
// by its depth makes layers on demand; an instance whose depth changes takes
// its on-demand layer along (merging it into another of the new depth) or is
// placed again; deactivated instances keep their elements at the back of
// their layers. A null room, layer or instance makes every operation do
// nothing. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CRoom;
struct CLayer;

// Moves the layer to a new depth in the room's list: before the layers that
// already have that depth when it decreases, after them when it increases.
// With merging allowed an on-demand layer that meets an on-demand layer of
// exactly the new depth is merged into it and freed.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool mergingAllowed);
// The layer holding the instance's element, through the instance hash; -1 when none.
int32_t Layer_FindInstanceLayerId(CRoom* room, int32_t instanceId);
// Layer mode: puts an instance that is on no layer on its layer (by its
// layer id when that layer exists, else on an on-demand layer of its depth).
void Layer_AddInstance(CRoom* room, CInstance* instance);
// Puts the instance on the layer as an instance element (an element made
// from the room record for its id is taken over); the instance takes the
// layer's depth.
void Layer_PlaceInstance(CRoom* room, CLayer* layer, CInstance* instance);
// Takes an instance that is on a layer off it.
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
// Removes the instance's element from the layer; an on-demand layer it
// leaves empty is deleted.
void Layer_RemoveInstanceElement(CRoom* room, CLayer* layer, CInstance* instance);
// After an instance's depth changed: its on-demand layer follows when it is
// alone there and the move is small, else the instance is placed again.
void Layer_OnInstanceDepthChange(CRoom* room, CInstance* instance);
// Layer mode: after the instance moved between the room's lists, its element
// goes to the tail of its layer (deactivated) or to the head.
void Layer_ReorderInstanceElement(CRoom* room, CInstance* instance);
// Layer mode, at room start: realises every element, puts the room's
// instances that are on no layer on their layers, and moves the elements of
// deactivated instances to the backs of their layers.
void CRoom_CreateLayerSequences(CRoom* room);
