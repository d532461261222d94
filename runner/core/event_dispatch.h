// Event dispatch: every object event reaches an instance through
// PerformEvent, which finds the event in the object's (already inherited)
// event map, refuses what may not run while a room change is pending, limits
// nesting to 32 levels, publishes the running event and runs its code entry.
// Also the object event lists (for each event type and subtype, the objects
// that have the event) that the per-frame phases walk, and the table of
// colliding object pairs.
#pragma once

#include "core/instance.h"
#include "core/objects.h"

#include <cstdint>

constexpr int kEventNestingLimit = 32;
constexpr int kEventTypeCount = 15;
constexpr int kEventSubtypeCount = 256;

// Event types.
enum EventType : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_CLEANUP = 12,
    EVENT_PRE_CREATE = 14,
};
// Step subtypes.
enum : int32_t { STEP_NORMAL = 0, STEP_BEGIN = 1, STEP_END = 2 };
// Other-event subtypes.
enum : int32_t {
    OTHER_OUTSIDE = 0,
    OTHER_BOUNDARY = 1,
    OTHER_GAME_START = 2,
    OTHER_GAME_END = 3,
    OTHER_ROOM_START = 4,
    OTHER_ROOM_END = 5,
    OTHER_ANIMATION_END = 7,
    OTHER_END_OF_PATH = 8,
    OTHER_OUTSIDE_VIEW0 = 40,
    OTHER_BOUNDARY_VIEW0 = 50,
};

// Dispatch state, one for the runner (the event type, number and object live
// in CurrentEvent of the error reporter).
extern int32_t g_EventNestingDepth;
// The relative-argument byte, saved and cleared around each event's code.
extern bool g_ArgumentRelative;

