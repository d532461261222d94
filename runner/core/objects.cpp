#include "core/objects.h"

#include "code/code_entry.h"
#include "code/game_image.h"
#include "core/clock.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "value/console.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/text.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

bool g_SomeObjectManaged = false;
uint64_t g_ObjectEventsVersion = 1;

// Never destroyed by a static destructor: a load refused after the objects
// ends the process with them still held here, not lost.
std::vector<CObject*>& g_Objects = *new std::vector<CObject*>;

uint64_t g_ObjectListUnlinks = 0;

namespace {

int32_t g_InternalIndex = -1;
bool g_PrepareFastPath = true; // Objects_SetPrepareFastPath
bool g_LoadBlockOn = true;     // Objects_SetLoadBlock
// The loaded objects lie side by side in one block, made for the chunk's
// records at once: a block each was an allocation and a clear an object.
// It goes when the table is freed.
void* g_LoadBlock = nullptr;

// The loaded objects' first blocks of events, side by side in large blocks
// that go with the table (CSlab::Lend).
CBlockArena g_EventArena;

// Ends an object made either way.
void DestroyObject(CObject* o)
{
    if (o == nullptr)
        return;
    if (o->inLoadBlock)
        o->~CObject();
    else
        delete o;
}

constexpr uint32_t kObjectFixedBytes = 36;   // name to mask index
constexpr uint32_t kEventCodeIndexAt = 32;   // in the first action record

// --- instance list nodes ------------------------------------------------------------------

void List_PushHead(SLinkedList* list, CInstance* instance)
{
    auto* node = new SLinkedListNode{list->head, nullptr, instance, list, instance->objectNodes};
    if (list->head != nullptr)
        list->head->previous = node;
    else
        list->tail = node;
    list->head = node;
    ++list->count;
    ++list->changes;
    instance->objectNodes = node;
}

// Takes the node out of its list; the instance's chain is the caller's.
void List_Unlink(SLinkedListNode* node)
{
    ++g_ObjectListUnlinks;
    SLinkedList* list = node->list;
    (node->previous != nullptr ? node->previous->next : list->head) = node->next;
    (node->next != nullptr ? node->next->previous : list->tail) = node->previous;
    --list->count;
    ++list->changes;
    ++g_QueryStateChanges; // fewer instances than the tree's root level are scanned
}

// Frees every node of the list, each also leaving its instance's chain.
void List_Clear(SLinkedList* list)
{
    while (SLinkedListNode* node = list->head) {
        List_Unlink(node);
        for (SLinkedListNode** link = &node->item->objectNodes; *link != nullptr; link = &(*link)->nextOfInstance)
            if (*link == node) {
                *link = node->nextOfInstance;
                break;
            }
        delete node;
    }
}

// --- reading the chunk -------------------------------------------------------------------------

[[noreturn]] void Refuse(int32_t index, const char* what, uint32_t at)
{
    GameData_Fatal("Error attempting to load wad file: object %d of OBJT: %s (offset %u) lies outside the file\n",
                   index, what, at);
}

uint32_t ReadU32(const GameDataImage& image, uint32_t at, int32_t index, const char* what)
{
    uint32_t v;
    if (!image.Read(at, &v))
        Refuse(index, what, at);
    return v;
}

// A list {u32 count, count u32 offsets} at `at` of the image.
GameDataSpan ReadList(const GameDataImage& image, uint32_t at, int32_t index, const char* what, uint32_t* count)
{
    GameDataSpan words;
    if (!image.List(at, count, &words))
        Refuse(index, what, at);
    return words;
}

// The record's event lists: for each event type t, its entries {u32 subtype,
// action list}; the code index lies at byte 32 of the first action.
void ReadEvents(CObject* o, const GameDataImage& image, uint32_t at)
{
    uint32_t typeCount;
    const GameDataSpan types = ReadList(image, at, o->index, "its event types", &typeCount);
    // The events' block takes all the record's events at once. Each type's
    // list is looked at once here: most of a record's types hold no events,
    // and the lists of those that do are kept for the reading below, with a
    // list that does not lie inside, which is refused there in its turn. A
    // damaged record's counts may be anything, so the room is bounded.
    constexpr uint32_t kTypesKept = 32;
    struct TypeList {
        uint32_t type;
        uint32_t count;
        const uint8_t* entries; // null: the list does not lie inside
    };
    TypeList kept[kTypesKept]; // no initial values: only the kept ones are read
    uint32_t keptCount = 0;
    uint64_t total = 0;
    for (uint32_t t = 0; t < typeCount; ++t) {
        uint32_t entryCount = 0;
        GameDataSpan entries;
        const bool inside = image.List(types.Word(t), &entryCount, &entries);
        total += entryCount;
        if (t < kTypesKept && (!inside || entryCount > 0))
            kept[keptCount++] = {t, entryCount, inside ? entries.data : nullptr};
    }
    // The key map is made at the size its inserts would grow it to.
    o->events.Reserve(o->events.used + int32_t(std::min<uint64_t>(total, 4096)));
    // The events and their code entries lie in blocks: one for all of an
    // honest record's events, a damaged count's claim held to a block at a time.
    constexpr uint64_t kMostSlots = 256;
    uint64_t made = 0;
    const auto room = [&] { return int32_t(std::clamp<uint64_t>(total > made ? total - made : 1, 1, kMostSlots)); };
    if (g_LoadBlockOn && total > 0)
        if (void* storage = g_EventArena.Take(CSlab<CEvent>::BlockBytes(room())))
            o->eventSlab.Lend(storage, room());
    const auto readType = [&](uint32_t t, uint32_t entryCount, const uint8_t* list) {
        const GameDataSpan entries = list != nullptr ? GameDataSpan{list, 4 * entryCount}
                                                     : ReadList(image, types.Word(t), o->index, "an event list", &entryCount);
        if (t == uint32_t(kEventCollision) && entryCount > 0)
            o->readsCollisionEvents = true;
        for (uint32_t e = 0; e < entryCount; ++e) {
            const uint32_t entryAt = entries.Word(e);
            const uint32_t subtype = ReadU32(image, entryAt, o->index, "an event entry");
            uint32_t actionCount;
            const GameDataSpan actions = ReadList(image, entryAt + 4, o->index, "an action list", &actionCount);
            CCode* code = nullptr;
            if (actionCount > 0) {
                const uint32_t actionAt = actions.Word(0);
                if (actionAt > UINT32_MAX - kEventCodeIndexAt)
                    Refuse(o->index, "an action record", actionAt);
                const auto index = int32_t(ReadU32(image, actionAt + kEventCodeIndexAt, o->index, "an action record"));
                code = CodeEntry_Defer(index, 0);
                if (code == nullptr)
                    code = EventCode_Make(&o->eventCodeSlab, room(), index);
            }
            CEvent* event = o->eventSlab.Make(room(), CEvent{code, o->index});
            if (event == nullptr || (code == nullptr && actionCount > 0 && CodeEntry_HasBodies()))
                throw std::bad_alloc(); // as a failed new did
            ++made;
            o->events.Insert(Event_Key(int32_t(t), int32_t(subtype)), event); // a repeated key: the later wins
        }
    };
    for (uint32_t k = 0; k < keptCount; ++k)
        readType(kept[k].type, kept[k].count, kept[k].entries);
    for (uint32_t t = kTypesKept; t < typeCount; ++t)
        readType(t, 0, nullptr);
    ++g_ObjectEventsVersion;
}

void ReadRecord(CObject* o, const GameDataImage& image, uint32_t at)
{
    const uint8_t version = g_GameData.header.version;
    if (at > UINT32_MAX - 84 || !image.Has(at, kObjectFixedBytes))
        Refuse(o->index, "its record", at);
    uint32_t field[9];
    std::memcpy(field, image.data + at, sizeof field);
    uint32_t sprite = field[1];
    if ((sprite & 0x70000000u) == 0)
        sprite &= 0x7FFFFFFFu;
    o->spriteIndex = int32_t(sprite);
    auto flag = [o](uint32_t word, uint32_t bit) { o->flags = word != 0 ? (o->flags | bit) : (o->flags & ~bit); };
    flag(field[2], OBJECT_VISIBLE);
    flag(field[3], OBJECT_MANAGED);
    flag(field[4], OBJECT_SOLID);
    flag(field[6], OBJECT_PERSISTENT);
    if (field[3] != 0)
        g_SomeObjectManaged = true;
    o->depth = int32_t(field[5]);
    o->parentIndex = int32_t(field[7]);
    o->maskIndex = int32_t(field[8]);

    uint32_t eventsAt = at + 36;
    if (version >= 6) {
        // The physics words in one copy once the record is known to hold
        // them all; a record cut inside them is read a word at a time, which
        // names the first word outside the file.
        const uint32_t words = version >= 9 ? 12 : 9;
        uint32_t physics[12];
        if (image.Has(at + 36, 4 * words))
            std::memcpy(physics, image.data + at + 36, 4 * words);
        else
            for (uint32_t w = 0; w < words; ++w)
                physics[w] = ReadU32(image, at + 36 + 4 * w, o->index, "its physics fields");
        const auto real = [&](int word) { return std::bit_cast<float>(physics[word]); };
        o->usesPhysics = physics[0] != 0;
        o->sensor = physics[1] != 0;
        o->shape = int32_t(physics[2]);
        o->density = real(3);
        o->restitution = real(4);
        o->collisionGroup = int16_t(physics[5]);
        o->linearDamping = real(6);
        o->angularDamping = real(7);
        const uint32_t n = physics[8];
        if (version >= 9) {
            o->friction = real(9);
            o->awake = physics[10] != 0;
            o->kinematic = physics[11] != 0;
        }
        const uint32_t verticesAt = at + 36 + 4 * words;
        if (n > (image.size - verticesAt) / 8)
            Refuse(o->index, "its physics vertices", verticesAt);
        if (n > 0) {
            o->vertices = static_cast<PhysicsVertex*>(Memory_Alloc(sizeof(PhysicsVertex) * n, MEM_HERE, false));
            std::memcpy(o->vertices, image.data + verticesAt, sizeof(PhysicsVertex) * n);
        }
        o->vertexCount = int32_t(n);
        eventsAt = verticesAt + 8 * n;
    }
    ReadEvents(o, image, eventsAt);

    const char* name = nullptr;
    if (!image.Text(field[0], &name))
        Refuse(o->index, "its name", field[0]);
    if (name != nullptr && *name != '\0')
        o->name = name; // kept in place: a copy for each object was a sixth of the objects' load
}

CObject* AddInternalObject()
{
    const int32_t index = int32_t(g_Objects.size());
    auto* o = new CObject(index);
    char name[48];
    std::snprintf(name, sizeof name, "__TBInternalObject__%d", index);
    o->name = o->ownName = String_Duplicate(name);
    g_Objects.push_back(o);
    ++g_QueryStateChanges;
    return o;
}

// Whether `ancestor` lies on the chain of already linked parents from `o` up.
bool OnParentChain(const CObject* o, const CObject* ancestor)
{
    for (; o != nullptr; o = o->parent)
        if (o == ancestor)
            return true;
    return false;
}

template <class F>
void ForEachEvent(const EventMap& map, F&& f)
{
    map.ForEach([&](const EventMap::Entry& e) { f(e.key, e.value); });
}

template <class Predicate>
void Events_RemoveIf(EventMap& map, Predicate&& remove)
{
    ++g_ObjectEventsVersion;
    CGrowList<uint64_t> keys;
    map.ForEach([&](const EventMap::Entry& e) {
        if (remove(e))
            keys.Push(e.key);
    });
    for (int32_t i = 0; i < keys.count; ++i)
        map.Remove(keys[i]);
    keys.Free();
}

} // namespace

