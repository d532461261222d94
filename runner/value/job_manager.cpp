#include "value/job_manager.h"

#include "value/console.h"
#include "value/error.h"
#include "value/memory.h"

#include "platform/timer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

JobManager* g_pJobManager = nullptr;

namespace {

std::atomic<int64_t> g_NextJobId{0};
thread_local bool t_OnJobWorker = false;
bool g_JobsExitHandlerSet = false;

// Token misuse: through the error reporter on the runner's threads; a
// worker (which releases the token of the job it ran) may not raise a
// script error, so it writes the message to the error console instead.
template <class... Args>
void ReportTokenMisuse(const char* format, Args... args)
{
    if (t_OnJobWorker)
        ErrorConsole.Output(format, args...);
    else
        Error_Report(format, args...);
}

void FreeJob(Job* job)
{
    Memory_Free(job->dependencies);
    Memory_Free(job);
}

// Under "JobManager": whether any of the job's tokens still exists.
bool Ready(const Job* job)
{
    if (job->dependencyCount <= 0)
        return true;
    NamedLockGuard guard(&g_pJobManager->lock);
    for (int32_t i = 0; i < job->dependencyCount; ++i)
        if (g_pJobManager->tokens.Find(job->dependencies[i]) != nullptr)
            return false;
    return true;
}

// Under the worker's lock: doubles the ring, moving a wrapped part behind the old capacity.
bool GrowQueue(JobWorker* w)
{
    int32_t old = w->capacity;
    int32_t capacity = old != 0 ? old * 2 : 2;
    void* grown = Memory_Realloc(w->queue, sizeof(Job*) * size_t(capacity), MEM_HERE);
    if (grown == nullptr)
        return false;
    w->queue = static_cast<Job**>(grown);
    if (w->tail < w->head) {
        std::memcpy(w->queue + old, w->queue, sizeof(Job*) * size_t(w->tail));
        w->tail += old;
    }
    w->capacity = capacity;
    return true;
}

void Wake(JobWorker* w)
{
    w->wakes.fetch_add(1, std::memory_order_release);
    w->wakes.notify_one();
}

// A worker with nothing to run sleeps until something may have changed
// that: a job queued on it, a token gone (which may free a waiting job) or
// a stop. The count is read before the queue is looked at, so a change
// made after the look ends the wait at once.
void WorkerMain(ThreadRecord* record)
{
    t_OnJobWorker = true;
    auto* w = static_cast<JobWorker*>(record->userData);
    for (;;) {
        uint32_t seen = w->wakes.load(std::memory_order_acquire);
        if (Thread_StopRequested(record))
            break;
        if (w->queued.load(std::memory_order_acquire) == 0) {
            w->state.store(kJobStateIdle, std::memory_order_relaxed);
            w->wakes.wait(seen, std::memory_order_acquire);
            continue;
        }
        w->state.store(kJobStateBusy, std::memory_order_relaxed);
        if (!JobWorker_RunNext(w))
            w->wakes.wait(seen, std::memory_order_acquire);
    }
}

void StopJobsAtExit()
{
    JobManager_Shutdown();
}

void StopWorkers()
{
    JobManager* m = g_pJobManager;
    for (int32_t i = 0; i < m->workerCount; ++i) {
        Thread_RequestStop(&m->workers[i]->thread);
        Wake(m->workers[i]);
    }
    for (int32_t i = 0; i < m->workerCount; ++i)
        Thread_Wait(&m->workers[i]->thread);
}

} // namespace

int JobManager_WorkerCountFor(int processors)
{
    return std::max(processors - 2, 1);
}

void JobManager_Init()
{
    if (g_pJobManager == nullptr)
        g_pJobManager = new JobManager();
    g_pJobManager->workerCount = 0;
    g_pJobManager->tokenCounter = 0;
    g_pJobManager->tokens.Init(128);
}

