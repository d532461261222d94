#include "core/instance.h"

#include "code/calls.h"
#include "core/game_data.h"
#include "core/objects.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/code_hooks.h"
#include "value/ibuffer.h"
#include "value/object_runtime.h"
#include "value/value_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

PendingInstanceLists g_PendingInstances;
InstanceHooks g_InstanceHooks{};
uint64_t g_QueryStateChanges = 1; // above every count a memo starts with (0)

namespace {

int32_t g_LastInstanceId = 0;
CHashIntMap<CInstance*> g_InstanceIds;
TBObjectBase* g_InstancePrototype = nullptr;

// The shared prototype forgets itself when the collector deletes it (a
// collector reset), so that the next instance makes a new one.
struct CInstancePrototype : TBObjectBase {
    CInstancePrototype() : TBObjectBase(0, kMemberKindUnset) {}
    ~CInstancePrototype() override
    {
        if (g_InstancePrototype == this)
            g_InstancePrototype = nullptr;
    }
};

void ListsChanged()
{
    if (g_InstanceHooks.activeListsChanged != nullptr)
        g_InstanceHooks.activeListsChanged();
}

bool SpriteShapeOf(int32_t sprite, SpriteShape* shape)
{
    return g_InstanceHooks.spriteShape != nullptr && g_InstanceHooks.spriteShape(sprite, shape);
}

void FreeSkeleton(CSkeletonAnimInstance*& state)
{
    if (state != nullptr && g_InstanceHooks.skeletonFree != nullptr)
        g_InstanceHooks.skeletonFree(state);
    state = nullptr;
}

// The 13 motion fields from `x` to `vspeed`, in the order copies and saves take them.
constexpr float CInstance::*kMotionFields[] = {
    &CInstance::x,         &CInstance::y,        &CInstance::xstart,   &CInstance::ystart,
    &CInstance::xprevious, &CInstance::yprevious, &CInstance::direction, &CInstance::speed,
    &CInstance::friction,  &CInstance::gravity_direction, &CInstance::gravity, &CInstance::hspeed,
    &CInstance::vspeed,
};

// The saved form's typed writes and reads.
void Put(IBuffer* buffer, int type, double value)
{
    RValue v;
    RValue_FromReal(&v, value);
    buffer->WriteTyped(type, &v);
}

bool Get(IBuffer* buffer, int type, double* out)
{
    RValue v;
    RValue_Set(&v, KIND_UNDEFINED, 0);
    if (buffer->ReadTyped(type, &v) != 0)
        return false;
    *out = RValue_ToReal(&v);
    RValue_FreeIfRef(&v);
    return true;
}

} // namespace

// --- construction and teardown ---------------------------------------------------------------

CInstance::CInstance(float x0, float y0, int32_t instanceId, int32_t objectIndex, bool addToObjectLists)
    : TBObjectBase(0, kMemberKindUnset), creationStep(StepCounter), object_index(objectIndex), x(x0), y(y0),
      xprevious(x0), yprevious(y0), id(instanceId), xstart(x0), ystart(y0)
{
    std::fill(std::begin(alarm), std::end(alarm), -1);
    candidateLink = InstanceListLink{&candidateLink, &candidateLink, nullptr};
    movedLink = InstanceListLink{&movedLink, &movedLink, nullptr};
    SetObject(objectIndex, addToObjectLists);
    objectKind = kObjectKindInstance;
    GC_EnterObject(this);
    prototype = Instance_GetPrototype();
    GC_WriteBarrier(this, prototype);
}

CInstance::~CInstance()
{
    Detach();
    delete pathState;
    pathState = nullptr;
    sequenceInstance = nullptr;
    // The base destructor gives back the collector-table slot and clears the weak references.
}

void CInstance::Detach()
{
    InstanceLists_Remove(this);
    DestroyPhysicsBody();
    RemoveFromSpatialIndex();
    if (objectNodes != nullptr)
        ObjectLists_Leave(this);
    FreeSkeleton(skeleton);
    Instance_RemoveFromIdMap(this);
    Instance_LeaveList(this);
}

void CInstance_Detach(CInstance* instance)
{
    if (instance != nullptr)
        instance->Detach();
}

