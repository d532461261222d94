#include "room/running_room.h"
#include "room/game_variables.h"

#include "code/code_entry.h"
#include "core/clock.h"
#include "core/event_dispatch.h"
#include "core/event_phases.h"
#include "core/game_data.h"
#include "core/game_loading.h"
#include "core/instance.h"
#include "core/instance_builtins.h"
#include "core/main_loop.h"
#include "core/objects.h"
#include "core/rollback.h"
#include "room/room_switch.h"
#include "core/run_command.h"
#include "core/spatial_index.h"
#include "core/update_phases.h"
#include "draw/primitives.h"
#include "gfx/window_geometry.h"
#include "room/background.h"
#include "room/camera.h"
#include "room/layer_depth.h"
#include "room/layer_proxy.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/error.h"
#include "value/gc.h"

#include <cmath>

CarriedInstanceView g_CarriedInstances;

void RoomChain_Append(RoomInstanceChain* chain, CInstance* instance)
{
    instance->next = nullptr;
    instance->previous = chain->last;
    (chain->last != nullptr ? chain->last->next : chain->first) = instance;
    chain->last = instance;
    ++chain->count;
    Instance_JoinList(instance, chain);
}

namespace {

constexpr int32_t kSpatialRebuildThreshold = 250;

// --- the lists -------------------------------------------------------------------------------------

// Unlinks an instance the chain holds.
void Chain_Remove(RoomInstanceChain* chain, CInstance* instance)
{
    (instance->previous != nullptr ? instance->previous->next : chain->first) = instance->next;
    (instance->next != nullptr ? instance->next->previous : chain->last) = instance->previous;
    instance->next = instance->previous = nullptr;
    --chain->count;
    Instance_LeaveList(instance);
}

// Unlinks the instance when the chain holds it (a search: for callers that
// do not know which list, if any, holds it).
bool Chain_Unlink(RoomInstanceChain* chain, CInstance* instance)
{
    for (CInstance* i = chain->first; i != nullptr; i = i->next)
        if (i == instance) {
            Chain_Remove(chain, instance);
            return true;
        }
    return false;
}

// An object that has no collision role itself but an ancestor with one
// takes part in collisions by descent.
void MarkCollisionByDescent(CObject* object)
{
    constexpr uint32_t kRoles = OBJECT_COLLISION_EVENTS | OBJECT_COLLISION_BY_DESCENT;
    if (object == nullptr || (object->flags & kRoles) != 0)
        return;
    for (const CObject* a = object->parent; a != nullptr; a = a->parent)
        if ((a->flags & kRoles) != 0) {
            object->flags |= OBJECT_COLLISION_BY_DESCENT;
            return;
        }
}

// Registration shared by the creation operations and CRoom_AddInstance: on
// the given layer, or by depth without one.
void Register(CRoom* room, CInstance* instance, CLayer* layer)
{
    GC_AddRootObject(instance);
    RoomChain_Append(&room->active, instance);
    Instance_AddToIdMap(instance);
    if (layer != nullptr)
        Layer_PlaceInstance(room, layer, instance);
    else
        Layer_AddInstance(room, instance);
    MarkCollisionByDescent(instance->object);
    instance->Compute_BoundingBox(true); // its entry in the spatial tree
}

CInstance* NewInstance(CRoom* room, float x, float y, int32_t object)
{
    auto* instance = new CInstance(x, y, Instance_NextId(), object, true);
    instance->CreatePhysicsObject(room);
    return instance;
}

// A managed instance made while the rollback session forbids it is still
// made; the script is told afterwards.
void CheckManaged(const CInstance* instance)
{
    const char* reason = nullptr;
    if ((instance->flags & INSTANCE_MANAGED) != 0 && Rollback_ManagedObjectGuard(&reason))
        Error_Report("Unable to create managed object during draw or destroy event and before the rollback start "
                     "event. %s",
                     reason);
}

// Out of the room for good: its list first (so that nothing the detach
// reaches finds it there), its layer, the id map, detached, no longer a root.
void FreeInstance(CRoom* room, RoomInstanceChain* chain, CInstance* instance, bool pendingLists)
{
    Chain_Remove(chain, instance);
    if (pendingLists)
        InstanceLists_Remove(instance);
    Layer_RemoveInstance(room, instance);
    Instance_RemoveFromIdMap(instance);
    CInstance_Detach(instance);
    GC_RemoveRootObject(instance);
}

template <class Keep>
void FreeChain(CRoom* room, RoomInstanceChain* chain, bool pendingLists, Keep&& keep)
{
    for (CInstance* i = chain->first; i != nullptr;) {
        CInstance* next = i->next;
        if (!keep(i))
            FreeInstance(room, chain, i, pendingLists);
        i = next;
    }
}

bool IsCarried(int32_t id, CInstance* const* carried, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (carried[i] != nullptr && carried[i]->id == id)
            return true;
    return false;
}

// An index moved past either end of [0, n) comes back once.
float WrapOnce(float index, int32_t n)
{
    if (index >= float(n))
        index -= float(n);
    else if (index < 0.0f)
        index += float(n);
    return index;
}

// A camera's view-projection or its inverse, brought up to date first.
bool CameraMatrix(int id, Matrix4* out, bool inverse)
{
    CCamera* c = Camera_Find(id);
    if (c == nullptr)
        return false;
    if (c->dirty)
        c->RebuildMatrices();
    *out = inverse ? c->invViewProjMat : c->viewProjMat;
    return true;
}

} // namespace

