// The garbage collector: generational, incremental mark and sweep.
//
// Every object is entered in one object table. A pass marks from the roots
// of the generation it collects into a bitmap over the table, a little each
// frame within a time budget, then sweeps the unmarked entries of that
// generation and the younger ones, promotes survivors and compacts the table.
// Five generations (0 youngest to 4 oldest); the write barrier keeps
// remembered sets so that collecting young generations need not traverse old
// ones. Everything here runs on the main thread; freeing can be handed to
// the collector thread (gc_thread.h).
#pragma once

#include "value/object_base.h"

#include <cstdint>

struct RValue;
struct TBObjectBase;
struct GCObjectContainer;

constexpr int kGenerationCount = 5;

// --- stores ------------------------------------------------------------------------
// An incremental pass is under way (the barrier's inline test reads it).
extern bool g_GCPassInProgress;
// The table range [low, high) the pass under way collects (empty when none).
extern int32_t g_GCWindowLow;
extern int32_t g_GCWindowHigh;
// Raised at the start of every pass: an object whose last pass marked is
// this number is marked in this pass.
extern uint32_t g_GCPass;
// The barrier's steps past the inline test below.
void GC_WriteBarrierFull(TBObjectBase* container, TBObjectBase* object);

// Called whenever an object reference is stored into another object
// (members, slots, array elements, prototypes, container maps). Most stores
// go into a container no older than the object (new objects into new ones,
// anything into the old ones it came from): then nothing is to be done,
// unless a pass is under way and the object lies unmarked in its window (it
// may have to be queued). That is answered here, without the call: objects
// made during a pass lie outside its window, and the shared prototype every
// new struct stores is marked early.
inline void GC_WriteBarrier(TBObjectBase* container, TBObjectBase* object)
{
    if (container == nullptr || object == nullptr)
        return;
    if (container->generation <= object->generation &&
        (!g_GCPassInProgress ||
         static_cast<uint32_t>(object->tableIndex - g_GCWindowLow) >=
             static_cast<uint32_t>(g_GCWindowHigh - g_GCWindowLow) ||
         object->lastPassMarked == g_GCPass))
        return;
    GC_WriteBarrierFull(container, object);
}

// The context stack: the container of generic value stores. Every member
// store pushes and pops it, so the common push and the pop are inline.
extern CGrowList<TBObjectBase*> g_GCContext;
void GCContext_PushGrowing(TBObjectBase* object); // the push when the stack is full
inline void GCContext_Push(TBObjectBase* object)
{
    if (g_GCContext.count < g_GCContext.capacity)
        g_GCContext.items[g_GCContext.count++] = object;
    else
        GCContext_PushGrowing(object);
}
void GCContext_Pop(int count);
inline void GCContext_PopOne()
{
    if (g_GCContext.count > 0)
        --g_GCContext.count;
}
TBObjectBase* GCContext_Top(); // null when empty

// Pops the context stack when a store leaves its scope, also by an exception.
class GCContextScope {
public:
    explicit GCContextScope(TBObjectBase* object) { GCContext_Push(object); }
    ~GCContextScope() { GCContext_PopOne(); }
    GCContextScope(const GCContextScope&) = delete;
    GCContextScope& operator=(const GCContextScope&) = delete;
};

// --- the per-frame entry and the script controls -------------------------------------
// -1 continues an incremental pass or collects the chosen next generation;
// 0 to 4 forces a complete collection of that generation and the younger ones.
void GC_Step(int generation);
// A full collection that also waits for the collector thread (not headless).
void GC_CollectNow();
// Waits for the thread; forgets the global object, the root container and the shared prototypes.
void GC_Shutdown();
// Waits for the thread; next generation 0, collector frame 0, every generation record reset.
void GC_Reset();

struct GCSettings {
    bool automatic = true;  // "gc_enable"; "-headless" clears it
    bool requested = false; // "gc_collect": a one-shot full collection of generation 3
    int64_t timeBudget = 100; // microseconds of marking per step ("gc_target_frame_time")
};
extern GCSettings g_GCSettings;
void GC_RequestCollect();          // "gc_collect"
void GC_SetTimeBudget(int64_t us); // negative values become 0

