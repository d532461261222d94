// The HTTP client: every request is a record of the request list, worked on
// by a thread of its own over libcurl, at most 8 at once; further requests
// wait in the list until a thread ends. The frame's asynchronous phase polls
// the threads and delivers each finished request as an HTTP event (62).
#pragma once

#include "code/builtin_functions.h"
#include "core/async_queue.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kHttpMaxThreads = 8;
constexpr int32_t kHttpDataSize = 131072;     // the receive buffer a request starts with
constexpr int32_t kHttpMaxResponse = 1 << 28; // a larger response (announced or received) fails
constexpr int32_t kHttpEventSubtype = 62;

// States an HTTP record passes through (1 created, 3 receiving and 7
// finished are the request list's own).
enum : int32_t {
    HTTP_STATE_OPENED = 5,       // GET, POST, or a general request with method "GET"
    HTTP_STATE_OPENED_POST = 6,  // a general request with method "POST"
    HTTP_STATE_WAIT_POST = 8,    // waiting for a free thread
    HTTP_STATE_WAIT_GET = 9,
    HTTP_STATE_WAIT_REQUEST = 10,
};

enum HttpKind : int32_t { HTTP_KIND_GET, HTTP_KIND_POST, HTTP_KIND_REQUEST };

// An HTTP request record. The request thread alone writes the response
// fields (data, sizes, status, error text) until it ends.
struct HTTP_REQ_CONTEXT_WIN32 : HTTP_REQ_CONTEXT {
    // A receive buffer of kHttpDataSize bytes; the record becomes the head of the list.
    HTTP_REQ_CONTEXT_WIN32(const char* url, Completion completion, Callback cleanup, void* userData);

    HttpKind kind = HTTP_KIND_GET;
    int32_t bodyLength = 0;
    std::vector<uint8_t> body;     // the outgoing body, apart from the receive buffer
    std::string errorText;         // the first error, empty when none
    std::atomic<bool> ended{false}; // the thread has finished with the record
    bool headersRead = false;      // thread: status and headers of the final response taken
    std::string responseHeaders;   // thread: the raw header lines of the current response
};

struct HTTP_REQ_CONTEXT_FULL : HTTP_REQ_CONTEXT_WIN32 {
    using HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32;
    std::string method;
    std::string headerText; // "key: value" lines, each ended by CR LF
    bool noCookies = false; // the script sends its own "Cookie" header
};

// A URL as a request uses it: no password, scheme https when the port is
// 443, unsafe bytes percent-encoded.
struct UrlParts {
    std::string scheme, host, user, path; // path followed by the query
    uint16_t port = 0;
    bool secure = false;
    std::string url; // the whole URL handed to the transfer
};

// Set by every http built-in that makes a request: from then on the errors
// of finished requests are printed on the console.
extern bool g_HttpErrorFlag;

// Each answers the new request's id, or -1 when no record was made.
int32_t Http_Get(const char* url, HTTP_REQ_CONTEXT::Completion completion, HTTP_REQ_CONTEXT::Callback cleanup,
                 void* userData);
int32_t Http_Post(const char* url, const char* body, HTTP_REQ_CONTEXT::Completion completion,
                  HTTP_REQ_CONTEXT::Callback cleanup, void* userData);
// bodySize -1: the body is a zero-terminated text; else that many bytes (none when 0 or no body).
int32_t Http_Request(const char* url, const char* method, const char* headerText, const void* body,
                     HTTP_REQ_CONTEXT::Completion completion, HTTP_REQ_CONTEXT::Callback cleanup, void* userData,
                     int32_t bodySize, bool noCookies);
// False when 8 threads run; otherwise the thread starts (when it cannot, the
// record is removed and no event comes) and the answer is true.
bool Http_StartThread(HTTP_REQ_CONTEXT_WIN32* record);
// Once per frame, from the asynchronous phase: ended threads move their
// records to state 7, waiting requests start, oldest first.
void Http_Poll();
// Stops every running request and waits for its thread (process end).
void Http_Shutdown();

bool Http_CanonicalizeUrl(const char* url, UrlParts* parts);
// Prints "operation: message" on the console.
void Http_ReportError(const char* operation, const char* message);
// Keeps the first error of a request as its error text.
void Http_SetRequestError(const char* operation, const char* message, HTTP_REQ_CONTEXT_WIN32* record);
// The header lines of a ds_map for a request. A "Content-Length" key (case
// ignored) lowers the body limit to its value; a "Cookie" key sets the flag.
// Entries whose key or value holds a line break are left out.
std::string Http_HeaderMapToText(int32_t map, int64_t* bodyLimit, bool* cookie);

// Completion callbacks of the built-ins (each answers the HTTP event subtype).
int32_t Http_OnTextResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);
int32_t Http_OnFileResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);
int32_t Http_OnBufferResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);

// --- built-ins (registered by the file group) ---------------------------------------------------
void F_HttpGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpGetFile(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpPostString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpRequest(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpGetRequestCrossorigin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpSetRequestCrossorigin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