// --- CObject -------------------------------------------------------------------------------------

// The maps make their slots at their first insert (most objects have no
// children; a record's events size its map at the load).
CObject::CObject(int32_t objectIndex) : index(objectIndex) {}

CObject::~CObject()
{
    // Instances that outlive their object (shut-down) must not point at it.
    for (SLinkedListNode* n = instances.head; n != nullptr; n = n->next) {
        if (n->item->object == this)
            n->item->object = nullptr;
        if (n->item->previousObject == this)
            n->item->previousObject = nullptr;
    }
    Memory_Free(ownName);
    ClearEvents();
    events.Free();
    children.Free();
    Memory_Free(vertices);
    List_Clear(&instances);
    List_Clear(&allInstances);
}

void CObject::ClearEvents()
{
    // Inherited and extended entries share events: each is freed by the object that read it.
    ++g_ObjectEventsVersion;
    events.Clear();
    eventCodeSlab.Free();
    eventSlab.Free();
}

CEvent* CObject::FindEvent(int32_t type, int32_t subtype) const
{
    const auto* e = events.Find(Event_Key(type, subtype));
    return e != nullptr ? e->value : nullptr;
}

CEvent* CObject::FindOwnEvent(int32_t type, int32_t subtype) const
{
    CEvent* e = FindEvent(type, subtype);
    return e != nullptr && e->objectIndex == index ? e : nullptr;
}

