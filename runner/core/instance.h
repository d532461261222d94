// Instances: the live instances of objects in the running game. An instance
// is a collector object (object kind 1) whose own variables live in its
// member map; its built-in state (position, motion, image, bounding box,
// alarms, path and timeline state) lives in the fields below, which the
// built-in instance variables read and write. Also the instance ids with
// their map, the pending instance lists that the update phases flush, and
// what instances ask of the modules above the core.
#pragma once

#include "value/hash_map.h"
#include "value/object.h"

#include <cstdint>

class CCode;
class CObject;
class CRoom;
class CSkeletonAnimInstance;
class IBuffer;
struct CLayer;
struct RValue;
struct PhysicsBody;
struct PhysicsWorld;
struct SLinkedListNode;

// Instance flags.
constexpr uint32_t INSTANCE_DESTROYED = 0x1;         // freed at the end of the phase
constexpr uint32_t INSTANCE_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_CREATED = 0x4;           // the Create event has run
constexpr uint32_t INSTANCE_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_SOLID = 0x20;
constexpr uint32_t INSTANCE_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_DESTROY_EVENTS_RUN = 0x80; // Destroy and Clean Up have run
constexpr uint32_t INSTANCE_PRECISE = 0x200;
constexpr uint32_t INSTANCE_ON_LAYER = 0x400;
constexpr uint32_t INSTANCE_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_TIMELINE_LOOP = 0x1000;
constexpr uint32_t INSTANCE_PLAIN_DRAW = 0x4000;     // both scales 1, angle 0, blend 0xFFFFFF, alpha 1
constexpr uint32_t INSTANCE_IN_SPATIAL_INDEX = 0x8000;
constexpr uint32_t INSTANCE_IN_SEQUENCE = 0x20000;
constexpr uint32_t INSTANCE_OBJECT_CHANGE_PENDING = 0x40000;
constexpr uint32_t INSTANCE_ON_DEACTIVATED_LIST = 0x80000;
constexpr uint32_t INSTANCE_DESTROY_PENDING = 0x100000;
constexpr uint32_t INSTANCE_MANAGED = 0x200000;
constexpr uint32_t INSTANCE_DESTROY_RUNS_EVENT = 0x400000;
constexpr uint32_t INSTANCE_DRAWN_BY_SEQUENCE = 0x1000000;
// Live: none of destroyed, deactivated and destroy pending.
constexpr uint32_t INSTANCE_NOT_LIVE = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_DESTROY_PENDING;
// Gone: destroyed or destroy pending (a deactivated instance is still reached by its id).
constexpr uint32_t INSTANCE_GONE = INSTANCE_DESTROYED | INSTANCE_DESTROY_PENDING;

constexpr int32_t kInstanceIdBase = 100000;
constexpr int kAlarmCount = 12;

// The path and timeline state, made on the first write of any of its fields.
struct PathTimelineState {
    int32_t path_index = -1;
    float path_position = 0.0f;         // kept in [0, 1]
    float path_positionprevious = 0.0f; // kept in [0, 1]
    float path_speed = 0.0f;
    float path_scale = 0.0f;
    float path_orientation = 0.0f;      // degrees
    int32_t path_endaction = 0;         // 0 stop, 1 restart, 2 continue, 3 reverse
    float pathOriginX = 0.0f;
    float pathOriginY = 0.0f;
    int32_t timeline_index = -1;
    float timelinePrevious = 0.0f;
    float timeline_position = 0.0f;
    float timeline_speed = 1.0f;
};

// A node of the spatial index's candidate and moved lists: self-linked
// while in no list.
struct InstanceListLink {
    InstanceListLink* next;
    InstanceListLink* previous;
    void* owner;
};