struct GCStats {
    bool valid;              // the last step finished a collection
    int objectsTouched;      // of the last collected generation
    int objectsCollected;
    int64_t traversalTime;   // microseconds
    int collectionTime;      // the collector thread's last work, microseconds
    int frame;               // finished steps
    int generationCollected;
    int generations;         // 5
    int objectsPerGeneration[kGenerationCount]; // from a walk of the object table
};
void GC_GetStats(GCStats* stats);

// --- set-up while the game data loads --------------------------------------------------
// Numbers the five generations and resets their records (empty sets of 16 slots).
void GC_Init();
void GC_SetNewObjectGeneration(int generation); // 4 while the game data loads, then 0
int GC_NewObjectGeneration();
// Makes the global object (member map only, unset members) and the root
// container as its member "ObjectContainer", and enters the global object in
// generation 4's remembered set.
TBObjectBase* GC_CreateGlobalObject(int slotCount);
extern GCObjectContainer* g_pGCRootContainer;

// Objects every collection reaches, through the root container.
void GC_AddRootObject(TBObjectBase* object);
void GC_RemoveRootObject(TBObjectBase* object);

// What the collector asks of the modules above it; missing hooks do nothing.
struct GCHooks {
    // While a room is current: the instance that runs layer scripts, the
    // camera manager's script self and the debugger's evaluation self.
    int (*runnerRoots)(TBObjectBase* roots[3]);
    // An instance that leaves the root container with a physics body loses the body first.
    void (*destroyPhysicsBody)(TBObjectBase* object);
};
extern GCHooks g_GCHooks;

// --- the object table, generations and marking (the object base uses these) ---------
int GCTable_Add(TBObjectBase* object);
// The live object at an address that came from outside (the debugger): found
// by comparing the table's entries with it, never by reading at the address;
// null when no live object of the table is there.
TBObjectBase* GCTable_FindLive(uintptr_t address);
// Off: every add searches for its entry (the stacked indexes, then the scan
// from the cursor), the plain path the tests compare with the two an add
// takes untested: the run of entries known free, which the adds after one
// at the cursor take, and the top of the stacked indexes.
void GCTable_SetAddRunFastPath(bool on);
// Takes the object out of the table (its index onto the free-index stack) and
// out of the remembered sets and the mark stack; its index becomes -1.
void GCTable_Remove(TBObjectBase* object);
// Enters a new object: table index, the new-object generation, the creation
// pass. Answers the object (a maker can end in it).
TBObjectBase* GC_EnterObject(TBObjectBase* object);
void Generation_UpdateRange(int generation, int index);
void Generation_AddRemembered(int generation, TBObjectBase* object);
void Generation_RemoveObject(int generation, TBObjectBase* object);
void GC_ForgetObject(TBObjectBase* object); // out of the sets of generations 0 to its own

void GC_MarkPush(TBObjectBase* object, bool force);
void GC_MarkValue(const RValue* value); // the object of an array, object or accessor value
// The first steps of a Mark: the generation test (the entry's force is
// consumed here), the pass test, the pass number, touched count and bitmap
// bit. False when the object must not be traversed.
bool GC_MarkBegin(TBObjectBase* object, uint32_t* bitmap, int bits);
// Marks only the object; true when newly marked.
bool GC_MarkOnly(TBObjectBase* object, uint32_t* bitmap, int bits);
// Off: the mark loop marks every object through its virtual Mark, the plain
// path the tests compare its inlined mark of plain structs with.
void GC_SetMarkFastPath(bool on);
// Off: the sweep frees every object by the full free (TBObjectBase_Free, or
// the collector thread's), the plain path the tests compare its free of
// plain records (TBObjectBase_FreePlainRecord) with.
void GC_SetSweepFastPath(bool on);
bool GC_SweepFastPath();
uint32_t GC_PassNumber();
bool GC_PassInProgress();
// The table range the generation's objects lie in, as kept for the windows
// of the passes: [lowest, highest], lowest INT_MAX and highest -1 when empty.
void GC_GenerationRange(int generation, int32_t* lowest, int32_t* highest);

// Frees every object of the table and the free lists and resets the collector
// (process exit and tests): nothing may refer to them afterwards.
void GC_DestroyAll();
// Whether the collector is freeing the objects of its table itself (a sweep,
// GC_DestroyAll): an owner being freed then leaves the objects it owns to the
// collector, which frees each of them on its own.
bool GC_FreeingObjects();
