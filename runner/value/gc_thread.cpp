#include "value/gc_thread.h"

#include "value/array.h"
#include "value/console.h"
#include "value/gc.h"
#include "value/memory.h"
#include "value/object.h"

#include "platform/thread.h"
#include "platform/timer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

bool g_GCThreadOption = true;
// Shared with the thread as the lists below are.
CGrowList<TBObjectBase*> g_GCDeferred;

namespace {

bool g_ThreadInUse = true;

// Shared with the thread: the main thread touches these only while no work
// is pending, the thread only while it is. The release list, written for
// every cell the thread frees, sits on cache lines of its own.
struct alignas(64) AlignedReleaseList {
    ReleaseList list;
};
AlignedReleaseList g_AlignedReleaseList;
ReleaseList& g_ReleaseList = g_AlignedReleaseList.list;
int32_t g_HandedCount = 0;

std::atomic<uint32_t> g_Requested{0}; // written by the main thread only
std::atomic<uint32_t> g_Done{0};      // written by the thread only
std::atomic<int32_t> g_CollectionTime{0};
std::atomic<double> g_GameSpeed{60.0};

ThreadRecord* g_Thread = nullptr; // made once; deleted once the thread has ended
bool g_ExitHandlerSet = false;

CGrowList<TBObjectBase*> g_DisposeQueue; // nothing queues objects yet

int64_t CollectorNowMicros()
{
    return Platform_CounterRead() / 1000;
}

bool Pending()
{
    return g_Done.load(std::memory_order_acquire) < g_Requested.load(std::memory_order_acquire);
}

// The thread's free of one object; plainRecords: the sweep's fast path is
// on (plain records take their short free).
void FreeDeferred(TBObjectBase* object, bool keepMap, ReleaseList* list, bool plainRecords)
{
    if (keepMap && plainRecords && TBObjectBase_FreePlainRecordDeferred(object))
        return;
    if (object->objectKind == kObjectKindStruct || object->objectKind == kObjectKindPropertyPair ||
        object->objectKind == kObjectKindAccessor) {
        object->TeardownDeferred(keepMap, list);
        TBObjectBase_Retire(object);
        TBObjectBase_PushPending(object);
    } else {
        object->TeardownDeferred(keepMap, list); // deletes it
    }
}

// One hand-off's work: the arrays of the previous one (their values have
// been released by the main thread since), then the objects handed over.
void DoWork()
{
    for (int32_t i = g_ReleaseList.arrays.count - 1; i >= 0; --i) {
        if (g_ReleaseList.arrays[i] == nullptr)
            DebugLogConsole.Output("NULL array found in free list\n");
        else
            delete g_ReleaseList.arrays[i];
    }
    g_ReleaseList.arrays.Clear();
    for (int32_t i = 0; i < g_ReleaseList.blocks.count; ++i)
        Memory_Free(g_ReleaseList.blocks[i]);
    g_ReleaseList.blocks.Clear();
    // Reused structs keep their small maps: the main thread then makes no map
    // for a new struct, and this thread frees none that it must wait for.
    // The sweep's switch is read once for the hand-off, not for every object
    // freed: the main thread sets it only while no work is pending.
    const bool plainRecords = GC_SweepFastPath();
    for (int32_t i = 0; i < g_HandedCount; ++i)
        FreeDeferred(g_GCDeferred[i], true, &g_ReleaseList, plainRecords);
}

void ThreadMain(ThreadRecord* record)
{
    bool havePrevious = false;
    int64_t previous = 0;
    bool haveDeadline = false;
    int64_t deadline = 0;
    GCThreadSleep sleep;
    while (!Thread_StopRequested(record)) {
        int64_t t = CollectorNowMicros();
        bool pending = Pending();
        if (havePrevious) {
            int fps = std::max(static_cast<int>(g_GameSpeed.load(std::memory_order_relaxed)), 1);
            int64_t period = 1000000 / fps;
            int64_t x = pending ? std::min(t - previous, period) : period;
            deadline = t + std::min<int64_t>(x, 40000);
            haveDeadline = true;
        }
        previous = t;
        havePrevious = true;
        if (pending) {
            DoWork();
            g_Done.fetch_add(1, std::memory_order_release);
        }
        if (haveDeadline) {
            int64_t now = CollectorNowMicros();
            g_CollectionTime.store(static_cast<int32_t>(now - t), std::memory_order_relaxed);
            Platform_WaitFor(sleep.Next(deadline - now) * 1000);
        }
    }
}

void StopAtExit()
{
    GC_StopThread();
}

} // namespace

int64_t GCThreadSleep::Next(int64_t remaining)
{
    if (!started) {
        started = true;
        estimate = 0;
    } else {
        double y = static_cast<double>(remaining) * 0.7;
        if (estimate > y)
            estimate = y;
        else
            estimate += (static_cast<double>(remaining) - estimate) * 0.02;
    }
    if (estimate < 0)
        estimate = 0;
    return static_cast<int64_t>(estimate);
}

void ReleaseList_Push(ReleaseList* list, RValue* value, uint8_t mark)
{
    list->values.Push(value);
    list->marks.Push(mark);
}

bool ReleaseList_Wants(const RValue* value)
{
    switch (RValue_Kind(value)) {
    case KIND_STRING:
    case KIND_ARRAY:
        return value->ptr != nullptr;
    case KIND_PTR:
        return (value->flags & RVALUE_FLAG_OWNED) != 0 && value->ptr != nullptr;
    default:
        return false;
    }
}

