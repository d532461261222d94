#include "room/room_switch.h"

#include "code/builtin_functions.h"
#include "code/calls.h"
#include "code/debugger.h"
#include "code/code_entry.h"
#include "code/script_table.h"
#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/game_loading.h"
#include "core/instance.h"
#include "core/main_loop.h"
#include "core/objects.h"
#include "core/process.h"
#include "core/spatial_index.h"
#include "core/update_phases.h"
#include "gfx/render_state.h"
#include "room/camera.h"
#include "room/layer_depth.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/exception.h"
#include "value/gc.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <cstdio>
#include <iterator>
#include <vector>

RoomSwitchHooks g_RoomSwitchHooks;

namespace {

constexpr int kViewCount = 8;
constexpr uint32_t kInstanceCarried = 0x100; // its creation events are skipped once
// Persistent and none of destroyed, deactivated, destroy pending.
constexpr uint32_t kCarryMask = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_PERSISTENT | INSTANCE_DESTROY_PENDING;

template <class... A>
void Call(void (*hook)(A...), A... args)
{
    if (hook != nullptr)
        hook(args...);
}

// The instances that go with the game from one room to the next, each with
// the name of the layer it was on (an owned copy, or null).
struct CarriedInstances {
    std::vector<CInstance*> instances;
    std::vector<char*> layerNames;

