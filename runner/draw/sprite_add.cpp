// Sprites added and replaced from files and URLs. A file is read from the
// save area when it is there, else from the game's folder; a URL is fetched
// over HTTP and the sprite is built from the bytes in the frame's
// asynchronous phase, just before its Image Loaded event (60) runs.
// sprite_add_ext loads every image file that way too: its slot stays an
// empty sprite until the event, which carries the load's status.
#include "draw/sprite.h"

#include "draw/primitives.h"
#include "draw/skeleton_asset.h"
#include "draw/surface.h"
#include "data/ds_map.h"
#include "data/http.h"
#include "data/sandbox.h"
#include "gfx/image_codec.h"
#include "value/console.h"
#include "value/memory.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// The sprite becomes a skeleton sprite of the asset, sized by its setup
// pose; false (the asset deleted) when the asset is not valid.
bool TakeSkeleton(CSprite* sprite, std::unique_ptr<CSkeletonAnimAsset> asset)
{
    if (asset == nullptr || !asset->IsValid())
        return false;
    sprite->Destroy();
    sprite->type = SPRITE_SKELETON;
    sprite->num_subimages = kSkeletonFrameCount;
    sprite->skeleton = asset.release();
    int32_t width = 0, height = 0;
    if (Skeleton_SetupSize(*sprite->skeleton, &width, &height)) {
        sprite->width = width;
        sprite->height = height;
    }
    return true;
}

// Loads the file into the sprite; false when it cannot be read or decoded.
// A ".json" name is a skeleton with its atlas and pages beside it; one that
// is refused is tried as an image.
bool LoadFile(CSprite* sprite, const std::string& path, const char* name, int32_t frames, bool precise,
              bool removeBackground, bool smooth, int32_t xorigin, int32_t yorigin)
{
    if (HasExtension(name, ".json")) {
        auto asset = std::make_unique<CSkeletonAnimAsset>();
        if (asset->Load(name, -1) && TakeSkeleton(sprite, std::move(asset)))
            return true;
    }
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

// --- sprite_add_ext ---------------------------------------------------------------------------------

// Statuses of its Image Loaded events.
enum : int32_t {
    EXT_LOADED = 0, EXT_DELETED = -2, EXT_NOT_FOUND = -3, EXT_NO_DATA = -4, EXT_UNDECODABLE = -5,
    EXT_NOT_BUILT = -6,
};

// An image load of sprite_add_ext, from a file (its bytes) or a URL, or a
// skeleton's load request.
struct ExtLoad {
    int32_t index, frames, xorigin, yorigin;
    bool prefetch;
    bool cancelled = false; // the sprite was deleted while it loaded
    std::vector<uint8_t> bytes;
    int32_t skeleton = -1;
};
std::vector<ExtLoad*>& PendingExt()
{
    static std::vector<ExtLoad*> pending;
    return pending;
}

void PostExtEvent(const char* name, int32_t id, int32_t httpStatus, int32_t status)
{
    Async_Post(DS_Map_CreateWithPairs(4, "filename", 0.0, name, "id", double(id), nullptr, "http_status",
                                      double(httpStatus), nullptr, "status", double(status), nullptr),
               kImageLoadedEvent);
}

void Bind(CSprite* sprite, const ExtLoad& load)
{
    sprite->index = load.index;
    sprite->name = Sprite_GetName(load.index);
    sprite->preload = load.prefetch;
    Sprite_RefreshInstances(load.index);
}

// A finished skeleton request: its pages' textures, then the sprite.
int32_t FinishSkeleton(CSprite* sprite, const ExtLoad& load)
{
    const int32_t state = Skeleton_LoadRequestState(load.skeleton);
    if (state == 2)
        Skeleton_TakePageTextures(load.skeleton);
    std::string error;
    std::unique_ptr<CSkeletonAnimAsset> asset = Skeleton_EndLoadRequest(load.skeleton, &error);
    if (state != 2) {
        if (!error.empty())
            DebugLogConsole.Output("Error: %s\n", error.c_str());
        return state == 12 ? EXT_NOT_FOUND : EXT_NO_DATA;
    }
    if (!TakeSkeleton(sprite, std::move(asset)))
        return EXT_NOT_BUILT;
    Bind(sprite, load);
    return EXT_LOADED;
}

// Builds the slot's sprite from the load's bytes: the status of its event.
int32_t FinishExt(const ExtLoad& load)
{
    if (load.cancelled)
        return EXT_DELETED;
    CSprite* sprite = Sprite_Lookup(load.index);
    if (sprite == nullptr)
        return EXT_NOT_FOUND;
    if (load.skeleton >= 0)
        return FinishSkeleton(sprite, load);
    if (load.bytes.empty())
        return EXT_NO_DATA;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    if (!Image_DecodeFile(load.bytes.data(), load.bytes.size(), &pixels, &width, &height))
        return EXT_UNDECODABLE;
    const bool built = sprite->LoadFromImageData(pixels.data(), width, height, std::max(1, load.frames), false,
                                                 false, false, load.xorigin, load.yorigin, true);
    Bind(sprite, load);
    return built ? EXT_LOADED : EXT_NOT_BUILT;
}

// Runs in the asynchronous phase just before the event it makes.
int32_t OnExtLoaded(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad)
{
    auto* load = static_cast<ExtLoad*>(userData);
    const bool download = record->kindWord == 0;
    if (download && record->httpStatus == 200 && record->bytesReceived > 0 && record->data != nullptr)
        load->bytes.assign(record->data, record->data + record->bytesReceived);
    const int32_t status =
        download && record->httpStatus != 200 && !load->cancelled ? int32_t(EXT_NO_DATA) : FinishExt(*load);
    *asyncLoad = DS_Map_CreateWithPairs(4, "filename", 0.0, record->url, "id", double(load->index), nullptr,
                                        "http_status", double(record->httpStatus), nullptr, "status",
                                        double(status), nullptr);
    return kImageLoadedEvent;
}

// A skeleton load's record finishes when its request has.
void PollSkeleton(HTTP_REQ_CONTEXT* record)
{
    if (Skeleton_LoadRequestState(static_cast<ExtLoad*>(record->userData)->skeleton) != 0)
        record->state = ASYNC_STATE_FINISHED;
}

void FreeExt(HTTP_REQ_CONTEXT* record)
{
    auto* load = static_cast<ExtLoad*>(record->userData);
    if (load->skeleton >= 0)
        Skeleton_EndLoadRequest(load->skeleton, nullptr);
    std::vector<ExtLoad*>& pending = PendingExt();
    pending.erase(std::remove(pending.begin(), pending.end(), load), pending.end());
    delete load;
    record->userData = nullptr;
}

} // namespace