// --- instances entering the room -----------------------------------------------------------------

void CRoom_AddInstance(CRoom* room, CInstance* instance)
{
    if (room != nullptr && instance != nullptr)
        Register(room, instance, nullptr);
}

CInstance* CRoom_CreateInstance(CRoom* room, float x, float y, int32_t object)
{
    if (room == nullptr)
        return nullptr;
    CInstance* instance = NewInstance(room, x, y, object);
    Register(room, instance, nullptr);
    return instance;
}

CInstance* Room_CreateInstanceAtDepth(CRoom* room, float x, float y, int32_t depth, int32_t object)
{
    if (room == nullptr)
        return nullptr;
    CInstance* instance = NewInstance(room, x, y, object);
    instance->depth = float(depth);
    Register(room, instance, nullptr);
    CheckManaged(instance);
    return instance;
}

CInstance* Room_CreateInstanceOnLayer(CRoom* room, float x, float y, CLayer* layer, int32_t object)
{
    if (room == nullptr || layer == nullptr)
        return nullptr;
    CInstance* instance = NewInstance(room, x, y, object);
    instance->depth = float(layer->depth);
    Register(room, instance, layer);
    CheckManaged(instance);
    return instance;
}

void CRoom_CreatePlacedInstances(CRoom* room, const CRoom* source, CInstance* const* carried, int32_t carriedCount)
{
    if (room == nullptr || source == nullptr || !source->hasRecord || source->instanceRecords == nullptr)
        return;
    const RoomInstanceList* records = source->instanceRecords;
    room->createdIds.Clear();
    room->createdIds.Reserve(records->count);
    for (int32_t n = 0; n < records->count; ++n) {
        const RoomInstanceRecord* r = records->items[n];
        if (r == nullptr || r->objectIndex < 0 || IsCarried(r->id, carried, carriedCount))
            continue;
        auto* instance = new CInstance(float(r->x), float(r->y), r->id, r->objectIndex, true);
        instance->creationCode = CodeEntry_Get(r->creationCode);
        instance->preCreationCode = CodeEntry_Get(r->preCreateCode);
        instance->SetImageXScale(r->xscale);
        instance->SetImageYScale(r->yscale);
        instance->image_speed = r->imageSpeed;
        instance->image_index = float(r->imageIndex);
        instance->image_blend = r->colour & 0xFFFFFF;
        instance->RefreshPlainDrawFlag();
        instance->image_alpha = float(r->colour >> 24) / 255.0f;
        instance->RefreshPlainDrawFlag();
        instance->SetImageAngle(r->angle);
        CurrentEvent.objectIndex = r->objectIndex;
        instance->CreatePhysicsObject(room);
        Layer_PlaceInstance(room, Layer_Find(room, Layer_FindInstanceLayerId(room, r->id)), instance);
        GC_AddRootObject(instance);
        RoomChain_Append(&room->active, instance);
        Instance_AddToIdMap(instance);
        instance->Compute_BoundingBox(true);
        room->createdIds.Push(r->id);
    }
}