bool CObject::RemoveEvent(int32_t type, int32_t subtype)
{
    ++g_ObjectEventsVersion;
    return events.Remove(Event_Key(type, subtype));
}

void CObject::RemoveInheritedEvents()
{
    Events_RemoveIf(events, [this](const EventMap::Entry& e) { return e.value->objectIndex != index; });
    // Preparing the collision events again must not be skipped.
    flags &= ~OBJECT_COLLISIONS_PREPARED;
}

void CObject::InheritEvents()
{
    ++g_ObjectEventsVersion;
    for (const CObject* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent)
        ForEachEvent(ancestor->events, [this](uint64_t key, CEvent* e) {
            if (events.Find(key) == nullptr)
                events.Insert(key, e);
        });
}

void CObject::ExtendCollisionEvent(CEvent* event, CObject* other, int32_t type)
{
    other->children.ForEach([&](const CHashIntMap<CObject*>::Entry& c) {
        const uint64_t key = Event_Key(type, c.key);
        if (events.Find(key) != nullptr)
            return; // the child and its descendants keep what they have
        ++g_ObjectEventsVersion;
        events.Insert(key, event);
        ExtendCollisionEvent(event, c.value, type);
    });
}

void CObject::MergeInheritedEvents()
{
    if ((flags & OBJECT_COLLISIONS_PREPARED) != 0)
        return;
    if (parent != nullptr)
        parent->MergeInheritedEvents();
    struct Pending {
        CEvent* event;
        CObject* other;
    };
    CGrowList<Pending> collected; // most objects have no collision event: no block for them
    ForEachEvent(events, [&](uint64_t key, CEvent* e) {
        if (int32_t(key >> 32) != kEventCollision)
            return;
        CObject* other = Object_Lookup(int32_t(uint32_t(key)));
        if (other != nullptr && other->children.used > 0)
            collected.Push(Pending{e, other});
    });
    for (int32_t i = 0; i < collected.count; ++i)
        ExtendCollisionEvent(collected[i].event, collected[i].other, kEventCollision);
    collected.Free();
    if (parent != nullptr)
        ForEachEvent(parent->events, [this](uint64_t key, CEvent* e) {
            if (int32_t(key >> 32) == kEventCollision && Object_Exists(int32_t(uint32_t(key))) &&
                events.Find(key) == nullptr)
                events.Insert(key, e);
        });
    ++g_ObjectEventsVersion;
    flags |= OBJECT_COLLISIONS_PREPARED;
}