    void Reset()
    {
        instances.clear();
        FreeNames();
        instances.reserve(10);
        layerNames.reserve(10);
    }
    void FreeNames()
    {
        for (char* name : layerNames)
            Memory_Free(name);
        layerNames.clear();
    }
    int32_t Count() const { return int32_t(instances.size()); }
};
CarriedInstances g_Carried;

// The highest room index that got a live copy; live copies up to it are freed at game end.
int32_t g_LiveRoomLimit = 0;

// The flush and the freeing of destroyed instances that follow each group of events.
void FlushAndFree(bool nextFrame)
{
    UpdateActiveLists();
    if (g_RunRoom != nullptr)
        CRoom_FreeDestroyedInstances(g_RunRoom, nextFrame);
}

// The name of the layer the instance is on, or null when it is on none or on one made on demand.
char* CarriedLayerName(CRoom* room, const CInstance* instance)
{
    const CLayer* layer = instance->layer >= 0 ? Layer_Find(room, instance->layer) : nullptr;
    if (layer == nullptr || layer->createdOnDemand || layer->name == nullptr)
        return nullptr;
    return String_Duplicate(layer->name);
}

void RemoveFromLayer(CInstance* instance)
{
    if (g_InstanceHooks.layerRemoveInstance != nullptr)
        g_InstanceHooks.layerRemoveInstance(instance);
}

// The carried instances as the running room reads them while it enters a
// room or deletes a room copy (the copy's deletion lets them go alive).
void ShowCarried()
{
    g_CarriedInstances = {g_Carried.instances.data(), g_Carried.Count()};
}
void HideCarried()
{
    g_CarriedInstances = {};
}

// Deletes a live room copy with its instances (the carried ones stay alive).
void DeleteLiveRoom(int32_t index)
{
    CRoom* room = Room_GetRunning(index);
    if (room == nullptr)
        return;
    ShowCarried();
    Room_SetRunning(index, nullptr);
    HideCarried();
    if (g_RunRoom == room)
        g_RunRoom = nullptr;
}

// A carried instance forgotten by a new game: it leaves every list and the
// collector frees it, so it cannot reappear.
void ForgetCarried(CInstance* instance)
{
    CInstance_Detach(instance);
    GC_RemoveRootObject(instance);
}

// A carried instance onto one layer of the room it enters, its flags saying
// so: the layer of its old layer's name, or else the one made for its depth
// (its old layer id means nothing here). An element left where its flags
// say none is would outlive the instance in the room's drawing.
void PlaceCarried(CRoom* room, CInstance* instance, int32_t layerId)
{
    if (!g_GameData.layeredMode)
        return;
    Layer_RemoveInstance(room, instance);
    instance->flags &= ~INSTANCE_ON_LAYER;
    instance->layer = -1;
    if (CLayer* layer = layerId >= 0 ? Layer_Find(room, layerId) : nullptr)
        Layer_PlaceInstance(room, layer, instance);
    else
        Layer_AddInstance(room, instance);
}

void LinkCarriedInstance(CRoom* room, CInstance* carried, const char* layerName)
{
    int32_t layerId = -1;
    if (layerName != nullptr) {
        CLayer* layer = Layer_FindByName(room, layerName);
        if (layer == nullptr)
            layer = Layer_Create(room, int32_t(carried->depth), layerName);
        if (layer != nullptr)
            layerId = layer->id;
    }
    CInstance* kept = nullptr;
    for (CInstance* i = room->active.first; i != nullptr && kept == nullptr; i = i->next)
        if (i != carried && i->id == carried->id)
            kept = i;
    if (kept != nullptr) {
        // A persistent room that kept an instance with this id: merge into it.
        if (g_GameData.layeredMode)
            kept->depth = carried->depth;
        // The kept instance's entry goes under its old box before the state
        // changes it; it enters again under the carried state.
        kept->RemoveFromSpatialIndex();
        kept->CopyState(carried, false);
        kept->RebuildPhysicsObject(room);
        kept->flags = (kept->flags & ~INSTANCE_IN_SPATIAL_INDEX) | kInstanceCarried;
        PlaceCarried(room, kept, layerId);
        kept->RefreshCollisionList();
        return;
    }
    // It is still in its object's lists from the room it left: it enters them
    // once more, not a second time (a second entry made every with-block,
    // count and event visit it twice).
    ObjectLists_Leave(carried);
    if (carried->object != nullptr)
        carried->object->AddInstance(carried);
    // Its entry went with the previous room's index: cleared before the room enters it anew.
    carried->flags = (carried->flags & ~INSTANCE_IN_SPATIAL_INDEX) | INSTANCE_BBOX_DIRTY;
    carried->RefreshCollisionList();
    if (CLayerElementBase* element = Layer_FindInstanceElement(room, carried->id))
        Layer_DeleteElement(room, element->id, false, false);
    carried->RebuildPhysicsObject(room);
    CRoom_AddInstance(room, carried);
    PlaceCarried(room, carried, layerId);
    carried->flags |= kInstanceCarried;
    if (CObject* object = carried->object;
        object != nullptr && (object->flags & (OBJECT_COLLISION_EVENTS | OBJECT_COLLISION_BY_DESCENT)) == 0)
        for (const CObject* a = object->parent; a != nullptr; a = a->parent)
            if ((a->flags & (OBJECT_COLLISION_EVENTS | OBJECT_COLLISION_BY_DESCENT)) != 0) {
                object->flags |= OBJECT_COLLISION_BY_DESCENT;
                break;
            }
}

// Pre-Create, pre-create code, Create, creation code, for each instance the room made, in creation order.
void RunCreationEvents(CRoom* room)
{
    RValue scratch;
    RValue_Set(&scratch, KIND_UNDEFINED, 0);
    struct Release {
        RValue* v;
        ~Release() { RValue_FreeIfRef(v); }
    } release{&scratch};
    for (int32_t k = 0; k < room->createdIds.count; ++k) {
        CInstance* i = Instance_FindById(room->createdIds[k]);
        if (i == nullptr)
            continue;
        if ((i->flags & kInstanceCarried) != 0) {
            i->flags &= ~kInstanceCarried;
            continue;
        }
        if (i->IsGone())
            continue;
        auto* self = reinterpret_cast<TBObjectBase*>(i);
        PerformEvent(i, i, i->object_index, EVENT_PRE_CREATE, 0);
        if (i->preCreationCode != nullptr)
            CodeEntry_RunReported(self, self, i->preCreationCode, &scratch);
        PerformEvent(i, i, i->object_index, EVENT_CREATE, 0);
        if (i->creationCode != nullptr)
            CodeEntry_RunReported(self, self, i->creationCode, &scratch);
        i->flags |= INSTANCE_CREATED;
    }
    room->createdIds.Free();
}

// The room's creation code, with event_type -2 and a fresh struct as self and other.
void RunRoomCreationCode(CRoom* room)
{
    CCode* code = CodeEntry_Get(room->creationCode);
    if (code == nullptr)
        return;
    struct Published {
        CurrentEventState saved = CurrentEvent;
        TBObjectBase* self = nullptr;
        RValue scratch;
        ~Published()
        {
            CurrentEvent.type = saved.type;
            CurrentEvent.subtype = saved.subtype;
            CurrentEvent.objectIndex = saved.objectIndex;
            if (self != nullptr)
                GC_RemoveRootObject(self);
            RValue_FreeIfRef(&scratch);
        }
    } published;
    RValue_Set(&published.scratch, KIND_UNDEFINED, 0);
    CurrentEvent.objectIndex = -1;
    CurrentEvent.type = kEventRoomCreation;
    CurrentEvent.subtype = -1;
    published.self = TBObjectBase_Alloc(g_InstanceVariableCount, kMemberKindUnset, kObjectKindStruct, false);
    Struct_InitObjectPtr(published.self);
    GC_AddRootObject(published.self); // alive while its code runs
    CodeEntry_RunReported(published.self, published.self, code, &published.scratch);
}

} // namespace