void JobManager_CreateWorkers()
{
    unsigned processors = std::thread::hardware_concurrency();
    JobManager_CreateWorkerCount(JobManager_WorkerCountFor(processors != 0 ? static_cast<int>(processors) : 1));
}

void JobManager_CreateWorkerCount(int count)
{
    JobManager* m = g_pJobManager;
    count = std::max(count, 1);
    m->workers = static_cast<JobWorker**>(Memory_Alloc(sizeof(JobWorker*) * size_t(count), MEM_HERE, true));
    for (int i = 0; i < count; ++i) {
        auto* w = new JobWorker();
        w->capacity = 8;
        w->queue = static_cast<Job**>(Memory_Alloc(sizeof(Job*) * 8, MEM_HERE, true));
        w->number = i;
        NamedLock_Init(&w->lock, "JobWorker");
        m->workers[i] = w;
    }
    m->workerCount = count;
    m->tokenCounter = 0;
    m->tokens.Init(128);
    if (m->lock.mutex == nullptr)
        NamedLock_Init(&m->lock, "JobManager");
}

void JobManager_StartWorkers()
{
    JobManager* m = g_pJobManager;
    for (int32_t i = 0; i < m->workerCount; ++i)
        Thread_Start(&m->workers[i]->thread, WorkerMain, m->workers[i], "Job Worker Thread", THREAD_PRIORITY_NORMAL);
    if (!g_JobsExitHandlerSet) {
        g_JobsExitHandlerSet = true;
        std::atexit(StopJobsAtExit);
    }
}

void JobManager_Shutdown()
{
    JobManager* m = g_pJobManager;
    if (m == nullptr)
        return;
    StopWorkers();
    for (int32_t i = 0; i < m->workerCount; ++i) {
        JobWorker* w = m->workers[i];
        for (int32_t k = w->head; k != w->tail; k = (k + 1) % w->capacity)
            FreeJob(w->queue[k]);
        Memory_Free(w->queue);
        NamedLock_Destroy(&w->lock);
        delete w;
    }
    Memory_Free(m->workers);
    m->tokens.Free();
    NamedLock_Destroy(&m->lock);
    delete m;
    g_pJobManager = nullptr;
}

int64_t JobManager_Submit(JobRoutine routine, uint64_t reserved, void* argument, int32_t token,
                          const int32_t* dependencies, int dependencyCount)
{
    JobManager* m = g_pJobManager;
    if (m == nullptr || m->workerCount <= 0 || routine == nullptr)
        return -1;
    int32_t n = m->workerCount;
    int32_t samples = std::min(n, 8);
    JobWorker* chosen = nullptr;
    int32_t fewest = 0;
    for (int32_t i = 0; i < samples; ++i) {
        JobWorker* candidate = m->workers[n <= 8 ? i : std::rand() % n];
        int32_t queued = candidate->queued.load(std::memory_order_relaxed); // a heuristic: no lock
        if (queued == 0) {
            chosen = candidate;
            break;
        }
        if (chosen == nullptr || queued < fewest) {
            chosen = candidate;
            fewest = queued;
        }
    }
    return JobWorker_PushJob(chosen, routine, reserved, argument, token, dependencies, dependencyCount);
}

