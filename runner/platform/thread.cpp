#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>

int g_MainThreadSlot = -1;

namespace {

void SetCurrentThreadName(const char* name)
{
    if (name[0] == '\0')
        return;
    char shortName[16]; // the kernel keeps 15 bytes and the zero
    std::strncpy(shortName, name, sizeof shortName - 1);
    shortName[sizeof shortName - 1] = '\0';
    pthread_setname_np(pthread_self(), shortName);
}

// Applied by the thread to itself. Refusals (no real-time rights, for one)
// leave the thread at its default priority.
void SetCurrentThreadPriority(int priority)
{
    const id_t tid = static_cast<id_t>(gettid());
    switch (priority) {
    case THREAD_PRIORITY_BELOW_NORMAL:
        errno = 0;
        if (const int nice = getpriority(PRIO_PROCESS, tid); errno == 0)
            setpriority(PRIO_PROCESS, tid, nice + 1);
        break;
    case THREAD_PRIORITY_TIME_CRITICAL: {
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_FIFO);
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        break;
    }
    default: // normal, or a value that names no priority: the default stays
        break;
    }
}

} // namespace

bool Thread_Start(ThreadRecord* record, ThreadRoutine routine, void* user_data, const char* name, int priority)
{
    // A record is reused only once its previous thread has ended.
    if (record->handle.joinable()) {
        if (record->running) {
            record->lastError = EBUSY;
            return false;
        }
        record->handle.join();
    }
    record->userData = user_data;
    record->routine = routine;
    record->running = true;
    try {
        record->handle = std::thread([record, label = std::string(name ? name : ""), priority] {
            SetCurrentThreadName(label.c_str());
            SetCurrentThreadPriority(priority);
            Thread_Entry(record);
        });
    } catch (const std::system_error& e) {
        record->lastError = e.code().value();
        record->running = false;
        return false;
    }
    return true;
}

void Thread_Entry(ThreadRecord* record)
{
    if (g_MainThreadSlot >= 0)
        Tls_SetValue(g_MainThreadSlot, 0);
    if (record->routine != nullptr)
        record->routine(record);
    record->running = false;
}

void Thread_Wait(ThreadRecord* record)
{
    if (record->handle.joinable() && record->handle.get_id() != std::this_thread::get_id())
        record->handle.join();
}

void Thread_RequestStop(ThreadRecord* record)
{
    std::lock_guard<std::recursive_mutex> hold(record->termMutex);
    record->stopRequested = true;
    record->signal.notify_all();
}

bool Thread_StopRequested(ThreadRecord* record)
{
    std::lock_guard<std::recursive_mutex> hold(record->termMutex);
    return record->stopRequested;
}

bool Thread_WaitStop(ThreadRecord* record, int64_t microseconds)
{
    std::unique_lock<std::recursive_mutex> hold(record->termMutex);
    const auto woken = [record] { return record->stopRequested || record->woken; };
    if (microseconds < 0)
        record->signal.wait(hold, woken);
    else
        record->signal.wait_for(hold, std::chrono::microseconds(microseconds), woken);
    record->woken = false;
    return record->stopRequested;
}

void Thread_Wake(ThreadRecord* record)
{
    std::lock_guard<std::recursive_mutex> hold(record->termMutex);
    record->woken = true;
    record->signal.notify_all();
}

void Thread_Sleep(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int Tls_Alloc()
{
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0)
        return -1;
    return static_cast<int>(key);
}

void Tls_SetValue(int slot, intptr_t value)
{
    pthread_setspecific(static_cast<pthread_key_t>(slot), reinterpret_cast<void*>(value));
}

intptr_t Tls_GetValue(int slot)
{
    return reinterpret_cast<intptr_t>(pthread_getspecific(static_cast<pthread_key_t>(slot)));
}
