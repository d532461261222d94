#include "data/http.h"

#include "data/ds_registry.h"
#include "value/console.h"
#include "value/memory.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <string_view>
#include <thread>

bool g_HttpErrorFlag = false;

namespace {

constexpr char kUserAgent[] = "Orvane HTTP";
constexpr long kConnectTimeoutSeconds = 60;
constexpr long kStallSeconds = 60; // a response that sends nothing for this long fails
constexpr long kMaxRedirects = 10;

// --- session and threads (thread table: main thread only) ---------------------------------------
std::atomic<bool> g_Stopping{false};

struct ThreadEntry {
    std::thread thread;
    HTTP_REQ_CONTEXT_WIN32* record = nullptr;
};

struct ThreadTable {
    std::array<ThreadEntry, kHttpMaxThreads> entries;
    int count = 0;
    ~ThreadTable() { StopAll(); }

    // Aborts every transfer and waits for its thread; the records end finished.
    void StopAll()
    {
        g_Stopping.store(true);
        for (int i = 0; i < count; ++i) {
            entries[size_t(i)].thread.join();
            entries[size_t(i)].record->state = ASYNC_STATE_FINISHED;
            entries[size_t(i)] = {};
        }
        count = 0;
        g_Stopping.store(false);
    }
};
ThreadTable& Threads()
{
    static ThreadTable table;
    return table;
}

bool Session_Open()
{
    static const CURLcode opened = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (opened != CURLE_OK) {
        Http_ReportError("InternetOpen", curl_easy_strerror(opened));
        return false;
    }
    Threads(); // made now, so that it outlives every request
    g_AsyncQueueHooks.httpPoll = Http_Poll;
    return true;
}

// --- the transfer (request thread) -------------------------------------------------------------
void StoreRelaxed(int32_t& field, int32_t value) { std::atomic_ref<int32_t>(field).store(value); }

bool Grow(HTTP_REQ_CONTEXT_WIN32* r, int64_t size)
{
    auto* grown = static_cast<uint8_t*>(Memory_Realloc(r->data, size_t(size), MEM_HERE));
    if (grown == nullptr)
        return false;
    r->data = grown;
    r->dataSize = static_cast<int32_t>(size);
    return true;
}

// Calls visit with each line of a header text (CR, LF or both end a line).
template <class F>
void ForEachLine(const std::string& text, F&& visit)
{
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        visit(std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
}

// The header lines of the final response into the record's header map:
// "key: value" lines, a key already present keeps its first value.
void ParseResponseHeaders(HTTP_REQ_CONTEXT_WIN32* r)
{
    DsMutexGuard lock;
    CDS_Map* map = g_DSMaps.Get(r->headerMap);
    if (map == nullptr)
        return;
    ForEachLine(r->responseHeaders, [map](std::string_view line) {
        const size_t colon = line.find(": ");
        if (colon == std::string_view::npos)
            return;
        const std::string key(line.substr(0, colon));
        const std::string value(line.substr(colon + 2));
        RValue k;
        RValue_CreateString(&k, key.c_str());
        if (!map->Exists(&k))
            map->AddKeyValue(key.c_str(), 0, value.c_str());
        RValue_FreeIfRef(&k);
    });
}

// Status, headers and the announced length, once the final response's body
// begins (or the transfer ended without one). False when the announced
// length is past the cap.
bool ReadResponse(HTTP_REQ_CONTEXT_WIN32* r, CURL* curl)
{
    r->headersRead = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    StoreRelaxed(r->httpStatus, static_cast<int32_t>(status));
    ParseResponseHeaders(r);
    StoreRelaxed(r->state, ASYNC_STATE_RECEIVING);
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
        return true;
    if (length > kHttpMaxResponse) {
        Http_SetRequestError("InternetReadFile", "the announced response is larger than the limit", r);
        return false;
    }
    StoreRelaxed(r->contentLength, static_cast<int32_t>(length));
    if (length > r->dataSize && !Grow(r, length + 1)) {
        Http_SetRequestError("InternetReadFile", "out of memory", r);
        return false;
    }
    return true;
}

struct Transfer {
    HTTP_REQ_CONTEXT_WIN32* record;
    CURL* curl;
};

size_t OnHeader(char* bytes, size_t size, size_t count, void* user)
{
    auto* r = static_cast<Transfer*>(user)->record;
    const size_t n = size * count;
    if (n >= 5 && std::memcmp(bytes, "HTTP/", 5) == 0)
        r->responseHeaders.clear(); // a new response (after an interim one or a redirect)
    r->responseHeaders.append(bytes, n);
    return n;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    HTTP_REQ_CONTEXT_WIN32* r = t->record;
    const size_t n = size * count;
    if (!r->headersRead && !ReadResponse(r, t->curl))
        return 0;
    const int64_t needed = int64_t(r->bytesReceived) + int64_t(n);
    if (needed > kHttpMaxResponse) {
        Http_SetRequestError("InternetReadFile", "the response is larger than the limit", r);
        StoreRelaxed(r->bytesReceived, 0); // a body cut at the limit is no result
        return 0;
    }
    int64_t size64 = r->dataSize;
    while (size64 < needed)
        size64 = std::max<int64_t>(size64 * 3 / 2, 16); // grows by half, as often as the piece needs
    if (size64 != r->dataSize && !Grow(r, std::min<int64_t>(size64, kHttpMaxResponse))) {
        Http_SetRequestError("InternetReadFile", "out of memory", r);
        return 0;
    }
    std::memcpy(r->data + r->bytesReceived, bytes, n);
    StoreRelaxed(r->bytesReceived, static_cast<int32_t>(needed));
    return n;
}

int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return g_Stopping.load() ? 1 : 0; }

// An HTTP method is one token: letters, digits and !#$%&'*+-.^_`|~.
bool IsToken(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
    });
}