void CObject::MarkCollisionTargets()
{
    if ((flags & (OBJECT_COLLISION_EVENTS | OBJECT_COLLISION_BY_DESCENT)) != 0)
        return;
    flags |= OBJECT_COLLISION_BY_DESCENT;
    children.ForEach([](const CHashIntMap<CObject*>::Entry& c) { c.value->MarkCollisionTargets(); });
}

void CObject::AddInstance(CInstance* instance)
{
    List_PushHead(&instances, instance);
    for (CObject* o = this; o != nullptr; o = o->parent)
        List_PushHead(&o->allInstances, instance);
}

void CObject::RemoveInstance(CInstance* instance) const
{
    ObjectLists_Leave(instance);
}

void ObjectLists_Leave(CInstance* instance)
{
    while (SLinkedListNode* node = instance->objectNodes) {
        instance->objectNodes = node->nextOfInstance;
        List_Unlink(node);
        delete node;
    }
}

bool CObject::IsAncestor(int32_t ancestorIndex) const
{
    for (const CObject* o = parent; o != nullptr; o = o->parent)
        if (o->index == ancestorIndex)
            return true;
    return false;
}

// --- the table -------------------------------------------------------------------------------------

void Objects_Init()
{
    Objects_FreeAll();
}

bool Objects_Load(const uint8_t* data, uint32_t size, const GameDataImage& image)
{
    Objects_FreeAll();
    const GameDataSpan chunk{data, size};
    uint32_t count;
    GameDataSpan offsets;
    if (!chunk.List(0, &count, &offsets))
        GameData_Fatal("Error attempting to load wad file: OBJT (%u bytes) cannot hold its object list\n", size);
    g_Objects.assign(count, nullptr);
    ++g_QueryStateChanges;
    uint32_t present = 0;
    for (uint32_t i = 0; i < count; ++i)
        present += offsets.Word(i) != 0 ? 1 : 0;
    CObject* place = nullptr;
    if (g_LoadBlockOn && present > 0) {
        g_LoadBlock = Memory_Alloc(sizeof(CObject) * present, MEM_HERE, false);
        if (g_LoadBlock == nullptr)
            throw std::bad_alloc(); // as a failed new did
        place = static_cast<CObject*>(g_LoadBlock);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = offsets.Word(i);
        if (at == 0)
            continue;
        CObject* o = place != nullptr ? new (place++) CObject(int32_t(i)) : new CObject(int32_t(i));
        o->inLoadBlock = g_LoadBlock != nullptr;
        // A refused record's object goes; those read before stay in the table.
        struct Refused {
            CObject* o;
            ~Refused() { DestroyObject(o); }
        } refused{o};
        ReadRecord(o, image, at);
        refused.o = nullptr;
        g_Objects[i] = o;
        ++g_QueryStateChanges;
    }
    Objects_PrepareEvents();
    g_InternalIndex = AddInternalObject()->index;
    return true;
}

