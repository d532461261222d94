// The job manager: background work (texture and image decodes) on a small
// pool of worker threads.
//
// A job is a routine with one argument. Jobs can be grouped under a task
// token, a reference-counted number: every job submitted under a token holds
// it until it has run, and a job can wait until a set of tokens no longer
// exists, which is how a final job runs after all the jobs of a group.
// Any thread may submit jobs and create or release tokens.
#pragma once

#include "platform/thread.h"
#include "value/hash_map.h"
#include "value/named_lock.h"

#include <atomic>
#include <cstdint>

using JobRoutine = void (*)(void* argument);

struct Job {
    int64_t id;
    JobRoutine routine;
    uint64_t reserved;      // 0 from every caller, not used
    void* argument;
    int32_t token;          // the task token the job holds, -1 for none
    int32_t* dependencies;  // tokens the job waits for, or null
    int32_t dependencyCount;
};

constexpr int32_t kJobStateBusy = 1; // looking for or running a job
constexpr int32_t kJobStateIdle = 2; // its queue is empty

struct JobWorker {
    ThreadRecord thread;
    Job** queue = nullptr;  // ring buffer
    int32_t capacity = 0;
    int32_t head = 0;
    int32_t tail = 0;
    std::atomic<int32_t> queued{0};
    int32_t highestQueued = 0;
    int32_t number = 0;
    std::atomic<int32_t> state{kJobStateBusy};
    std::atomic<int64_t> currentJob{-1};
    NamedLock lock; // "JobWorker": the queue
    // Raised (and the worker woken) when a job is queued on it, a task token
    // goes away or a stop is asked: an idle worker sleeps until it changes.
    std::atomic<uint32_t> wakes{0};
};

struct JobManager {
    JobWorker** workers = nullptr;
    int32_t workerCount = 0;
    std::atomic<int32_t> tokenCounter{0};
    CHashIntInt tokens; // token to reference count
    NamedLock lock;     // "JobManager": the token map

    // Drops one reference; the token disappears at zero.
    void ReleaseTaskToken(int32_t token);
};

extern JobManager* g_pJobManager;

void JobManager_Init();
// max(logical processors - 2, 1) workers, not started yet.
void JobManager_CreateWorkers();
void JobManager_CreateWorkerCount(int count);
int JobManager_WorkerCountFor(int processors);
// Starts every worker's "Job Worker Thread". The workers are stopped and
// joined at process exit, before static destruction.
void JobManager_StartWorkers();
// Stops and joins the workers and frees the manager with its queued jobs (process exit, tests).
void JobManager_Shutdown();

// Queues a job on an idle worker, else the one with the fewest queued jobs
// (sampling 8 when there are more); answers its id, or -1 when there are
// no workers or the routine is null.
int64_t JobManager_Submit(JobRoutine routine, uint64_t reserved, void* argument, int32_t token,
                          const int32_t* dependencies, int dependencyCount);
// A new token with reference count 1, held by the caller.
int32_t JobManager_CreateTaskToken();
// The main thread offers its frame wait: the main thread runs no jobs, so
// the answer is the wait itself (less a clock read when worker 0 has work).
int64_t JobManager_UseWaitTime(int64_t wait);

// The worker's side, by name for the tests.
int64_t JobWorker_PushJob(JobWorker* worker, JobRoutine routine, uint64_t reserved, void* argument, int32_t token,
                          const int32_t* dependencies, int dependencyCount);
bool JobWorker_RunNext(JobWorker* worker);
