#include "core/async_queue.h"

#include "core/event_dispatch.h"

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
    HTTP_REQ_CONTEXT* record = g_pHttpHead;
    while (record != nullptr) {
        if (record->active == 0) {
            record = record->next;
            continue;
        }
        if (record->perPass != nullptr)
            record->perPass(record);
        if (record->state == ASYNC_STATE_RECEIVING) {
            if (record->completion != nullptr && h.progressMap != nullptr) {
                g_AsyncLoad = h.progressMap(record->id, record->url, record->contentLength, record->bytesReceived);
                AsyncOther_Dispatch(62);
                DestroyMap(g_AsyncLoad);
                g_AsyncLoad = -1;
            }
            record = record->next;
        } else if (record->state == ASYNC_STATE_FINISHED) {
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
            record = g_pHttpHead; // the events may have changed the list
        } else {
            record = record->next;
        }
    }
}