int32_t PersistentInstances_Count()
{
    return g_Carried.Count();
}

CInstance* PersistentInstances_Get(int32_t i)
{
    return i >= 0 && i < g_Carried.Count() ? g_Carried.instances[size_t(i)] : nullptr;
}

bool Run_HandleRoomChange()
{
    const int32_t code = g_PendingRoomCode;
    switch (code) {
    case ROOM_CHANGE_NONE:
        return false;
    case ROOM_CHANGE_END_GAME:
    case ROOM_CHANGE_END_BY_HOST:
        g_Process.gameRunning = false;
        return true;
    case ROOM_CHANGE_LOAD_GAME:
        g_PendingRoomCode = ROOM_CHANGE_NONE;
        Call(g_ErrorHooks.clearInput);
        Call(g_RoomSwitchHooks.gameLoad);
        return false;
    case ROOM_CHANGE_RESTART:
        Run_EndGame();
        Call(g_RoomSwitchHooks.gamepadPostDiscovered);
        Call(g_RoomSwitchHooks.debuggerRearm);
        Run_StartGame();
        return false;
    default:
        SwitchRoom(code);
        return false;
    }
}

void SwitchRoom(int32_t index)
{
    if (g_GameData.layeredMode && g_GameData.header.debugDisabled == 0 && g_RoomSwitchHooks.debuggerOutput) {
        char text[512];
        std::snprintf(text, sizeof text, "Room switch from %s to %s", Room_GetName(g_RunnerGameState.roomIndex),
                      Room_GetName(index));
        g_RoomSwitchHooks.debuggerOutput(text);
    }
    Memory_LogEvent("SwitchRoom to %s", Room_GetName(index));
    Room_End(false);
    Room_Start(index, false);
}

void Room_End(bool gameEnding)
{
    CRoom* room = g_RunRoom;
    if (room == nullptr)
        return;
    const RoomSwitchHooks& h = g_RoomSwitchHooks;
    for (const RoomView& view : room->views)
        if (CCamera* camera = view.camera >= 0 ? Camera_Find(view.camera) : nullptr)
            camera->keep = room->persistent;
    if (g_GameData.layeredMode)
        Camera_EndRoom();
    UpdateActiveLists();
    CRoom_FreeDestroyedInstances(room, true);

    // The events below run with no change pending; one they ask for is discarded.
    const int32_t pending = g_PendingRoomCode;
    g_PendingRoomCode = ROOM_CHANGE_NONE;
    Call(h.effectsCallLayerMethod, "room_end");
    Event_PerformAll(EVENT_OTHER, OTHER_ROOM_END);
    FlushAndFree(true);
    if (gameEnding) {
        Event_PerformAll(EVENT_OTHER, OTHER_GAME_END);
        CRoom_CleanUpOnGameEnd(room);
        FlushAndFree(true);
    }
    g_PendingRoomCode = pending;

    Call(h.particlesDetachFromRoom);
    Call(h.clearPointerPresses);
    Room_FlushActivation();

    g_Carried.Reset();
    for (CInstance* i = room->active.first; i != nullptr; i = i->next) {
        i->DestroyPhysicsBody();
        if ((i->flags & kCarryMask) == INSTANCE_PERSISTENT) {
            g_Carried.instances.push_back(i);
            g_Carried.layerNames.push_back(CarriedLayerName(room, i));
        }
    }
    if (room->persistent)
        for (CInstance* i : g_Carried.instances)
            CRoom_UnlinkInstance(room, i);
    FlushAndFree(true);
    Call(g_InstanceHooks.activeListsChanged);

    if (room->persistent) {
        for (CInstance* i = room->active.first; i != nullptr; i = i->next) {
            if ((i->flags & kCarryMask) != 0)
                continue;
            ObjectLists_Leave(i);
            const int32_t layer = i->layer;
            RemoveFromLayer(i);
            i->layer = layer; // kept for the next visit
            Instance_RemoveFromIdMap(i);
        }
        Layer_EndRoom(room);
        RTree_Reset();
    } else {
        Layer_EndRoom(room);
        // Dropped first: the room's instances then leave an empty tree. The
        // carried instances' entries go with it; the next room enters them again.
        RTree_Reset();
        DeleteLiveRoom(g_RunnerGameState.roomIndex);
    }
    g_PendingInstances.activation.Clear();
}

