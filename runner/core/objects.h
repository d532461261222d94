// Objects: the definitions behind instances (name, parent, flags, sprite,
// mask, depth, physics properties) with their event maps, read from the OBJT
// chunk. Each object's event map already holds the events it inherits from
// its ancestors and the collision events that apply to the descendants of the
// other object, so a dispatch never walks the parent chain. Also the
// per-object instance lists and the iterator over the instances of a target.
#pragma once

#include "code/code_entry.h"
#include "value/hash_map.h"
#include "value/slab.h"

#include <cstdint>
#include <vector>

class CCode;
class CInstance;
class CObject;
struct GameDataImage;
struct TBObjectBase;

// An event handler: its code entry and the object that defines it. An
// inherited event is the ancestor's very CEvent, shared. A compiled entry
// read from the game data stays deferred (code/code_entry.h) until the
// event's first run or look: `code` is read through Event_Code.
struct CEvent {
    CCode* code = nullptr;
    int32_t objectIndex = -1;
};

constexpr int32_t kEventCollision = 4;

// The event map's key: event type << 32 | subtype.
inline uint64_t Event_Key(int32_t type, int32_t subtype)
{
    return uint64_t(uint32_t(type)) << 32 | uint32_t(subtype);
}

// The 64-bit key hash of the event maps: the high half of key x
// 0x9E3779B97F4A7C55, plus 1 (stored masked to 31 bits).
inline uint32_t Hash_Int64(uint64_t key)
{
    return uint32_t((key * 0x9E3779B97F4A7C55ull) >> 32) + 1u;
}
struct HashInt64Key {
    using Key = uint64_t;
    static uint32_t Hash(Key key) { return Hash_Int64(key); }
    static bool Equal(Key a, Key b) { return a == b; }
};
using EventMap = CHashMap<HashInt64Key, CEvent*>;

// A counted doubly linked list of instances; new items go to the head. Each
// node also links into its instance's own chain of nodes, so that an
// instance leaves every list it is in without searching them.
struct SLinkedListNode {
    SLinkedListNode* next;
    SLinkedListNode* previous;
    CInstance* item;
    struct SLinkedList* list;
    SLinkedListNode* nextOfInstance;
};
struct SLinkedList {
    SLinkedListNode* head = nullptr;
    SLinkedListNode* tail = nullptr;
    int32_t count = 0;
    uint64_t changes = 0; // every join and leave: an order taken at one count holds while it stays
};
// An object's own instances in the order the event walks take them (oldest
// first), taken by a walk of the links and read by the next walks while the
// list keeps its count of changes: a walk of links waits on each node before
// it can ask for the next, and reads 40 bytes a node where this reads 8.
struct InstanceWalkOrder {
    std::vector<CInstance*> instances;
    // Beside each instance of a walk that looks ahead, the instance its
    // latest event's place or collision query found (null: none yet): a step
    // that met a wall mostly meets it again a step or two later, and the walk
    // asks memory for its lines before the event runs. Only ever handed to a
    // prefetch: the instance may have gone since.
    std::vector<const CInstance*> found;
    uint64_t changes = 0;
    bool held = false;   // instances is the list's order at `changes`
    bool taking = false; // a walk is taking it (a walk inside leaves it alone)
};
// Counts the nodes taken out of object lists (each then deleted): a walk
// holding nodes further on finds them again when it changed.
extern uint64_t g_ObjectListUnlinks;

// Object flags.
constexpr uint32_t OBJECT_SOLID = 0x1;
constexpr uint32_t OBJECT_VISIBLE = 0x2;
constexpr uint32_t OBJECT_PERSISTENT = 0x4;
constexpr uint32_t OBJECT_COLLISION_EVENTS = 0x8;    // has, or is the target of, collision events
constexpr uint32_t OBJECT_MAY_COLLIDE = 0x10;        // its instances may enter the spatial index
constexpr uint32_t OBJECT_COLLISION_BY_DESCENT = 0x20;
constexpr uint32_t OBJECT_COLLISIONS_PREPARED = 0x40;
constexpr uint32_t OBJECT_MANAGED = 0x80;