class CInstance : public TBObjectBase {
public:
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists);
    ~CInstance() override;

    // The base teardowns serve: an instance is never reused, so they delete it.
    bool Mark(uint32_t* bitmap, int bits) override; // also the sequence instance
    void ClearWeakRefs() override;                  // detaches first

    bool IsLive() const { return (flags & INSTANCE_NOT_LIVE) == 0; }
    bool IsGone() const { return (flags & INSTANCE_GONE) != 0; }

    // --- object binding ---
    void SetObject(int32_t objectIndex, bool addToObjectLists);
    // instance_change: binds the new object now, its lists later (CommitObjectChange).
    void ChangeObject(int32_t objectIndex);
    void CommitObjectChange();
    // Sets or clears solid; clearing takes the instance out of the spatial
    // index unless its object takes part in collisions or every instance is in it.
    void SetSolid(bool on);

    // --- sprite, image, alarms ---
    void SetSprite(int32_t sprite);
    int32_t GetImageNumber();
    int32_t GetAlarm(int32_t n) const;       // -1 outside 0..11
    void SetAlarm(int32_t n, int32_t value); // ignored outside 0..11
    // Drops the skeleton state unless the sprite still is a skeleton sprite; whether one remains.
    bool ReleaseSkeleton();

    // --- activation ---
    void Activate();
    void Deactivate();
    void SetDeactivated(bool on);

    // --- copy and saved state ---
    void CopyState(const CInstance* source, bool addToObjectLists);
    void WriteToBuffer(IBuffer* buffer);
    // False when the buffer ended early (the fields read so far stay).
    bool ReadFromBuffer(IBuffer* buffer, bool addToObjectLists);

    // --- physics ---
    void CreatePhysicsObject(CRoom* room);
    void RebuildPhysicsObject(CRoom* room);
    void DestroyPhysicsBody();

    // --- motion and shape (instance_motion.cpp) ---
    void SetPosition(float newX, float newY);
    void SetHSpeed(float value);
    void SetVSpeed(float value);
    void SetSpeed(float value);
    void SetDirection(float value);
    void AddMotion(float dir, float length);
    void ComputeDirectionSpeed();
    void ComputeHVSpeed();
    void SetImageAngle(float value);
    void SetImageXScale(float value);
    void SetImageYScale(float value);
    void SetMask(int32_t mask);
    void RefreshPlainDrawFlag();
    PathTimelineState* PathState(); // made when missing
    void SetPathIndex(int32_t value);
    void SetPathPosition(float value);
    void SetPathPositionPrevious(float value);
    void SetPathSpeed(float value);
    void SetPathScale(float value);
    void SetPathOrientation(float value);
    void SetPathEndAction(int32_t value);
    void SetPathOriginX(float value);
    void SetPathOriginY(float value);
    void SetTimelineIndex(int32_t value);
    void SetTimelinePrevious(float value);
    void SetTimelinePosition(float value);
    void SetTimelineSpeed(float value);
    void SetFriction(float value);
    void SetGravity(float value);
    void ApplyFrictionGravity();
    bool AdvancePath();
    void StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative, int32_t endAction);
    void Compute_BoundingBox(bool updateIndex);

    // --- the spatial index (its own part of the core) ---
    void RefreshCollisionList();
    void RemoveFromSpatialIndex();
    void UpdateSpatialEntry(const float previousBox[4]);
    // Collision tests against shapes (collision.cpp); false for a gone instance.
    bool CollisionPoint(float px, float py, bool precise);
    bool CollisionRect(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
    static bool CollisionSkeleton(CInstance* a, CInstance* b, bool precise);

    // What every step reads of every instance (the image advance, its events'
    // pass, a place_meeting's box and its candidates' boxes, a move) follows
    // the base's last field, the object kind, in one run of 112 bytes: in an
    // instance aligned to a cache line that is two cache lines, and what the
    // image advance reads of each instance (from the flags on) is the second
    // alone. The motion fields come next, for the instances that move; the
    // rest is read seldom. Saves and copies name the fields through their own
    // tables, never by layout.
    int32_t mask_index = -1;
    CObject* object = nullptr;
    CInstance* next = nullptr; // the room's active or deactivated list
    int64_t creationStep;
    float bbox_left = 0.0f;
    float bbox_top = 0.0f;
    float bbox_right = 0.0f;
    float bbox_bottom = 0.0f;
    uint32_t flags = INSTANCE_DRAWN_BY_SEQUENCE;
    int32_t sprite_index = -1;
    PhysicsBody* physicsBody = nullptr;
    CSkeletonAnimInstance* skeleton = nullptr;
    int32_t object_index;
    float image_index = 0.0f;
    float image_speed = 1.0f;
    float image_xscale = 1.0f;
    float image_yscale = 1.0f;
    float image_angle = 0.0f;
    float x;
    float y;
    float xprevious;
    float yprevious;
    // The motion fields.
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    float friction = 0.0f;
    float gravity = 0.0f;
    float speed = 0.0f;
    float direction = 0.0f;
    float gravity_direction = 270.0f;
    int32_t id;
    PathTimelineState* pathState = nullptr;
    // Read seldom from here on.
    CInstance* previous = nullptr;
    TBObjectBase* sequenceInstance = nullptr;
    CCode* creationCode = nullptr;
    CCode* preCreationCode = nullptr;
    CObject* previousObject = nullptr;
    SLinkedListNode* objectNodes = nullptr; // the object-list nodes holding this instance
    // The room list holding the instance and its place there (a later join, a later place), and its
    // slot among the instances the motion phase walks (-1 outside them).
    const void* list = nullptr;
    int64_t listOrder = 0;
    InstanceListLink candidateLink;
    InstanceListLink movedLink;
    float sequenceHead = 0.0f;
    float sequenceSpeedScale = 1.0f;
    float image_alpha = 1.0f;
    uint32_t image_blend = 0xFFFFFF;
    float xstart;
    float ystart;
    int32_t alarm[kAlarmCount];
    int32_t destroyRequestFrame = -1;
    int32_t layer = -1;
    float depth = 0.0f;
    float lastFrameCount = -1.0f;
    int32_t collisionPassStamp = -1;
    int32_t motionSlot = -1;
    uint16_t mouseHover = 0; // the mouse pass's last test: bits 0-1 inside 1 / outside 2, bits 2-3 changed

private:
    friend void CInstance_Detach(CInstance* instance);
    void Detach();
};