bool CInstance::Mark(uint32_t* bitmap, int bits)
{
    if (!TBObjectBase::Mark(bitmap, bits))
        return false;
    if (sequenceInstance != nullptr)
        GC_MarkPush(sequenceInstance, false);
    return true;
}

void CInstance::ClearWeakRefs()
{
    Detach();
    TBObjectBase::ClearWeakRefs();
}

TBObjectBase* Instance_GetPrototype()
{
    if (g_InstancePrototype == nullptr) {
        auto* p = new CInstancePrototype();
        GC_EnterObject(p);
        Struct_InitObjectPtr(p);
        p->className = "[[Instance]]";
        GC_AddRootObject(p);
        g_InstancePrototype = p;
    }
    return g_InstancePrototype;
}

// --- object binding ----------------------------------------------------------------------------

void CInstance::SetSolid(bool on)
{
    if (on) {
        flags |= INSTANCE_SOLID | INSTANCE_BBOX_DIRTY;
        RefreshCollisionList();
        return;
    }
    flags &= ~INSTANCE_SOLID;
    // Instances of objects that take part in collisions stay in the index.
    const bool collides =
        object != nullptr && (object->flags & (OBJECT_COLLISION_EVENTS | OBJECT_COLLISION_BY_DESCENT)) != 0;
    if (!collides && !CollideAllMode)
        RemoveFromSpatialIndex();
}

namespace {

// What binding takes from the bound object after the mask and depth: solid
// with the spatial index, visible, persistent, managed (a change keeps it)
// and the sprite; the box is then out of date.
void TakeObjectSettings(CInstance* i, bool withManaged)
{
    const CObject* o = i->object;
    i->SetSolid((o->flags & OBJECT_SOLID) != 0);
    auto follow = [i, o](uint32_t objectFlag, uint32_t instanceFlag) {
        i->flags = (o->flags & objectFlag) != 0 ? i->flags | instanceFlag : i->flags & ~instanceFlag;
    };
    follow(OBJECT_VISIBLE, INSTANCE_VISIBLE);
    follow(OBJECT_PERSISTENT, INSTANCE_PERSISTENT);
    if (withManaged)
        follow(OBJECT_MANAGED, INSTANCE_MANAGED);
    i->SetSprite(o->spriteIndex);
    i->flags |= INSTANCE_BBOX_DIRTY;
    i->RefreshCollisionList();
}

} // namespace

void CInstance::SetObject(int32_t objectIndex, bool addToObjectLists)
{
    if (objectNodes != nullptr)
        ObjectLists_Leave(this);
    object_index = objectIndex == -1 ? 0 : objectIndex;
    object = Object_Lookup(objectIndex);
    if (object == nullptr)
        return;
    if (addToObjectLists)
        object->AddInstance(this);
    mask_index = object->maskIndex;
    depth = float(object->depth);
    TakeObjectSettings(this, true);
}

void CInstance::ChangeObject(int32_t objectIndex)
{
    if ((flags & INSTANCE_OBJECT_CHANGE_PENDING) == 0) {
        g_PendingInstances.objectChange.Push(this);
        flags |= INSTANCE_OBJECT_CHANGE_PENDING;
    }
    if (previousObject == nullptr)
        previousObject = object;
    object_index = objectIndex == -1 ? 0 : objectIndex;
    object = Object_Lookup(objectIndex);
    if (object == nullptr)
        return;
    mask_index = object->maskIndex;
    // Games with layers keep the depth: the instance stays on its layer.
    if (!g_GameData.layeredMode) {
        depth = float(object->depth);
        InstanceList_AddOnce(&g_PendingInstances.depthChange, this);
    }
    TakeObjectSettings(this, false);
    DestroyPhysicsBody();
    if (object->usesPhysics && g_InstanceHooks.currentRoom != nullptr)
        CreatePhysicsObject(*g_InstanceHooks.currentRoom);
}

void CInstance::CommitObjectChange()
{
    if (objectNodes != nullptr)
        ObjectLists_Leave(this);
    previousObject = nullptr;
    if (object != nullptr)
        object->AddInstance(this);
    flags &= ~INSTANCE_OBJECT_CHANGE_PENDING;
}

// --- sprite, image, alarms -----------------------------------------------------------------------

