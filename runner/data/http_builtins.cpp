// The http built-ins and the completion callbacks that turn a finished
// request into the map of its HTTP event.
#include "data/http.h"

#include "data/buffer_registry.h"
#include "data/ds_registry.h"
#include "data/sandbox.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/text.h"
#include "value/value_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Where an http_request with an empty buffer puts the response.
struct BufferTarget {
    int32_t id;
    Buffer_Standard* buffer; // to know the id still names the same buffer
};

bool IsHttpUrl(const char* url)
{
    return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
}

void ResultId(RValue& result, int32_t id)
{
    RValue_FreeIfRef(&result);
    RValue_FromReal(&result, id);
}

// A value as header text: strings as they are, other values by the value-to-text routine.
std::string ValueText(const RValue* v)
{
    if (RValue_Kind(v) == KIND_STRING)
        return RValue_StringText(v);
    TextOutput text;
    RValue_ToString(&text, v);
    std::string out = text.start != nullptr ? text.start : "";
    Memory_Free(text.start);
    return out;
}

double StatusOf(const HTTP_REQ_CONTEXT* r) { return r->bytesReceived > 0 ? 0 : -1; }

} // namespace

std::string Http_HeaderMapToText(int32_t mapIndex, int64_t* bodyLimit, bool* cookie)
{
    DsMutexGuard lock;
    CDS_Map* map = g_DSMaps.Get(mapIndex);
    if (map == nullptr)
        return std::string();
    map->ForEach([&](const DS_MapEntry& e) {
        if (RValue_Kind(&e.key) != KIND_STRING)
            return;
        const char* key = RValue_StringText(&e.key);
        if (strcasecmp(key, "Content-Length") == 0) {
            const int64_t length = RValue_GetInt64(&e.value);
            if (*bodyLimit < 0 || *bodyLimit > length)
                *bodyLimit = length;
        } else if (strcasecmp(key, "Cookie") == 0) {
            *cookie = true;
        }
    });
    std::string text;
    map->ForEach([&](const DS_MapEntry& e) {
        const std::string key = ValueText(&e.key);
        const std::string value = key == "Content-Length" ? std::to_string(*bodyLimit) : ValueText(&e.value);
        // A line break inside a key or value would start a header of its own.
        if (key.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            return;
        text += key + ": " + value + "\r\n";
    });
    return text;
}

int32_t Http_OnTextResult(HTTP_REQ_CONTEXT* r, void* userData, int32_t* asyncLoad)
{
    const std::string text(reinterpret_cast<const char*>(r->data), r->data != nullptr ? size_t(r->bytesReceived) : 0);
    *asyncLoad = DS_Map_CreateWithPairs(6, "id", double(r->id), nullptr, "url", 0.0, r->url, "result", 0.0,
                                        text.c_str(), "http_status", double(r->httpStatus), nullptr,
                                        "response_headers", double(r->headerMap), nullptr, "status", StatusOf(r),
                                        nullptr);
    std::free(userData);
    return kHttpEventSubtype;
}

int32_t Http_OnFileResult(HTTP_REQ_CONTEXT* r, void* userData, int32_t* asyncLoad)
{
    const char* path = static_cast<const char*>(userData);
    const bool written = path != nullptr && LoadSave_WriteSaveFile(path, r->data, r->bytesReceived);
    *asyncLoad = DS_Map_CreateWithPairs(6, "id", double(r->id), nullptr, "url", 0.0, r->url, "result", 0.0,
                                        path != nullptr ? path : "", "http_status", double(r->httpStatus), nullptr,
                                        "response_headers", double(r->headerMap), nullptr, "status",
                                        written ? 0.0 : -1.0, nullptr);
    std::free(userData);
    return kHttpEventSubtype;
}

int32_t Http_OnBufferResult(HTTP_REQ_CONTEXT* r, void* userData, int32_t* asyncLoad)
{
    auto* target = static_cast<BufferTarget*>(userData);
    // The buffer may have been deleted while the request ran; its id may even name another.
    Buffer_Standard* buffer = Buffer_Get(target->id) == target->buffer ? target->buffer : nullptr;
    double position = -1;
    if (buffer != nullptr) {
        buffer->Write(r->data, 1, r->bytesReceived);
        position = buffer->position;
    }
    *asyncLoad = DS_Map_CreateWithPairs(8, "id", double(r->id), nullptr, "url", 0.0, r->url, "result", position,
                                        nullptr, "http_status", double(r->httpStatus), nullptr, "response_headers",
                                        double(r->headerMap), nullptr, "contentLength", double(r->bytesReceived),
                                        nullptr, "sizeDownloaded", double(r->bytesReceived), nullptr, "status",
                                        StatusOf(r), nullptr);
    if (buffer != nullptr && --buffer->useCount < 0)
        DebugLogConsole.Output("Decrementing buffer ref count to less than zero\n");
    delete target;
    return kHttpEventSubtype;
}

void F_HttpGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_HttpErrorFlag = true;
    const char* url = RValue_GetStringArg(args, 0);
    ResultId(result, IsHttpUrl(url) ? Http_Get(url, Http_OnTextResult, nullptr, nullptr) : -1);
}