// Exactly the memory manager's largest pool block: `new CInstance` takes a
// block of the 512-byte pool (aligned to a cache line, so the step's run above
// is two whole cache lines; the pool's pages take turns at the line within
// 512 bytes), not a heap block behind its header.
static_assert(sizeof(CInstance) == 512, "an instance fills one 512-byte pool block");

// An object value of kind 1 as an instance, else null.
inline CInstance* Instance_From(TBObjectBase* object)
{
    return object != nullptr && object->objectKind == kObjectKindInstance ? static_cast<CInstance*>(object) : nullptr;
}

// The shared prototype of all instances: a struct of class "[[Instance]]", made on first use.
TBObjectBase* Instance_GetPrototype();

// Detaches an instance (pending lists, physics body, object lists, skeleton,
// spatial index, id map) without freeing it; the collector frees it after.
void CInstance_Detach(CInstance* instance);

// The image index, scaled for skeleton sprites whose animation length changed; 0 for a non-instance.
float Instance_GetImageIndex(TBObjectBase* self);
// `depth` for an instance, else the current drawing depth.
float Instance_GetDrawDepth(TBObjectBase* self);
// ReleaseSkeleton, then the state made when the sprite is a skeleton sprite; the state or null.
CSkeletonAnimInstance* Instance_GetCollisionMask(CInstance* instance);

// Fills what the value layer and with-blocks ask of instances: an
// instance's id, the running room's live instances, a live instance by id
// and the live instances of an object. Called once at start-up.
void Instances_InstallHooks();

// --- ids ------------------------------------------------------------------------------------------
// The counter starts at the game data's last instance id; a new instance takes it plus one.
void Instance_SetLastId(int32_t id);
int32_t Instance_LastId();
int32_t Instance_NextId();
// The instances by id (a negative id finds nothing).
CInstance* Instance_FindById(int32_t id);
void Instance_AddToIdMap(CInstance* instance);
void Instance_RemoveFromIdMap(CInstance* instance); // only when the map holds this very instance
int32_t Instance_IdMapCount();
// Empties the map; the instances stay as they are (a saved game's load
// enters its own).
void Instance_ClearIdMap();
// Deletes every instance of the id map (shut-down).
void Instance_DeleteAll();