bool ReleaseList_ReleaseOrDefer(ReleaseList* list, RValue* value, uint8_t mark)
{
    if (list != nullptr && ReleaseList_Wants(value)) {
        ReleaseList_Push(list, value, mark);
        return true;
    }
    RValue_Release(value);
    RValue_Set(value, KIND_UNDEFINED, 0);
    return false;
}

bool GC_ThreadInUse()
{
    return g_ThreadInUse;
}

void GC_SetThreadInUse(bool inUse)
{
    g_ThreadInUse = inUse;
}

void GC_StartThread()
{
    if (g_Thread != nullptr)
        return;
    g_Thread = new ThreadRecord();
    if (!Thread_Start(g_Thread, ThreadMain, nullptr, "GC Thread", THREAD_PRIORITY_NORMAL)) {
        delete g_Thread;
        g_Thread = nullptr;
        return;
    }
    // The thread must not outlive the statics it touches.
    if (!g_ExitHandlerSet) {
        g_ExitHandlerSet = true;
        std::atexit(StopAtExit);
    }
}

void GC_StopThread()
{
    if (g_Thread == nullptr)
        return;
    Thread_RequestStop(g_Thread);
    Thread_Wait(g_Thread);
    delete g_Thread;
    g_Thread = nullptr;
    // Work handed over after the thread's last look is done here.
    if (Pending()) {
        DoWork();
        g_Done.fetch_add(1, std::memory_order_release);
    }
}

bool GC_ThreadRunning()
{
    return g_Thread != nullptr;
}

void GC_SetGameSpeed(double framesPerSecond)
{
    g_GameSpeed.store(framesPerSecond, std::memory_order_relaxed);
}

double GC_GameSpeed()
{
    return g_GameSpeed.load(std::memory_order_relaxed);
}

void GC_HandOff()
{
    if (g_GCDeferred.count == 0) {
        g_CollectionTime.store(0, std::memory_order_relaxed);
        return;
    }
    g_HandedCount = g_GCDeferred.count;
    if (g_Thread == nullptr) {
        // No thread to hand over to: the same work, here and now.
        DoWork();
        g_Requested.fetch_add(1, std::memory_order_release);
        g_Done.fetch_add(1, std::memory_order_release);
        return;
    }
    g_Requested.fetch_add(1, std::memory_order_release);
}

bool GC_ThreadWorkPending()
{
    return Pending();
}

void GC_WaitForThread()
{
    if (!g_ThreadInUse)
        return;
    while (Pending())
        std::this_thread::yield();
    GC_RunDisposeQueue();
    GC_RunReleaseList();
}

void GC_DeferredFree(TBObjectBase* object, bool keepMap, ReleaseList* list)
{
    FreeDeferred(object, keepMap, list, GC_SweepFastPath());
}

void GC_RunReleaseList()
{
    TBObjectBase_SplicePending();
    for (int32_t i = g_ReleaseList.values.count - 1; i >= 0; --i) {
        RValue* v = g_ReleaseList.values[i];
        switch (RValue_Kind(v)) {
        case KIND_ARRAY:
            RefArray_Release(v->arr);
            break;
        case KIND_STRING:
        case KIND_PTR: // an owned pointer: its object may belong to the main thread
            RValue_Release(v);
            break;
        default:
            DebugLogConsole.Output("Invalid rval found in decref list\n");
            break;
        }
        RValue_InitUnset(v);
        // A cell the thread took from the pool goes back to the pool: onto
        // the main thread's free list it would add one free cell for every
        // value moved out of a struct's own cells, and the pool would grow
        // by as many for the next.
        if (g_ReleaseList.marks[i] == 1)
            ValueCell_Free(v, &g_ReleaseList.cells);
        else if (g_ReleaseList.marks[i] == 2)
            g_ValueCellPool.Free(v);
    }
    ValueCell_TakeBatch(&g_ReleaseList.cells);
    g_GCDeferred.Clear();
    g_HandedCount = 0;
    g_ReleaseList.values.Clear();
    g_ReleaseList.marks.Clear();
}

void GC_RunDisposeQueue()
{
    for (int32_t i = 0; i < g_DisposeQueue.count; ++i) {
        TBObjectBase* object = g_DisposeQueue[i];
        RValue method;
        JS_GetPropertyByName(object, &method, "dispose");
        if (RValue_Kind(&method) == KIND_OBJECT && method.obj != nullptr) {
            RValue result;
            RValue_Set(&result, KIND_UNDEFINED, 0);
            Call_FunctionObject(object, object, &result, method.obj, 0, nullptr);
            RValue_FreeIfRef(&result);
        }
        RValue_FreeIfRef(&method);
        object->objectFlags |= OBJECT_FLAG_DISPOSED;
    }
    g_DisposeQueue.Clear();
}

int GC_CollectionTime()
{
    return g_CollectionTime.load(std::memory_order_relaxed);
}

void GC_FlushDeferredArrays()
{
    if (Pending())
        return;
    for (int32_t i = g_ReleaseList.arrays.count - 1; i >= 0; --i)
        delete g_ReleaseList.arrays[i];
    g_ReleaseList.arrays.Clear();
    for (int32_t i = 0; i < g_ReleaseList.blocks.count; ++i)
        Memory_Free(g_ReleaseList.blocks[i]);
    g_ReleaseList.blocks.Clear();
}