struct PhysicsVertex {
    float x, y;
};

class CObject {
public:
    explicit CObject(int32_t index);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    CEvent* FindEvent(int32_t type, int32_t subtype) const;
    bool HasEvent(int32_t type, int32_t subtype) const { return FindEvent(type, subtype) != nullptr; }
    CEvent* FindOwnEvent(int32_t type, int32_t subtype) const; // only an event this object defines
    // Takes the entry out of the map (the event stays with the object that read it); false when absent.
    bool RemoveEvent(int32_t type, int32_t subtype);

    // Removes every event that the object does not define itself (before re-parenting).
    void RemoveInheritedEvents();
    // The ancestors' events under keys the object lacks, nearest ancestor first.
    void InheritEvents();
    // Collision events for the descendants of the other objects, once per object.
    void MergeInheritedEvents();
    void ExtendCollisionEvent(CEvent* event, CObject* other, int32_t type);
    // Sets 0x20 on the object and its descendants, stopping at those with 0x8 or 0x20.
    void MarkCollisionTargets();

    // The instance joins the direct list and the all-instances lists of the
    // object and every ancestor; removal leaves them all.
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance) const;

    // True when `index` is this object's parent, grandparent, ...
    bool IsAncestor(int32_t index) const;

    // In the image of the game data the object was read from, which stays
    // while the game's objects do; or ownName.
    const char* name = nullptr;
    char* ownName = nullptr; // a name made at run time (the internal objects'), freed with the object
    CObject* parent = nullptr;
    CHashIntMap<CObject*> children;
    EventMap events;
    CSlab<CEvent> eventSlab;    // the events read from this object's record, in their order
    CSlab<CCode> eventCodeSlab; // and their code entries
    bool usesPhysics = false;
    bool sensor = false;
    bool awake = true;
    bool kinematic = false;
    int32_t shape = 0; // 0 circle, 1 box, 2 polygon
    int16_t collisionGroup = 0;
    float density = 0.0f;
    float restitution = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float friction = 0.2f; // the value of records older than format version 9
    int32_t vertexCount = 0;
    PhysicsVertex* vertices = nullptr;
    SLinkedList instances;    // the object's own instances
    mutable InstanceWalkOrder walkOrder; // of `instances`
    SLinkedList allInstances; // with those of every descendant
    uint32_t flags = OBJECT_VISIBLE | OBJECT_MAY_COLLIDE;
    bool readsCollisionEvents = false; // its record holds a collision event
    int32_t spriteIndex = -1;
    int32_t depth = 0;
    int32_t parentIndex = -1;
    int32_t maskIndex = -1;
    int32_t index;
    bool inLoadBlock = false; // made in the load's block of objects: ended in place, not deleted

private:
    void ClearEvents();
};

// Advanced whenever any object's event map changes or an event is freed, so
// that an event remembered across a pass over many instances is looked up
// again before it runs once more.
extern uint64_t g_ObjectEventsVersion;

// The instance leaves every object list it is in (an instance is in one
// object's lists at a time: its own, or its previous one's while an object
// change waits).
void ObjectLists_Leave(CInstance* instance);

// Set when any loaded object is managed by rollback multiplayer.
extern bool g_SomeObjectManaged;