bool HasHeader(const std::string& headerText, const char* name)
{
    const size_t length = std::strlen(name);
    bool found = false;
    ForEachLine(headerText, [&](std::string_view line) {
        found = found || (line.size() > length && line[length] == ':' && strncasecmp(line.data(), name, length) == 0);
    });
    return found;
}

// The request's header lines; a line without a colon is no header and is left out.
curl_slist* HeaderList(const std::string& text)
{
    curl_slist* list = nullptr;
    ForEachLine(text, [&list](std::string_view line) {
        if (line.find(':') != std::string_view::npos && line[0] != ':')
            list = curl_slist_append(list, std::string(line).c_str());
    });
    return list;
}

// Sets the method, the body and the headers of the kind; false (with the
// error stored) when the method is no HTTP token.
bool PrepareRequest(HTTP_REQ_CONTEXT_WIN32* r, CURL* curl, curl_slist** headers)
{
    std::string headerText;
    switch (r->kind) {
    case HTTP_KIND_GET:
        headerText = "Accept:\r\n"; // no accepted types are named
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        StoreRelaxed(r->state, HTTP_STATE_OPENED);
        break;
    case HTTP_KIND_POST:
        headerText = "Content-Type: application/x-www-form-urlencoded\r\nExpect:\r\n";
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r->bodyLength));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r->bodyLength > 0 ? r->body.data() : reinterpret_cast<const uint8_t*>(""));
        StoreRelaxed(r->state, HTTP_STATE_OPENED);
        break;
    case HTTP_KIND_REQUEST: {
        auto* full = static_cast<HTTP_REQ_CONTEXT_FULL*>(r);
        const std::string method = full->method.empty() ? "GET" : full->method;
        if (!IsToken(method)) {
            Http_SetRequestError("HttpOpenRequest", "the method is not a valid HTTP method", r);
            return false;
        }
        headerText = full->headerText;
        // The transfer adds none of its own content type, expectation, or
        // (for a GET) accepted types.
        for (const char* name : {"Content-Type", "Expect"})
            if (!HasHeader(headerText, name))
                headerText += std::string(name) + ":\r\n";
        if (method == "GET" && r->bodyLength == 0) {
            if (!HasHeader(headerText, "Accept"))
                headerText += "Accept:\r\n";
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r->bodyLength));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                             r->bodyLength > 0 ? r->body.data() : reinterpret_cast<const uint8_t*>(""));
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str()); // copied by the call
        }
        if (method == "POST")
            StoreRelaxed(r->state, HTTP_STATE_OPENED_POST);
        else if (method == "GET")
            StoreRelaxed(r->state, HTTP_STATE_OPENED);
        break;
    }
    }
    *headers = HeaderList(headerText);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, *headers);
    return true;
}

