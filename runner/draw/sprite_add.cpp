// Sprites added and replaced from files and URLs. A file is read from the
// save area when it is there, else from the game's folder; a URL is fetched
// over HTTP and the sprite is built from the bytes in the frame's
// asynchronous phase, just before its Image Loaded event (60) runs.
#include "draw/sprite.h"

#include "data/ds_map.h"
#include "data/http.h"
#include "data/sandbox.h"
#include "value/console.h"
#include "value/memory.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kImageLoadedEvent = 60;

// What a download finishes with: the slot and the load's options.
struct SpriteDownload {
    int32_t index, frames, xorigin, yorigin;
    uint32_t flags; // bit 0 precise, 1 remove background, 2 smooth, 3 preload
};
enum : uint32_t { DL_PRECISE = 1, DL_REMOVE_BACKGROUND = 2, DL_SMOOTH = 4, DL_PRELOAD = 8 };

bool IsUrl(const char* name)
{
    return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// The save area's file, else the game folder's; empty when neither has it.
std::string ResolveFile(const char* name)
{
    if (LoadSave_SaveFileExists(name))
        return LoadSave_SavePath(name);
    if (LoadSave_BundleFileExists(name))
        return LoadSave_BundlePath(name);
    return "";
}

bool HasExtension(const char* name, const char* extension)
{
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr || std::strlen(dot) != std::strlen(extension))
        return false;
    for (size_t i = 0; dot[i] != 0; ++i)
        if (std::tolower(uint8_t(dot[i])) != extension[i])
            return false;
    return true;
}

// Loads the file into the sprite; false when it cannot be read or decoded.
bool LoadFile(CSprite* sprite, const std::string& path, const char* name, int32_t frames, bool precise,
              bool removeBackground, bool smooth, int32_t xorigin, int32_t yorigin)
{
    if (HasExtension(name, ".tbs"))
        return sprite->LoadSavedSprite(path.c_str(), xorigin, yorigin);
    int size = 0;
    uint8_t* bytes = LoadSave_ReadFile(path.c_str(), &size);
    if (bytes == nullptr)
        return false;
    const bool ok = sprite->LoadFromEncoded(bytes, size_t(size), frames, precise, removeBackground, smooth, xorigin,
                                            yorigin, !removeBackground);
    Memory_Free(bytes);
    return ok;
}

int32_t OnDownloaded(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad)
{
    const auto* d = static_cast<const SpriteDownload*>(userData);
    const bool arrived = record->bytesReceived > 0 && record->data != nullptr;
    *asyncLoad = DS_Map_CreateWithPairs(4, "filename", 0.0, record->url, "id", double(d->index), nullptr,
                                        "http_status", double(record->httpStatus), nullptr, "status",
                                        arrived ? 0.0 : -1.0, nullptr);
    CSprite* sprite = Sprite_Lookup(d->index);
    if (record->httpStatus != 200 || !arrived || sprite == nullptr)
        return kImageLoadedEvent;
    const bool removeBackground = (d->flags & DL_REMOVE_BACKGROUND) != 0;
    if (!sprite->LoadFromEncoded(record->data, size_t(record->bytesReceived), d->frames, (d->flags & DL_PRECISE) != 0,
                                 removeBackground, (d->flags & DL_SMOOTH) != 0, d->xorigin, d->yorigin,
                                 !removeBackground))
        DebugLogConsole.Output("Failed to decode data in Sprite_Add %s\n", record->url);
    sprite->index = d->index;
    sprite->name = Sprite_GetName(d->index);
    Sprite_RefreshInstances(d->index);
    return kImageLoadedEvent;
}

void FreeDownload(HTTP_REQ_CONTEXT* record)
{
    delete static_cast<SpriteDownload*>(record->userData);
    record->userData = nullptr;
}

void StartDownload(const char* url, int32_t index, int32_t frames, bool precise, bool removeBackground, bool smooth,
                   bool preload, int32_t xorigin, int32_t yorigin)
{
    auto* d = new SpriteDownload{index, frames, xorigin, yorigin,
                                 (precise ? DL_PRECISE : 0u) | (removeBackground ? DL_REMOVE_BACKGROUND : 0u) |
                                     (smooth ? DL_SMOOTH : 0u) | (preload ? DL_PRELOAD : 0u)};
    g_HttpErrorFlag = true;
    if (Http_Get(url, OnDownloaded, FreeDownload, d) < 0)
        delete d;
}

} // namespace

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xorigin, int32_t yorigin)
{
    if (name == nullptr || *name == 0)
        return -1;
    const int32_t index = Sprite_AppendUnmappedSlot();
    if (IsUrl(name)) {
        StartDownload(name, index, frames, precise, removeBackground, smooth, preload, xorigin, yorigin);
        return index;
    }
    const std::string path = ResolveFile(name);
    CSprite* sprite = Sprite_Lookup(index);
    if (path.empty() ||
        !LoadFile(sprite, path, name, frames, precise, removeBackground, smooth, xorigin, yorigin)) {
        Sprite_TakeBackLast(index);
        return -1;
    }
    sprite->index = index;
    sprite->name = Sprite_GetName(index);
    return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground,
                    bool smooth, bool preload, int32_t xorigin, int32_t yorigin)
{
    if (index < 0 || index >= Sprite_Count() || name == nullptr)
        return false;
    if (IsUrl(name)) {
        Sprite_EnsureSlot(index);
        StartDownload(name, index, frames, precise, removeBackground, smooth, preload, xorigin, yorigin);
        return false;
    }
    const std::string path = ResolveFile(name);
    if (path.empty())
        return false;
    CSprite* sprite = Sprite_EnsureSlot(index);
    const bool ok = LoadFile(sprite, path, name, frames, precise, removeBackground, smooth, xorigin, yorigin);
    Sprite_BindName(index);
    Sprite_RefreshInstances(index);
    return ok;
}

int32_t Sprite_AddFromPixels(const uint8_t* rgba, int width, int height, int32_t frames, int32_t xorigin,
                             int32_t yorigin)
{
    if (rgba == nullptr || width <= 0 || height <= 0 || frames <= 0 || frames > width)
        return -1;
    const int32_t index = Sprite_AppendUnmappedSlot();
    CSprite* sprite = Sprite_Lookup(index);
    if (!sprite->LoadFromImageData(rgba, width, height, frames, false, false, false, xorigin, yorigin, true)) {
        Sprite_TakeBackLast(index);
        return -1;
    }
    sprite->index = index;
    sprite->name = Sprite_GetName(index);
    return index;
}

int32_t Sprite_DownloadCompleted(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad)
{
    return OnDownloaded(record, userData, asyncLoad);
}

void Sprite_DownloadCleanup(HTTP_REQ_CONTEXT* record)
{
    FreeDownload(record);
}
