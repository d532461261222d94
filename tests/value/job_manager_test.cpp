// The job workers. These tests also run in the ThreadSanitizer tree.
#include "value_support.h"

#include "value/job_manager.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

class JobTest : public ::testing::Test {
protected:
    explicit JobTest() { JobManager_Init(); }
    ~JobTest() override { JobManager_Shutdown(); }

    static int32_t Queued(int worker) { return g_pJobManager->workers[worker]->queued.load(); }

    // Waits (bounded) until the condition holds.
    template <class F>
    static bool WaitFor(F&& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    ReporterState reporter_; // reports on this thread raise script errors
};

std::atomic<int> g_Ran{0};
void Count(void*)
{
    g_Ran.fetch_add(1);
}

// Records the order in which jobs ran.
std::mutex g_OrderLock;
std::vector<intptr_t> g_Order;
void Record(void* argument)
{
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    std::lock_guard<std::mutex> hold(g_OrderLock);
    g_Order.push_back(reinterpret_cast<intptr_t>(argument));
}

void NoteThread(void* slot)
{
    static_cast<std::atomic<pid_t>*>(slot)->store(gettid());
}

// How often the thread has gone to sleep and been woken again.
long SleepsOf(pid_t tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

} // namespace

TEST(JobManagerCount, WorkersFromProcessors)
{
    const std::pair<int, int> cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 6}, {64, 62}};
    for (auto [processors, workers] : cases)
        EXPECT_EQ(JobManager_WorkerCountFor(processors), workers) << processors;
}

TEST_F(JobTest, SubmitPicksTheIdleOrShortestQueue)
{
    EXPECT_EQ(JobManager_Submit(Count, 0, nullptr, -1, nullptr, 0), -1); // no workers yet
    JobManager_CreateWorkerCount(3); // not started: the queues only fill
    EXPECT_EQ(JobManager_Submit(nullptr, 0, nullptr, -1, nullptr, 0), -1);

    // The first empty queue wins; then the first of the shortest.
    const int chosen[] = {0, 1, 2, 0, 1, 2, 0};
    int64_t previousId = -1;
    for (int i = 0; i < 7; ++i) {
        int32_t before[3] = {Queued(0), Queued(1), Queued(2)};
        int64_t id = JobManager_Submit(Count, 0, nullptr, -1, nullptr, 0);
        EXPECT_GT(id, previousId);
        previousId = id;
        for (int w = 0; w < 3; ++w)
            EXPECT_EQ(Queued(w), before[w] + (w == chosen[i] ? 1 : 0)) << "job " << i << " worker " << w;
    }
    // Queues grow past their first capacity of 8.
    for (int i = 0; i < 30; ++i)
        JobManager_Submit(Count, 0, nullptr, -1, nullptr, 0);
    EXPECT_EQ(Queued(0) + Queued(1) + Queued(2), 37);

    g_Ran = 0;
    JobManager_StartWorkers();
    EXPECT_TRUE(WaitFor([] { return g_Ran.load() == 37; }));
    EXPECT_TRUE(WaitFor([] { return JobManager_UseWaitTime(1000) == 1000; }));
    EXPECT_EQ(JobManager_UseWaitTime(-5), 0);
}

TEST_F(JobTest, AGroupsFinalJobRunsAfterItsToken)
{
    JobManager_CreateWorkerCount(4);
    {
        std::lock_guard<std::mutex> hold(g_OrderLock);
        g_Order.clear();
    }
    int32_t token = JobManager_CreateTaskToken();
    // The final job is queued first, on the first worker: it must still wait.
    int64_t last = JobManager_Submit(Record, 0, reinterpret_cast<void*>(intptr_t(-1)), -1, &token, 1);
    EXPECT_GE(last, 0);
    for (intptr_t i = 0; i < 12; ++i)
        JobManager_Submit(Record, 0, reinterpret_cast<void*>(i), token, nullptr, 0);
    g_pJobManager->ReleaseTaskToken(token); // the creator's reference

    JobWorker* first = g_pJobManager->workers[0];
    // Worker 0's queue holds the final job first: it is skipped while the token lives.
    ASSERT_TRUE(JobWorker_RunNext(first));
    {
        std::lock_guard<std::mutex> hold(g_OrderLock);
        ASSERT_EQ(g_Order.size(), 1u);
        EXPECT_NE(g_Order[0], -1);
    }
    JobManager_StartWorkers();
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard<std::mutex> hold(g_OrderLock);
        return g_Order.size() == 13;
    }));
    std::lock_guard<std::mutex> hold(g_OrderLock);
    EXPECT_EQ(g_Order.back(), -1);
}

