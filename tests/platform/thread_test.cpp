#include "platform/env.h"
#include "platform/thread.h"
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <atomic>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

struct Seen {
    std::string name;
    intptr_t mainSlot = -1;
    int policy = -1;
    int nice = 0;
    bool running = false;
};

void Observe(ThreadRecord* record)
{
    auto* seen = static_cast<Seen*>(record->userData);
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen->name = name;
    seen->mainSlot = Tls_GetValue(g_MainThreadSlot);
    seen->policy = sched_getscheduler(0);
    seen->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    seen->running = record->running;
}

Seen RunWith(int priority, const char* name)
{
    Seen seen;
    ThreadRecord record;
    EXPECT_TRUE(Thread_Start(&record, Observe, &seen, name, priority));
    Thread_Wait(&record);
    EXPECT_FALSE(record.running);
    EXPECT_EQ(record.lastError, 0);
    return seen;
}

} // namespace

TEST(Thread, StartsNamedAndOffTheMainThread)
{
    g_MainThreadSlot = Tls_Alloc();
    ASSERT_GE(g_MainThreadSlot, 0);
    Tls_SetValue(g_MainThreadSlot, 1);

    const Seen seen = RunWith(THREAD_PRIORITY_NORMAL, "Job Worker Thread");
    EXPECT_EQ(seen.name, "Job Worker Thre"); // the system keeps 15 bytes
    EXPECT_EQ(seen.mainSlot, 0);
    EXPECT_TRUE(seen.running);
    EXPECT_EQ(Tls_GetValue(g_MainThreadSlot), 1); // this thread is untouched
}

TEST(Thread, PrioritiesAndTheirFallbacks)
{
    const int ownNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));

    const Seen unknown = RunWith(7, "odd");
    EXPECT_EQ(unknown.policy, SCHED_OTHER); // priority 7: the default
    EXPECT_EQ(unknown.nice, ownNice);

    const Seen low = RunWith(THREAD_PRIORITY_BELOW_NORMAL, "Ogg Sync Thread");
    EXPECT_GE(low.nice, ownNice);

    // Time-critical needs real-time rights; refused, the thread still runs.
    const Seen critical = RunWith(THREAD_PRIORITY_TIME_CRITICAL, "OggThread");
    EXPECT_TRUE(critical.policy == SCHED_FIFO || critical.policy == SCHED_OTHER);
    EXPECT_EQ(critical.name, "OggThread");
}

TEST(Thread, StopsOnRequest)
{
    ThreadRecord record;
    std::atomic<int> turns{0};
    ASSERT_TRUE(Thread_Start(
        &record,
        [](ThreadRecord* r) {
            while (!Thread_StopRequested(r)) {
                ++*static_cast<std::atomic<int>*>(r->userData);
                Thread_Sleep(1);
            }
        },
        &turns, "GC Thread", THREAD_PRIORITY_NORMAL));
    while (turns.load() == 0) // a loaded machine may start the thread late
        Thread_Sleep(1);
    EXPECT_TRUE(record.running);
    EXPECT_FALSE(Thread_Start(&record, Observe, nullptr, "again", THREAD_PRIORITY_NORMAL)); // still busy
    Thread_RequestStop(&record);
    Thread_Wait(&record);
    EXPECT_FALSE(record.running);
    EXPECT_GT(turns, 0);

    // Once ended, the record can start another thread.
    Seen seen;
    ASSERT_TRUE(Thread_Start(&record, Observe, &seen, "again", THREAD_PRIORITY_NORMAL));
    Thread_Wait(&record);
    EXPECT_EQ(seen.name, "again");
}

TEST(Environment, Variables)
{
    setenv("RUNNER_TEST_VARIABLE", "caf\xC3\xA9", 1);
    EXPECT_EQ(Env_GetVariable("RUNNER_TEST_VARIABLE"), std::optional<std::string>("caf\xC3\xA9"));
    unsetenv("RUNNER_TEST_VARIABLE");
    EXPECT_EQ(Env_GetVariable("RUNNER_TEST_VARIABLE"), std::nullopt);
    EXPECT_EQ(Env_GetVariable(nullptr), std::nullopt);
}

TEST(PlatformTimer, WaitUntilAnAbsoluteDeadline)
{
    const int64_t deadline = Platform_CounterRead() + 2000000; // 2 ms
    Platform_WaitUntil(deadline);
    EXPECT_GE(Platform_CounterRead(), deadline);
    const PlatformTimerCaps caps = Platform_TimerCaps();
    EXPECT_TRUE(Platform_TimerBeginPeriod(caps.minPeriod));
    EXPECT_FALSE(Platform_TimerBeginPeriod(0));
}