// The dispatcher.
void PerformEvent(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// PerformEvent with the instance's own object; an uncaught script exception ends the game.
void Event_Perform(CInstance* instance, CInstance* other, int32_t type, int32_t subtype);
// An object's event remembered across a pass over many instances; looked
// up again when the instance's object differs from the last one's, or when
// any object's events changed since (an event's code may remove events).
// The event's code entry and its native function are taken at its first
// run and kept with it (the event's code is made then, and stays while the
// events do).
struct EventMemo {
    int32_t objectIndex = -1;
    uint64_t version = 0;
    CEvent* event = nullptr;
    CCode* entry = nullptr; // null until the event's first run
    EventRoutine native = nullptr;
};
// Event_Perform with the instance as other, its event taken from the memo.
void Event_PerformRemembered(CInstance* instance, int32_t type, int32_t subtype, EventMemo* memo);
// The Step event of the subtype for every instance of the objects that have
// it, in the step lists' order, with itself as other (the step phase's walk).
void Event_WalkStep(int32_t subtype);
// Every live instance of the running room, with itself as other; nothing while a room change is pending.
void Event_PerformAll(int32_t type, int32_t subtype);
// PerformEvent without the instance check and without the room-change and Clean Up rules.
void Event_PerformObject(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type,
                         int32_t subtype);
// Runs the event's code entry with self and other, the relative-argument byte cleared.
void CEvent_Execute(CEvent* event, TBObjectBase* self, TBObjectBase* other);

// --- object event lists --------------------------------------------------------------------------
// One cell: the objects that have the event, in ascending index order.
struct EventListCell {
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t* objects = nullptr;
};
// The cell of (type, subtype); null outside the table.
const EventListCell* EventList_Get(int32_t type, int32_t subtype);
void Object_BuildEventLists();
void Object_BuildEventListForType(int32_t type, int32_t highestSubtype);
void CreateColPairs();
// Whether objects a and b have a collision event between them (in either order).
bool CollisionPair_Exists(int32_t a, int32_t b);
int32_t CollisionPair_Count();
void Object_FreeEventLists();

// --- passes over a cell ----------------------------------------------------------------------------
// The step counter's value that a pass takes; advances the counter. A pass
// skips the instances made after it began (their creation step is greater).
inline int64_t EventPass_Begin()
{
    return StepCounter++;
}
inline bool EventPass_Takes(const CInstance* instance, int64_t pass)
{
    return (instance->flags & INSTANCE_NOT_LIVE) == 0 && instance->creationStep <= pass;
}

// Walks the cell of (type, subtype) within a pass begun at `pass`: for each
// object of the cell, for each of its own instances oldest first (the next
// one taken before the event runs), f(instance) for those the pass takes.
// In the lists of at least `from` instances, before each instance's event,
// `ahead` is handed the instances kNearOn and kFarOn places on (or null):
// the two are followed along the list as it is walked, and found again from
// the walk's place whenever an event took a node out of an object's list
// (g_ObjectListUnlinks), so that no node is read after it went. A held
// order's walk that looks ahead also asks memory, kFarOn places on, for the
// lines of the instance that one's last query found (InstanceWalkOrder::found).
// In the shorter lists of at least `farFrom` instances `ahead` is handed the
// one kFarOn places on alone (null for the near one), and no query's find is kept.
// While an object's list keeps the order a walk took (InstanceWalkOrder),
// the walk reads that order; when an event changes the list, it goes on by
// the links from the node of the instance next in line, as the walk of links
// holds it. Tests set g_EventWalkFollowsLinks to walk by the links alone.
// Lists shorter than kWalkOrderFrom are walked by the links: their nodes
// stay in the caches, and the order's upkeep costs more than it saves.
constexpr int32_t kNearOn = 4, kFarOn = 8, kWalkOrderFrom = 4096;
extern bool g_EventWalkFollowsLinks;
// The instance the latest place or collision query found, or null; a walk
// that looks ahead clears it before each event and keeps what the event left
// beside the instance in its held order. Only ever handed to a prefetch.
extern const CInstance* g_QueryFound;
// Asks memory for the two lines a query's test reads of an instance it
// found: the box (the overlap test) and the flags' line (liveness, object,
// sprite). Either alone leaves the other to wait on.
inline void EventWalk_PrefetchFound(const CInstance* i)
{
    __builtin_prefetch(&i->bbox_left);
    __builtin_prefetch(&i->flags);
}

// The node of the instance in the list, or null when it is not there.
inline SLinkedListNode* ObjectList_NodeOf(const SLinkedList* list, const CInstance* instance)
{
    for (SLinkedListNode* n = instance->objectNodes; n != nullptr; n = n->nextOfInstance)
        if (n->list == list)
            return n;
    return nullptr;
}

// The walk of one object's held order; the node the links go on from when
// an event changed the list, null when the order was walked to its end (or
// the instance next in line left the list, whose node the walk of links
// would have read after it went: the object's turn ends there).
// Made for each way of looking ahead: most walks do not, and their turns
// then test nothing of it.
enum class WalkLook { none, far, full };
template <WalkLook look, class F, class A>
SLinkedListNode* EventList_WalkOrder(const CObject* object, int64_t pass, F& f, A& ahead)
{
    constexpr bool full = look == WalkLook::full;
    // The order's array stays while the list's count of changes does (it is
    // taken anew only after a change), so its start is read once.
    CInstance* const* order = object->walkOrder.instances.data();
    const size_t count = object->walkOrder.instances.size();
    const uint64_t changes = object->instances.changes;
    // The lines the instances' queries found, kept while the order is.
    std::vector<const CInstance*>& found = object->walkOrder.found;
    if (full && found.size() != count)
        found.assign(count, nullptr);
    SLinkedListNode* resume = nullptr;
    // One turn, handed what lies on (looked ahead at before the event, as
    // the instance next in line); false when the event changed the list,
    // `resume` then the node the links go on from.
    auto turn = [&](size_t k, const CInstance* nearOn, const CInstance* farOn, const CInstance* farFound,
                    CInstance* next) __attribute__((always_inline)) {
        if (look != WalkLook::none)
            ahead(full ? nearOn : nullptr, farOn);
        if (full) {
            if (farFound != nullptr)
                EventWalk_PrefetchFound(farFound);
            g_QueryFound = nullptr;
        }
        CInstance* instance = order[k];
        if (EventPass_Takes(instance, pass))
            f(instance);
        if (object->instances.changes != changes) {
            // The order may be taken anew inside: only `next` is read of it.
            // No next: the walk of links held no node either, it ended here.
            resume = next != nullptr ? ObjectList_NodeOf(&object->instances, next) : nullptr;
            return false;
        }
        if (full && g_QueryFound != nullptr)
            found[k] = g_QueryFound;
        return true;
    };
    size_t k = 0;
    // Short of the order's last kFarOn, everything on is in it: these
    // turns test nothing of its end.
    if (look != WalkLook::none)
        for (; k + kFarOn < count; ++k)
            if (!turn(k, full ? order[k + kNearOn] : nullptr, order[k + kFarOn], full ? found[k + kFarOn] : nullptr,
                      order[k + 1]))
                return resume;
    for (; k < count; ++k) {
        const bool far = look != WalkLook::none && k + kFarOn < count;
        if (!turn(k, full && k + kNearOn < count ? order[k + kNearOn] : nullptr, far ? order[k + kFarOn] : nullptr,
                  full && far ? found[k + kFarOn] : nullptr, k + 1 < count ? order[k + 1] : nullptr))
            return resume;
    }
    return nullptr;
}

template <class F, class A>
void EventList_WalkAhead(int32_t type, int32_t subtype, int64_t pass, int32_t from, int32_t farFrom, F&& f,
                         A&& ahead)
{
    const EventListCell* cell = EventList_Get(type, subtype);
    if (cell == nullptr)
        return;
    auto on = [](const SLinkedListNode* n, int32_t steps) {
        for (; n != nullptr && steps > 0; --steps)
            n = n->previous;
        return n;
    };
    // The cell is read afresh each time: an event may rebuild the lists.
    for (int32_t i = 0; i < cell->count; ++i) {
        const CObject* object = Object_Lookup(cell->objects[i]);
        if (object == nullptr)
            continue;
        const bool full = object->instances.count >= from;
        const bool look = full || object->instances.count >= farFrom;
        InstanceWalkOrder& held = object->walkOrder;
        SLinkedListNode* node = object->instances.tail;
        const bool ordered = !g_EventWalkFollowsLinks && object->instances.count >= kWalkOrderFrom;
        if (ordered && held.held && held.changes == object->instances.changes) {
            node = full   ? EventList_WalkOrder<WalkLook::full>(object, pass, f, ahead)
                   : look ? EventList_WalkOrder<WalkLook::far>(object, pass, f, ahead)
                          : EventList_WalkOrder<WalkLook::none>(object, pass, f, ahead);
            if (node == nullptr)
                continue;
        }
        // The walk of links, taking the order on its way when it starts at
        // the tail and no walk further out is taking it.
        const bool take = ordered && node == object->instances.tail && node != nullptr && !held.taking;
        const uint64_t changes = object->instances.changes;
        struct Taking {
            InstanceWalkOrder* order;
            ~Taking()
            {
                if (order != nullptr)
                    order->taking = false;
            }
        } taking{take ? &held : nullptr};
        if (take) {
            held.held = false;
            held.taking = true;
            held.instances.clear();
        }
        const SLinkedListNode *nearNode = nullptr, *farNode = nullptr;
        uint64_t unlinks = g_ObjectListUnlinks - 1; // found afresh at the first node
        // New instances join at the head: the oldest is the tail. Made
        // twice: the short lists' walk, which neither looks ahead nor takes
        // the order, tests neither in its turns.
        auto links = [&]<bool plain>() __attribute__((always_inline)) {
            for (; node != nullptr;) {
                if (!plain && look) {
                    if (unlinks != g_ObjectListUnlinks) {
                        unlinks = g_ObjectListUnlinks;
                        nearNode = on(node, kNearOn);
                        farNode = on(nearNode, kFarOn - kNearOn);
                    } else {
                        nearNode = nearNode != nullptr ? nearNode->previous : nullptr;
                        farNode = farNode != nullptr ? farNode->previous : nullptr;
                    }
                    ahead(full && nearNode != nullptr ? nearNode->item : nullptr,
                          farNode != nullptr ? farNode->item : nullptr);
                }
                CInstance* instance = node->item;
                node = node->previous;
                if (instance == nullptr)
                    break;
                if (!plain && take)
                    held.instances.push_back(instance);
                if (EventPass_Takes(instance, pass))
                    f(instance);
            }
        };
        if (look || take)
            links.template operator()<false>();
        else
            links.template operator()<true>();
        if (take && object->instances.changes == changes) {
            held.changes = changes;
            held.held = true;
        }
    }
}

template <class F>
void EventList_Walk(int32_t type, int32_t subtype, int64_t pass, F&& f)
{
    EventList_WalkAhead(type, subtype, pass, INT32_MAX, INT32_MAX, f, [](const CInstance*, const CInstance*) {});
}

// One pass over the cell of (type, subtype).
template <class F>
void EventList_Pass(int32_t type, int32_t subtype, F&& f)
{
    const int64_t pass = EventPass_Begin();
    EventList_Walk(type, subtype, pass, f);
}