// The thread body of every kind: false after an error.
bool RunTransfer(HTTP_REQ_CONTEXT_WIN32* r)
{
    UrlParts parts;
    if (!Http_CanonicalizeUrl(r->url, &parts)) {
        Http_SetRequestError("InternetConnect", "the URL names no host", r);
        return false;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        Http_SetRequestError("InternetConnect", "no transfer could be made", r);
        return false;
    }
    Transfer transfer{r, curl};
    char message[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, parts.url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);

    curl_slist* headers = nullptr;
    bool ok = PrepareRequest(r, curl, &headers);
    if (ok) {
        const CURLcode code = curl_easy_perform(curl);
        if (code == CURLE_OK && !r->headersRead)
            ok = ReadResponse(r, curl);
        if (code != CURLE_OK) {
            // Before the final response's headers the request could not be sent.
            Http_SetRequestError(r->headersRead ? "InternetReadFile" : "HttpSendRequest",
                                 message[0] != '\0' ? message : curl_easy_strerror(code), r);
            ok = false;
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return ok;
}

void ThreadMain(HTTP_REQ_CONTEXT_WIN32* r)
{
    RunTransfer(r);
    r->ended.store(true, std::memory_order_release);
}

// The waiting state of each kind, and back.
constexpr int32_t kWaitState[] = {HTTP_STATE_WAIT_GET, HTTP_STATE_WAIT_POST, HTTP_STATE_WAIT_REQUEST};

// Starts the request or leaves it waiting for a thread; answers its id.
int32_t Start(HTTP_REQ_CONTEXT_WIN32* r)
{
    const int32_t id = r->id;
    if (!Http_StartThread(r))
        r->state = kWaitState[r->kind];
    return id;
}

// A record of the kind with its body, at the head of the list; null when no session.
template <class Record>
Record* NewRecord(HttpKind kind, const char* url, const void* body, int32_t bodySize,
                  HTTP_REQ_CONTEXT::Completion completion, HTTP_REQ_CONTEXT::Callback cleanup, void* userData)
{
    if (!Session_Open())
        return nullptr;
    auto* r = new Record(url, completion, cleanup, userData);
    r->kind = kind;
    if (body != nullptr && bodySize < 0)
        bodySize = static_cast<int32_t>(std::strlen(static_cast<const char*>(body)));
    if (body != nullptr && bodySize > 0) {
        const auto* bytes = static_cast<const uint8_t*>(body);
        r->body.assign(bytes, bytes + bodySize);
        r->bodyLength = bodySize;
    }
    return r;
}

} // namespace

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* requestUrl, Completion onComplete, Callback onCleanup,
                                               void* user)
    : HTTP_REQ_CONTEXT(requestUrl, kHttpDataSize, onComplete, onCleanup, user, false)
{
}

int32_t Http_Get(const char* url, HTTP_REQ_CONTEXT::Completion completion, HTTP_REQ_CONTEXT::Callback cleanup,
                 void* userData)
{
    auto* r = NewRecord<HTTP_REQ_CONTEXT_WIN32>(HTTP_KIND_GET, url, nullptr, 0, completion, cleanup, userData);
    return r != nullptr ? Start(r) : -1;
}

int32_t Http_Post(const char* url, const char* body, HTTP_REQ_CONTEXT::Completion completion,
                  HTTP_REQ_CONTEXT::Callback cleanup, void* userData)
{
    auto* r = NewRecord<HTTP_REQ_CONTEXT_WIN32>(HTTP_KIND_POST, url, body, -1, completion, cleanup, userData);
    return r != nullptr ? Start(r) : -1;
}

int32_t Http_Request(const char* url, const char* method, const char* headerText, const void* body,
                     HTTP_REQ_CONTEXT::Completion completion, HTTP_REQ_CONTEXT::Callback cleanup, void* userData,
                     int32_t bodySize, bool noCookies)
{
    auto* r = NewRecord<HTTP_REQ_CONTEXT_FULL>(HTTP_KIND_REQUEST, url, body, bodySize, completion, cleanup, userData);
    if (r == nullptr)
        return -1;
    r->method = method != nullptr ? method : "";
    r->headerText = headerText != nullptr ? headerText : "";
    r->noCookies = noCookies; // the transfer keeps no cookies of its own either way
    return Start(r);
}