void CRoom_CloneTemplateInstances(CRoom* room, const CRoom* source)
{
    if (room == nullptr || source == nullptr)
        return;
    for (bool active : {true, false}) {
        RoomInstanceChain* chain = active ? &room->active : &room->deactivated;
        for (const CInstance* s = (active ? source->active : source->deactivated).first; s != nullptr; s = s->next) {
            auto* clone = new CInstance(0.0f, 0.0f, 0, -1, false);
            clone->CopyState(s, active);
            if (!active)
                clone->flags |= INSTANCE_ON_DEACTIVATED_LIST;
            GC_AddRootObject(clone);
            RoomChain_Append(chain, clone);
            Instance_AddToIdMap(clone);
        }
    }
}

// --- the lists ----------------------------------------------------------------------------------------

void CRoom_UpdateActiveLists(CRoom* room)
{
    if (room == nullptr)
        return;
    for (CInstance* i = room->deactivated.first; i != nullptr;) {
        CInstance* next = i->next;
        if ((i->flags & INSTANCE_DEACTIVATED) == 0) {
            Chain_Remove(&room->deactivated, i);
            RoomChain_Append(&room->active, i);
            i->flags &= ~INSTANCE_ON_DEACTIVATED_LIST;
            if (i->object != nullptr)
                i->object->AddInstance(i);
            Layer_ReorderInstanceElement(room, i);
        }
        i = next;
    }
    for (CInstance* i = room->active.first; i != nullptr;) {
        CInstance* next = i->next;
        if ((i->flags & INSTANCE_DEACTIVATED) != 0) {
            Chain_Remove(&room->active, i);
            RoomChain_Append(&room->deactivated, i);
            if (i->object != nullptr)
                i->object->RemoveInstance(i);
            i->flags |= INSTANCE_ON_DEACTIVATED_LIST;
            Layer_ReorderInstanceElement(room, i);
        }
        i = next;
    }
}

void CRoom_FreeDestroyedInstances(CRoom* room, bool nextFrame)
{
    if (room == nullptr)
        return;
    // The counts of pending destructions and of instances marked deleted
    // (Instance_PendingCounts): the core does not keep them yet, so they are
    // counted here in one walk.
    int32_t pending = 0, deleted = 0;
    for (const RoomInstanceChain* chain : {&room->active, &room->deactivated})
        for (const CInstance* i = chain->first; i != nullptr; i = i->next) {
            pending += (i->flags & INSTANCE_DESTROY_PENDING) != 0 && chain == &room->active;
            deleted += (i->flags & INSTANCE_DESTROYED) != 0;
        }
    if (pending > 0) {
        const int64_t limit = Runner_FrameNumber(nextFrame);
        for (CInstance* i = room->active.first; i != nullptr;) {
            CInstance* next = i->next;
            if ((i->flags & INSTANCE_DESTROY_PENDING) != 0 && i->destroyRequestFrame < limit) {
                Instance_Destroy(i, (i->flags & INSTANCE_DESTROY_RUNS_EVENT) != 0);
                ++deleted;
            }
            i = next;
        }
    }
    const bool many = deleted > kSpatialRebuildThreshold;
    if (many)
        RTree_Reset(); // cheaper than removing each entry
    if (deleted > 0)
        for (RoomInstanceChain* chain : {&room->active, &room->deactivated})
            FreeChain(room, chain, true, [](const CInstance* i) { return (i->flags & INSTANCE_DESTROYED) == 0; });
    if (many)
        RTree_Rebuild(false);
}

void CRoom_RemoveInstance(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr)
        return;
    GC_RemoveRootObject(instance);
    if (!Chain_Unlink(&room->deactivated, instance))
        Chain_Unlink(&room->active, instance);
}

void CRoom_UnlinkInstance(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr)
        return;
    Layer_RemoveInstance(room, instance);
    Instance_RemoveFromIdMap(instance);
    // Detached from its instance data but kept in its objects' lists.
    InstanceLists_Remove(instance);
    instance->DestroyPhysicsBody();
    instance->RemoveFromSpatialIndex();
    if (!Chain_Unlink(&room->active, instance))
        Chain_Unlink(&room->deactivated, instance);
}

void CRoom_FreeActiveInstances(CRoom* room)
{
    if (room != nullptr)
        FreeChain(room, &room->active, true, [](const CInstance*) { return false; });
}

void CRoom_FreeDeactivatedInstances(CRoom* room)
{
    if (room != nullptr)
        FreeChain(room, &room->deactivated, false, [](const CInstance*) { return false; });
}