void CInstance::SetSprite(int32_t sprite)
{
    if (sprite == sprite_index)
        return;
    FreeSkeleton(skeleton);
    lastFrameCount = -1.0f;
    sprite_index = sprite;
    SpriteShape shape{};
    const bool exists = SpriteShapeOf(sprite, &shape);
    if (exists && shape.skeleton && g_InstanceHooks.skeletonCreate != nullptr) {
        skeleton = g_InstanceHooks.skeletonCreate(sprite);
        Instance_NoteMotion(this);
    }
    const int32_t frames = exists ? shape.frameCount : 0;
    if (int32_t(image_index) >= frames) {
        image_index = 0.0f;
        float head;
        if (exists && g_InstanceHooks.spriteFirstFrameKey != nullptr && g_InstanceHooks.spriteFirstFrameKey(sprite, &head))
            sequenceHead = head;
    }
    flags |= INSTANCE_BBOX_DIRTY;
    RefreshCollisionList();
}

int32_t CInstance::GetImageNumber()
{
    SpriteShape shape{};
    if (!SpriteShapeOf(sprite_index, &shape))
        return 0;
    if (shape.skeleton && skeleton != nullptr && g_InstanceHooks.skeletonFrames != nullptr)
        return g_InstanceHooks.skeletonFrames(skeleton, sprite_index);
    return shape.frameCount;
}

bool CInstance::ReleaseSkeleton()
{
    if (skeleton == nullptr)
        return false;
    SpriteShape shape{};
    if (!SpriteShapeOf(sprite_index, &shape) || !shape.skeleton)
        FreeSkeleton(skeleton);
    return skeleton != nullptr;
}

CSkeletonAnimInstance* Instance_GetCollisionMask(CInstance* instance)
{
    instance->ReleaseSkeleton();
    SpriteShape shape{};
    if (instance->skeleton == nullptr && SpriteShapeOf(instance->sprite_index, &shape) && shape.skeleton &&
        g_InstanceHooks.skeletonCreate != nullptr) {
        instance->skeleton = g_InstanceHooks.skeletonCreate(instance->sprite_index);
        Instance_NoteMotion(instance);
    }
    return instance->skeleton;
}

float Instance_GetImageIndex(TBObjectBase* self)
{
    CInstance* instance = Instance_From(self);
    if (instance == nullptr)
        return 0.0f;
    SpriteShape shape{};
    if (instance->ReleaseSkeleton() && SpriteShapeOf(instance->sprite_index, &shape)) {
        const int32_t n = g_InstanceHooks.skeletonFrames != nullptr
                              ? g_InstanceHooks.skeletonFrames(instance->skeleton, instance->sprite_index)
                              : shape.frameCount;
        const float m = instance->lastFrameCount;
        if (n > 0 && m > 0.0f && m != float(n))
            instance->image_index = instance->image_index * float(n) / m;
        instance->lastFrameCount = float(n);
    }
    return instance->image_index;
}

float Instance_GetDrawDepth(TBObjectBase* self)
{
    if (const CInstance* instance = Instance_From(self))
        return instance->depth;
    return g_InstanceHooks.drawDepth != nullptr ? g_InstanceHooks.drawDepth() : 0.0f;
}

int32_t CInstance::GetAlarm(int32_t n) const
{
    return uint32_t(n) < uint32_t(kAlarmCount) ? alarm[n] : -1;
}

void CInstance::SetAlarm(int32_t n, int32_t value)
{
    if (uint32_t(n) < uint32_t(kAlarmCount))
        alarm[n] = value;
}

// --- activation ------------------------------------------------------------------------------------

void CInstance::Deactivate()
{
    if ((flags & INSTANCE_ON_DEACTIVATED_LIST) == 0)
        InstanceList_AddOnce(&g_PendingInstances.activation, this);
    const uint32_t old = flags;
    flags |= INSTANCE_DEACTIVATED;
    if (flags != old)
        ListsChanged();
}

void CInstance::Activate()
{
    if ((flags & INSTANCE_ON_DEACTIVATED_LIST) != 0)
        InstanceList_AddOnce(&g_PendingInstances.activation, this);
    if ((flags & INSTANCE_DEACTIVATED) != 0)
        RefreshCollisionList();
    const uint32_t old = flags;
    flags &= ~INSTANCE_DEACTIVATED;
    if (flags != old)
        ListsChanged();
}

