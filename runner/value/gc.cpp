#include "value/gc.h"
#include "value/gc_clock.h"

#include "value/array.h"
#include "value/console.h"
#include "value/error.h"
#include "value/gc_thread.h"
#include "value/hash_map.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/variables.h"

#include "platform/timer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <x86intrin.h>

GCSettings g_GCSettings;
bool g_GCPassInProgress = false;
int32_t g_GCWindowLow = 0;
int32_t g_GCWindowHigh = 0;
uint32_t g_GCPass = 1;
GCHooks g_GCHooks = {};
GCObjectContainer* g_pGCRootContainer = nullptr;
CGrowList<TBObjectBase*> g_GCContext;

namespace {

using ObjectSet = CHashPointerMap<TBObjectBase, TBObjectBase*>;

struct Generation {
    ObjectSet remembered; // objects that act as roots when this generation is collected
    CGrowList<TBObjectBase*> roots;
    int32_t number = 0;
    int32_t lowest = INT_MAX;
    int32_t highest = -1;
    int32_t lastFrame = -1;
    int32_t touchedAtReference = 0;
    int32_t collectedAtFirst = 0;
    int32_t objectsTouched = 0;
    int32_t objectsCollected = 0;
    float referenceRate = 4096.0f;
    int64_t traversalTime = 0;
};

struct MarkEntry {
    TBObjectBase* object;
    uint8_t valueEntry; // always 0
    uint8_t force;
};

constexpr int8_t kFreeEntry = -1;

struct ObjectTable {
    TBObjectBase** entries = nullptr;
    // The generation of the object at each occupied entry, beside the
    // entries: the compaction walks every object of the generations it
    // collects, and reads here what it would otherwise read in each object.
    // An object's generation changes only here, while it enters the table
    // and in the compaction, which write both. A free entry keeps
    // kFreeEntry, so that the compaction finds runs of free entries and of
    // one generation here alone, eight entries to a read.
    int8_t* generations = nullptr;
    int32_t capacity = 0;
    int32_t live = 0;
    // The entries from the cursor up to here are free, outside the window of
    // any pass, and fewer than the adds the table has room for without
    // growing, while no index is stacked: the entries the next adds would
    // find at the cursor in turn. Anything that could change which entry an
    // add takes (a freed entry, a pass's window and the room it keeps, the
    // compaction) empties it (0); the add's search finds the next one, and
    // none while indexes are stacked (growth stacks the new ones).
    // Between the count and the cursor: apart, an add's two writes to them
    // stay two plain ones (side by side the compiler joins them in a vector).
    int32_t runEnd = 0;
    int32_t cursor = 0;
    CGrowList<int32_t> freeIndexes;
};

// Thresholds that choose the next generation.
constexpr float kSurvivorGrowth = 2.0f;
constexpr int kTouchedObjects = 200;
constexpr int64_t kTraversalTime = 500;
constexpr float kRateBound = 4.0f;
constexpr float kRateRatio = 0.5f;
constexpr float kRateGrowth = 1.1f;
constexpr float kTimeRatio = 2.0f;
constexpr float kQuotaWeight = 0.02f;
constexpr float kQuotaFactor = 3.0f;
constexpr int kClockInterval = 32;
constexpr int32_t kTableMinimumGrowth = 256;

ObjectTable g_Table;
Generation g_Generations[kGenerationCount];
CGrowList<uint32_t> g_Bitmap; // one bit per table entry
CGrowList<MarkEntry> g_MarkStack;
int32_t g_ReadIndex = 0;
CGrowList<RefDynamicArrayOfRValue*> g_SweptArrays; // deleted once the sweep has released every reference

int g_NextGeneration = 0;
int g_LastCollected = 0;
int g_Frame = 0;
int g_MarkLimit = kGenerationCount;
int g_NewObjectGeneration = 0;
// The record of that generation: a new object's entry widens its range
// through it, without the record's address worked out from the number.
Generation* g_NewGeneration = &g_Generations[0];
float g_Quota = 0;
int32_t g_PreviousLive = -1; // none yet
bool g_StatsValid = false;
int32_t g_Touched = 0;
bool g_CurrentForce = false; // the force of the entry being marked, taken by its Mark
int64_t g_PassStart = 0;
int64_t g_Deadline = 0;

int64_t NowMicros()
{
    return Platform_CounterRead() / 1000;
}

// The mark loop's clock: the processor's time-stamp counter, counted from
// the step's start (a reading of the platform counter taken beside one of
// the stamp counter) at a rate measured against the platform counter. The
// platform counter's read waits for the instructions before it to finish
// (the mark loop's loads of the records it is marking): the stamp counter's
// does not. The rate is measured once two step starts lie kRateSpan
// nanoseconds or more apart; until then the loop reads the platform counter.
constexpr int64_t kRateSpan = 20000000;
struct StampClock {
    int64_t firstNanos = -1; // the first step start, the rate's reference
    uint64_t firstStamp = 0;
    double microsPerStamp = 0; // 0: not measured yet
    int64_t startMicros = 0;   // the last step start
    uint64_t startStamp = 0;
};
StampClock g_StampClock;

// A step's start on both counters: the platform counter's time in microseconds.
int64_t StartStampClock()
{
    StampClock& c = g_StampClock;
    const uint64_t stamp = __rdtsc();
    const int64_t nanos = Platform_CounterRead();
    if (c.firstNanos < 0) {
        c.firstNanos = nanos;
        c.firstStamp = stamp;
    } else if (c.microsPerStamp == 0 && nanos - c.firstNanos >= kRateSpan && stamp > c.firstStamp) {
        c.microsPerStamp =
            static_cast<double>(nanos - c.firstNanos) / 1000.0 / static_cast<double>(stamp - c.firstStamp);
    }
    c.startMicros = nanos / 1000;
    c.startStamp = stamp;
    return c.startMicros;
}

// The time in microseconds on the platform counter's scale. A stamp below
// the step's (a counter that is behind on another core) reads as the step's start.
int64_t StampMicros()
{
    const StampClock& c = g_StampClock;
    if (c.microsPerStamp == 0)
        return NowMicros();
    const uint64_t stamp = __rdtsc();
    const uint64_t elapsed = stamp > c.startStamp ? stamp - c.startStamp : 0;
    return c.startMicros + static_cast<int64_t>(static_cast<double>(elapsed) * c.microsPerStamp);
}

bool InWindow(int32_t index)
{
    return index >= g_GCWindowLow && index < g_GCWindowHigh;
}

void ClearWindow()
{
    g_GCWindowLow = g_GCWindowHigh = 0;
}

bool IsMarked(const TBObjectBase* object)
{
    return object->lastPassMarked == g_GCPass;
}

void SetBit(uint32_t* bitmap, int bits, int32_t index)
{
    if (bitmap != nullptr && index >= 0 && index < bits)
        bitmap[index >> 5] |= 1u << (index & 31);
}

int BitmapBits()
{
    return g_Bitmap.count * 32;
}

void Generation_Reset(Generation& g)
{
    g.remembered.Clear();
    g.roots.Clear();
    g.lowest = INT_MAX;
    g.highest = -1;
    g_Table.runEnd = 0; // the run's adds leave the range's low end as its first add set it
    g.touchedAtReference = 0;
    g.objectsTouched = 0;
    g.referenceRate = 4096.0f;
}

uint32_t NextPowerOfTwo(uint32_t n)
{
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// A set with more than 16 slots and fewer used entries than a sixteenth of
// them is rebuilt smaller.
void ShrinkRemembered(ObjectSet& set)
{
    if (set.slotCount > 16 && set.used < set.slotCount / 16)
        set.Rebuild(static_cast<int32_t>(NextPowerOfTwo(std::max(static_cast<uint32_t>(set.used * 1.6666666), 16u))));
}

void ResetMarkStack()
{
    for (int32_t i = g_ReadIndex; i < g_MarkStack.count; ++i)
        if (TBObjectBase* o = g_MarkStack[i].object)
            o->objectFlags &= ~OBJECT_FLAG_QUEUED;
    g_MarkStack.Clear();
    g_ReadIndex = 0;
}

// Accepts a forced root always, others only of the list's generation.
void GenerationRootList_Push(Generation& g, TBObjectBase* object, bool force)
{
    if (object != nullptr && (force || object->generation == g.number))
        g.roots.Push(object);
}

void QueueRoot(TBObjectBase* object)
{
    if ((object->objectFlags & OBJECT_FLAG_QUEUED) == 0 && !IsMarked(object))
        GC_MarkPush(object, true);
}

// Frees the entry at index, leaving the run of entries known free as it is
// (the caller empties it): its index goes onto the free-index stack (when
// listed) and the scan cursor moves down to it. Inline: the sweep frees most
// entries, and empties the run once for all of those it frees so.
[[gnu::always_inline]] inline void ReleaseEntryInRun(int32_t index, bool listed)
{
    g_Table.entries[index] = nullptr;
    g_Table.generations[index] = kFreeEntry;
    if (listed)
        g_Table.freeIndexes.Push(index);
    if (index < g_Table.cursor)
        g_Table.cursor = index;
    --g_Table.live;
}

// Frees the entry at index (see ReleaseEntryInRun) and empties the run: the
// next add's entry may be the freed one.
[[gnu::always_inline]] inline void ReleaseEntry(int32_t index, bool listed = true)
{
    g_Table.runEnd = 0;
    ReleaseEntryInRun(index, listed);
}

// Out of the table at the given entry, of the remembered sets and of the mark stack.
void LeaveTable(TBObjectBase* object, int32_t index)
{
    if (index >= 0 && index < g_Table.capacity && g_Table.entries[index] == object)
        ReleaseEntry(index);
    object->tableIndex = -1;
    if ((object->objectFlags & OBJECT_FLAG_REMEMBERED) != 0)
        GC_ForgetObject(object);
    if ((object->objectFlags & OBJECT_FLAG_QUEUED) != 0) {
        for (int32_t i = g_ReadIndex; i < g_MarkStack.count; ++i)
            if (g_MarkStack[i].object == object)
                g_MarkStack[i].object = nullptr;
        object->objectFlags &= ~OBJECT_FLAG_QUEUED;
    }
}

// The first free entry of [from, to), -1 when none.
[[gnu::always_inline]] inline int32_t FirstFree(int32_t from, int32_t to)
{
    TBObjectBase* const* entries = g_Table.entries;
    for (int32_t i = from; i < to; ++i)
        if (entries[i] == nullptr)
            return i;
    return -1;
}

// The first free entry of [from, to) outside the window, -1 when none: the
// circular scan of an add as straight walks below the window and above it,
// with no test of the window per entry. Most adds find the entry after the
// cursor free.
[[gnu::always_inline]] inline int32_t FirstFreeOutsideWindow(int32_t from, int32_t to)
{
    const int32_t low = g_GCWindowLow;
    const int32_t high = g_GCWindowHigh;
    if (from < low) {
        int32_t below = FirstFree(from, std::min(to, low));
        if (below >= 0)
            return below;
    }
    return FirstFree(std::max(from, high), to);
}

// Kept out of line: the table grows rarely, and inlined its work would make
// every GCTable_Add, one per new object, save and restore registers for it.
[[gnu::noinline]] bool GrowTable(int32_t capacity)
{
    if (capacity <= g_Table.capacity)
        return true;
    void* grownGenerations = Memory_Realloc(g_Table.generations, size_t(capacity), MEM_HERE);
    if (grownGenerations == nullptr)
        return false;
    g_Table.generations = static_cast<int8_t*>(grownGenerations);
    std::memset(g_Table.generations + g_Table.capacity, kFreeEntry, size_t(capacity - g_Table.capacity));
    void* grown = Memory_Realloc(g_Table.entries, sizeof(TBObjectBase*) * size_t(capacity), MEM_HERE);
    if (grown == nullptr)
        return false;
    g_Table.entries = static_cast<TBObjectBase**>(grown);
    std::memset(static_cast<void*>(g_Table.entries + g_Table.capacity), 0,
                sizeof(TBObjectBase*) * size_t(capacity - g_Table.capacity));
    // From the highest down, so that the lowest new index is popped first.
    g_Table.freeIndexes.Reserve(g_Table.freeIndexes.count + capacity - g_Table.capacity);
    for (int32_t i = capacity - 1; i >= g_Table.capacity; --i)
        g_Table.freeIndexes.Push(i);
    g_Table.capacity = capacity;
    return true;
}

void ResizeBitmap(bool clearAll)
{
    int32_t words = (g_Table.capacity + 31) / 32;
    int32_t old = g_Bitmap.count;
    if (!g_Bitmap.Reserve(words))
        return;
    g_Bitmap.count = words;
    if (clearAll)
        old = 0;
    if (words > old)
        std::memset(g_Bitmap.items + old, 0, sizeof(uint32_t) * size_t(words - old));
}

// Steps 5a to 5f of a step: the generation the next pass collects, from the
// record of the generation just collected.
int ChooseNextGeneration(int G)
{
    Generation& g = g_Generations[G];
    if (g.touchedAtReference == 0)
        return 0;
    if (!(g.objectsTouched > kTouchedObjects || g.traversalTime > kTraversalTime))
        return 0;
    bool promote = false;
    int32_t survivorsAtReference = g.touchedAtReference - g.collectedAtFirst;
    float growth = survivorsAtReference < 1 ? 0.0f
                                            : static_cast<float>(g.objectsTouched - g.objectsCollected) /
                                                  static_cast<float>(survivorsAtReference);
    if (growth > kSurvivorGrowth)
        promote = true;
    if (!promote && G < 3 && g.objectsTouched > 0) {
        float r = g.referenceRate;
        if (r == 0) {
            promote = true;
        } else if (r > 0) {
            float h = static_cast<float>(g.objectsCollected) / static_cast<float>(g.objectsTouched);
            g.referenceRate = r * kRateGrowth;
            if (h < kRateBound && h / r < kRateRatio)
                promote = true;
        }
    }
    if (!promote) {
        if (G != 1 && G != 2)
            return 0;
        int64_t p = g_Generations[G - 1].traversalTime;
        if (p <= 0)
            return 0;
        if (static_cast<float>(g.traversalTime) / static_cast<float>(p) <= kTimeRatio)
            return 0;
    }
    int next = G + 1;
    if (next >= 4) {
        next = 3;
        g_Generations[3].touchedAtReference = g_Generations[3].objectsTouched;
    }
    return next;
}

// Calls the "@@Dispose@@" method of every unmarked, not yet disposed object
// of the window; answers how many were called.
int RunDisposeMethods(int G)
{
    static CachedVariableId disposeName{"@@Dispose@@"};
    if (disposeName.Get() < 0)
        return 0;
    int called = 0;
    for (int32_t i = g_GCWindowLow; i < g_GCWindowHigh && i < g_Table.capacity; ++i) {
        TBObjectBase* o = g_Table.entries[i];
        if (o == nullptr || IsMarked(o) || o->generation > G || (o->objectFlags & OBJECT_FLAG_DISPOSED) != 0)
            continue;
        RValue* method = o->FindDisposeMethod();
        if (method == nullptr || RValue_Kind(method) == KIND_UNSET)
            continue;
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        Call_FunctionObject(o, o, &result, method->obj, 0, nullptr);
        RValue_FreeIfRef(&result);
        o->objectFlags |= OBJECT_FLAG_DISPOSED;
        ++called;
    }
    return called;
}

// Above 0 while the collector frees objects itself.
int g_Freeing = 0;

struct FreeingScope {
    FreeingScope() { ++g_Freeing; }
    ~FreeingScope() { --g_Freeing; }
};

// Off: every swept object goes through the full free (the tests compare).
bool g_SweepFastPath = true;

// An object out of the table onto the thread's list, its weak references
// cleared. With the sweep's fast path on (the sweep's loop has asked once):
// the base's is the only one of the objects TBObjectBase_Alloc makes, and
// with no weak references (list and count tested together) it has nothing
// to clear.
inline void HandToThread(TBObjectBase* o, bool fastPath)
{
    if (!fastPath || o->inlineMembers == nullptr ||
        (reinterpret_cast<uintptr_t>(o->weakRefs) | o->weakRefCount) != 0)
        o->ClearWeakRefs();
    GC_DeferObject(o);
}

// Frees one unreachable object found at the entry.
void SweepObject(TBObjectBase* o, int32_t index, bool toThread)
{
    if (o->tableIndex != index)
        DebugLogConsole.Output("Entry in wrong slot - entry = %d, actual = %d\n", o->tableIndex, index);
    LeaveTable(o, index);
    if (toThread && GC_CanFreeOnThread(o)) {
        HandToThread(o, g_SweepFastPath);
    } else if (o->objectKind == kObjectKindArray) {
        // Released now, deleted after the sweep: objects swept later may
        // still drop their reference to it.
        auto* array = static_cast<RefDynamicArrayOfRValue*>(o);
        array->ClearWeakRefs();
        TBObjectBase_ReleaseMembers(array, false, nullptr);
        RefArray_ReleaseItems(array);
        g_SweptArrays.Push(array);
    } else {
        o->generation = 0;
        TBObjectBase_Free(o, true); // reused structs keep their small maps: no map per new struct
    }
}

// How the sweep frees its objects: every one by the full free (the fast
// path off); plain records by their short free, the others by the full free
// or, with the thread in use, handed to it where it can free them.
enum SweepMode { kSweepFull, kSweepPlainFree, kSweepHandOff };

// A loop for each mode, so that none tests the mode per object. Out of line,
// as the compaction: inlined into GC_Step beside the mark loop, each loop's
// values shared the registers with the others' and were kept on the stack
// (the word of marks, the object and its entry read and written back for
// every object swept).
template <int kMode>
[[gnu::noinline]] int SweepWith(int G, int32_t liveAtStart, bool toThread)
{
    int collected = 0;
    int32_t seen = 0;
    const uint32_t* bitmap = g_Bitmap.items;
    int bits = BitmapBits();
    // Plain records are freed here by their short free, also with the thread
    // in use: that free clears the block's mask and links the struct onto
    // its free list, less than handing it over costs, and it leaves the
    // struct's lines with this thread, which makes structs from the free
    // list next (freed by the thread, each line the thread wrote had to
    // come back from its core at the make). The others it can free go to it.
    // While no name "dispose" exists no plain record has such a member: asked
    // once here and again after each full free, whose hooks may enter names.
    constexpr bool plainFree = kMode != kSweepFull;
    constexpr bool handOff = kMode == kSweepHandOff;
    bool disposeNamed = plainFree && Object_DisposeNamed();
    // A collection of generation 2 and up compacts right after its sweep,
    // which empties the free-index stack: the entries its plain records free
    // are not listed there, as the stack would only drop them (an add made
    // during the sweep, by a dispose method, steps over them: they lie in
    // the window).
    const bool listFreed = G <= 1;
    // The object at an unmarked entry: counted as seen, and freed when of
    // the generations collected.
    auto sweepAt = [&](TBObjectBase* o, int32_t i) __attribute__((always_inline)) {
        ++seen;
        if (o->generation > G)
            return;
        ++collected;
        // Most swept objects are plain records at their own entry, in no
        // remembered set and not queued: what leaving the table does to them
        // is to free the entry, done here beside their short free. With the
        // thread in use the other structs at their own entry go to it: their
        // entry is freed so too, and they are handed over as SweepObject
        // hands them (without its calls and its tests of what leaving the
        // table may have to undo).
        if (o->tableIndex == i && (o->objectFlags & (OBJECT_FLAG_QUEUED | OBJECT_FLAG_REMEMBERED)) == 0) {
            if (plainFree && !disposeNamed && TBObjectBase_FreePlainRecord(o)) {
                ReleaseEntryInRun(i, listFreed);
                o->tableIndex = -1;
                return;
            }
            if (handOff && GC_CanFreeOnThread(o)) {
                ReleaseEntryInRun(i, listFreed);
                o->tableIndex = -1;
                HandToThread(o, true); // handOff: the fast path is on
                return;
            }
        }
        SweepObject(o, i, toThread);
        // Its free may have run a dispose method, whose makes may have found a run.
        g_Table.runEnd = 0;
        disposeNamed = plainFree && Object_DisposeNamed();
    };
    // The entries freed below leave no run to the adds: none is made while
    // they are freed but by the full frees, after which it is emptied again.
    g_Table.runEnd = 0;
    const int32_t high = g_GCWindowHigh;
    for (int32_t i = g_GCWindowLow; i < high && seen < liveAtStart; ++i) {
        if ((i & 31) == 0 && i + 32 <= high && i + 32 <= bits) {
            const uint32_t word = bitmap[i >> 5];
            if (word == 0xFFFFFFFFu) {
                seen += 32;
                i += 31;
                continue;
            }
            // A word whose entries cannot bring the count of those seen to
            // the live count (each adds at most one) is taken whole: its
            // marked entries counted at once, only the others read.
            if (kMode != kSweepFull && seen + 32 <= liveAtStart && i + 32 <= g_Table.capacity) {
                // Seen: every entry but the free ones among the unmarked.
                seen += 32;
                for (uint32_t unmarked = ~word; unmarked != 0; unmarked &= unmarked - 1) {
                    const int32_t at = i + __builtin_ctz(unmarked);
                    --seen;
                    if (TBObjectBase* o = g_Table.entries[at])
                        sweepAt(o, at);
                }
                i += 31;
                continue;
            }
        }
        bool marked = i < bits && (bitmap[i >> 5] >> (i & 31)) & 1;
        TBObjectBase* o = i < g_Table.capacity ? g_Table.entries[i] : nullptr;
        if (marked)
            ++seen;
        else if (o != nullptr)
            sweepAt(o, i);
    }
    return collected;
}

int Sweep(int G, int32_t liveAtStart, bool toThread)
{
    const FreeingScope freeing;
    const int collected = !g_SweepFastPath ? SweepWith<kSweepFull>(G, liveAtStart, toThread)
                          : toThread       ? SweepWith<kSweepHandOff>(G, liveAtStart, toThread)
                                           : SweepWith<kSweepPlainFree>(G, liveAtStart, toThread);
    for (int32_t i = 0; i < g_SweptArrays.count; ++i)
        delete g_SweptArrays[i];
    g_SweptArrays.Clear();
    return collected;
}

// The end of the run from `from` of entries that keep the given generation
// (kFreeEntry: a run of free entries), at most `to`: eight entries to a read.
inline int32_t EndOfGenerationRun(const int8_t* generations, int32_t from, int32_t to, int8_t generation)
{
    const uint64_t pattern = 0x0101010101010101ull * static_cast<uint8_t>(generation);
    for (; from + 8 <= to; from += 8) {
        uint64_t eight;
        std::memcpy(&eight, generations + from, sizeof eight);
        if (uint64_t differs = eight ^ pattern; differs != 0)
            return from + (__builtin_ctzll(differs) >> 3);
    }
    while (from < to && generations[from] == generation)
        ++from;
    return from;
}

// Walking the range upwards, objects below generation G-1 move up one and
// every object moves down into the lowest free entry after the previous one.
// Out of line, for its loop's registers (see SweepWith).
[[gnu::noinline]] void CompactAndPromote(int G)
{
    int32_t low = INT_MAX;
    int32_t high = -1;
    for (int k = 0; k <= G; ++k) {
        low = std::min(low, g_Generations[k].lowest);
        high = std::max(high, g_Generations[k].highest);
        g_Generations[k].lowest = INT_MAX;
        g_Generations[k].highest = -1;
    }
    if (high < low) {
        g_Table.freeIndexes.Clear();
        g_Table.runEnd = 0;
        return;
    }
    int32_t next = low;
    constexpr int32_t kAhead = 16; // entries whose objects are asked for ahead of the walk
    // The walk goes upwards, so a generation's range is its first and last
    // final index: kept here and written once, not widened per object.
    int32_t lowest[kGenerationCount];
    int32_t highest[kGenerationCount];
    for (int k = 0; k < kGenerationCount; ++k) {
        lowest[k] = g_Generations[k].lowest;
        highest[k] = g_Generations[k].highest;
    }
    int32_t end = std::min(high + 1, g_Table.capacity);
    TBObjectBase** entries = g_Table.entries;
    int8_t* generations = g_Table.generations;
    int runGeneration = -1; // none yet
    int32_t runFirst = 0;
    // The run's last final index is next - 1 (each object walked ends at
    // next's entry less one): not kept in a register of its own.
    auto widen = [&lowest, &highest](int generation, int32_t first, int32_t last) {
        if (generation >= 0) {
            lowest[generation] = std::min(lowest[generation], first);
            highest[generation] = std::max(highest[generation], last);
        }
    };
    for (int32_t i = low; i < end; ++i) {
        int generation = generations[i];
        if (generation == kFreeEntry) {
            i = EndOfGenerationRun(generations, i + 1, end, kFreeEntry) - 1;
            continue;
        }
        TBObjectBase* o = entries[i];
        int32_t at = next < i ? next : i;
        // An object that neither moves up nor moves down is not read at all:
        // its generation is here, and its stored index is the entry's.
        if (generation < G - 1 || at != i) {
            int32_t ahead = i + kAhead;
            // A moving object's test first: most objects walked move, and
            // the one ahead is then asked for without its generation read.
            if (ahead < end && entries[ahead] != nullptr && (at != i || generations[ahead] < G - 1))
                __builtin_prefetch(&entries[ahead]->generation, 1);
            if (generation < G - 1)
                o->generation = ++generation;
            if (at != i) {
                entries[at] = o;
                entries[i] = nullptr;
                generations[i] = kFreeEntry;
                o->tableIndex = at;
            }
            generations[at] = static_cast<int8_t>(generation);
        }
        // Final indexes only grow along the walk: a run of one generation
        // widens its range by its first and last index, written once the run
        // ends (not read and written back through memory per object).
        if (generation != runGeneration) {
            widen(runGeneration, runFirst, next - 1);
            runGeneration = generation;
            runFirst = at;
        }
        next = at + 1;
        // Packed runs of one generation that neither move nor move up are
        // most of a range (the survivors of earlier collections): after one
        // such object, only the end of its run is looked for.
        if (at == i && generation >= G - 1) {
            const int32_t j = EndOfGenerationRun(generations, i + 1, end, static_cast<int8_t>(generation));
            next = j;
            i = j - 1;
        }
    }
    widen(runGeneration, runFirst, next - 1);
    for (int k = 0; k < kGenerationCount; ++k) {
        g_Generations[k].lowest = lowest[k];
        g_Generations[k].highest = highest[k];
    }
    g_Table.freeIndexes.Clear();
    g_Table.runEnd = 0;
    // The sweep left the cursor at the lowest entry it freed. The entries from
    // low up to next are full now: a scan starting among them would walk to
    // next (below low the cursor stays: a hole may sit there).
    if (g_Table.cursor >= low)
        g_Table.cursor = next;
}

// Step 12: the statistics of the generation just collected.
void FinishStatistics(int G, int frame)
{
    Generation& g = g_Generations[G];
    if (g.lastFrame < 0) {
        g.collectedAtFirst = g.objectsCollected;
        g.touchedAtReference = g_Touched;
    } else if (g.lastFrame + 1 < frame) {
        for (int o = G + 1; o < kGenerationCount; ++o) {
            Generation& older = g_Generations[o];
            if (older.lastFrame > g.lastFrame) {
                older.touchedAtReference = g_Touched;
                older.referenceRate = g_Touched != 0 ? static_cast<float>(g.objectsCollected) / g_Touched : 4096.0f;
            }
        }
    }
    g.lastFrame = frame;
    g.objectsTouched = g_Touched;
    g.traversalTime += NowMicros() - g_PassStart;
    g_GCPassInProgress = false;
    ClearWindow();
    g_StatsValid = true;
}

// --- marking ---
// The two lines a mark of an object with inline members reads: the
// collector's fields and the object's own cells (not the first, of the
// virtual table and the class, nor the third, of the sweep's hooks). Asked
// for together, they arrive in the time of one miss instead of one after
// another.
inline void PrefetchObject(const TBObjectBase* object)
{
    const char* at = reinterpret_cast<const char*>(object);
    __builtin_prefetch(at + 64);
    __builtin_prefetch(at + 192);
}

inline void MarkPush(TBObjectBase* object, bool force)
{
    if (object == nullptr)
        return;
    PrefetchObject(object);
    if ((object->objectFlags & OBJECT_FLAG_QUEUED) != 0 || IsMarked(object) ||
        (!force && object->generation > g_MarkLimit))
        return;
    object->objectFlags |= OBJECT_FLAG_QUEUED;
    g_MarkStack.Push(MarkEntry{object, 0, static_cast<uint8_t>(force)});
}

inline void MarkValue(const RValue* value)
{
    uint32_t kind = RValue_Kind(value);
    if (kind == KIND_OBJECT || kind == KIND_ACCESSOR)
        MarkPush(value->obj, false);
    else if (kind == KIND_ARRAY)
        MarkPush(RefArray_Object(value->arr), false);
}

inline bool MarkBegin(TBObjectBase* object, uint32_t* bitmap, int bits)
{
    bool force = g_CurrentForce;
    g_CurrentForce = false;
    if (!force && object->generation > g_MarkLimit)
        return false;
    if (IsMarked(object))
        return false;
    object->lastPassMarked = g_GCPass;
    ++g_Touched;
    object->objectFlags &= ~OBJECT_FLAG_DISPOSED;
    SetBit(bitmap, bits, object->tableIndex);
    return true;
}

// The queueing half of the base Mark: the prototype, members, slots and weak references.
inline void MarkChildren(TBObjectBase* object)
{
    MarkPush(object->prototype, false);
    // When every member sits in an inline cell (the block form, or a map of
    // them), the cells are read in place: the object's own lines, no walk of
    // the map's entries. Only objects with inline members use any.
    MemberMap* members = object->members;
    uint32_t inlineUsed = object->inlineCellsUsed;
    if (members == nullptr || members->used == InlineMembers_Count(inlineUsed)) {
        for (; inlineUsed != 0; inlineUsed &= inlineUsed - 1)
            MarkValue(&object->inlineMembers->cells[__builtin_ctz(inlineUsed)]);
    } else {
        members->ForEach([](auto& e) { MarkValue(e.value); });
    }
    if (RValue* slots = object->slots)
        for (uint32_t i = 0; i < object->slotCount; ++i)
            MarkValue(&slots[i]);
    for (uint32_t i = 0; i < object->weakRefCount; ++i)
        MarkPush(object->weakRefs[i], false);
}

// Off: every object is marked through its virtual Mark (the tests compare).
bool g_MarkFastPath = true;

// Value kinds whose payload is an object of the graph: array, object, accessor.
constexpr uint32_t kReferenceKinds = 1u << KIND_ARRAY | 1u << KIND_OBJECT | 1u << KIND_ACCESSOR;

// The mark loop of a step: takes the entries from the read index on, as the
// plain loop (each entry's virtual Mark, then its queued flag cleared) does.
// An object that TBObjectBase_Alloc made (the only class with inline members,
// and one that overrides no Mark) is marked here by the base Mark's steps,
// inlined, with the stack's ends, the pass, the limit and the touched count in
// locals: they are written back around every call that may read them (the
// virtual Marks of other classes, the stack's growth, the clock).
class MarkLoop {
public:
    MarkLoop()
        : items_(g_MarkStack.items), top_(items_ + g_MarkStack.count), end_(items_ + g_MarkStack.capacity),
          bitmap_(g_Bitmap.items), bits_(g_Bitmap.items != nullptr ? BitmapBits() : 0), pass_(g_GCPass),
          limit_(g_MarkLimit), touched_(g_Touched)
    {
    }

    // False when the deadline passed first (the pass stays in progress).
    bool Run(bool forced, Generation& gen)
    {
        // Two loops, so that the fast one tests no switch per entry.
        return g_MarkFastPath ? RunWith<true>(forced, gen) : RunWith<false>(forced, gen);
    }

private:
    template <bool kFastPath>
    bool RunWith(bool forced, Generation& gen)
    {
        const int32_t first = g_ReadIndex;
        at_ = items_ + first;
        // Entries left before the next multiple of the clock interval: one
        // decrement an entry in place of the count's remainder and the force test.
        int untilClock = kClockInterval;
        while (at_ < top_) {
            MarkEntry entry = *at_;
            if (TBObjectBase* o = entry.object) {
                if (kFastPath && o->inlineMembers != nullptr) {
                    MarkPlain(static_cast<CInlineObject*>(o));
                } else {
                    Store();
                    g_CurrentForce = entry.force != 0;
                    o->Mark(bitmap_, bits_);
                    o->objectFlags &= ~OBJECT_FLAG_QUEUED;
                    Load();
                }
            }
            ++at_;
            if (--untilClock == 0) {
                untilClock = kClockInterval;
                if (!forced && Read() - first >= g_Quota) {
                    int64_t now = StampMicros();
                    if (now > g_Deadline) {
                        Store();
                        gen.traversalTime += now - g_PassStart;
                        return false;
                    }
                }
            }
        }
        Store();
        return true;
    }

    int32_t Read() const { return static_cast<int32_t>(at_ - items_); }
    void Store()
    {
        g_MarkStack.count = static_cast<int32_t>(top_ - items_);
        g_ReadIndex = Read();
        g_Touched = touched_;
    }
    // The stack may have moved: the ends and the entry read are found again.
    void Load()
    {
        items_ = g_MarkStack.items;
        at_ = items_ + g_ReadIndex;
        top_ = items_ + g_MarkStack.count;
        end_ = items_ + g_MarkStack.capacity;
        touched_ = g_Touched;
        entries_ = g_Table.entries;
        capacity_ = static_cast<uint32_t>(g_Table.capacity);
    }

    // MarkPush, unforced. The prototype is not asked for ahead: most objects
    // share a few, already at hand.
    template <bool kPrefetch = true>
    void Push(TBObjectBase* object)
    {
        if (kPrefetch)
            PrefetchObject(object);
        uint32_t flags = object->objectFlags;
        if ((flags & OBJECT_FLAG_QUEUED) != 0 || object->lastPassMarked == pass_ || object->generation > limit_)
            return;
        object->objectFlags = flags | OBJECT_FLAG_QUEUED;
        if (top_ == end_) {
            const int32_t read = Read();
            g_MarkStack.count = static_cast<int32_t>(top_ - items_);
            g_MarkStack.Push(MarkEntry{object, 0, 0});
            items_ = g_MarkStack.items;
            at_ = items_ + read;
            top_ = items_ + g_MarkStack.count;
            end_ = items_ + g_MarkStack.capacity;
            return;
        }
        *top_++ = MarkEntry{object, 0, 0};
    }
    void PushValue(const RValue* value)
    {
        // Numbers, most members, leave at one test of the kind word as it
        // is, unmasked: one compare with memory. A number with bits set
        // above the kind goes on to the tests below, which leave it too.
        if (value->kind == KIND_NUMBER)
            return;
        uint32_t kind = RValue_Kind(value);
        if (kind <= KIND_ACCESSOR && ((kReferenceKinds >> kind) & 1) != 0) {
            TBObjectBase* object = kind == KIND_ARRAY ? RefArray_Object(value->arr) : value->obj;
            if (object != nullptr)
                Push(object);
        }
    }

    // TBObjectBase::Mark of one entry, then its queued flag cleared. The
    // loop is bound by the count of instructions a mark takes (a chain of
    // records marks no faster as several chains side by side), so the
    // common record's steps are kept few.
    // The generation test of the base Mark is left out, and with it the
    // entry's force: an entry pushed unforced passed the same test when it
    // was queued (MarkPush, Push), and neither side changes while it waits.
    // A pass's limit is set once its stack is emptied (ResetMarkStack) and
    // kept until its mark loop has read every entry; an object's generation
    // changes only when it enters the table (never queued then) and in the
    // compaction, after that loop. What is left is the pass test: an object
    // met again, or marked by another path since it was queued, costs a
    // load and a compare.
    void MarkPlain(CInlineObject* o)
    {
        uint32_t flags = o->objectFlags;
        if (o->lastPassMarked == pass_) {
            o->objectFlags = flags & ~OBJECT_FLAG_QUEUED;
            return;
        }
        o->lastPassMarked = pass_;
        ++touched_;
        // Its own Mark would clear the disposed flag, the loop the queued one.
        o->objectFlags = flags & ~(OBJECT_FLAG_DISPOSED | OBJECT_FLAG_QUEUED);
        // No bitmap means no bits: the one unsigned test covers both and a negative index.
        uint32_t index = static_cast<uint32_t>(o->tableIndex);
        if (index < static_cast<uint32_t>(bits_))
            bitmap_[index >> 5] |= 1u << (index & 31);
        PrefetchEarlier(index);
        // Most objects share a few prototypes. A prototype that was pushed
        // once is queued, marked or past the limit for the rest of the loop
        // (nothing clears a mark, or moves an object to another generation,
        // while it runs), so the one pushed last is not looked at again. A
        // record without one is taken for the last: the one compare then
        // answers most records.
        if (TBObjectBase* prototype = o->prototype; prototype != pushedPrototype_) {
            if (prototype != nullptr)
                Push<false>(prototype);
            pushedPrototype_ = prototype;
        }
        // Most records have their members in the block, no map.
        MemberMap* members = o->members;
        uint32_t inlineUsed = o->inlineCellsUsed;
        RValue* cells = o->store.cells;
        constexpr uint32_t kAllCells = (1u << kInlineCellCount) - 1;
        if (members == nullptr && inlineUsed == kAllCells) {
            // Every inline cell used (a small record): no count of the mask, no walk of it.
#pragma GCC unroll 4
            for (int i = 0; i < kInlineCellCount; ++i)
                PushValue(&cells[i]);
        } else if (members == nullptr || members->used == InlineMembers_Count(inlineUsed)) {
            // When every member sits in an inline cell, the cells are read
            // in place: the object's own lines, no walk of the map's entries.
            for (; inlineUsed != 0; inlineUsed &= inlineUsed - 1)
                PushValue(&cells[__builtin_ctz(inlineUsed)]);
        } else {
            members->ForEach([this](auto& e) { PushValue(e.value); });
        }
        // Structs rarely have either: one test for both.
        if ((reinterpret_cast<uintptr_t>(o->slots) | o->weakRefCount) == 0)
            return;
        if (RValue* slots = o->slots)
            for (uint32_t i = 0; i < o->slotCount; ++i)
                PushValue(&slots[i]);
        for (uint32_t i = 0; i < o->weakRefCount; ++i)
            if (CWeakRef* weakRef = o->weakRefs[i])
                Push(weakRef);
    }

    // A list made by putting each new record in front of the ones made
    // before it is a chain, which the loop walks one record at a time: each
    // link is known only once the record before it has arrived, so the
    // push's own prefetch has no time to help. Records made one after
    // another take entries one after another, and the compaction keeps
    // their order, so the record some links on sits as many entries below:
    // its lines are asked for from here. Only a prefetch: what is marked, and
    // when, stays the same. Always inline: a call of it, which changes
    // nothing the compiler can see, would be dropped as one without effect.
    [[gnu::always_inline]] void PrefetchEarlier(uint32_t index) const
    {
        constexpr uint32_t kDistance = 16;
        // An index below the distance wraps past the capacity: nothing asked for.
        if (index - kDistance >= capacity_)
            return;
        if (const TBObjectBase* object = entries_[index - kDistance]) {
            const char* at = reinterpret_cast<const char*>(object);
            __builtin_prefetch(at + 64);
            __builtin_prefetch(at + 192);
        }
    }

    // The object table, read again after every call (Load).
    TBObjectBase* const* entries_ = g_Table.entries;
    uint32_t capacity_ = static_cast<uint32_t>(g_Table.capacity);
    MarkEntry* items_;
    MarkEntry* at_ = nullptr; // the entry being read
    MarkEntry* top_; // the next entry pushed goes here
    MarkEntry* end_; // the stack's capacity
    uint32_t* bitmap_;
    int bits_;
    uint32_t pass_;
    int limit_;
    int32_t touched_;
    TBObjectBase* pushedPrototype_ = nullptr;
};

void GC_Collect(int G, int frame, bool forced)
{
    int32_t liveAtStart = g_Table.live;
    bool newPass = !g_GCPassInProgress;
    ResizeBitmap(newPass);
    if (newPass) {
        if (G > 4)
            return;
        ++g_GCPass;
        g_Generations[G].traversalTime = 0;
        g_PassStart = StartStampClock();
        g_Deadline = g_PassStart + g_GCSettings.timeBudget;
        int32_t low = INT_MAX;
        int32_t high = -1;
        for (int k = 0; k <= G; ++k) {
            low = std::min(low, g_Generations[k].lowest);
            high = std::max(high, g_Generations[k].highest);
        }
        if (high >= low) {
            g_GCWindowLow = low;
            g_GCWindowHigh = high + 1;
        } else {
            ClearWindow();
        }
        ResetMarkStack();
        g_GCPassInProgress = true;
        g_Table.runEnd = 0; // the window and the room it keeps are new
        g_Touched = 0;
        g_MarkLimit = G;
        g_Generations[G].remembered.ForEach([](auto& e) { QueueRoot(e.key); });
    } else {
        g_PassStart = StartStampClock();
        g_Deadline = g_PassStart + g_GCSettings.timeBudget;
    }

    // The runner's own roots, pushed at every step.
    Generation& gen = g_Generations[G];
    gen.roots.Clear();
    if (g_GCHooks.runnerRoots != nullptr) {
        TBObjectBase* roots[3] = {};
        int count = g_GCHooks.runnerRoots(roots);
        for (int i = 0; i < count && i < 3; ++i)
            GenerationRootList_Push(gen, roots[i], true);
    }
    for (int32_t i = 0; i < gen.roots.count; ++i)
        QueueRoot(gen.roots[i]);

    // The quota follows the growth of the live object count.
    if (g_PreviousLive >= 0)
        g_Quota = (1.0f - kQuotaWeight) * g_Quota +
                  static_cast<float>(std::max(g_Table.live - g_PreviousLive, 0)) * kQuotaFactor * kQuotaWeight;
    g_PreviousLive = g_Table.live;

    if (!MarkLoop().Run(forced, gen))
        return;

    bool threadInUse = GC_ThreadInUse();
    if (threadInUse) {
        if (GC_ThreadWorkPending()) {
            if (!forced)
                return; // the pass waits for a later frame
        }
        GC_WaitForThread();
    }
    if (threadInUse && !g_GCThreadOption)
        GC_FlushDeferredArrays();
    GC_SetThreadInUse(g_GCThreadOption);
    threadInUse = GC_ThreadInUse();
    g_MarkLimit = kGenerationCount;

    if (RunDisposeMethods(G) > 0) {
        // The disposed objects are judged again by the next pass.
        g_GCPassInProgress = false;
        ClearWindow();
        return;
    }

    gen.objectsCollected = Sweep(G, liveAtStart, threadInUse);
    if (threadInUse)
        GC_HandOff();

    for (int k = G - 2; k >= 0; --k) {
        g_Generations[k].remembered.ForEach([k](auto& e) { Generation_AddRemembered(k + 1, e.key); });
        g_Generations[k].remembered.Clear();
    }
    if (G > 1)
        CompactAndPromote(G);
    FinishStatistics(G, frame);
}

} // namespace

// --- context stack ---------------------------------------------------------------------------
void GCContext_PushGrowing(TBObjectBase* object)
{
    g_GCContext.Push(object);
}

void GCContext_Pop(int count)
{
    if (count <= 0)
        return;
    g_GCContext.count = count < g_GCContext.count ? g_GCContext.count - count : 0;
}

TBObjectBase* GCContext_Top()
{
    return g_GCContext.count > 0 ? g_GCContext[g_GCContext.count - 1] : nullptr;
}

// --- the write barrier -----------------------------------------------------------------------
void GC_WriteBarrierFull(TBObjectBase* c, TBObjectBase* o)
{
    bool candidate = false;
    bool queued = false;
    if (g_GCPassInProgress) {
        candidate = InWindow(o->tableIndex) && !IsMarked(o) && o->generation <= g_NextGeneration;
        if (candidate && (IsMarked(c) || !InWindow(c->tableIndex))) {
            GC_MarkPush(o, false);
            queued = true;
        }
    }
    if (c->generation <= o->generation)
        return;
    Generation_AddRemembered(o->generation, o);
    if (candidate && !queued)
        GC_MarkPush(o, false);
    for (int g = o->generation + 1; g < c->generation; ++g)
        Generation_AddRemembered(g, c);
}

// --- the object table and generations ---------------------------------------------------------
TBObjectBase* GCTable_FindLive(uintptr_t address)
{
    if (address == 0)
        return nullptr;
    for (int32_t i = 0; i < g_Table.capacity; ++i)
        if (reinterpret_cast<uintptr_t>(g_Table.entries[i]) == address)
            return g_Table.entries[i];
    return nullptr;
}

namespace {

// The free entry for an add when the cursor's is not: the stacked free
// indexes first, then a circular scan from the cursor that never enters the
// window; -1 when the table has none. Kept out of line, as GrowTable.
[[gnu::noinline]] int32_t SearchFreeEntry()
{
    while (g_Table.freeIndexes.count > 0) {
        int32_t i = g_Table.freeIndexes[--g_Table.freeIndexes.count];
        if (!InWindow(i) && i < g_Table.capacity && g_Table.entries[i] == nullptr)
            return i;
    }
    // A compaction that packed its range up to the last entry leaves the
    // cursor at the capacity: the scan then starts at entry 0.
    const int32_t start = g_Table.cursor < g_Table.capacity ? g_Table.cursor : 0;
    int32_t index = FirstFreeOutsideWindow(start, g_Table.capacity);
    if (index < 0)
        index = FirstFreeOutsideWindow(0, start);
    return index;
}

// Off: every add takes the search below, the plain path the tests compare
// the run of entries known free with.
bool g_AddRunFastPath = true;

// The run of free entries from the cursor (see ObjectTable::runEnd) after
// an add that found the entry at the cursor, with room for `room` more adds.
// The scan looks a bounded way ahead, in the generations' bytes (a free
// entry keeps kFreeEntry there): the next add past it searches again.
[[gnu::noinline]] void FindAddRun(int32_t room)
{
    constexpr int32_t kRunScan = 256;
    const int32_t from = g_Table.cursor;
    int32_t to = std::min(g_Table.capacity, from + std::min(room, kRunScan));
    if (from < g_GCWindowHigh)
        to = std::min(to, g_GCWindowLow); // below the window, up to it; inside, none
    g_Table.runEnd = from < to ? EndOfGenerationRun(g_Table.generations, from, to, kFreeEntry) : 0;
}

// The free entry an add found taken: the next scan starts past it, where
// most adds find theirs (a cursor at the capacity wraps to entry 0).
[[gnu::always_inline]] inline void TakeEntry(TBObjectBase* object, int32_t at)
{
    g_Table.entries[at] = object;
    g_Table.generations[at] = static_cast<int8_t>(object->generation);
    ++g_Table.live;
    g_Table.cursor = at + 1;
}

// The room an add must leave: a pass under way keeps its window's worth.
inline int32_t ReservedEntries()
{
    return g_GCPassInProgress ? g_GCWindowHigh - g_GCWindowLow : 0;
}

// The add of an entry that is not the next of the run known free. Out of
// line: the entry of a new object then saves no registers for it.
[[gnu::noinline]] int AddBySearch(TBObjectBase* object)
{
    int32_t reserved = ReservedEntries();
    if (g_Table.live >= g_Table.capacity - reserved) {
        int32_t capacity = (g_Table.capacity + reserved) * 3 / 2;
        GrowTable(std::max(capacity, g_Table.capacity + kTableMinimumGrowth));
    }
    // With no index stacked most adds find the entry at the cursor free and
    // outside the window: where the search would start, and stop.
    int32_t index = g_Table.cursor;
    if (g_Table.freeIndexes.count > 0 || index >= g_Table.capacity || g_Table.entries[index] != nullptr ||
        InWindow(index))
        index = SearchFreeEntry();
    if (index < 0)
        return -1; // out of memory
    TakeEntry(object, index);
    // With no index stacked the next adds find their entries at the cursor
    // while it meets free ones and the table has room.
    if (g_AddRunFastPath && g_Table.freeIndexes.count == 0)
        FindAddRun(g_Table.capacity - reserved - g_Table.live);
    return index;
}

int AddToTable(TBObjectBase* object)
{
    const int32_t at = g_Table.cursor;
    if (at >= g_Table.runEnd)
        return AddBySearch(object);
    TakeEntry(object, at);
    return at;
}

} // namespace

int GCTable_Add(TBObjectBase* object)
{
    const int index = AddToTable(object);
    // Its caller widens no generation's range: the entries of a run found
    // here are left to the search (see GC_EnterObject).
    g_Table.runEnd = 0;
    return index;
}

void GCTable_SetAddRunFastPath(bool on)
{
    g_AddRunFastPath = on;
    g_Table.runEnd = 0;
}

void GCTable_Remove(TBObjectBase* object)
{
    LeaveTable(object, object->tableIndex);
}

namespace {

// The stacked index the search would take first, popped; -1 where the
// search must answer: none stacked, the fast path off, a table that grows
// first, or a top the search would pop past. (After the last, the search of
// the next add finds the run known free.)
[[gnu::always_inline]] inline int32_t PopStackedEntry()
{
    const int32_t count = g_Table.freeIndexes.count;
    if (count == 0 || !g_AddRunFastPath || g_Table.live >= g_Table.capacity - ReservedEntries())
        return -1;
    const int32_t at = g_Table.freeIndexes.items[count - 1];
    if (InWindow(at) || at >= g_Table.capacity || g_Table.entries[at] != nullptr)
        return -1;
    g_Table.freeIndexes.count = count - 1;
    return at;
}

// GC_EnterObject's entry taken without the search; the generation's range
// widened at its low end only where the entry may lie below it.
[[gnu::always_inline]] inline TBObjectBase* EnterAt(TBObjectBase* object, int32_t at, bool widenLow)
{
    TakeEntry(object, at);
    object->tableIndex = at;
    object->creationPass = g_GCPass;
    Generation& g = *g_NewGeneration; // the object's
    if (widenLow)
        g.lowest = std::min(g.lowest, at);
    g.highest = std::max(g.highest, at);
    return object;
}

// GC_EnterObject's entry found by the search. Out of line, so that the
// entry from the run saves no register for the object it answers.
[[gnu::noinline]] TBObjectBase* EnterBySearch(TBObjectBase* object)
{
    int32_t index = AddBySearch(object);
    object->tableIndex = index;
    object->creationPass = g_GCPass;
    if (index >= 0)
        Generation_UpdateRange(object->generation, index);
    return object;
}

} // namespace

TBObjectBase* GC_EnterObject(TBObjectBase* object)
{
    object->generation = g_NewObjectGeneration; // first: the table keeps a copy
    // Most adds take the next entry of the run known free: nothing to test
    // but its end. The run's first add, in the same generation (a change of
    // the new objects' generation empties the run, as a reset of the ranges
    // does), widened the range's low end to an entry below this one: only
    // its high end may move.
    if (const int32_t at = g_Table.cursor; at < g_Table.runEnd)
        return EnterAt(object, at, false);
    // After a young sweep, which stacks the entries it frees, most adds take
    // the stacked top: the search's first answer, while the table needs no
    // growth and the top is free outside the window.
    if (const int32_t at = PopStackedEntry(); at >= 0)
        return EnterAt(object, at, true);
    return EnterBySearch(object);
}

void Generation_UpdateRange(int generation, int index)
{
    Generation& g = g_Generations[generation];
    g.lowest = std::min(g.lowest, index);
    g.highest = std::max(g.highest, index);
}

void Generation_AddRemembered(int generation, TBObjectBase* object)
{
    object->objectFlags |= OBJECT_FLAG_REMEMBERED;
    Generation& g = g_Generations[generation];
    if (g.remembered.entries == nullptr)
        g.remembered.Init(16);
    g.remembered.Insert(object, object);
}

void Generation_RemoveObject(int generation, TBObjectBase* object)
{
    g_Generations[generation].remembered.Remove(object);
}

void GC_ForgetObject(TBObjectBase* object)
{
    for (int g = 0; g <= object->generation && g < kGenerationCount; ++g)
        Generation_RemoveObject(g, object);
    object->objectFlags &= ~OBJECT_FLAG_REMEMBERED;
}

// --- marking ---------------------------------------------------------------------------------
// Their bodies are inlined into the mark loop and the base Mark above: a pass
// visits every member of every object it reaches.
void GC_MarkPush(TBObjectBase* object, bool force)
{
    MarkPush(object, force);
}

void GC_MarkValue(const RValue* value)
{
    MarkValue(value);
}

bool GC_MarkBegin(TBObjectBase* object, uint32_t* bitmap, int bits)
{
    return MarkBegin(object, bitmap, bits);
}

bool TBObjectBase::Mark(uint32_t* bitmap, int bits)
{
    if (!MarkBegin(this, bitmap, bits))
        return false;
    MarkChildren(this);
    return true;
}


void GC_SetMarkFastPath(bool on)
{
    g_MarkFastPath = on;
}

int64_t GC_MarkClockMicros()
{
    return g_StampClock.microsPerStamp != 0 ? StampMicros() : -1;
}

bool GC_MarkOnly(TBObjectBase* object, uint32_t* bitmap, int bits)
{
    if (IsMarked(object))
        return false;
    object->lastPassMarked = g_GCPass;
    if (bitmap == nullptr) {
        bitmap = g_Bitmap.items;
        bits = BitmapBits();
    }
    SetBit(bitmap, bits, object->tableIndex);
    return true;
}

void GC_SetSweepFastPath(bool on)
{
    g_SweepFastPath = on;
}

bool GC_SweepFastPath()
{
    return g_SweepFastPath;
}

uint32_t GC_PassNumber()
{
    return g_GCPass;
}

bool GC_PassInProgress()
{
    return g_GCPassInProgress;
}

void GC_GenerationRange(int generation, int32_t* lowest, int32_t* highest)
{
    const Generation& g = g_Generations[std::clamp(generation, 0, kGenerationCount - 1)];
    *lowest = g.lowest;
    *highest = g.highest;
}

// --- steps -----------------------------------------------------------------------------------
void GC_Step(int generation)
{
    g_StatsValid = false;
    if (!g_GCSettings.automatic && !g_GCSettings.requested)
        return;
    bool forced = g_GCSettings.requested || generation >= 0;
    if (forced && g_GCPassInProgress) {
        g_GCPassInProgress = false; // a forced step abandons an incremental pass
        ClearWindow();
    }
    g_GCSettings.requested = false;
    if (!g_GCPassInProgress) {
        int G = generation >= 0 ? std::min(generation, kGenerationCount - 1) : g_NextGeneration;
        g_NextGeneration = G;
        for (int k = 0; k < G; ++k)
            ShrinkRemembered(g_Generations[k].remembered);
    }
    int G = g_NextGeneration;
    GC_Collect(G, g_Frame, forced);
    if (g_GCPassInProgress)
        return;
    g_LastCollected = G;
    g_NextGeneration = ChooseNextGeneration(G);
    ++g_Frame;
}

void GC_CollectNow()
{
    if (g_Headless)
        return;
    bool automatic = g_GCSettings.automatic;
    g_GCSettings.automatic = true;
    GC_Step(4);
    GC_WaitForThread();
    g_GCSettings.automatic = automatic;
}

void GC_RequestCollect()
{
    g_GCSettings.requested = true;
    g_NextGeneration = 3;
}

void GC_SetTimeBudget(int64_t us)
{
    g_GCSettings.timeBudget = us > 0 ? us : 0;
}

void GC_Shutdown()
{
    GC_WaitForThread();
    if (g_pGlobalObject != nullptr)
        GC_ForgetObject(g_pGlobalObject);
    g_pGlobalObject = nullptr;
    g_pGCRootContainer = nullptr;
    g_pObjectPrototype = nullptr;
    g_pFunctionPrototype = nullptr;
}

void GC_Reset()
{
    GC_WaitForThread();
    g_NextGeneration = 0;
    g_Frame = 0;
    for (Generation& g : g_Generations)
        Generation_Reset(g);
}

void GC_GetStats(GCStats* stats)
{
    const Generation& g = g_Generations[g_LastCollected];
    stats->valid = g_StatsValid;
    stats->objectsTouched = g_StatsValid ? g.objectsTouched : 0;
    stats->objectsCollected = g_StatsValid ? g.objectsCollected : 0;
    stats->traversalTime = g_StatsValid ? g.traversalTime : 0;
    stats->collectionTime = GC_CollectionTime();
    stats->frame = g_Frame;
    stats->generationCollected = g_LastCollected;
    stats->generations = kGenerationCount;
    for (int k = 0; k < kGenerationCount; ++k)
        stats->objectsPerGeneration[k] = 0;
    for (int32_t i = 0; i < g_Table.capacity; ++i)
        if (TBObjectBase* o = g_Table.entries[i])
            if (o->generation >= 0 && o->generation < kGenerationCount)
                ++stats->objectsPerGeneration[o->generation];
}

// --- set-up --------------------------------------------------------------------------------------
void GC_Init()
{
    for (int k = 0; k < kGenerationCount; ++k) {
        Generation& g = g_Generations[k];
        g.number = k;
        if (g.remembered.entries == nullptr)
            g.remembered.Init(16);
        Generation_Reset(g);
        g.lastFrame = -1;
        g.collectedAtFirst = 0;
        g.objectsCollected = 0;
        g.traversalTime = 0;
    }
}

void GC_SetNewObjectGeneration(int generation)
{
    g_NewObjectGeneration = std::clamp(generation, 0, kGenerationCount - 1);
    g_NewGeneration = &g_Generations[g_NewObjectGeneration];
    g_Table.runEnd = 0; // the run's adds widen one generation's range
}

int GC_NewObjectGeneration()
{
    return g_NewObjectGeneration;
}

TBObjectBase* GC_CreateGlobalObject(int slotCount)
{
    TBObjectBase* global = TBObjectBase_Alloc(slotCount, kMemberKindUnset, kObjectKindStruct, false);
    g_pGlobalObject = global;
    g_pGCRootContainer = new GCObjectContainer();
    global->AddObject("ObjectContainer", g_pGCRootContainer, 0);
    Generation_AddRemembered(4, global);
    return global;
}

void GC_AddRootObject(TBObjectBase* object)
{
    if (g_pGCRootContainer == nullptr || object == nullptr)
        return;
    g_pGCRootContainer->held.Insert(object, object);
    GC_WriteBarrier(g_pGCRootContainer, object);
}

void GC_RemoveRootObject(TBObjectBase* object)
{
    if (object == nullptr)
        return;
    if (object->objectKind == kObjectKindInstance && g_GCHooks.destroyPhysicsBody != nullptr)
        g_GCHooks.destroyPhysicsBody(object);
    if (g_pGCRootContainer == nullptr)
        return;
    auto& held = g_pGCRootContainer->held;
    held.Remove(object);
    if (held.used < held.slotCount / 4)
        held.Rebuild(static_cast<int32_t>(NextPowerOfTwo(std::max(static_cast<uint32_t>(held.used * 1.6666666), 8u))));
}

bool GC_FreeingObjects()
{
    return g_Freeing > 0;
}

void GC_DestroyAll()
{
    GC_WaitForThread();
    GC_FlushDeferredArrays();
    ResetMarkStack();
    g_GCPassInProgress = false;
    ClearWindow();
    const FreeingScope freeing;
    CGrowList<TBObjectBase*> all;
    for (int32_t i = 0; i < g_Table.capacity; ++i) {
        if (TBObjectBase* o = g_Table.entries[i]) {
            all.Push(o);
            o->tableIndex = -1;
            o->objectFlags &= ~(OBJECT_FLAG_QUEUED | OBJECT_FLAG_REMEMBERED);
        }
    }
    Memory_Free(g_Table.entries);
    g_Table.entries = nullptr;
    Memory_Free(g_Table.generations);
    g_Table.generations = nullptr;
    g_Table.capacity = g_Table.live = g_Table.cursor = g_Table.runEnd = 0;
    g_Table.freeIndexes.Clear();
    for (Generation& g : g_Generations)
        Generation_Reset(g);
    // Weak references first, then every reference (arrays are still alive
    // while others drop their counts), then the objects themselves.
    for (int32_t i = 0; i < all.count; ++i)
        all[i]->ClearWeakRefs();
    for (int32_t i = 0; i < all.count; ++i) {
        TBObjectBase_ReleaseMembers(all[i], false, nullptr);
        if (all[i]->objectKind == kObjectKindArray)
            RefArray_ReleaseItems(static_cast<RefDynamicArrayOfRValue*>(all[i]));
    }
    for (int32_t i = 0; i < all.count; ++i)
        delete all[i];
    all.Free();
    TBObjectBase_FreePools();
    TBObjectBase_ForgetNativeClasses();
    g_pGlobalObject = nullptr;
    g_pGCRootContainer = nullptr;
    g_pObjectPrototype = nullptr;
    g_pFunctionPrototype = nullptr;
    g_GCContext.Clear();
    g_PreviousLive = -1;
    g_Quota = 0;
    g_MarkLimit = kGenerationCount;
    GC_Reset();
    GC_Init();
}