void CRoom_FreeAllInstances(CRoom* room)
{
    CRoom_FreeActiveInstances(room);
    CRoom_FreeDeactivatedInstances(room);
}

void CRoom_FreeManagedInstances(CRoom* room)
{
    if (room == nullptr)
        return;
    FreeChain(room, &room->active, true, [](CInstance* i) {
        if ((i->flags & INSTANCE_MANAGED) == 0)
            return true;
        i->flags &= ~INSTANCE_PERSISTENT;
        return false;
    });
}

void CRoom_CleanUpOnGameEnd(CRoom* room)
{
    if (room == nullptr)
        return;
    for (CInstance* i = room->active.first; i != nullptr;) {
        CInstance* next = i->next;
        if ((i->flags & INSTANCE_PERSISTENT) != 0)
            Event_Perform(i, i, EVENT_CLEANUP, 0);
        i = next;
    }
}

void CRoom_ReleaseInstances(CRoom* room)
{
    if (room == nullptr)
        return;
    if (g_GameData.layeredMode) {
        auto cleanUp = [](RoomInstanceChain* chain, uint32_t skip) {
            for (CInstance* i = chain->first; i != nullptr;) {
                CInstance* next = i->next;
                if ((i->flags & skip) == 0) {
                    i->flags |= INSTANCE_DESTROY_EVENTS_RUN;
                    Event_Perform(i, i, EVENT_CLEANUP, 0);
                }
                i = next;
            }
        };
        // Never twice: a room released before it is deleted is not cleaned up again.
        constexpr uint32_t kSkip = INSTANCE_DESTROYED | INSTANCE_PERSISTENT | INSTANCE_DESTROY_EVENTS_RUN;
        cleanUp(&room->active, kSkip | INSTANCE_DEACTIVATED);
        cleanUp(&room->deactivated, kSkip);
    }
    for (int32_t n = 0; n < g_CarriedInstances.count; ++n)
        if (CInstance* carried = g_CarriedInstances.items[n])
            CRoom_UnlinkInstance(room, carried);
}

// --- once a step ----------------------------------------------------------------------------------------

void CRoom_ScrollBackgrounds(CRoom* room)
{
    if (room == nullptr)
        return;
    for (RoomBackground& b : room->backgrounds) {
        b.x += b.hspeed;
        b.y += b.vspeed;
    }
}

namespace {

// Whether an element of the run [from, to) of instance elements holds a deactivated instance.
bool AnyDeactivatedInstance(const CLayerElementBase* from, const CLayerElementBase* to)
{
    for (const CLayerElementBase* e = from; e != to; e = e->next) {
        const CInstance* i = static_cast<const CLayerInstanceElement*>(e)->instance;
        if (i != nullptr && (i->flags & INSTANCE_DEACTIVATED) != 0)
            return true;
    }
    return false;
}

} // namespace