// --- the table -----------------------------------------------------------------------------------
void Objects_Init();
// The OBJT chunk: {u32 count, count u32 record offsets (0: an empty index)}.
// Reads every record, prepares the events and adds the internal object. A
// record, list or event entry that does not lie inside the image refuses the
// chunk through the error reporter (false); the objects read before stay.
bool Objects_Load(const uint8_t* data, uint32_t size, const GameDataImage& image);
// Logs "Preparing %d objects:" on the start-up console.
bool Object_Prepare();
bool Object_Exists(int32_t index);
const char* Object_GetName(int32_t index); // "<undefined>" for a missing object
int32_t Object_FindByName(const char* name); // the first in table order; -1 when none
bool Object_IsAncestor(int32_t object, int32_t index);
// The object table: indexed by object index (an index may be empty).
extern std::vector<CObject*>& g_Objects;
// Inline: event dispatch and the place tests look an object up for every instance.
inline CObject* Object_Lookup(int32_t index)
{
    return index >= 0 && size_t(index) < g_Objects.size() ? g_Objects[size_t(index)] : nullptr;
}
int32_t Object_Count();                     // indices 0 to count - 1 (some may be empty)
int32_t Object_InternalIndex();             // "__TBInternalObject__<n>", -1 before a load
int32_t Object_AddNew();
bool Object_Delete(int32_t index);
void Objects_ClearInstanceLists();
void Objects_FreeAll();
// Every object in table order (the order the events are prepared in).
template <class F>
void Objects_ForEach(F&& f);

// Links parents, inherits events and extends collision events, logging the
// time taken ("Collision Event time(microsecs)=%ld"). Objects whose records
// and ancestors' records hold no collision event are prepared without the
// merge's walks; Objects_SetPrepareFastPath(false) merges every object (tests
// compare the two).
void Objects_PrepareEvents();
void Objects_SetPrepareFastPath(bool on);
// Whether a load makes its objects in one block and their events' first
// blocks side by side in large ones (the default), or each by itself (tests
// compare the two).
void Objects_SetLoadBlock(bool on);

// The event's code entry, made (in its object's slab) on the first ask.
CCode* Event_MakeCode(CEvent* event);
inline CCode* Event_Code(CEvent* event)
{
    return CodeEntry_IsDeferred(event->code) ? Event_MakeCode(event) : event->code;
}
// Makes every object's deferred event entries (the code list's hook).
void Objects_MakeDeferredCode();

// The code entry of an event from its first action's code index (a CCode
// only when the game has a CODE chunk or runs compiled); null otherwise.
CCode* EventCode_Create(int32_t codeIndex);
// The same, made in the slab (in a new block of `room` slots when it is full).
CCode* EventCode_Make(CSlab<CCode>* slab, int32_t room, int32_t codeIndex);

// --- iterating the instances of a target -----------------------------------------------------------
// -1 self, -2 other, -3 all (the running room's active list), -5 the global
// object, an object index (its instances and its descendants', then those on
// the pending object-change and activation lists, then, when asked, those on
// the room's deactivated list), an instance id.
struct TargetIterator {
    SLinkedListNode* objectCursor = nullptr;
    CInstance* activeCursor = nullptr;
    CInstance* deactivatedCursor = nullptr;
    CObject* object = nullptr;
    TBObjectBase* single = nullptr;
    int32_t target = 0;
    int32_t state = 0; // the stage of an object target, or -1 when done
    int32_t pendingPosition = 0;
    bool includeDeactivated = false;
};
void TargetIterator_Init(TargetIterator* it, int32_t target, TBObjectBase* self, TBObjectBase* other,
                         bool includeDeactivated);
TBObjectBase* TargetIterator_Next(TargetIterator* it); // the current item, or null at the end
void TargetIterator_Advance(TargetIterator* it);

// --- template body ----------------------------------------------------------------------------------
CObject* const* Objects_TableData();
template <class F>
void Objects_ForEach(F&& f)
{
    // Table order: the 512 buckets in turn, each bucket's indices rising.
    const int32_t count = Object_Count();
    CObject* const* table = Objects_TableData();
    for (int32_t bucket = 0; bucket < 512 && bucket < count; ++bucket)
        for (int32_t i = bucket; i < count; i += 512)
            if (table[i] != nullptr)
                f(table[i]);
}