int32_t Sprite_AddExt(const char* name, int32_t frames, int32_t xorigin, int32_t yorigin, bool prefetch)
{
    if (name == nullptr || *name == 0)
        return -1;
    const int32_t index = Sprite_AppendUnmappedSlot();
    auto* load = new ExtLoad{index, frames == 0 ? 1 : frames, xorigin, yorigin, prefetch, false, {}};
    if (IsUrl(name)) {
        g_HttpErrorFlag = true;
        PendingExt().push_back(load);
        if (Http_Get(name, OnExtLoaded, FreeExt, load) < 0) {
            PendingExt().pop_back();
            delete load;
        }
        return index;
    }
    const std::string path = ResolveFile(name);
    int32_t failure = path.empty() ? int32_t(EXT_NOT_FOUND) : 0;
    if (failure == 0 && HasExtension(name, ".tbs")) {
        delete load;
        CSprite* sprite = Sprite_Lookup(index);
        if (sprite->LoadSavedSprite(path.c_str(), xorigin, yorigin)) {
            sprite->index = index;
            sprite->name = Sprite_GetName(index);
            return index;
        }
        load = nullptr;
        failure = EXT_NO_DATA;
    }
    if (failure != 0) {
        delete load;
        PostExtEvent(name, -1, 0, failure);
        Sprite_TakeBackLast(index);
        return -1;
    }
    if (HasExtension(name, ".json")) {
        // The skeleton's texts, parse and page files on the job workers; the
        // record waits for its request.
        load->skeleton = Skeleton_NewLoadRequest();
        PendingExt().push_back(load);
        auto* record = new HTTP_REQ_CONTEXT(name, 0, OnExtLoaded, FreeExt, load, true);
        record->kindWord = 1;
        record->perPass = PollSkeleton;
        CSkeletonAnimAsset* asset = Skeleton_LoadRequestAsset(load->skeleton);
        if (asset == nullptr || !asset->Load(name, load->skeleton))
            record->state = ASYNC_STATE_FINISHED;
        return index;
    }
    // The file's bytes now; the sprite is built in the asynchronous phase,
    // where a file that cannot be read ends with "no data".
    int size = 0;
    if (uint8_t* bytes = LoadSave_ReadFile(path.c_str(), &size)) {
        load->bytes.assign(bytes, bytes + size);
        Memory_Free(bytes);
    }
    PendingExt().push_back(load);
    auto* record = new HTTP_REQ_CONTEXT(name, 0, OnExtLoaded, FreeExt, load, true);
    record->kindWord = 1; // a file: no download status
    record->state = ASYNC_STATE_FINISHED;
    return index;
}

void Sprite_CancelLoads(int32_t index)
{
    for (ExtLoad* load : PendingExt())
        if (load->index == index)
            load->cancelled = true;
}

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

void* Sprite_AddDownloadSlot(int32_t* index, int32_t xorigin, int32_t yorigin, int32_t frames, uint32_t flags)
{
    const int32_t slot = Sprite_AddSlot();
    Sprite_EnsureSlot(slot);
    *index = slot;
    return new SpriteDownload{slot, frames, xorigin, yorigin, flags};
}

int32_t Sprite_CreateCircleSprite(int32_t index)
{
    constexpr int kSide = 64;
    const int32_t surface = Surface_Create(kSide, kSide, -1, 6);
    if (surface < 0)
        return -1;
    if (!Surface_SetTargetSlot(0, surface)) {
        Surface_Free(surface, false);
        return -1;
    }
    Draw_Circle(kSide / 2.0f, kSide / 2.0f, kSide / 2.0f, false);
    uint8_t* pixels = Surface_ReadRect(surface, 0, 0, kSide, kSide);
    if (CSprite* sprite = pixels != nullptr ? Sprite_Lookup(index) : nullptr) {
        sprite->SetFromBitmap(pixels, kSide, kSide, false, true, true, false, 0, 0, false);
        sprite->index = index;
        Sprite_RefreshInstances(index);
    }
    std::free(pixels);
    Surface_PopTarget();
    Surface_Free(surface, false);
    return index;
}