void Room_Start(int32_t index, bool gameStarting)
{
    const RoomSwitchHooks& h = g_RoomSwitchHooks;
    g_PendingRoomCode = ROOM_CHANGE_NONE;
    if (gameStarting)
        Call(g_ErrorHooks.clearInput);
    Call(h.effectsClearAll);

    // Callers name rooms that exist; anything else would size the running
    // rooms by it.
    if (index < 0 || index >= Room_Count()) {
        ErrorConsole.Output("Room_Start: room %d does not exist\n", index);
        return;
    }
    if (index >= g_LiveRoomLimit)
        g_LiveRoomLimit = index + 1;
    g_RunnerGameState.roomIndex = index;
    CRoom* room = Room_GetRunning(index);
    g_RunRoom = room;
    if (h.roomEntered != nullptr)
        h.roomEntered(index);
    const bool firstVisit = room == nullptr;
    if (!firstVisit) {
        for (CInstance* i = room->active.first; i != nullptr; i = i->next) {
            if (i->object != nullptr)
                i->object->AddInstance(i);
            i->RebuildPhysicsObject(room);
            Instance_AddToIdMap(i);
            i->flags &= ~INSTANCE_IN_SPATIAL_INDEX;
            i->RefreshCollisionList();
        }
        for (CInstance* i = room->deactivated.first; i != nullptr; i = i->next) {
            i->RebuildPhysicsObject(room);
            i->flags &= ~INSTANCE_IN_SPATIAL_INDEX;
        }
        RTree_Rebuild(false);
    } else {
        room = new CRoom();
        Room_SetRunning(index, room);
        const CRoom* source = Room_Get(index);
        ShowCarried(); // their ids make no placed instances
        CRoom::InstantiateFrom(room, source, false, true);
        HideCarried();
        g_RunRoom = room;
    }

    if (g_SpatialTree == nullptr)
        RTree_Rebuild(false);
    if (g_GameData.layeredMode)
        Camera_StartRoom();
    Call(h.createLayerSequences);
    Call(h.particlesAttachToRoom);
    Call(h.updateWindowSize);

    for (int32_t k = 0; k < g_Carried.Count(); ++k)
        LinkCarriedInstance(room, g_Carried.instances[size_t(k)], g_Carried.layerNames[size_t(k)]);
    g_Carried.instances.clear();
    g_Carried.FreeNames();

    if (firstVisit)
        RunCreationEvents(room);
    FlushAndFree(false);
    if (gameStarting) {
        Event_PerformAll(EVENT_OTHER, OTHER_GAME_START);
        FlushAndFree(false);
    }
    if (firstVisit && g_RunRoom == room)
        RunRoomCreationCode(room);
    Event_PerformAll(EVENT_OTHER, OTHER_ROOM_START);
    Call(h.effectsCallLayerMethod, "room_start");
    FlushAndFree(false);
}

void Run_StartGame()
{
    const RoomSwitchHooks& h = g_RoomSwitchHooks;
    Call(h.effectsRegisterConstants);
    ErrorConsole.Output("Done g_EffectsManager.Init()\n");
    if (g_RenderStateManager.depth > 0) // the state pushed when the game was prepared
        g_RenderStateManager.PopStates(false);
    g_RenderStateManager.PushStates();
    ErrorConsole.Output("Done RenderStateManager\n");
    Object_BuildEventLists();
    ErrorConsole.Output("Done ObjectLists\n");
    if (h.extensionsInitialize != nullptr && !h.extensionsInitialize())
        return;
    ErrorConsole.Output("Done Extension_Initialize\n");
    for (int32_t i = Room_Count(); i < g_LiveRoomLimit; ++i)
        DeleteLiveRoom(i);
    if (g_Carried.Count() > 0) {
        ErrorConsole.Output("Doing Persistent Instances\n");
        for (CInstance*& i : g_Carried.instances) {
            ForgetCarried(i);
            i = nullptr;
        }
        ErrorConsole.Output("Done Persistent Instances\n");
    }
    g_Carried.instances.clear();
    g_Carried.FreeNames();

    if (!Debugger_IsWaiting()) {
        int32_t code = g_PendingRoomCode;
        if (code == ROOM_CHANGE_END_GAME || code == ROOM_CHANGE_END_BY_HOST) {
            DebugLogConsole.Output("Game ended before loading first room\n");
            g_Process.gameRunning = false;
            return;
        }
        if (code < 0) {
            // Restart, none, and (soundly) any other code: the first room of the order.
            if (Room_OrderCount() == 0) {
                ErrorConsole.Output("No room to start: the room order is empty\n");
                g_PendingRoomCode = ROOM_CHANGE_NONE;
                return;
            }
            code = Room_First();
        }
        ErrorConsole.Output("About to startroom\n");
        Room_Start(code, true);
        if (g_PendingRoomCode >= 0)
            SwitchRoom(g_PendingRoomCode);
    }
    Memory_DumpStats(nullptr, nullptr, false);
}