bool Http_StartThread(HTTP_REQ_CONTEXT_WIN32* record)
{
    ThreadTable& table = Threads();
    if (table.count >= kHttpMaxThreads)
        return false;
    record->ended.store(false);
    try {
        table.entries[size_t(table.count)] = {std::thread(ThreadMain, record), record};
        ++table.count;
    } catch (const std::system_error& e) {
        Http_ReportError("Create Http Thread", e.what());
        HttpRequest_Remove(record);
    }
    return true;
}

void Http_Poll()
{
    ThreadTable& table = Threads();
    for (int i = 0; i < table.count; ++i) {
        ThreadEntry& entry = table.entries[size_t(i)];
        if (!entry.record->ended.load(std::memory_order_acquire))
            continue;
        entry.thread.join();
        HTTP_REQ_CONTEXT_WIN32* r = entry.record;
        if (!r->errorText.empty() && g_HttpErrorFlag)
            DebugLogConsole.Output("HttpError:%s\n", r->errorText.c_str());
        r->state = ASYNC_STATE_FINISHED;
        // The last entry moves here; it is looked at on the next poll.
        if (--table.count != i)
            entry = std::move(table.entries[size_t(table.count)]);
        else
            entry = {};
    }
    // Waiting requests take the free threads, oldest (last in the list) first.
    NamedLockGuard lock(HttpMutex_Get());
    while (table.count < kHttpMaxThreads) {
        HTTP_REQ_CONTEXT_WIN32* oldest = nullptr;
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->next)
            if (r->active != 0 && r->state >= HTTP_STATE_WAIT_POST && r->state <= HTTP_STATE_WAIT_REQUEST)
                oldest = static_cast<HTTP_REQ_CONTEXT_WIN32*>(r);
        if (oldest == nullptr)
            break;
        oldest->state = 1;
        Http_StartThread(oldest);
    }
}

void Http_Shutdown() { Threads().StopAll(); }

bool Http_CanonicalizeUrl(const char* url, UrlParts* parts)
{
    *parts = UrlParts{};
    if (url == nullptr)
        return false;
    // Bytes that may not stand in a URL are percent-encoded, so that no
    // blank or line break reaches the request line.
    std::string text;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p != 0; ++p) {
        if (*p > 0x20 && *p < 0x7F) {
            text += char(*p);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            text += {'%', kHex[*p >> 4], kHex[*p & 15]};
        }
    }
    CURLU* u = curl_url();
    bool ok = u != nullptr && curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    auto take = [u](CURLUPart part, std::string* out, unsigned flags = 0) {
        char* value = nullptr;
        if (curl_url_get(u, part, &value, flags) != CURLUE_OK)
            return false;
        *out = value;
        curl_free(value);
        return true;
    };
    std::string port, query;
    ok = ok && take(CURLUPART_SCHEME, &parts->scheme) && take(CURLUPART_HOST, &parts->host) &&
         take(CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) && take(CURLUPART_PATH, &parts->path);
    if (!ok) {
        Http_ReportError("InternetCanonicalizeUrl", "the URL could not be read");
        curl_url_cleanup(u);
        *parts = UrlParts{};
        return false;
    }
    take(CURLUPART_USER, &parts->user);
    if (take(CURLUPART_QUERY, &query))
        parts->path += "?" + query;
    parts->port = static_cast<uint16_t>(std::atoi(port.c_str()));
    parts->secure = parts->port == 443 || strcasecmp(parts->scheme.c_str(), "https") == 0;
    // The password is never sent; port 443 always speaks TLS.
    curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(u, CURLUPART_FRAGMENT, nullptr, 0);
    if (parts->secure && parts->scheme != "https") {
        curl_url_set(u, CURLUPART_SCHEME, "https", 0);
        curl_url_set(u, CURLUPART_PORT, port.c_str(), 0); // kept in the text once it is the default
        parts->scheme = "https";
    }
    take(CURLUPART_URL, &parts->url);
    curl_url_cleanup(u);
    return !parts->url.empty();
}

void Http_ReportError(const char* operation, const char* message)
{
    DebugLogConsole.Output("%s: %s\n", operation, message);
}

void Http_SetRequestError(const char* operation, const char* message, HTTP_REQ_CONTEXT_WIN32* record)
{
    if (record->errorText.empty())
        record->errorText = std::string(operation) + ": " + message;
}