void CInstance::SetDeactivated(bool on)
{
    if (!on && (flags & INSTANCE_DEACTIVATED) != 0)
        RefreshCollisionList();
    const uint32_t old = flags;
    flags = on ? flags | INSTANCE_DEACTIVATED : flags & ~INSTANCE_DEACTIVATED;
    if (flags != old)
        ListsChanged();
}

// --- copy ------------------------------------------------------------------------------------------

void CInstance::CopyState(const CInstance* source, bool addToObjectLists)
{
    if (objectNodes != nullptr)
        ObjectLists_Leave(this);
    lastFrameCount = -1.0f;
    id = source->id;
    sprite_index = source->sprite_index;
    sequenceHead = source->sequenceHead;
    sequenceSpeedScale = source->sequenceSpeedScale;
    image_index = source->image_index;
    image_speed = source->image_speed;
    image_xscale = source->image_xscale;
    image_yscale = source->image_yscale;
    image_angle = source->image_angle;
    image_alpha = source->image_alpha;
    image_blend = source->image_blend;
    mask_index = source->mask_index;
    depth = source->depth;
    for (float CInstance::*field : kMotionFields)
        this->*field = source->*field;
    flags = (flags & ~INSTANCE_BBOX_DIRTY) | (source->flags & INSTANCE_BBOX_DIRTY);
    if ((flags & INSTANCE_BBOX_DIRTY) != 0)
        RefreshCollisionList();
    bbox_left = source->bbox_left;
    bbox_top = source->bbox_top;
    bbox_right = source->bbox_right;
    bbox_bottom = source->bbox_bottom;
    object_index = source->object_index;
    object = source->object;
    if (addToObjectLists && object != nullptr)
        object->AddInstance(this);
    std::memcpy(alarm, source->alarm, sizeof alarm);

    // Own variables: a fresh map, each value copied with its references.
    TBObjectBase* keptPrototype = prototype;
    TBObjectBase_ReleaseMembers(this, false, nullptr);
    prototype = keptPrototype;
    TBObjectBase_CreateMemberMap(this);
    if (TBObjectBase_HasMembers(source)) {
        GCContextScope scope(this);
        TBObjectBase_ForEachMember(source, [this](const MemberMap::Entry& e) {
            RValue* cell = GetOwnMemberRef(e.key);
            RValue_FreeIfRef(cell);
            RValue_CopyInit(cell, e.value);
        });
    }
    flags = source->flags;
    if (const PathTimelineState* p = source->pathState) {
        PathTimelineState* q = PathState();
        q->path_index = p->path_index;
        q->path_position = std::clamp(p->path_position, 0.0f, 1.0f);
        q->path_speed = p->path_speed;
        q->path_scale = p->path_scale;
        q->path_orientation = p->path_orientation;
        q->path_endaction = p->path_endaction;
        q->path_positionprevious = std::clamp(p->path_positionprevious, 0.0f, 1.0f);
        q->timeline_index = p->timeline_index;
        q->timelinePrevious = p->timelinePrevious;
        q->timeline_position = p->timeline_position;
        q->timeline_speed = p->timeline_speed;
    }
    creationCode = source->creationCode;
    preCreationCode = source->preCreationCode;
    FreeSkeleton(skeleton);
    if (source->skeleton != nullptr && g_InstanceHooks.skeletonCopy != nullptr)
        skeleton = g_InstanceHooks.skeletonCopy(source->skeleton);
    layer = source->layer;
    Instance_NoteMotion(this);
}

// --- saved state -----------------------------------------------------------------------------------