// --- pending instance lists -------------------------------------------------------------------------
// Instance changes that affect the room's lists wait here until the update
// phases flush them.
struct PendingInstanceLists {
    CGrowList<CInstance*> activation;   // activation changed
    CGrowList<CInstance*> objectChange; // object changed (flag 0x40000 while listed)
    CGrowList<CInstance*> depthChange;
};
extern PendingInstanceLists g_PendingInstances;
// Empties the object-change and depth-change lists.
void InstanceLists_Init();
// Removes every occurrence of the instance from the three lists (and from
// the room's lists while activation changes are pending).
void InstanceLists_Remove(CInstance* instance);
// Appends the instance unless the list holds it.
void InstanceList_AddOnce(CGrowList<CInstance*>* list, CInstance* instance);

// --- the instances that may move -----------------------------------------------------------------------
// The motion phase walks only the instances noted as able to move, in the
// order of the running room's active list. Whatever can set an instance
// moving notes it: the speed, direction, friction and gravity setters, the
// path state, a skeleton, a position that is not a number, the copies and
// loads of whole states, and every join of a room list. A noted instance
// found standing still at its turn is forgotten until noted again.
void Instance_NoteMotion(CInstance* instance);
// The room lists' joins and leaves: the list (any stable address) and a place after every earlier join.
void Instance_JoinList(CInstance* instance, const void* list);
void Instance_LeaveList(CInstance* instance);
// Counts every join and leave of a room list: a copy of a list's order taken
// at one count still holds while the count stays.
extern uint64_t g_RoomListChanges;
// No friction, gravity, path or speed, a position that is a number (adding
// nothing to NaN still moves it) and no skeleton (whose box follows every set position).
inline bool Instance_StandsStill(const CInstance* i)
{
    return i->hspeed == 0.0f && i->vspeed == 0.0f && i->friction == 0.0f && i->gravity == 0.0f &&
           i->pathState == nullptr && i->skeleton == nullptr && i->x == i->x && i->y == i->y;
}
// Calls move on each noted instance of the running room's active list that
// does not stand still, in the list's order, as a walk of the whole list
// would: an instance noted during the walk is met when its place is still
// ahead, and the walk ends with the list's last instance as that walk does.
void Instances_MoveNoted(void (*move)(CInstance* instance, void* context), void* context);
// The noted instances (tests).
int32_t Instances_NotedCount();

// The step counter of the event rounds; a new instance records it.
extern int64_t StepCounter;
// Set when a check against all objects has put every instance in the spatial index.
extern bool CollideAllMode;

// --- what instances ask of the modules above the core -------------------------------------------------
// A sprite as instances see it. The box is the union of the frames' boxes.
struct SpriteShape {
    int32_t frameCount;
    int32_t width, height;
    int32_t xorigin, yorigin;
    float bboxLeft, bboxTop, bboxRight, bboxBottom;
    bool precise;   // precise collision masks
    bool nineSlice; // nine-slicing enabled
    bool skeleton;  // a skeletal-animation sprite
};

// The fixture an instance's physics body gets.
struct PhysicsFixtureDef {
    int32_t shape; // 0 circle, 1 box, 2 polygon
    float radius;
    float offsetX, offsetY;
    const float* vertices; // vertexCount {x, y} pairs in metres; none for circles
    int32_t vertexCount;
    float density, restitution, friction, linearDamping, angularDamping;
    int16_t collisionGroup;
    bool sensor, awake, kinematic;
};

