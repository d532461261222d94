// The collector thread ("GC Thread") and deferred freeing.
//
// The sweep takes unreachable objects out of the object table and hands them
// over in one list; the thread tears them down and gives their memory back.
// It only frees memory: string, array and owned-pointer releases go onto the
// release list, and value cells and reusable objects onto lists of their own,
// all of which the main thread takes over in GC_RunReleaseList. Objects whose
// teardown touches main-thread state (instances and the classes of other
// modules) are never handed over: the sweep frees them on the main thread.
// Plain records (TBObjectBase_FreePlainRecord) are freed by the sweep itself,
// on the main thread; those it hands over on its full path (a record in a
// remembered set, say) the thread drops by the same short free.
//
// Two counters carry the hand-off: requested (main thread only) and done
// (the thread only); work is pending while done < requested. Each side
// touches the shared lists only while it owns them.
#pragma once

#include "value/hash_map.h"
#include "value/object_base.h"

#include <cstdint>

struct RValue;
struct RefDynamicArrayOfRValue;

// Member cells returned by the thread, linked through their first 8 bytes.
struct CellBatch {
    RValue* head = nullptr;
    RValue* tail = nullptr;
    int32_t count = 0;
};

struct ReleaseList {
    CellBatch cells;
    CGrowList<RValue*> values;  // strings, arrays and owned pointers to release on the main thread
    CGrowList<uint8_t> marks;   // 1: the value is a member cell that joins the cell batch afterwards;
                                // 2: a cell the thread took from the cell pool, which goes back there
    CGrowList<RefDynamicArrayOfRValue*> arrays; // torn-down arrays whose items the values point into
    CGrowList<void*> blocks;    // slot arrays whose values the list points into
};
void ReleaseList_Push(ReleaseList* list, RValue* value, uint8_t mark);
// Values the collector thread may not release itself.
bool ReleaseList_Wants(const RValue* value);
// With a list, a value the thread may not release goes onto it (true);
// otherwise the value is released and made undefined (false).
bool ReleaseList_ReleaseOrDefer(ReleaseList* list, RValue* value, uint8_t mark);

// Whether the collector thread is used: the option ("MultithreadGCOn" /
// "MultithreadGCOff") and what the sweep follows (set from the option at each sweep).
extern bool g_GCThreadOption;
bool GC_ThreadInUse();
void GC_SetThreadInUse(bool inUse);
// Kinds whose teardown only gives memory back: struct, property pair,
// callable, accessor, array, weak reference. Instances and the classes of
// other modules tear down main-thread state.
constexpr uint32_t kGCThreadKinds = 1u << kObjectKindStruct | 1u << kObjectKindPropertyPair |
                                    1u << kObjectKindCallable | 1u << kObjectKindAccessor |
                                    1u << kObjectKindArray | 1u << kObjectKindWeakRef;
// Whether the sweep may hand this object to the thread (memory-only teardown).
// Asked for every swept object: inline, as is the push below.
inline bool GC_CanFreeOnThread(const TBObjectBase* object)
{
    uint32_t kind = static_cast<uint32_t>(object->objectKind);
    return kind < 32 && ((kGCThreadKinds >> kind) & 1) != 0;
}

// Starts "GC Thread" once (while the game data loads). The thread is stopped
// and joined by GC_StopThread, and at process exit before static destruction.
void GC_StartThread();
void GC_StopThread();
bool GC_ThreadRunning();
// The game's speed in frames per second: the thread's loop period follows it.
void GC_SetGameSpeed(double framesPerSecond);
double GC_GameSpeed();

// The sweep's half of the hand-off. The deferred-free list is the main
// thread's until GC_HandOff, the thread's until its work is done.
extern CGrowList<TBObjectBase*> g_GCDeferred;
inline void GC_DeferObject(TBObjectBase* object) // onto the deferred-free list
{
    g_GCDeferred.Push(object);
}
void GC_HandOff();                         // the list to the thread (an empty one sets the collection time to 0)
bool GC_ThreadWorkPending();
// Spins until the thread's work is done (does it here when no thread runs),
// then runs the dispose queue and the release list.
void GC_WaitForThread();

// The thread's free of one object.
void GC_DeferredFree(TBObjectBase* object, bool keepMap, ReleaseList* list);
// The main thread's half: splices the pending free lists and the returned
// cells in and releases the values of the release list. Only while no work is pending.
void GC_RunReleaseList();
// Calls the "dispose" member of each queued object (nothing queues objects yet).
void GC_RunDisposeQueue();
int GC_CollectionTime(); // microseconds of the thread's last work
// Deletes the arrays that the thread would delete at its next work (no work pending).
void GC_FlushDeferredArrays();

// The thread's sleep estimate: step 3 of its loop, for a given time left to
// the deadline; the first call of a run gives 0.
struct GCThreadSleep {
    bool started = false;
    double estimate = 0;
    int64_t Next(int64_t remaining);
};
