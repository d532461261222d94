// The asynchronous phase of the frame: the finished request records of the
// request list (HTTP requests, dialogs, buffer groups, posted events) become
// asynchronous "other" events for every instance that has them, with
// async_load naming the result's map while the event runs.
#pragma once

#include "value/named_lock.h"

#include <cstdint>

// One record of the request list. Least form: the fields the asynchronous
// phase reads, in the order of the full record; making, posting and polling
// records belong to the request module, which completes the record.
struct HTTP_REQ_CONTEXT {
    using Completion = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);
    using Callback = void (*)(HTTP_REQ_CONTEXT* record);

    virtual ~HTTP_REQ_CONTEXT() = default;

    HTTP_REQ_CONTEXT* next = nullptr;
    uint8_t* data = nullptr;
    void* userData = nullptr;
    char* url = nullptr;
    Completion completion = nullptr;
    Callback cleanup = nullptr;
    Callback perPass = nullptr; // called on every pass while the record is active
    uint8_t active = 1;
    int32_t state = 1;          // 3 a response arriving, 7 finished
    int32_t id = 0;
    int32_t httpStatus = 200;
    int32_t headerMap = -1;
    int32_t kindWord = 0;
    int32_t dataSize = 0;
    int32_t bytesReceived = 0;
    int32_t contentLength = -1;
};

enum : int32_t { ASYNC_STATE_RECEIVING = 3, ASYNC_STATE_FINISHED = 7 };

// The request list, guarded by "HttpMutex" (made on first use).
extern HTTP_REQ_CONTEXT* g_pHttpHead;
NamedLock* HttpMutex_Get();
// The map id async_load reads: the running asynchronous event's map, -1 outside one.
extern int32_t g_AsyncLoad;

// Walks the request list under "HttpMutex" and "DsMutex" and runs the
// asynchronous events of the records that report progress or finished.
void Async_DispatchQueue();
// Runs the asynchronous "other" event of a subtype (60 to 64, 66 to 75, 80)
// for the sequences and every instance that has it.
void AsyncOther_Dispatch(int32_t subtype);

// What the phase asks of the request and container modules; missing hooks do nothing.
struct AsyncQueueHooks {
    void (*httpPoll)();                    // Http_Poll
    void (*dsLock)();                      // DsMutex_Lock
    void (*dsUnlock)();                    // DsMutex_Unlock
    // A new map {"id", "status" 1, "url", "contentLength", "sizeDownloaded"} for a progress event.
    int32_t (*progressMap)(int32_t id, const char* url, int32_t contentLength, int32_t sizeDownloaded);
    void (*mapDestroy)(int32_t map);       // deletes the map and empties its slot
    void (*sequencesPerformEvent)(int32_t type, int32_t subtype);
};
extern AsyncQueueHooks g_AsyncQueueHooks;
