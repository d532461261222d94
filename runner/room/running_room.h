// The running room's instances: its active and deactivated lists, instances
// made in it and put on their layers, the placed instances of its template,
// moves between the two lists, the freeing of destroyed instances, instances
// taken out of it, and the once-a-step advance of its backgrounds and layers.
//
// Instances belong to the collector: an instance the room takes in becomes a
// collector root and enters the instance-id map; taking it out detaches it
// and, where said, drops the root so the collector frees it. No event runs
// here except the Clean Up events named below. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CRoom;
struct CLayer;

// The persistent instances carried from the room left into the one being
// entered, as the room switch holds them (not owned). While the room switch
// shows them here, InstantiateFrom makes no placed instance with one of
// their ids, and a room copy being deleted unlinks them instead of ending
// them. Empty otherwise.
struct CarriedInstanceView {
    CInstance* const* items = nullptr;
    int32_t count = 0;
};
extern CarriedInstanceView g_CarriedInstances;

// --- instances entering the room -------------------------------------------------------------
// Registers an existing instance (a copy made by instance_copy): collector
// root, tail of the active list, the id map, its layer by depth, the
// collision mark of its object, its spatial entry.
void CRoom_AddInstance(CRoom* room, CInstance* instance);
// A new instance of the object at (x, y) with the next instance id, placed
// on a layer by its depth.
CInstance* CRoom_CreateInstance(CRoom* room, float x, float y, int32_t object);
// The same with the depth set first.
CInstance* Room_CreateInstanceAtDepth(CRoom* room, float x, float y, int32_t depth, int32_t object);
// The same on a given layer (its depth taken); none without a layer.
CInstance* Room_CreateInstanceOnLayer(CRoom* room, float x, float y, CLayer* layer, int32_t object);

// The instance steps of CRoom::InstantiateFrom. The placed instances of the
// template's instance records, in record order (none for a record without
// an object or whose id one of the instances carried into the room has),
// each on the layer the room's layer data give its id; their ids become the
// room's created ids.
void CRoom_CreatePlacedInstances(CRoom* room, const CRoom* source, CInstance* const* carried, int32_t carriedCount);
// Clones of the instances a template holds (after room_assign), active and deactivated.
void CRoom_CloneTemplateInstances(CRoom* room, const CRoom* source);

// --- the lists ----------------------------------------------------------------------------------
// Moves instances between the active and the deactivated list by their
// deactivated flag, with their object lists and layer elements.
void CRoom_UpdateActiveLists(CRoom* room);
// Ends the instances whose pending destruction is due (before the current
// frame, or with nextFrame before the frame after the next) and frees every
// instance marked deleted.
void CRoom_FreeDestroyedInstances(CRoom* room, bool nextFrame);
// Takes the instance out of whichever list holds it and out of the collector
// roots, without ending it.
void CRoom_RemoveInstance(CRoom* room, CInstance* instance);
// Takes the instance out of the room (its layer, the id map, its list) while
// it stays alive: a collector root in its objects' lists.
void CRoom_UnlinkInstance(CRoom* room, CInstance* instance);
// Take every instance of a list out of the room for good.
void CRoom_FreeActiveInstances(CRoom* room);
void CRoom_FreeDeactivatedInstances(CRoom* room);
void CRoom_FreeAllInstances(CRoom* room); // both lists (CRoom::Clear)
// The same for the active managed instances (rollback); each loses its persistent flag first.
void CRoom_FreeManagedInstances(CRoom* room);
// The Clean Up event of every active persistent instance.
void CRoom_CleanUpOnGameEnd(CRoom* room);
// A room copy being deleted: in layer mode the Clean Up event of every
// instance that is neither deleted, persistent nor already cleaned up (nor
// deactivated, for the active list), then the carried instances shown in
// g_CarriedInstances unlinked.
void CRoom_ReleaseInstances(CRoom* room);

// --- once a step ----------------------------------------------------------------------------------
void CRoom_ScrollBackgrounds(CRoom* room);
// Layer mode: layer offsets, and the animation of background, sprite and
// tilemap elements.
void CRoom_ScrollLayers(CRoom* room);
// Frames used to wrap image indices: 0 for no sprite; a skeleton sprite
// counts its default animation (1 without skeleton data).
int32_t Sprite_GetFrameCount(int32_t sprite);

// Fills the hooks through which the instances and the layer manager reach
// each other and the running room, the room switch sets up layers, the
// loader resets the cameras and the window maps the mouse through them.
void RunningRoom_InstallHooks();