void CInstance::WriteToBuffer(IBuffer* buffer)
{
    if ((flags & INSTANCE_BBOX_DIRTY) != 0)
        Compute_BoundingBox(true);
    Put(buffer, BUFFER_S32, id);
    Put(buffer, BUFFER_U32, flags);
    Put(buffer, BUFFER_S32, object_index);
    Put(buffer, BUFFER_S32, sprite_index);
    for (float f : {image_index, image_speed, image_xscale, image_yscale, image_angle, image_alpha})
        Put(buffer, BUFFER_F32, f);
    Put(buffer, BUFFER_U32, image_blend);
    Put(buffer, BUFFER_S32, mask_index);
    Put(buffer, BUFFER_F32, depth);
    for (float CInstance::*field : kMotionFields)
        Put(buffer, BUFFER_F32, this->*field);
    for (float f : {bbox_left, bbox_right, bbox_top, bbox_bottom})
        Put(buffer, BUFFER_F32, f);
    Put(buffer, BUFFER_S32, (flags & INSTANCE_PERSISTENT) != 0 ? 1 : 0);
    for (int32_t a : alarm)
        Put(buffer, BUFFER_S32, a);
    Put(buffer, BUFFER_S32, pathState != nullptr ? 1 : 0);
    if (const PathTimelineState* p = pathState) {
        Put(buffer, BUFFER_S32, p->path_index);
        for (float f : {p->path_position, p->path_positionprevious, p->path_speed, p->path_scale, p->path_orientation})
            Put(buffer, BUFFER_F32, f);
        Put(buffer, BUFFER_S32, p->path_endaction);
        Put(buffer, BUFFER_F32, p->pathOriginX);
        Put(buffer, BUFFER_F32, p->pathOriginY);
        Put(buffer, BUFFER_S32, p->timeline_index);
        for (float f : {p->timelinePrevious, p->timeline_position, p->timeline_speed})
            Put(buffer, BUFFER_F32, f);
    }
    Put(buffer, BUFFER_S32, layer);
    Put(buffer, BUFFER_S32, members != nullptr ? members->used : 0);
    if (members != nullptr)
        members->ForEach([buffer](const MemberMap::Entry& e) {
            Put(buffer, BUFFER_S32, e.key);
            RValue_WriteToBuffer(e.value, buffer);
        });
}

bool CInstance::ReadFromBuffer(IBuffer* buffer, bool addToObjectLists)
{
    double v[26];
    auto read = [buffer, &v](std::initializer_list<int> types) {
        int i = 0;
        for (int type : types)
            if (!Get(buffer, type, &v[i++]))
                return false;
        return true;
    };
    if (!read({BUFFER_S32, BUFFER_U32, BUFFER_S32, BUFFER_S32}))
        return false;
    id = int32_t(v[0]);
    const uint32_t stored = uint32_t(v[1]);
    // Binding sets visible, solid, persistent and managed from the object:
    // the stored flags are applied after it, so that they come back as saved.
    SetObject(int32_t(v[2]), addToObjectLists && (stored & INSTANCE_DEACTIVATED) == 0);
    flags = (stored & ~INSTANCE_ON_LAYER) | (flags & INSTANCE_ON_LAYER);
    sprite_index = int32_t(v[3]);
    lastFrameCount = -1.0f;
    if (!read({BUFFER_F32, BUFFER_F32, BUFFER_F32, BUFFER_F32, BUFFER_F32, BUFFER_F32, BUFFER_U32, BUFFER_S32,
               BUFFER_F32}))
        return false;
    image_index = float(v[0]);
    image_speed = float(v[1]);
    image_xscale = float(v[2]);
    image_yscale = float(v[3]);
    image_angle = float(v[4]);
    image_alpha = float(v[5]);
    image_blend = uint32_t(v[6]);
    mask_index = int32_t(v[7]);
    depth = float(v[8]);
    for (float CInstance::*field : kMotionFields) {
        if (!Get(buffer, BUFFER_F32, &v[0]))
            return false;
        this->*field = float(v[0]);
    }
    Instance_NoteMotion(this);
    if (!read({BUFFER_F32, BUFFER_F32, BUFFER_F32, BUFFER_F32, BUFFER_S32}))
        return false;
    bbox_left = float(v[0]);
    bbox_right = float(v[1]);
    bbox_top = float(v[2]);
    bbox_bottom = float(v[3]);
    flags = v[4] != 0 ? flags | INSTANCE_PERSISTENT : flags & ~INSTANCE_PERSISTENT;
    for (int32_t& a : alarm) {
        if (!Get(buffer, BUFFER_S32, &v[0]))
            return false;
        a = int32_t(v[0]);
    }
    if (!Get(buffer, BUFFER_S32, &v[0]))
        return false;
    if (v[0] != 0) {
        if (!read({BUFFER_S32, BUFFER_F32, BUFFER_F32, BUFFER_F32, BUFFER_F32, BUFFER_F32, BUFFER_S32, BUFFER_F32,
                   BUFFER_F32, BUFFER_S32, BUFFER_F32, BUFFER_F32, BUFFER_F32}))
            return false;
        SetPathIndex(int32_t(v[0]));
        SetPathPosition(float(v[1]));
        SetPathPositionPrevious(float(v[2]));
        SetPathSpeed(float(v[3]));
        SetPathScale(float(v[4]));
        SetPathOrientation(float(v[5]));
        SetPathEndAction(int32_t(v[6]));
        SetPathOriginX(float(v[7]));
        SetPathOriginY(float(v[8]));
        SetTimelineIndex(int32_t(v[9]));
        SetTimelinePrevious(float(v[10]));
        SetTimelinePosition(float(v[11]));
        SetTimelineSpeed(float(v[12]));
    }
    if (!read({BUFFER_S32, BUFFER_S32}))
        return false;
    layer = int32_t(v[0]);
    const int32_t count = int32_t(v[1]);
    GCContextScope scope(this);
    for (int32_t i = 0; i < count; ++i) {
        if (!Get(buffer, BUFFER_S32, &v[0]))
            return false;
        if (!RValue_ReadFromBuffer(GetOwnMemberRef(int32_t(v[0])), buffer))
            return false;
    }
    return true;
}

