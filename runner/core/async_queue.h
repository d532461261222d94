// The asynchronous phase of the frame: the finished request records of the
// request list (HTTP requests, dialogs, buffer groups, posted events) become
// asynchronous "other" events for every instance that has them, with
// async_load naming the result's map while the event runs.
#pragma once

#include "value/named_lock.h"

#include <cstdint>

// One record of the request list. The asynchronous phase reads its fields;
// the request module (data/async_request.cpp) makes, links, posts and frees
// records. Kinds that derive from it (HTTP requests, dialogs, buffer groups)
// are deleted through the virtual destructor.
struct HTTP_REQ_CONTEXT {
    using Completion = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);
    using Callback = void (*)(HTTP_REQ_CONTEXT* record);

    // A bare record with the start values, outside the list and without a
    // header map or id; whoever makes it links it.
    HTTP_REQ_CONTEXT() = default;
    // Under "HttpMutex" then "DsMutex": size bytes of 0xFF as data (none for
    // 0), a copy of the url, the next id, a new header map; the record becomes
    // the head of the list, or its tail when append is set and the list is not
    // empty. No per-frame callback.
    HTTP_REQ_CONTEXT(const char* url, int32_t size, Completion completion, Callback cleanup, void* userData,
                     bool append);
    // Frees data, url and the header map; does not unlink.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* next = nullptr;
    uint8_t* data = nullptr;    // memory manager block of dataSize bytes
    void* userData = nullptr;
    char* url = nullptr;        // memory manager text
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
void HttpMutex_Unlock();

// --- the request module (data/async_request.cpp) ---------------------------------------
// Unlinks the record when it is in the list and deletes it (a request that
// could not start: never delivered).
void HttpRequest_Remove(HTTP_REQ_CONTEXT* record);
// Posts a finished record from any thread: the next pass runs the "other"
// event of the subtype (60 or more) with async_load naming the map, then
// destroys the map and, when not negative, deletes the buffer.
void Async_Post(int32_t map, int32_t subtype);
void Async_PostWithBuffer(int32_t map, int32_t buffer, int32_t subtype);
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