void Objects_SetPrepareFastPath(bool on)
{
    g_PrepareFastPath = on;
}

void Objects_SetLoadBlock(bool on)
{
    g_LoadBlockOn = on;
}

void Objects_PrepareEvents()
{
    // Parents; a link that would close a cycle is refused, so every chain ends.
    Objects_ForEach([](CObject* o) {
        if (o->parentIndex < 0 || o->parentIndex >= kInstanceIdBase)
            return;
        CObject* p = Object_Lookup(o->parentIndex);
        if (p == nullptr)
            return;
        if (OnParentChain(p, o)) {
            DebugLogConsole.Output("Object %s: parent %d would make a cycle, ignored\n", Object_GetName(o->index),
                                   o->parentIndex);
            return;
        }
        o->parent = p;
        p->children.Insert(o->index, o);
    });
    const int64_t start = Timing_Time();
    Objects_ForEach([](CObject* o) { o->InheritEvents(); });
    if (g_PrepareFastPath) {
        // Collision keys come only from records: an object that neither reads
        // one nor has an ancestor that does holds none after the inheritance,
        // and its merge would walk its own and its parent's maps to find
        // nothing to extend or take over.
        Objects_ForEach([](CObject* o) {
            for (const CObject* a = o; a != nullptr; a = a->parent)
                if (a->readsCollisionEvents)
                    return;
            o->flags |= OBJECT_COLLISIONS_PREPARED;
        });
        ++g_ObjectEventsVersion;
    }
    Objects_ForEach([](CObject* o) { o->MergeInheritedEvents(); });
    ErrorConsole.Output("Collision Event time(microsecs)=%ld\n", long(Timing_Time() - start));
}