// --- physics -----------------------------------------------------------------------------------------

void CInstance::CreatePhysicsObject(CRoom* room)
{
    const InstanceHooks& h = g_InstanceHooks;
    SpriteShape shape{};
    if (object == nullptr || !object->usesPhysics || !SpriteShapeOf(sprite_index, &shape) ||
        h.physicsWorld == nullptr || h.physicsBind == nullptr)
        return;
    float k = 0.0f;
    PhysicsWorld* world = h.physicsWorld(room, &k);
    if (world == nullptr)
        return;
    const int32_t n = object->vertexCount;
    if (n <= 0) {
        DebugLogConsole.Output("Physics data with no vertices found, ignoring\n");
        return;
    }
    const char* name = Object_GetName(object->index);
    PhysicsFixtureDef fixture{};
    std::vector<float> points;
    const PhysicsVertex* v = object->vertices;
    if (object->shape == 0) {
        if (n < 2) {
            Error_Report("Corrupt shape data for %s\n", name);
            return;
        }
        if (std::fabs(image_xscale - image_yscale) >= 0.0001f) {
            Error_Report("Image scale for physics object using circle collision should not vary across axes: %s\n",
                         name);
            return;
        }
        fixture.radius = k * v[1].x * image_xscale;
        fixture.offsetX = -v[0].x * image_xscale;
        fixture.offsetY = -v[0].y * image_xscale;
    } else {
        const bool reverse = image_xscale * image_yscale < 0.0f;
        points.reserve(size_t(n) * 2);
        for (int32_t i = 0; i < n; ++i) {
            const PhysicsVertex& p = v[reverse ? n - 1 - i : i];
            points.push_back(k * p.x * image_xscale);
            points.push_back(k * p.y * image_yscale);
        }
        fixture.vertices = points.data();
        fixture.vertexCount = n;
    }
    fixture.shape = object->shape;
    fixture.density = object->density;
    fixture.restitution = object->restitution;
    fixture.friction = object->friction;
    fixture.collisionGroup = object->collisionGroup;
    fixture.linearDamping = object->linearDamping;
    fixture.angularDamping = object->angularDamping;
    fixture.sensor = object->sensor;
    fixture.awake = object->awake;
    fixture.kinematic = object->kinematic;
    physicsBody = h.physicsBind(world, this, fixture);
}

void CInstance::RebuildPhysicsObject(CRoom* room)
{
    DestroyPhysicsBody();
    if (object != nullptr && object->usesPhysics)
        CreatePhysicsObject(room);
}

void CInstance::DestroyPhysicsBody()
{
    if (physicsBody != nullptr && g_InstanceHooks.physicsDestroy != nullptr)
        g_InstanceHooks.physicsDestroy(this, physicsBody);
    physicsBody = nullptr;
}

// --- ids ---------------------------------------------------------------------------------------------

void Instance_SetLastId(int32_t id)
{
    g_LastInstanceId = id;
}

int32_t Instance_LastId()
{
    return g_LastInstanceId;
}

int32_t Instance_NextId()
{
    return ++g_LastInstanceId;
}

