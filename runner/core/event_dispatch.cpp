#include "core/event_dispatch.h"

#include "code/code_entry.h"
#include "code/script_table.h"
#include "core/clock.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/spatial_index.h"
#include "value/console.h"
#include "value/error.h"
#include "value/exception.h"
#include "value/memory.h"

#include <climits>
#include <cstddef>
#include <cstring>

int64_t StepCounter = 0;
bool g_EventWalkFollowsLinks = false;
const CInstance* g_QueryFound = nullptr;
int32_t g_EventNestingDepth = 0;
bool g_ArgumentRelative = false;

namespace {

// The events that still run while a room change is pending, for persistent
// instances or in persistent rooms: Create, Destroy, Alarm, Other, Pre-Create.
constexpr uint32_t kPendingChangeTypes =
    1u << EVENT_CREATE | 1u << EVENT_DESTROY | 1u << EVENT_ALARM | 1u << EVENT_OTHER | 1u << EVENT_PRE_CREATE;

EventListCell g_EventLists[kEventTypeCount][kEventSubtypeCount];

// The highest subtype each event type's lists are built for (-1: not built).
constexpr int32_t kBuiltSubtypes[kEventTypeCount] = {
    0,   // Create
    0,   // Destroy
    12,  // Alarm
    16,  // Step
    -1,  // Collision: the pair table instead
    128, // Keyboard
    128, // Mouse
    128, // Other
    77,  // Draw
    128, // Key Press
    128, // Key Release
    -1,  // (none)
    -1,  // Clean Up
    128, // (no name)
    0,   // Pre-Create
};

// Object flag 8 and the pair keys of objects with collision events between them.
CHashMap<HashInt64Key, uint8_t> g_CollisionPairs;

uint64_t PairKey(int32_t a, int32_t b)
{
    const uint32_t high = uint32_t(a > b ? a : b), low = uint32_t(a > b ? b : a);
    return uint64_t(high) << 32 | low;
}

// The header's function-usage bit that asks for the pair table.
constexpr int kPairTableFeatureBit = 57;

// Restores the nesting depth and the published event when the event's code
// leaves, by return or by a script exception that a script catches further out.
class DispatchScope {
public:
    DispatchScope() : saved_(CurrentEvent) { ++g_EventNestingDepth; }
    ~DispatchScope()
    {
        CurrentEvent.type = saved_.type;
        CurrentEvent.subtype = saved_.subtype;
        CurrentEvent.objectIndex = saved_.objectIndex;
        --g_EventNestingDepth;
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    CurrentEventState saved_;
};

// The relative-argument byte cleared for an event's code, restored after it.
class RelativeCleared {
public:
    RelativeCleared() : saved_(g_ArgumentRelative) { g_ArgumentRelative = false; }
    ~RelativeCleared() { g_ArgumentRelative = saved_; }
    RelativeCleared(const RelativeCleared&) = delete;
    RelativeCleared& operator=(const RelativeCleared&) = delete;

private:
    bool saved_;
};

// CEvent_Execute, inlined into the dispatch path taken for every instance.
inline void Execute(CEvent* event, TBObjectBase* self, TBObjectBase* other)
{
    if (event->code == nullptr)
        return;
    RelativeCleared relative;
    CodeEntry_RunEvent(self, other, Event_Code(event));
}

[[gnu::noinline, gnu::cold]] void ReportTooDeep()
{
    Error_Report("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
}

// The memo's code entry, taken at the event's first run; false when the
// event has no code.
[[gnu::always_inline]] inline bool TakeEntry(EventMemo* memo, CEvent* event)
{
    if (memo->entry == nullptr) {
        if (event->code == nullptr)
            return false;
        memo->entry = Event_Code(event);
        memo->native = CodeEntry_NativeEvent(memo->entry);
    }
    return true;
}

// Runs the event unless nesting is too deep; inlined into each dispatch.
// With a memo, the entry it keeps (taken at the event's first run).
[[gnu::always_inline]] inline void RunDispatched(CInstance* instance, CInstance* other, CEvent* event, int32_t type,
                                                int32_t subtype, EventMemo* memo = nullptr)
{
    DispatchScope scope;
    if (g_EventNestingDepth > kEventNestingLimit) {
        ReportTooDeep();
        return;
    }
    CurrentEvent.type = type;
    CurrentEvent.subtype = subtype;
    CurrentEvent.objectIndex = event->objectIndex;
    auto* self = reinterpret_cast<TBObjectBase*>(instance);
    auto* with = reinterpret_cast<TBObjectBase*>(other);
    if (memo == nullptr) {
        Execute(event, self, with);
        return;
    }
    if (!TakeEntry(memo, event))
        return;
    RelativeCleared relative;
    CodeEntry_RunEventAs(self, with, memo->entry, memo->native);
}

CEvent* FindEvent(int32_t objectIndex, int32_t type, int32_t subtype)
{
    const CObject* object = Object_Lookup(objectIndex);
    return object != nullptr ? object->FindEvent(type, subtype) : nullptr;
}

} // namespace

void CEvent_Execute(CEvent* event, TBObjectBase* self, TBObjectBase* other)
{
    Execute(event, self, other);
}

namespace {

// Whether an event of the type may run on the instance now; a non-instance is reported.
[[gnu::always_inline]] inline bool MayRun(CInstance* instance, int32_t type)
{
    const auto* base = reinterpret_cast<const TBObjectBase*>(instance);
    const bool isInstance = base != nullptr && base->objectKind == kObjectKindInstance;
    if (!isInstance) {
        Error_Report("Attempt to dispatch event on non-instance object");
        if (base == nullptr)
            return false; // only while errors are suppressed: nothing to run on
    }
    const CRoom* room = Instances_CurrentRoom();
    if (room == nullptr)
        return false;
    if (type == EVENT_CLEANUP)
        return !g_ErrorSeen;
    if (g_PendingRoomCode != -1) {
        const bool persistent = g_InstanceHooks.roomPersistent(room) || (isInstance && (instance->flags & INSTANCE_PERSISTENT) != 0);
        if (!persistent || uint32_t(type) > 31 || (kPendingChangeTypes >> type & 1) == 0)
            return false;
    }
    return true;
}

} // namespace

void PerformEvent(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    if (!MayRun(instance, type))
        return;
    if (CEvent* event = FindEvent(objectIndex, type, subtype))
        RunDispatched(instance, other, event, type, subtype);
}

void Event_Perform(CInstance* instance, CInstance* other, int32_t type, int32_t subtype)
{
    if (instance == nullptr)
        return;
    try {
        PerformEvent(instance, other, instance->object_index, type, subtype);
    } catch (const TBOVLException& e) {
        Exception_Unhandled(e);
    }
}

namespace {

// The memo taken afresh for the object; out of line, so that the walk's
// usual turn, the memo as it was, writes nothing to it.
[[gnu::noinline]] void Remember(EventMemo* memo, int32_t objectIndex, int32_t type, int32_t subtype)
{
    *memo = {objectIndex, g_ObjectEventsVersion, FindEvent(objectIndex, type, subtype)};
}

// Event_PerformRemembered's body, inlined into the step walk, which runs it
// for every instance of the step lists (never with a null instance).
[[gnu::always_inline]] inline void PerformRemembered(CInstance* instance, int32_t type, int32_t subtype,
                                                     EventMemo* memo)
{
    try {
        if (!MayRun(instance, type))
            return;
        if (memo->objectIndex != instance->object_index || memo->version != g_ObjectEventsVersion)
            Remember(memo, instance->object_index, type, subtype);
        if (memo->event != nullptr)
            RunDispatched(instance, instance, memo->event, type, subtype, memo);
    } catch (const TBOVLException& e) {
        Exception_Unhandled(e);
    }
}

} // namespace

void Event_PerformRemembered(CInstance* instance, int32_t type, int32_t subtype, EventMemo* memo)
{
    if (instance != nullptr)
        PerformRemembered(instance, type, subtype, memo);
}

namespace {

// The dispatch state the step walk's turns share. Each turn sees what a
// lone dispatch gives its event (one level of nesting more, its event
// published, the relative byte cleared), and after it the state is as
// before the turn; but between turns nothing reads that state save the
// reports and the unhandled exception, so the walk takes the level and
// saves what it publishes once, each turn writes only its own event, and
// the state from before the walk is put back at its end and before any of
// those, which go the plain turn's way.
class StepWalkDispatch {
public:
    explicit StepWalkDispatch(int32_t subtype)
        : saved_(CurrentEvent), relative_(g_ArgumentRelative), published_{EVENT_STEP, subtype},
          room_(g_InstanceHooks.currentRoom != nullptr ? g_InstanceHooks.currentRoom : &kNoRoom)
    {
        ++g_EventNestingDepth;
        // Each turn's own test, the level being the walk's: too deep, no
        // object's kind is the one a fast turn asks for.
        fastKind_ = g_EventNestingDepth > kEventNestingLimit ? kNoKind : kObjectKindInstance;
    }
    ~StepWalkDispatch()
    {
        if (in_)
            Leave();
    }
    StepWalkDispatch(const StepWalkDispatch&) = delete;
    StepWalkDispatch& operator=(const StepWalkDispatch&) = delete;

