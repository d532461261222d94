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
struct EventMemo {
    int32_t objectIndex = -1;
    uint64_t version = 0;
    CEvent* event = nullptr;
};
// Event_Perform with the instance as other, its event taken from the memo.
void Event_PerformRemembered(CInstance* instance, int32_t type, int32_t subtype, EventMemo* memo);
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
// (g_ObjectListUnlinks), so that no node is read after it went.
constexpr int32_t kNearOn = 4, kFarOn = 8;
template <class F, class A>
void EventList_WalkAhead(int32_t type, int32_t subtype, int64_t pass, int32_t from, F&& f, A&& ahead)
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
        const bool look = object->instances.count >= from;
        const SLinkedListNode *nearNode = nullptr, *farNode = nullptr;
        uint64_t unlinks = g_ObjectListUnlinks - 1; // found afresh at the first node
        // New instances join at the head: the oldest is the tail.
        for (SLinkedListNode* node = object->instances.tail; node != nullptr;) {
            if (look) {
                if (unlinks != g_ObjectListUnlinks) {
                    unlinks = g_ObjectListUnlinks;
                    nearNode = on(node, kNearOn);
                    farNode = on(nearNode, kFarOn - kNearOn);
                } else {
                    nearNode = nearNode != nullptr ? nearNode->previous : nullptr;
                    farNode = farNode != nullptr ? farNode->previous : nullptr;
                }
                ahead(nearNode != nullptr ? nearNode->item : nullptr, farNode != nullptr ? farNode->item : nullptr);
            }
            CInstance* instance = node->item;
            node = node->previous;
            if (instance == nullptr)
                break;
            if (EventPass_Takes(instance, pass))
                f(instance);
        }
    }
}

template <class F>
void EventList_Walk(int32_t type, int32_t subtype, int64_t pass, F&& f)
{
    EventList_WalkAhead(type, subtype, pass, INT32_MAX, f, [](const CInstance*, const CInstance*) {});
}

// One pass over the cell of (type, subtype).
template <class F>
void EventList_Pass(int32_t type, int32_t subtype, F&& f)
{
    const int64_t pass = EventPass_Begin();
    EventList_Walk(type, subtype, pass, f);
}