bool Object_Prepare()
{
    StartupConsole->Output("Preparing %d objects:\n", Object_Count());
    return true;
}

bool Object_Exists(int32_t index)
{
    return Object_Lookup(index) != nullptr;
}

const char* Object_GetName(int32_t index)
{
    const CObject* o = Object_Lookup(index);
    return o != nullptr && o->name != nullptr ? o->name : "<undefined>";
}

int32_t Object_FindByName(const char* name)
{
    int32_t found = -1;
    if (name == nullptr)
        return found;
    Objects_ForEach([&](CObject* o) {
        if (found < 0 && o->name != nullptr && std::strcmp(o->name, name) == 0)
            found = o->index;
    });
    return found;
}

bool Object_IsAncestor(int32_t object, int32_t index)
{
    const CObject* o = Object_Lookup(object);
    return o != nullptr && o->IsAncestor(index);
}

int32_t Object_Count()
{
    return int32_t(g_Objects.size());
}

int32_t Object_InternalIndex()
{
    return g_InternalIndex;
}

CObject* const* Objects_TableData()
{
    return g_Objects.data();
}

int32_t Object_AddNew()
{
    return AddInternalObject()->index;
}

bool Object_Delete(int32_t index)
{
    CObject* o = Object_Lookup(index);
    if (o == nullptr)
        return true;
    // Nothing may keep the object's events or links once it is gone.
    Objects_ForEach([o](CObject* other) {
        if (other != o)
            Events_RemoveIf(other->events, [o](const EventMap::Entry& e) { return e.value->objectIndex == o->index; });
    });
    g_Objects[size_t(index)] = nullptr;
    ++g_QueryStateChanges;
    if (o->parent != nullptr)
        o->parent->children.Remove(index);
    o->children.ForEach([](const CHashIntMap<CObject*>::Entry& c) { c.value->parent = nullptr; });
    DestroyObject(o);
    return true;
}

void Objects_ClearInstanceLists()
{
    for (CObject* o : g_Objects)
        if (o != nullptr) {
            List_Clear(&o->instances);
            List_Clear(&o->allInstances);
        }
}

void Objects_FreeAll()
{
    for (CObject*& o : g_Objects) {
        DestroyObject(o);
        o = nullptr;
    }
    g_Objects.clear();
    ++g_QueryStateChanges;
    Memory_Free(g_LoadBlock);
    g_LoadBlock = nullptr;
    g_EventArena.Free(); // after the objects: their slabs' first blocks lie in it
    g_InternalIndex = -1;
}

CCode* EventCode_Create(int32_t codeIndex)
{
    return CodeEntry_HasBodies() ? new CCode(codeIndex, 0) : nullptr;
}

CCode* Event_MakeCode(CEvent* event)
{
    // The object that read the event keeps its entries; the first made takes
    // a block for all its events.
    CObject* o = Object_Lookup(event->objectIndex);
    event->code = CodeEntry_MakeDeferred(event->code, &o->eventCodeSlab, std::max(o->eventSlab.Count(), 1));
    return event->code;
}

void Objects_MakeDeferredCode()
{
    for (CObject* o : g_Objects)
        if (o != nullptr)
            o->eventSlab.ForEach([](CEvent& e) { Event_Code(&e); });
}

CCode* EventCode_Make(CSlab<CCode>* slab, int32_t room, int32_t codeIndex)
{
    return CodeEntry_HasBodies() ? slab->Make(room, codeIndex, 0) : nullptr;
}

// --- target iteration ----------------------------------------------------------------------------------

