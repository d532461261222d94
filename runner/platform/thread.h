// Threads: every worker thread of the runner starts through Thread_Start,
// which names it, sets its priority and marks it as not the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

struct ThreadRecord;
using ThreadRoutine = void (*)(ThreadRecord* record);

enum ThreadPriority : int {
    THREAD_PRIORITY_BELOW_NORMAL = 0,
    THREAD_PRIORITY_NORMAL = 1,
    THREAD_PRIORITY_TIME_CRITICAL = 2, // falls back to the default where the system refuses it
};

// Owned by the thread's creator. The owner asks the thread to stop through
// Thread_RequestStop; the thread's loop polls Thread_StopRequested or
// sleeps in Thread_WaitStop.
struct ThreadRecord {
    std::thread handle;
    int32_t lastError = 0;              // the system's error when the start failed
    bool stopRequested = false;         // under termMutex
    bool woken = false;                 // under termMutex: Thread_Wake since the last wait
    std::condition_variable_any signal; // a stop request or a wake
    std::atomic<bool> running{false};   // set by Thread_Start, cleared when the routine returns
    void* userData = nullptr;
    ThreadRoutine routine = nullptr;
    std::recursive_mutex termMutex;     // "TermMutex"

    ThreadRecord() = default;
    ThreadRecord(const ThreadRecord&) = delete;
    ThreadRecord& operator=(const ThreadRecord&) = delete;
    ~ThreadRecord() { if (handle.joinable()) handle.join(); }
};

// Starts routine(record) on a new thread. Priority: 0 below normal,
// 1 normal, 2 time-critical; other values leave the default. The name shows
// in debuggers and the system's thread lists (its first 15 bytes). A record
// whose previous thread still runs is refused (lastError EBUSY).
bool Thread_Start(ThreadRecord* record, ThreadRoutine routine, void* user_data, const char* name, int priority);
// The new thread's body: not the main thread, run the routine, clear running.
void Thread_Entry(ThreadRecord* record);
// Waits without time-out until the thread has ended.
void Thread_Wait(ThreadRecord* record);

void Thread_RequestStop(ThreadRecord* record);
bool Thread_StopRequested(ThreadRecord* record);
// Sleeps until a stop is requested (true), Thread_Wake is called or the
// microseconds pass (no limit when negative).
bool Thread_WaitStop(ThreadRecord* record, int64_t microseconds);
// Ends the record's current or next Thread_WaitStop early.
void Thread_Wake(ThreadRecord* record);

void Thread_Sleep(uint32_t milliseconds);

// Thread-local slots: Tls_Alloc gives -1 when none is left.
int Tls_Alloc();
void Tls_SetValue(int slot, intptr_t value);
intptr_t Tls_GetValue(int slot);

// The slot that tells the main thread (1) from threads started here (0).
// The process entry allocates it and stores 1 for the main thread; -1 until then.
extern int g_MainThreadSlot;