    // Whether the turn goes the plain way: nesting too deep (reported at
    // each turn) or no instance (reported, run all the same).
    bool Plain(const CInstance* instance) const
    {
        return reinterpret_cast<const TBObjectBase*>(instance)->objectKind != fastKind_;
    }
    void Leave()
    {
        CurrentEvent.type = saved_.type;
        CurrentEvent.subtype = saved_.subtype;
        CurrentEvent.objectIndex = saved_.objectIndex;
        g_ArgumentRelative = relative_;
        --g_EventNestingDepth;
        in_ = false;
    }
    void Enter()
    {
        ++g_EventNestingDepth;
        in_ = true;
    }
    // MayRun for a Step event on an instance: a current room, no room
    // change pending (Step is not among the events that run then). The
    // room's place is the hook start-up installs, taken once a walk.
    bool MayRun() const { return *room_ != nullptr && g_PendingRoomCode == -1; }
    // The turn's event published: the type and subtype the walk's, in one write.
    void Publish(const CEvent* event) const
    {
        static_assert(offsetof(CurrentEventState, subtype) == offsetof(CurrentEventState, type) + sizeof(int));
        std::memcpy(&CurrentEvent.type, &published_, sizeof published_);
        CurrentEvent.objectIndex = event->objectIndex;
    }

private:
    static constexpr CRoom* kNoRoom = nullptr;
    CurrentEventState saved_;
    bool relative_;
    struct {
        int type, subtype;
    } published_;
    CRoom* const* room_;
    static constexpr int32_t kNoKind = INT32_MIN;
    int32_t fastKind_;
    bool in_ = true;
};

// One turn of the step walk, as PerformRemembered runs it.
[[gnu::always_inline]] inline void StepTurn(CInstance* instance, int32_t subtype, EventMemo* memo,
                                            StepWalkDispatch* walk)
{
    if (walk->Plain(instance)) [[unlikely]] {
        walk->Leave();
        PerformRemembered(instance, EVENT_STEP, subtype, memo);
        walk->Enter();
        return;
    }
    try {
        if (!walk->MayRun())
            return;
        if (memo->objectIndex != instance->object_index || memo->version != g_ObjectEventsVersion)
            Remember(memo, instance->object_index, EVENT_STEP, subtype);
        auto* self = reinterpret_cast<TBObjectBase*>(instance);
        // A native routine is remembered only with its event and its entry
        // (Remember clears all three): the turns after the event's first run
        // need not ask for either.
        if (CodeEntry_RunsNative(memo->native)) [[likely]] {
            walk->Publish(memo->event);
            g_ArgumentRelative = false;
            CodeEntry_RunNative(self, self, memo->native);
            return;
        }
        CEvent* event = memo->event;
        if (event == nullptr)
            return;
        walk->Publish(event);
        if (!TakeEntry(memo, event))
            return;
        g_ArgumentRelative = false;
        CodeEntry_RunEventAs(self, self, memo->entry, memo->native);
    } catch (const TBOVLException& e) {
        walk->Leave();
        Exception_Unhandled(e);
    }
}

} // namespace

void Event_WalkStep(int32_t subtype)
{
    EventMemo memo;
    StepWalkDispatch walk(subtype);
    // Step events mostly ask about their own surroundings. In an object's
    // list of more instances than the caches hold (24 MB of instance blocks
    // and more), the walk asks memory ahead for the index's lines at the
    // position of an instance a few on, and further on for that instance's
    // two lines a turn reads: the position's and the one before it (the
    // pass's creation step, the kind, the mask, the object), which the image
    // advance before the walk does not read. In shorter lists the index's
    // lines cost more than they save, but a list of more instances than the
    // second-level cache holds lines of (from the held order's length on)
    // still waits on the two lines a turn reads: it asks for those alone.
    constexpr int32_t kStepAheadFrom = 49152;
    auto ahead = [](const CInstance* nearOn, const CInstance* farOn) {
        if (farOn != nullptr) {
            __builtin_prefetch(&farOn->x);
            __builtin_prefetch(&farOn->creationStep);
        }
        if (nearOn != nullptr)
            SpatialIndex_PrefetchAt(nearOn->x, nearOn->y);
    };
    EventList_WalkAhead(EVENT_STEP, subtype, EventPass_Begin(), kStepAheadFrom, kWalkOrderFrom,
                        [subtype, &memo, &walk](CInstance* i) __attribute__((always_inline)) {
                            StepTurn(i, subtype, &memo, &walk);
                        },
                        ahead);
}

void Event_PerformAll(int32_t type, int32_t subtype)
{
    if (g_PendingRoomCode != -1 || Instances_CurrentRoom() == nullptr)
        return;
    for (CInstance* instance = g_InstanceHooks.activeFirst(); instance != nullptr;) {
        CInstance* next = instance->next; // the event may destroy the instance
        if ((instance->flags & INSTANCE_NOT_LIVE) == 0)
            PerformEvent(instance, instance, instance->object_index, type, subtype);
        instance = next;
    }
}

void Event_PerformObject(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    if (Instances_CurrentRoom() == nullptr)
        return;
    if (CEvent* event = FindEvent(objectIndex, type, subtype))
        RunDispatched(instance, other, event, type, subtype);
}

// --- object event lists --------------------------------------------------------------------------

const EventListCell* EventList_Get(int32_t type, int32_t subtype)
{
    if (uint32_t(type) >= uint32_t(kEventTypeCount) || uint32_t(subtype) >= uint32_t(kEventSubtypeCount))
        return nullptr;
    return &g_EventLists[type][subtype];
}

void Object_BuildEventListForType(int32_t type, int32_t highestSubtype)
{
    if (uint32_t(type) >= uint32_t(kEventTypeCount))
        return;
    EventListCell* row = g_EventLists[type];
    for (int32_t s = 0; s < kEventSubtypeCount; ++s)
        row[s].count = 0;
    if (highestSubtype >= kEventSubtypeCount)
        highestSubtype = kEventSubtypeCount - 1;
    const int32_t objects = Object_Count();
    for (int32_t s = 0; s <= highestSubtype; ++s) {
        EventListCell& cell = row[s];
        for (int32_t i = 0; i < objects; ++i) {
            const CObject* object = Object_Lookup(i);
            if (object == nullptr || object->FindEvent(type, s) == nullptr)
                continue;
            if (cell.count == cell.capacity) {
                void* grown = Memory_Realloc(cell.objects, sizeof(int32_t) * size_t(cell.capacity + 5), MEM_HERE);
                if (grown == nullptr)
                    break;
                cell.objects = static_cast<int32_t*>(grown);
                cell.capacity += 5;
            }
            cell.objects[cell.count++] = i;
        }
    }
}

void Object_BuildEventLists()
{
    for (int32_t type = 0; type < kEventTypeCount; ++type)
        if (kBuiltSubtypes[type] >= 0 || type == EVENT_COLLISION)
            Object_BuildEventListForType(type, kBuiltSubtypes[type]);
    CreateColPairs();
}

void CreateColPairs()
{
    const int64_t start = Timing_Time();
    const int32_t objects = Object_Count();
    bool pairMode = (g_GameData.header.featureMask >> kPairTableFeatureBit & 1) != 0 || g_SomeObjectManaged;
    for (int32_t i = 0; i < objects && !pairMode; ++i)
        if (const CObject* o = Object_Lookup(i); o != nullptr && o->usesPhysics)
            pairMode = true;
    g_CollisionPairs.Clear();
    int32_t withCollisions = 0;
    for (int32_t i = 0; i < objects; ++i) {
        CObject* object = Object_Lookup(i);
        if (object == nullptr)
            continue;
        bool any = false;
        object->events.ForEach([&](const auto& entry) {
            if (int32_t(entry.key >> 32) != EVENT_COLLISION)
                return;
            any = true;
            object->flags |= OBJECT_COLLISION_EVENTS;
            const int32_t otherIndex = int32_t(uint32_t(entry.key));
            if (CObject* target = Object_Lookup(otherIndex)) {
                target->flags |= OBJECT_COLLISION_EVENTS;
                if (pairMode)
                    g_CollisionPairs.Insert(PairKey(i, otherIndex), 1);
            }
        });
        if (pairMode && any)
            ++withCollisions;
    }
    const int64_t elapsed = Timing_Time() - start;
    DebugLogConsole.Output("CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d "
                           "resizes %d final size %d\n",
                           double(elapsed / 1000) / 1000.0, static_cast<long long>(elapsed), objects, 0,
                           withCollisions, 0, g_CollisionPairs.used);
}

bool CollisionPair_Exists(int32_t a, int32_t b)
{
    return g_CollisionPairs.Find(PairKey(a, b)) != nullptr;
}

int32_t CollisionPair_Count()
{
    return g_CollisionPairs.used;
}

void Object_FreeEventLists()
{
    for (auto& row : g_EventLists)
        for (EventListCell& cell : row) {
            Memory_Free(cell.objects);
            cell = EventListCell{};
        }
    g_CollisionPairs.Free();
}