namespace {

enum : int32_t {
    kStageObjectList = 0,
    kStageObjectChange = 1,
    kStageActivation = 2,
    kStageDeactivated = 3,
    kStageSingle = 10,
    kStageActive = 11,
    kStageDone = -1,
};

bool InstanceOfTarget(const CInstance* instance, int32_t target)
{
    return instance->object_index == target || Object_IsAncestor(instance->object_index, target);
}

// Moves the iterator to its current item, passing exhausted stages on.
void Settle(TargetIterator* it)
{
    const PendingInstanceLists& pending = g_PendingInstances;
    for (;;) {
        switch (it->state) {
        case kStageObjectList:
            if (it->objectCursor != nullptr && it->objectCursor->item != nullptr)
                return;
            it->state = kStageObjectChange;
            it->pendingPosition = 0;
            break;
        case kStageObjectChange:
            for (; it->pendingPosition < pending.objectChange.count; ++it->pendingPosition)
                if (InstanceOfTarget(pending.objectChange[it->pendingPosition], it->target))
                    return;
            it->state = kStageActivation;
            it->pendingPosition = 0;
            break;
        case kStageActivation:
            for (; it->pendingPosition < pending.activation.count; ++it->pendingPosition) {
                const CInstance* i = pending.activation[it->pendingPosition];
                if ((i->flags & INSTANCE_ON_DEACTIVATED_LIST) != 0 && InstanceOfTarget(i, it->target))
                    return;
            }
            it->state = kStageDeactivated;
            it->deactivatedCursor = nullptr;
            if (it->includeDeactivated && Instances_CurrentRoom() != nullptr &&
                g_InstanceHooks.deactivatedFirst != nullptr)
                it->deactivatedCursor = g_InstanceHooks.deactivatedFirst();
            break;
        case kStageDeactivated:
            for (; it->deactivatedCursor != nullptr; it->deactivatedCursor = it->deactivatedCursor->next)
                if (InstanceOfTarget(it->deactivatedCursor, it->target))
                    return;
            it->state = kStageDone;
            return;
        default:
            return;
        }
    }
}

} // namespace

void TargetIterator_Init(TargetIterator* it, int32_t target, TBObjectBase* self, TBObjectBase* other,
                         bool includeDeactivated)
{
    *it = TargetIterator{};
    it->target = target;
    it->includeDeactivated = includeDeactivated;
    it->state = kStageDone;
    if (target == -1 || target == -2 || target == -5 || target >= kInstanceIdBase) {
        it->single = target == -1   ? self
                     : target == -2 ? other
                     : target == -5 ? g_pGlobalObject
                                    : Instance_FindById(target);
        if (it->single != nullptr)
            it->state = kStageSingle;
    } else if (target == -3) {
        if (g_InstanceHooks.activeFirst != nullptr)
            it->activeCursor = g_InstanceHooks.activeFirst();
        if (it->activeCursor != nullptr)
            it->state = kStageActive;
    } else if (target >= 0) {
        it->object = Object_Lookup(target);
        if (it->object != nullptr) {
            it->state = kStageObjectList;
            it->objectCursor = it->object->allInstances.head;
            Settle(it);
        }
    }
}

TBObjectBase* TargetIterator_Next(TargetIterator* it)
{
    switch (it->state) {
    case kStageSingle:
        return it->single;
    case kStageActive:
        return it->activeCursor;
    case kStageObjectList:
        return it->objectCursor->item;
    case kStageObjectChange:
        return g_PendingInstances.objectChange[it->pendingPosition];
    case kStageActivation:
        return g_PendingInstances.activation[it->pendingPosition];
    case kStageDeactivated:
        return it->deactivatedCursor;
    default:
        return nullptr;
    }
}

void TargetIterator_Advance(TargetIterator* it)
{
    switch (it->state) {
    case kStageSingle:
        it->state = kStageDone;
        return;
    case kStageActive:
        it->activeCursor = it->activeCursor->next;
        if (it->activeCursor == nullptr)
            it->state = kStageDone;
        return;
    case kStageObjectList:
        it->objectCursor = it->objectCursor->next;
        break;
    case kStageObjectChange:
    case kStageActivation:
        ++it->pendingPosition;
        break;
    case kStageDeactivated:
        it->deactivatedCursor = it->deactivatedCursor->next;
        break;
    default:
        return;
    }
    Settle(it);
}