void CRoom_ScrollLayers(CRoom* room)
{
    if (room == nullptr || !g_GameData.layeredMode)
        return;
    const float f = float(FrameTimer_GetFPS(&g_GameSpeedTimer));
    for (CLayer* layer = room->layerFirst; layer != nullptr; layer = layer->next) {
        layer->xOffset += layer->hSpeed;
        layer->yOffset += layer->vSpeed;
        if (layer->animatedCount == 0)
            continue;
        // Deactivated instances form the back of the list and nothing after the
        // first of them animates. Instance elements are only looked into when an
        // animated element follows them, so a layer of instances costs a walk of
        // its elements alone.
        CLayerElementBase* unchecked = nullptr; // the first instance element not yet looked into
        for (CLayerElementBase* e = layer->first; e != nullptr; e = e->next) {
            if (e->kind == kLayerElementInstance) {
                if (unchecked == nullptr)
                    unchecked = e;
                continue;
            }
            if (unchecked != nullptr) {
                if (AnyDeactivatedInstance(unchecked, e))
                    break;
                unchecked = nullptr;
            }
            switch (e->kind) {
            case kLayerElementBackground: {
                CLayerBackground* b = static_cast<CLayerBackgroundElement*>(e)->background;
                if (b == nullptr)
                    break;
                if (b->speedType == 1)
                    b->imageIndex += b->imageSpeed;
                else if (f != 0.0f)
                    b->imageIndex += b->imageSpeed / f;
                b->imageIndex = WrapOnce(b->imageIndex, Sprite_GetFrameCount(b->sprite));
                break;
            }
            case kLayerElementSprite: {
                auto* s = static_cast<CLayerSpriteElement*>(e);
                float speed;
                bool perGameFrame;
                if (g_LayerHooks.spriteElementSequenceAdvance != nullptr &&
                    g_LayerHooks.spriteElementSequenceAdvance(s))
                    break;
                if (f == 0.0f || g_UpdatePhaseHooks.spritePlayback == nullptr ||
                    !g_UpdatePhaseHooks.spritePlayback(s->sprite, &speed, &perGameFrame))
                    break;
                s->imageIndex += speed / (perGameFrame ? 1.0f : f) * s->imageSpeed;
                s->imageIndex = WrapOnce(s->imageIndex, Sprite_GetFrameCount(s->sprite));
                break;
            }
            case kLayerElementTilemap: {
                auto* t = static_cast<CLayerTilemapElement*>(e);
                const CBackgroundImage* tileset = Background_Get(t->tileset);
                // A tile set without animation timing (or a stopped game timer) does not animate.
                if (tileset == nullptr || tileset->frameTime <= 0 || tileset->framesPerTile <= 0 || f == 0.0f)
                    break;
                t->frame = std::fmod(t->frame + 1000000.0f / float(tileset->frameTime) / f,
                                     float(tileset->framesPerTile));
                break;
            }
            default:
                break;
            }
        }
    }
}

int32_t Sprite_GetFrameCount(int32_t sprite)
{
    SpriteShape shape;
    if (g_InstanceHooks.spriteShape == nullptr || !g_InstanceHooks.spriteShape(sprite, &shape))
        return 0;
    if (!shape.skeleton)
        return shape.frameCount;
    // A skeleton sprite counts the frames of its default animation.
    CSkeletonAnimInstance* state =
        g_InstanceHooks.skeletonCreate != nullptr ? g_InstanceHooks.skeletonCreate(sprite) : nullptr;
    if (state == nullptr)
        return 1;
    const int32_t frames =
        g_InstanceHooks.skeletonFrames != nullptr ? g_InstanceHooks.skeletonFrames(state, sprite) : 1;
    if (g_InstanceHooks.skeletonFree != nullptr)
        g_InstanceHooks.skeletonFree(state);
    return frames;
}

// --- hooks ----------------------------------------------------------------------------------------------

