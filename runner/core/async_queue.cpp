#include "core/async_queue.h"

#include "core/event_dispatch.h"

#include <algorithm>
#include <vector>

HTTP_REQ_CONTEXT* g_pHttpHead = nullptr;
int32_t g_AsyncLoad = -1;
AsyncQueueHooks g_AsyncQueueHooks;

namespace {

// The subtypes that reach objects: 60 to 64, 66 to 75 and 80.
bool IsAsyncSubtype(int32_t subtype)
{
    return (subtype >= 60 && subtype <= 64) || (subtype >= 66 && subtype <= 75) || subtype == 80;
}

void DestroyMap(int32_t map)
{
    if (map >= 0 && g_AsyncQueueHooks.mapDestroy != nullptr)
        g_AsyncQueueHooks.mapDestroy(map);
}

// "HttpMutex", then "DsMutex", for the whole pass; released in reverse order.
class QueueLocks {
public:
    QueueLocks() : http_(HttpMutex_Get())
    {
        if (g_AsyncQueueHooks.dsLock != nullptr)
            g_AsyncQueueHooks.dsLock();
    }
    ~QueueLocks()
    {
        if (g_AsyncQueueHooks.dsUnlock != nullptr)
            g_AsyncQueueHooks.dsUnlock();
    }
    QueueLocks(const QueueLocks&) = delete;
    QueueLocks& operator=(const QueueLocks&) = delete;

private:
    NamedLockGuard http_;
};

void Unlink(HTTP_REQ_CONTEXT* record)
{
    for (HTTP_REQ_CONTEXT** link = &g_pHttpHead; *link != nullptr; link = &(*link)->next)
        if (*link == record) {
            *link = record->next;
            return;
        }
}

} // namespace

NamedLock* HttpMutex_Get()
{
    static NamedLock lock;
    static std::once_flag made;
    std::call_once(made, [] { NamedLock_Create(&lock, "HttpMutex"); });
    return &lock;
}

void HttpMutex_Unlock() { NamedLock_Leave(HttpMutex_Get()); }

void AsyncOther_Dispatch(int32_t subtype)
{
    if (!IsAsyncSubtype(subtype))
        return;
    if (g_AsyncQueueHooks.sequencesPerformEvent != nullptr)
        g_AsyncQueueHooks.sequencesPerformEvent(EVENT_OTHER, subtype);
    EventList_Pass(EVENT_OTHER, subtype,
                   [subtype](CInstance* i) { Event_PerformObject(i, i, i->object_index, EVENT_OTHER, subtype); });
}

void Async_DispatchQueue()
{
    const AsyncQueueHooks& h = g_AsyncQueueHooks;
    if (h.httpPoll != nullptr)
        h.httpPoll();
    QueueLocks locks;
    // After a finished record the walk starts again from the head (events may
    // have changed the list); the records already seen are passed over, so a
    // record in progress reports once per pass.
    std::vector<const HTTP_REQ_CONTEXT*> seen;
    auto wasSeen = [&seen](const HTTP_REQ_CONTEXT* r) { return std::find(seen.begin(), seen.end(), r) != seen.end(); };
    HTTP_REQ_CONTEXT* record = g_pHttpHead;
    while (record != nullptr) {
        if (record->active == 0 || wasSeen(record)) {
            record = record->next;
            continue;
        }
        if (record->perPass != nullptr)
            record->perPass(record);
        if (record->state != ASYNC_STATE_FINISHED) {
            seen.push_back(record);
            if (record->state == ASYNC_STATE_RECEIVING && record->completion != nullptr && h.progressMap != nullptr) {
                g_AsyncLoad = h.progressMap(record->id, record->url, record->contentLength, record->bytesReceived);
                AsyncOther_Dispatch(62);
                DestroyMap(g_AsyncLoad);
                g_AsyncLoad = -1;
            }
            record = record->next;
            continue;
        }
        Unlink(record);
        g_AsyncLoad = -1;
        if (record->completion != nullptr) {
            const int32_t subtype = record->completion(record, record->userData, &g_AsyncLoad);
            if (subtype >= 60)
                AsyncOther_Dispatch(subtype);
        }
        DestroyMap(g_AsyncLoad);
        g_AsyncLoad = -1;
        if (record->cleanup != nullptr)
            record->cleanup(record);
        delete record;
        record = g_pHttpHead;
    }
}