CInstance* Instance_FindById(int32_t id)
{
    if (id < 0)
        return nullptr;
    const auto* e = g_InstanceIds.Find(id);
    return e != nullptr ? e->value : nullptr;
}

void Instance_AddToIdMap(CInstance* instance)
{
    g_InstanceIds.Insert(instance->id, instance);
}

void Instance_RemoveFromIdMap(CInstance* instance)
{
    if (Instance_FindById(instance->id) == instance)
        g_InstanceIds.Remove(instance->id);
}

int32_t Instance_IdMapCount()
{
    return g_InstanceIds.used;
}

void Instance_ClearIdMap()
{
    g_InstanceIds.Clear();
}

void Instance_DeleteAll()
{
    while (g_InstanceIds.used > 0) {
        CInstance* first = nullptr;
        g_InstanceIds.ForEach([&first](const CHashIntMap<CInstance*>::Entry& e) {
            if (first == nullptr)
                first = e.value;
        });
        Instance_RemoveFromIdMap(first);
        delete first;
    }
}

// --- hooks of the layers below --------------------------------------------------------------------

namespace {

void LiveRoomInstances(CGrowList<TBObjectBase*>* out)
{
    for (CInstance* i = g_InstanceHooks.activeFirst != nullptr ? g_InstanceHooks.activeFirst() : nullptr; i != nullptr;
         i = i->next)
        if (i->IsLive())
            out->Push(i);
}

TBObjectBase* LiveInstanceById(int32_t id)
{
    CInstance* i = Instance_FindById(id);
    return i != nullptr && i->IsLive() ? i : nullptr;
}

void LiveObjectInstances(int32_t objectIndex, CGrowList<TBObjectBase*>* out)
{
    if (const CObject* o = Object_Lookup(objectIndex))
        for (const SLinkedListNode* n = o->allInstances.head; n != nullptr; n = n->next)
            if (n->item->IsLive())
                out->Push(n->item);
    for (const CGrowList<CInstance*>* list : {&g_PendingInstances.objectChange, &g_PendingInstances.activation})
        for (int32_t k = 0; k < list->count; ++k) {
            CInstance* i = (*list)[k];
            if (i->IsLive() && (i->object_index == objectIndex || Object_IsAncestor(i->object_index, objectIndex)))
                out->Push(i);
        }
}

} // namespace

void Instances_InstallHooks()
{
    g_ValueCodeHooks.instanceId = [](TBObjectBase* o) { return static_cast<CInstance*>(o)->id; };
    g_WithHooks.roomInstances = LiveRoomInstances;
    g_WithHooks.findInstance = LiveInstanceById;
    g_WithHooks.objectInstances = LiveObjectInstances;
    // The first instance or struct a target names, as the target iterator finds it.
    g_ObjectRuntimeHooks.targetGetFirst = [](TBObjectBase* self, TBObjectBase* other, int target) {
        TargetIterator it;
        TargetIterator_Init(&it, target, self, other, false);
        return TargetIterator_Next(&it);
    };
}

// --- pending lists -----------------------------------------------------------------------------------

void InstanceLists_Init()
{
    g_PendingInstances.objectChange.Clear();
    g_PendingInstances.depthChange.Clear();
    g_PendingInstances.objectChange.Reserve(32);
    g_PendingInstances.depthChange.Reserve(32);
    g_PendingInstances.activation.Reserve(32);
}

void InstanceList_AddOnce(CGrowList<CInstance*>* list, CInstance* instance)
{
    for (int32_t i = 0; i < list->count; ++i)
        if ((*list)[i] == instance)
            return;
    list->Push(instance);
}

void InstanceLists_Remove(CInstance* instance)
{
    auto removeAll = [instance](CGrowList<CInstance*>& list) {
        int32_t kept = 0;
        for (int32_t i = 0; i < list.count; ++i)
            if (list[i] != instance)
                list[kept++] = list[i];
        list.count = kept;
    };
    PendingInstanceLists& p = g_PendingInstances;
    const bool activationPending = p.activation.count > 0;
    removeAll(p.activation);
    if (activationPending && g_InstanceHooks.roomRemoveInstance != nullptr)
        g_InstanceHooks.roomRemoveInstance(instance);
    removeAll(p.depthChange);
    removeAll(p.objectChange);
}