int64_t JobWorker_PushJob(JobWorker* w, JobRoutine routine, uint64_t reserved, void* argument, int32_t token,
                          const int32_t* dependencies, int dependencyCount)
{
    if (routine == nullptr)
        return -1;
    auto* job = static_cast<Job*>(Memory_Alloc(sizeof(Job), MEM_HERE, true));
    if (job == nullptr)
        return -1;
    job->id = g_NextJobId.fetch_add(1, std::memory_order_relaxed);
    job->routine = routine;
    job->reserved = reserved;
    job->argument = argument;
    job->token = -1;
    bool missingToken = false;
    if (token >= 0) {
        job->token = token; // kept even when the token does not exist
        NamedLockGuard guard(&g_pJobManager->lock);
        if (auto* e = g_pJobManager->tokens.Find(token))
            ++e->value;
        else
            missingToken = true;
    }
    if (dependencies != nullptr && dependencyCount > 0) {
        job->dependencies = static_cast<int32_t*>(Memory_Alloc(sizeof(int32_t) * size_t(dependencyCount), MEM_HERE, false));
        if (job->dependencies != nullptr) {
            std::memcpy(job->dependencies, dependencies, sizeof(int32_t) * size_t(dependencyCount));
            job->dependencyCount = dependencyCount;
        }
    }
    int64_t id = job->id;
    {
        NamedLockGuard guard(&w->lock);
        if (w->queued.load(std::memory_order_relaxed) >= w->capacity - 1 && !GrowQueue(w)) {
            FreeJob(job);
            return -1;
        }
        w->queue[w->tail] = job;
        w->tail = (w->tail + 1) % w->capacity;
        int32_t queued = w->queued.fetch_add(1, std::memory_order_release) + 1;
        w->highestQueued = std::max(w->highestQueued, queued);
    }
    Wake(w);
    // Reported once the job is queued: the report may leave by an exception.
    if (missingToken)
        ReportTokenMisuse("JobManager::AcquireTaskToken() - token %d doesn't exist\n", token);
    return id;
}

bool JobWorker_RunNext(JobWorker* w)
{
    Job* job = nullptr;
    {
        NamedLockGuard guard(&w->lock);
        for (int32_t i = w->head; i != w->tail; i = (i + 1) % w->capacity) {
            if (!Ready(w->queue[i]))
                continue;
            job = w->queue[i];
            if (i != w->head)
                w->queue[i] = w->queue[w->head];
            w->head = (w->head + 1) % w->capacity;
            w->queued.fetch_sub(1, std::memory_order_release);
            break;
        }
    }
    if (job == nullptr)
        return false;
    w->currentJob.store(job->id, std::memory_order_relaxed);
    job->routine(job->argument);
    if (job->token >= 0)
        g_pJobManager->ReleaseTaskToken(job->token);
    w->currentJob.store(-1, std::memory_order_relaxed);
    FreeJob(job);
    return true;
}

int32_t JobManager_CreateTaskToken()
{
    JobManager* m = g_pJobManager;
    NamedLockGuard guard(&m->lock);
    int32_t token = m->tokenCounter.fetch_add(1);
    if (m->tokenCounter.load() < 0)
        m->tokenCounter.store(0);
    m->tokens.Insert(token, 1);
    return token;
}

void JobManager::ReleaseTaskToken(int32_t token)
{
    bool missing = false;
    int32_t badCount = 0;
    bool invalid = false;
    bool gone = false;
    {
        NamedLockGuard guard(&lock);
        auto* e = tokens.Find(token);
        if (e == nullptr) {
            missing = true;
        } else if (e->value == 1) {
            tokens.Remove(token);
            gone = true;
        } else if (e->value <= 0) {
            invalid = true;
            badCount = e->value - 1;
        } else {
            --e->value;
        }
    }
    // A job waiting on the token may be queued on any worker.
    if (gone)
        for (int32_t i = 0; i < workerCount; ++i)
            Wake(workers[i]);
    if (missing)
        ReportTokenMisuse("JobManager::ReleaseTaskToken() - token %d doesn't exist\n", token);
    else if (invalid)
        ReportTokenMisuse("JobManager::ReleaseTaskToken() - token %d has invalid refcount %d - have you missed an acquire?\n",
                          token, badCount);
}

int64_t JobManager_UseWaitTime(int64_t wait)
{
    JobManager* m = g_pJobManager;
    if (m != nullptr && m->workerCount > 0 && m->workers[0]->queued.load(std::memory_order_relaxed) != 0) {
        int64_t t0 = Platform_CounterRead();
        int64_t t1 = Platform_CounterRead();
        wait -= (t1 - t0) / 1000;
    }
    return wait > 0 ? wait : 0;
}
