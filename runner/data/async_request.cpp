#include "data/async_request.h"

#include "data/buffer_registry.h"
#include "data/ds_registry.h"
#include "value/memory.h"

#include <cstring>

namespace {

int32_t g_RequestCounter = 0; // under "HttpMutex"

// Destroys a map the queue made; an index whose slot is already empty (a
// script destroyed it during the event) is left alone.
void DestroyMapQuietly(int32_t map)
{
    DsMutexGuard lock;
    delete g_DSMaps.Take(map);
}

int32_t ProgressMap(int32_t id, const char* url, int32_t contentLength, int32_t sizeDownloaded)
{
    return DS_Map_CreateWithPairs(5, "id", double(id), nullptr, "status", 1.0, nullptr, "url", 0.0,
                                  url != nullptr ? url : "", "contentLength", double(contentLength), nullptr,
                                  "sizeDownloaded", double(sizeDownloaded), nullptr);
}

// The user data of a posted event.
struct AsyncPostEvent {
    int32_t map;
    int32_t subtype;
    int32_t buffer; // -1: none
};

int32_t AsyncPost_Complete(HTTP_REQ_CONTEXT*, void* userData, int32_t* asyncLoad)
{
    const auto* event = static_cast<const AsyncPostEvent*>(userData);
    *asyncLoad = event->map;
    return event->subtype;
}

void AsyncPost_Cleanup(HTTP_REQ_CONTEXT* record)
{
    auto* event = static_cast<AsyncPostEvent*>(record->userData);
    DestroyMapQuietly(event->map);
    if (event->buffer >= 0)
        Buffer_Delete(event->buffer);
    delete event;
    record->userData = nullptr;
}

void PostFinished(int32_t map, int32_t buffer, int32_t subtype)
{
    NamedLockGuard hold(HttpMutex_Get()); // finished before the phase can see it
    auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, AsyncPost_Complete, AsyncPost_Cleanup,
                                        new AsyncPostEvent{map, subtype, buffer}, true);
    record->state = ASYNC_STATE_FINISHED;
}

} // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* requestUrl, int32_t size, Completion onComplete, Callback onCleanup,
                                   void* user, bool append)
{
    NamedLockGuard http(HttpMutex_Get());
    DsMutexGuard ds;
    if (size > 0)
        data = static_cast<uint8_t*>(Memory_Alloc(size_t(size), MEM_HERE, false));
    if (data != nullptr)
        std::memset(data, 0xFF, size_t(size));
    dataSize = data != nullptr ? size : 0;
    if (append && g_pHttpHead != nullptr) {
        HTTP_REQ_CONTEXT* last = g_pHttpHead;
        while (last->next != nullptr)
            last = last->next;
        last->next = this;
    } else {
        next = g_pHttpHead;
        g_pHttpHead = this;
    }
    completion = onComplete;
    cleanup = onCleanup;
    userData = user;
    url = requestUrl != nullptr ? Memory_StrDup(requestUrl) : nullptr;
    id = g_RequestCounter++;
    headerMap = DS_Map_NewIndex();
    if (headerMap >= 0)
        g_DSMaps.slots[headerMap] = new CDS_Map();
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    NamedLockGuard http(HttpMutex_Get());
    Memory_Free(data);
    Memory_Free(url);
    if (headerMap != -1)
        DestroyMapQuietly(headerMap);
}

void HttpRequest_Remove(HTTP_REQ_CONTEXT* record)
{
    {
        NamedLockGuard hold(HttpMutex_Get());
        for (HTTP_REQ_CONTEXT** link = &g_pHttpHead; *link != nullptr; link = &(*link)->next)
            if (*link == record) {
                *link = record->next;
                break;
            }
    }
    delete record;
}

void Async_Post(int32_t map, int32_t subtype) { PostFinished(map, -1, subtype); }

void Async_PostWithBuffer(int32_t map, int32_t buffer, int32_t subtype) { PostFinished(map, buffer, subtype); }

int32_t AsyncRequest_NextId()
{
    NamedLockGuard hold(HttpMutex_Get());
    return g_RequestCounter;
}

int32_t* AsyncRequest_IdCounter()
{
    return &g_RequestCounter;
}

void AsyncRequest_Init()
{
    AsyncQueueHooks& h = g_AsyncQueueHooks;
    h.dsLock = DsMutex_Lock;
    h.dsUnlock = DsMutex_Unlock;
    h.progressMap = ProgressMap;
    h.mapDestroy = DestroyMapQuietly;
}