void Run_EndGame()
{
    try {
        Room_End(true);
        for (int32_t i = 0; i < g_LiveRoomLimit; ++i)
            DeleteLiveRoom(i);
        g_RunRoom = nullptr;
        const RoomSwitchHooks& h = g_RoomSwitchHooks;
        if (h.extensionsFinalize == nullptr || h.extensionsFinalize()) {
            Call(h.setDefaultCursor);
            Call(h.audioStopAll);
            Call(h.drawResetState);
            g_RenderStateManager.InitDefaults();
            RTree_Reset();
            Call(h.effectsReleaseAll);
            GC_Step(4);
        }
    } catch (const TBOVLException& e) {
        Exception_Unhandled(e);
    }
}

void PersistentInstances_Free()
{
    for (CInstance* i : g_Carried.instances)
        if (i != nullptr && i->tableIndex != -1) {
            GC_RemoveRootObject(i); // no dangling root
            delete i;
        }
    g_Carried.instances.clear();
    g_Carried.instances.shrink_to_fit();
    g_Carried.FreeNames();
    g_Carried.layerNames.shrink_to_fit();
}

// --- room requests ---------------------------------------------------------------------------------

namespace {

bool GameEnding()
{
    return g_PendingRoomCode == ROOM_CHANGE_END_GAME || g_PendingRoomCode == ROOM_CHANGE_END_BY_HOST;
}

} // namespace

void Room_Goto(int32_t room)
{
    if (GameEnding()) {
        DebugLogConsole.Output("Unable to change room when exiting the game\n");
        return;
    }
    g_RunnerGameState.transitionKind = 0;
    if (!Room_Exists(room)) {
        g_PendingRoomCode = ROOM_CHANGE_END_BY_HOST;
        Error_Report("Unexisting room number: %d", room);
        return;
    }
    g_PendingRoomCode = room;
}

namespace {

// To the room beside the running one in the room order; at the order's end
// (`end`) the error, and the game ends after the frame.
void GotoBeside(int32_t end, int32_t (*beside)(int32_t room), const char* pastEnd)
{
    if (g_RunnerGameState.roomIndex == end) {
        g_PendingRoomCode = ROOM_CHANGE_END_BY_HOST;
        Error_Report("%s", pastEnd);
        return;
    }
    Room_Goto(beside(g_RunnerGameState.roomIndex));
}

} // namespace

void Room_GotoNext() { GotoBeside(Room_Last(), Room_Next, "Moving to next room after the last room."); }

void Room_GotoPrevious() { GotoBeside(Room_First(), Room_Previous, "Moving to previous room before the first room."); }

namespace {

#define ARGS RValue& result, CInstance* self, CInstance* other, int argc, RValue* args
#define UNUSED_ARGS (void)result, (void)self, (void)other, (void)argc, (void)args
void F_RoomGoto(ARGS)
{
    UNUSED_ARGS;
    Room_Goto(RValue_GetInt32Arg(args, 0));
}
void F_RoomGotoNext(ARGS)
{
    UNUSED_ARGS;
    Room_GotoNext();
}
void F_RoomGotoPrevious(ARGS)
{
    UNUSED_ARGS;
    Room_GotoPrevious();
}
void F_RoomRestart(ARGS)
{
    UNUSED_ARGS;
    Room_Goto(g_RunnerGameState.roomIndex);
}
void F_RoomNext(ARGS)
{
    UNUSED_ARGS;
    const int32_t room = RValue_GetInt32Arg(args, 0);
    const bool ok = Room_Exists(room) && Room_OrderCount() > 0 && room != Room_Last();
    RValue_FromReal(&result, ok ? Room_Next(room) : -1);
}
void F_RoomPrevious(ARGS)
{
    UNUSED_ARGS;
    const int32_t room = RValue_GetInt32Arg(args, 0);
    const bool ok = Room_Exists(room) && Room_OrderCount() > 0 && room != Room_First();
    RValue_FromReal(&result, ok ? Room_Previous(room) : -1);
}
#undef UNUSED_ARGS
#undef ARGS

constexpr BuiltinFunctionDef kRoomRequestBuiltins[] = {
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_previous", F_RoomPrevious, 1},
    {"room_next", F_RoomNext, 1},
    {"room_restart", F_RoomRestart, 0},
};

} // namespace

const BuiltinFunctionDef* RoomRequestBuiltins_Table(int* count)
{
    *count = int(std::size(kRoomRequestBuiltins));
    return kRoomRequestBuiltins;
}