struct InstanceHooks {
    // Sprites: false when the sprite does not exist, else the whole shape
    // written. An answer holds while g_QueryStateChanges stays; another
    // hook is put in place by Instance_SetSpriteShapeHook, which counts it.
    bool (*spriteShape)(int32_t sprite, SpriteShape* out);
    // A nine-slice sprite's origin-relative box (borders kept, centre
    // scaled): left, top, right, bottom; right and bottom plus 1 in integer mode.
    void (*spriteScaledBox)(int32_t sprite, float xscale, float yscale, float box[4]);
    // A sprite backed by a sequence with a frames track: the start of its first key.
    bool (*spriteFirstFrameKey)(int32_t sprite, float* head);
    // Paths: the length (false when the path does not exist), and the point
    // and speed factor (percent) at a position from 0 to 1.
    bool (*pathLength)(int32_t path, float* length);
    void (*pathPositionAt)(int32_t path, float position, float* x, float* y, float* speedFactor);
    // Physics: the room's world (null when it has none) with its metres per
    // room unit; a body made from the fixture; a body destroyed.
    PhysicsWorld* (*physicsWorld)(CRoom* room, float* scale);
    PhysicsBody* (*physicsBind)(PhysicsWorld* world, CInstance* instance, const PhysicsFixtureDef& fixture);
    void (*physicsDestroy)(CInstance* instance, PhysicsBody* body);
    // The running room's pointer (the room module's own, read where it is:
    // event dispatch asks it for every instance), null without the room
    // module; whether a room is persistent, its size.
    CRoom* const* currentRoom;
    bool (*roomPersistent)(const CRoom* room);
    void (*roomSize)(const CRoom* room, float* width, float* height);
    // Instances the built-ins make in the running room: at a depth, on a
    // layer found by name (when not null) or id, and a copy it takes in.
    CInstance* (*roomCreateAtDepth)(CRoom* room, float x, float y, int32_t depth, int32_t object);
    CLayer* (*roomFindLayer)(CRoom* room, const char* name, int32_t id);
    CInstance* (*roomCreateOnLayer)(CRoom* room, float x, float y, CLayer* layer, int32_t object);
    void (*roomAddInstance)(CRoom* room, CInstance* instance);
    CInstance* (*activeFirst)();      // its active list (linked through `next`)
    CInstance* (*deactivatedFirst)(); // its deactivated list
    void (*activeListsChanged)();     // marks both lists out of date
    void (*roomRemoveInstance)(CInstance* instance); // unlinks it from the room's lists
    // Layers of the running room: the layer exists and was not made on demand for a depth.
    bool (*layerUsable)(int32_t layerId);
    bool (*layerExists)(int32_t layerId);
    void (*layerRemoveInstance)(CInstance* instance);
    void (*layerPlaceInstance)(CInstance* instance, int32_t layerId);
    // Skeletal-animation sprites: a new per-instance state for the sprite, a
    // copy (skin and attachments), the state freed, the animation's length in frames.
    CSkeletonAnimInstance* (*skeletonCreate)(int32_t sprite);
    CSkeletonAnimInstance* (*skeletonCopy)(const CSkeletonAnimInstance* state);
    void (*skeletonFree)(CSkeletonAnimInstance* state);
    int32_t (*skeletonFrames)(const CSkeletonAnimInstance* state, int32_t sprite);
    // Drawing: the current drawing depth.
    float (*drawDepth)();
    // The containers' lists that the list forms fill: the list checked
    // (reported when it does not exist), a value appended.
    bool (*listCheck)(int32_t list);
    void (*listAdd)(int32_t list, const RValue* value);
};
extern InstanceHooks g_InstanceHooks;
// Counts every change of what the collision queries keep between calls,
// which keep it while the count stays (a count raised has them work it out
// again): the object table, an instance leaving an object's list; the
// answer of spriteShape for some sprite (the sprite part counts every
// hand-out of a sprite it may change through and every change of its
// table, the nine-slice switch and its loads) and the hook itself; the
// index's tree emptied (a rollback session's start and end and every
// object's collision marks cleared go with it), its root grown, an instance
// put on its moved list. place_meeting proves the preconditions of its
// short way once under a count and then compares only the count.
extern uint64_t g_QueryStateChanges;
// Puts the sprite shape hook in place, a change of every shape.
inline void Instance_SetSpriteShapeHook(bool (*hook)(int32_t sprite, SpriteShape* out))
{
    g_InstanceHooks.spriteShape = hook;
    ++g_QueryStateChanges;
}
// The running room through the hooks: null without one (or without the room
// module). Inline: event dispatch asks it for every instance.
inline CRoom* Instances_CurrentRoom()
{
    return g_InstanceHooks.currentRoom != nullptr ? *g_InstanceHooks.currentRoom : nullptr;
}