namespace {

// A shown view's area for the outside and boundary view events.
bool RoomViewShape(const CRoom* room, int32_t n, EventViewShape* out)
{
    if (!room->viewsEnabled || !room->views[n].visible)
        return false;
    const RoomView& view = room->views[n];
    *out = EventViewShape{};
    if (g_GameData.header.version > 1) {
        CCamera* camera = Camera_Find(view.camera);
        if (camera == nullptr) {
            out->kind = EventViewShape::NoCamera;
            return true;
        }
        if (camera->dirty)
            camera->UpdateFollow();
        const Matrix4& m = camera->invViewProjMat;
        constexpr float kClip[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        out->kind = EventViewShape::Camera;
        for (int k = 0; k < 4; ++k) {
            out->corners[k][0] = kClip[k][0] * m.at(0, 0) + kClip[k][1] * m.at(1, 0) + m.at(3, 0);
            out->corners[k][1] = kClip[k][0] * m.at(0, 1) + kClip[k][1] * m.at(1, 1) + m.at(3, 1);
        }
        return true;
    }
    out->viewX = view.viewX;
    out->viewY = view.viewY;
    out->viewWidth = view.viewWidth;
    out->viewHeight = view.viewHeight;
    out->angle = view.angle;
    return true;
}

} // namespace

void RunningRoom_InstallHooks()
{
    g_RunStateHooks.currentRoom = &g_RunRoom;
    g_RunStateHooks.init = GameVariables_Start;
    g_RunStateHooks.free = GameVariables_Reset;
    InstanceHooks& h = g_InstanceHooks;
    h.currentRoom = &g_RunRoom;
    h.activeFirst = []() -> CInstance* { return g_RunRoom != nullptr ? g_RunRoom->active.first : nullptr; };
    h.deactivatedFirst = []() -> CInstance* { return g_RunRoom != nullptr ? g_RunRoom->deactivated.first : nullptr; };
    h.roomRemoveInstance = [](CInstance* i) { CRoom_RemoveInstance(g_RunRoom, i); };
    h.layerUsable = [](int32_t id) {
        const CLayer* l = Layer_Find(g_RunRoom, id);
        return l != nullptr && !l->createdOnDemand;
    };
    h.layerExists = [](int32_t id) { return Layer_Find(g_RunRoom, id) != nullptr; };
    h.layerRemoveInstance = [](CInstance* i) { Layer_RemoveInstance(g_RunRoom, i); };
    h.layerPlaceInstance = [](CInstance* i, int32_t id) { Layer_PlaceInstance(g_RunRoom, Layer_Find(g_RunRoom, id), i); };
    h.roomPersistent = [](const CRoom* room) { return room->persistent; };
    h.roomSize = [](const CRoom* room, float* width, float* height) {
        *width = float(room->width);
        *height = float(room->height);
    };
    h.roomCreateAtDepth = Room_CreateInstanceAtDepth;
    h.roomFindLayer = [](CRoom* room, const char* name, int32_t id) {
        return name != nullptr ? Layer_FindByName(room, name) : Layer_Find(room, id);
    };
    h.roomCreateOnLayer = Room_CreateInstanceOnLayer;
    h.roomAddInstance = CRoom_AddInstance;
    // The room's lists follow the instances' flags at every update
    // (CRoom_UpdateActiveLists walks them whole), so there is no mark to set.
    h.activeListsChanged = [] {};

    LayerHooks& l = g_LayerHooks;
    l.instanceFind = Instance_FindById;
    l.instanceFlags = [](const CInstance* i) { return i->flags; };
    l.instanceLayerId = [](const CInstance* i) { return (i->flags & INSTANCE_ON_LAYER) != 0 ? i->layer : -1; };
    l.instanceSetLayer = [](CInstance* i, int32_t id) {
        i->layer = id;
        i->flags = id != -1 ? i->flags | INSTANCE_ON_LAYER : i->flags & ~INSTANCE_ON_LAYER;
    };
    // The layer scripts' self: a bare instance of the internal object, never in
    // a room, rooted while held so that no collection takes it between uses.
    l.scriptInstanceCreate = [] {
        auto* instance = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
        GC_AddRootObject(instance);
        return instance;
    };
    l.scriptInstanceRelease = [](CInstance* instance) { GC_RemoveRootObject(instance); };
    // Removing an instance element (or its layer) destroys the instance with its Destroy event.
    l.instanceDestroy = [](int32_t id) { Instance_DestroyTarget(nullptr, nullptr, id, true, false); };
    g_ErrorHooks.currentRoomName = []() -> const char* {
        return g_RunRoom != nullptr ? Room_GetName(g_RunnerGameState.roomIndex) : nullptr;
    };

    g_RoomSwitchHooks.createLayerSequences = [] { CRoom_CreateLayerSequences(g_RunRoom); };
    // The end of a game puts the default cursor and the drawing state back.
    g_RoomSwitchHooks.setDefaultCursor = [] { Window_SetCursor(0); };
    g_RoomSwitchHooks.drawResetState = Draw_ResetState;
    g_UpdatePhaseHooks.layerDepthChange = [](CInstance* i) { Layer_OnInstanceDepthChange(g_RunRoom, i); };
    UpdatePhaseHooks& u = g_UpdatePhaseHooks;
    u.roomSpeed = [](const CRoom* room) { return room->speed; };
    u.roomHasPhysics = [](const CRoom* room) { return room->physicsWorld != nullptr; };
    u.roomUpdateActiveLists = CRoom_UpdateActiveLists;
    u.roomScrollLayers = CRoom_ScrollLayers;
    g_EventPhaseHooks.roomView = RoomViewShape;

    // The loader's camera resets (layered games only) and the window's view mappings.
    g_GameLoadHooks.cameraFreeAll = Camera_FreeAll;
    g_GameLoadHooks.cameraCreateDefault = [] { Camera_CreateDefault(); };
    g_WindowNeighbours.cameraInvViewProj = [](int id, Matrix4* out) { return CameraMatrix(id, out, true); };
    g_WindowNeighbours.cameraViewProj = [](int id, Matrix4* out) { return CameraMatrix(id, out, false); };
}