TEST_F(JobTest, TokenRules)
{
    JobManager_CreateWorkerCount(1);
    // A dependency on a token that never existed is no obstacle.
    int32_t never = 999;
    JobManager_Submit(Count, 0, nullptr, -1, &never, 1);
    EXPECT_TRUE(JobWorker_RunNext(g_pJobManager->workers[0]));

    int32_t token = JobManager_CreateTaskToken();
    EXPECT_EQ(JobManager_CreateTaskToken(), token + 1);
    g_pJobManager->ReleaseTaskToken(token);
    EXPECT_EQ(g_pJobManager->tokens.Find(token), nullptr);
    // Released again after its count reached zero: it no longer exists; nothing changes.
    EXPECT_EQ(RaisedMessage([&] { g_pJobManager->ReleaseTaskToken(token); }),
              "JobManager::ReleaseTaskToken() - token " + std::to_string(token) + " doesn't exist\n");
    EXPECT_EQ(g_pJobManager->tokens.used, 1);

    // A job under a missing token is still queued, keeping the token number.
    EXPECT_EQ(RaisedMessage([] { JobManager_Submit(Count, 0, nullptr, 78, nullptr, 0); }),
              "JobManager::AcquireTaskToken() - token 78 doesn't exist\n");
    EXPECT_EQ(Queued(0), 1);

    // Token numbers restart at 0 after the counter overflows.
    g_pJobManager->tokenCounter = INT_MAX;
    EXPECT_EQ(JobManager_CreateTaskToken(), INT_MAX);
    EXPECT_EQ(JobManager_CreateTaskToken(), 0);
}

// An idle worker sleeps until work arrives rather than waking on a timer; it
// still picks up a job queued on it and a job freed by a token dropped on
// another thread.
TEST_F(JobTest, IdleWorkersSleepUntilWorkArrives)
{
    JobManager_CreateWorkerCount(2);
    std::atomic<pid_t> tids[2] = {0, 0};
    for (auto& tid : tids)
        JobManager_Submit(NoteThread, 0, &tid, -1, nullptr, 0); // one on each worker
    JobManager_StartWorkers();
    ASSERT_TRUE(WaitFor([&] { return tids[0] != 0 && tids[1] != 0; }));
    ASSERT_TRUE(WaitFor([] {
        for (int w = 0; w < 2; ++w)
            if (g_pJobManager->workers[w]->state.load() != kJobStateIdle)
                return false;
        return true;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    long before[2] = {SleepsOf(tids[0]), SleepsOf(tids[1])};
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int w = 0; w < 2; ++w) {
        ASSERT_GE(before[w], 0);
        EXPECT_LT(SleepsOf(tids[w]) - before[w], 10) << "worker " << w << " woke with nothing to do";
    }

    g_Ran = 0;
    int32_t token = JobManager_CreateTaskToken();
    JobManager_Submit(Count, 0, nullptr, -1, &token, 1); // waits on worker 0
    JobManager_Submit(Count, 0, nullptr, -1, nullptr, 0);
    EXPECT_TRUE(WaitFor([] { return g_Ran.load() == 1; }));
    g_pJobManager->ReleaseTaskToken(token);
    EXPECT_TRUE(WaitFor([] { return g_Ran.load() == 2; }));
}