void F_HttpGetFile(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_HttpErrorFlag = true;
    const char* url = RValue_GetStringArg(args, 0);
    if (!IsHttpUrl(url))
        return ResultId(result, -1);
    // A refused name keeps the request; its event reports the failed write.
    const std::string path = LoadSave_SavePath(RValue_GetStringArg(args, 1));
    if (!path.empty())
        LoadSave_CreateParentDirectory(path.c_str());
    char* kept = strdup(path.c_str());
    const int32_t id = Http_Get(url, Http_OnFileResult, nullptr, kept);
    if (id < 0)
        std::free(kept);
    ResultId(result, id);
}

void F_HttpPostString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_HttpErrorFlag = true;
    const std::string url = RValue_GetStringArg(args, 0);
    const char* body = RValue_GetStringArg(args, 1);
    ResultId(result, IsHttpUrl(url.c_str()) ? Http_Post(url.c_str(), body, Http_OnTextResult, nullptr, nullptr) : -1);
}

void F_HttpRequest(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_HttpErrorFlag = true;
    const std::string url = RValue_GetStringArg(args, 0);
    const std::string method = RValue_GetStringArg(args, 1);
    // A string is a text body (none when empty), anything else a buffer id.
    const RValue* bodyArg = &args[3];
    const bool textBody = RValue_Kind(bodyArg) == KIND_STRING;
    int64_t bodyLimit = -1;
    int32_t bufferId = -1;
    Buffer_Standard* buffer = nullptr;
    if (!textBody) {
        bufferId = RValue_GetInt32Arg(args, 3);
        buffer = Buffer_Get(bufferId);
        if (buffer != nullptr && buffer->usedSize > 0)
            bodyLimit = buffer->usedSize;
    }
    bool cookie = false;
    const std::string headers = Http_HeaderMapToText(RValue_GetInt32Arg(args, 2), &bodyLimit, &cookie);
    if (!IsHttpUrl(url.c_str()))
        return ResultId(result, -1);

    int32_t id = -1;
    if (textBody) {
        id = Http_Request(url.c_str(), method.c_str(), headers.c_str(), RValue_StringText(bodyArg), Http_OnTextResult,
                          nullptr, nullptr, -1, cookie);
    } else if (buffer != nullptr && buffer->usedSize > 0) {
        const int32_t length = static_cast<int32_t>(std::clamp<int64_t>(bodyLimit, 0, buffer->usedSize));
        id = Http_Request(url.c_str(), method.c_str(), headers.c_str(), buffer->data, Http_OnTextResult, nullptr,
                          nullptr, length, cookie);
    } else if (buffer != nullptr) {
        // An empty buffer receives the response; it stays counted while the request runs.
        auto* target = new BufferTarget{bufferId, buffer};
        ++buffer->useCount;
        id = Http_Request(url.c_str(), method.c_str(), headers.c_str(), nullptr, Http_OnBufferResult, nullptr, target,
                          0, cookie);
        if (id < 0) {
            --buffer->useCount;
            delete target;
        }
    } else {
        id = Http_Request(url.c_str(), method.c_str(), headers.c_str(), nullptr, Http_OnTextResult, nullptr, nullptr,
                          0, cookie);
    }
    ResultId(result, id);
}

void F_HttpGetRequestCrossorigin(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetString(&result, "");
}

void F_HttpSetRequestCrossorigin(RValue&, CInstance*, CInstance*, int, RValue*) {}
