// Skeleton sprites from files: a ".json" skeleton with its ".atlas" and page
// images beside it, read at once or by a load request on the job workers
// (texts, then the parse, then the page files), whose pages become
// textures on the main thread.
#include "draw/skeleton_load.h"

#include "data/sandbox.h"
#include "gfx/texture.h"
#include "value/console.h"
#include "value/job_manager.h"
#include "value/memory.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace {

// The file's text from the save area, else the game's folder; false when neither has it.
bool ReadText(const std::string& name, std::string* text)
{
    int size = 0;
    uint8_t* bytes = LoadSave_ReadSaveOrBundleFile(name.c_str(), &size);
    if (bytes == nullptr)
        return false;
    text->assign(reinterpret_cast<const char*>(bytes), size_t(size));
    Memory_Free(bytes);
    return true;
}

void SplitName(const char* fileName, std::string* stem, std::string* directory)
{
    const std::string name = fileName;
    const size_t slash = name.find_last_of("/\\");
    *directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string rest = slash == std::string::npos ? name : name.substr(slash + 1);
    *stem = rest.substr(0, rest.rfind('.'));
}

} // namespace

bool CSkeletonAnimAsset::Load(const char* fileName, int32_t requestId)
{
    pages.clear();
    std::string stem, directory;
    SplitName(fileName, &stem, &directory);
    return requestId < 0 ? LoadAtlasAndJson(stem, directory) : LoadAtlasAndJsonAsync(stem, directory, requestId);
}

bool CSkeletonAnimAsset::LoadAtlasAndJson(const std::string& stem, const std::string& directory)
{
    std::string atlasText, json;
    if (!ReadText(directory + stem + ".atlas", &atlasText) || !ReadText(directory + stem + ".json", &json)) {
        lastError = "the atlas or the skeleton file cannot be read";
        return false;
    }
    SkeletonPageContext context{this};
    if (!ReadTexts(json.data(), json.size(), atlasText.data(), atlasText.size(), directory, &context)) {
        DebugLogConsole.Output("Error: %s\n", lastError.c_str());
        return false;
    }
    if (!atlas.regions.empty()) {
        const SkAtlasRegion& r = atlas.regions[0];
        DebugLogConsole.Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
    }
    if (!atlas.pages.empty())
        DebugLogConsole.Output("First page name: %s, size: %d, %d\n", atlas.pages[0].name.c_str(),
                               atlas.pages[0].width, atlas.pages[0].height);
    DebugLogConsole.Output("Default skin name: %s\n",
                           data.defaultSkin != nullptr ? data.defaultSkin->name.c_str() : "");
    return true;
}

// --- asynchronous loads ------------------------------------------------------------------------------

struct SkeletonLoadRequest {
    int32_t id = 0;
    std::unique_ptr<CSkeletonAnimAsset> target;
    std::string directory;
    std::mutex lock;                  // the texts
    std::string texts[2];             // atlas, skeleton
    bool have[2] = {false, false};
    std::atomic<int32_t> pending{2};  // text reads not finished
    std::vector<SkeletonPageFile> files;
    std::string error;
    std::atomic<int32_t> state{0};

    // The parse on a job worker: the asset and the page files' bytes.
    void Parse()
    {
        if (!have[0] || !have[1]) {
            error = "the atlas or the skeleton file cannot be read";
            state.store(13, std::memory_order_release);
            return;
        }
        if (target == nullptr) {
            state.store(12, std::memory_order_release);
            return;
        }
        SkeletonPageContext context{target.get()};
        context.files = &files;
        if (!target->ReadTexts(texts[1].data(), texts[1].size(), texts[0].data(), texts[0].size(), directory,
                               &context)) {
            error = target->lastError;
            state.store(13, std::memory_order_release);
            return;
        }
        target->atlas.rendererObject = this;
        for (SkeletonPageFile& f : files) {
            int size = 0;
            if (uint8_t* bytes = LoadSave_ReadSaveOrBundleFile(f.path.c_str(), &size)) {
                f.data.assign(bytes, bytes + size);
                Memory_Free(bytes);
            }
        }
        state.store(2, std::memory_order_release);
    }
};

namespace {

std::mutex g_RequestLock; // the table
std::map<int32_t, std::shared_ptr<SkeletonLoadRequest>> g_Requests;
int32_t g_NextRequest = 0;

std::shared_ptr<SkeletonLoadRequest> FindRequest(int32_t id)
{
    std::lock_guard<std::mutex> hold(g_RequestLock);
    const auto it = g_Requests.find(id);
    return it != g_Requests.end() ? it->second : nullptr;
}

// A text read by a job: user = request id x 2 + which (0 atlas, 1 skeleton).
void OnTextRead(uint8_t* data, int size, uint64_t user)
{
    if (const std::shared_ptr<SkeletonLoadRequest> r = FindRequest(int32_t(user >> 1))) {
        if (data != nullptr && size > 0) {
            std::lock_guard<std::mutex> hold(r->lock);
            r->texts[user & 1].assign(reinterpret_cast<const char*>(data), size_t(size));
            r->have[user & 1] = true;
        }
        r->pending.fetch_sub(1);
    }
    if (data != nullptr)
        Memory_Free(data);
}

void ParseJob(void* argument)
{
    const std::shared_ptr<SkeletonLoadRequest> r = FindRequest(int32_t(reinterpret_cast<intptr_t>(argument)));
    if (r == nullptr)
        return;
    if (r->pending.load() > 0 && JobManager_Submit(ParseJob, 0, argument, -1, nullptr, 0) >= 0)
        return;
    std::lock_guard<std::mutex> hold(r->lock);
    r->Parse();
}

} // namespace

int32_t Skeleton_NewLoadRequest()
{
    auto r = std::make_shared<SkeletonLoadRequest>();
    r->target = std::make_unique<CSkeletonAnimAsset>();
    std::lock_guard<std::mutex> hold(g_RequestLock);
    r->id = g_NextRequest;
    g_NextRequest = g_NextRequest == INT32_MAX / 2 ? 0 : g_NextRequest + 1;
    g_Requests[r->id] = r;
    return r->id;
}

CSkeletonAnimAsset* Skeleton_LoadRequestAsset(int32_t id)
{
    const std::shared_ptr<SkeletonLoadRequest> r = FindRequest(id);
    return r != nullptr && r->state.load() == 0 ? r->target.get() : nullptr;
}

bool CSkeletonAnimAsset::LoadAtlasAndJsonAsync(const std::string& stem, const std::string& directory,
                                               int32_t requestId)
{
    const std::shared_ptr<SkeletonLoadRequest> r = FindRequest(requestId);
    if (r == nullptr || r->target.get() != this)
        return false;
    r->directory = directory;
    static const char* const kExtensions[2] = {".atlas", ".json"};
    for (uint64_t which = 0; which < 2; ++which) {
        const std::string name = directory + stem + kExtensions[which];
        int size = 0;
        uint8_t* bytes = nullptr;
        if (LoadSave_SaveFileExists(name.c_str()))
            bytes = LoadSave_ReadSaveFile(name.c_str(), &size);
        else if (LoadSave_BundleFileExists(name.c_str()) &&
                 LoadSave_ReadBundleFileAsync(name.c_str(), OnTextRead, uint64_t(requestId) * 2 + which))
            continue;
        else
            bytes = LoadSave_ReadBundleFile(name.c_str(), &size); // no workers, or missing (null)
        OnTextRead(bytes, size, uint64_t(requestId) * 2 + which);
    }
    void* argument = reinterpret_cast<void*>(intptr_t(requestId));
    if (JobManager_Submit(ParseJob, 0, argument, -1, nullptr, 0) < 0)
        ParseJob(argument); // no workers: every read above was made at once
    return true;
}

int32_t Skeleton_LoadRequestState(int32_t id)
{
    const std::shared_ptr<SkeletonLoadRequest> r = FindRequest(id);
    return r != nullptr ? r->state.load(std::memory_order_acquire) : 12;
}

bool Skeleton_TakePageTextures(int32_t id)
{
    const std::shared_ptr<SkeletonLoadRequest> r = FindRequest(id);
    if (r == nullptr || r->state.load(std::memory_order_acquire) != 2 || r->target == nullptr || r->files.empty() ||
        r->target->atlas.rendererObject != r.get())
        return false;
    CSkeletonAnimAsset& asset = *r->target;
    for (const SkeletonPageFile& f : r->files) {
        if (f.data.empty() || size_t(f.page) >= asset.pages.size())
            continue;
        const int32_t texture = Texture_CreateFromData(f.data.data(), uint32_t(f.data.size()));
        if (texture >= 0)
            asset.pages[size_t(f.page)] = {nullptr, texture, false};
    }
    asset.atlas.rendererObject = nullptr;
    return true;
}

std::unique_ptr<CSkeletonAnimAsset> Skeleton_EndLoadRequest(int32_t id, std::string* error)
{
    std::shared_ptr<SkeletonLoadRequest> r;
    {
        std::lock_guard<std::mutex> hold(g_RequestLock);
        const auto it = g_Requests.find(id);
        if (it == g_Requests.end())
            return nullptr;
        r = it->second;
        g_Requests.erase(it);
    }
    // A request still being read keeps its asset until its jobs let go of it.
    if (r->state.load(std::memory_order_acquire) == 0)
        return nullptr;
    if (error != nullptr)
        *error = r->error;
    return std::move(r->target);
}

// --- the setup size ----------------------------------------------------------------------------------

namespace {

// The box of the region corners and mesh vertices the slots show, each new
// extreme truncated; false when no slot shows one.
bool AttachmentBounds(const CSkSkeleton& skeleton, float box[4])
{
    box[0] = box[1] = 2147483648.0f;
    box[2] = box[3] = -2147483648.0f;
    bool any = false;
    std::vector<float> points;
    for (const SkSlot& slot : skeleton.slots) {
        const SkAttachment* a = slot.attachment;
        if (a == nullptr || (a->type != SkAttachment_Region && a->type != SkAttachment_Mesh))
            continue;
        points.resize(a->type == SkAttachment_Region ? 8 : size_t(std::max(a->worldVerticesLength, 0)));
        if (points.empty())
            continue;
        SkAttachment_ComputeWorldVertices(*a, slot, points.data());
        for (size_t i = 0; i + 1 < points.size(); i += 2) {
            any = true;
            const float x = points[i], y = points[i + 1];
            if (x < box[0]) box[0] = std::trunc(x);
            if (y < box[1]) box[1] = std::trunc(y);
            if (x > box[2]) box[2] = std::trunc(x);
            if (y > box[3]) box[3] = std::trunc(y);
        }
    }
    return any;
}

} // namespace

bool Skeleton_SetupSize(const CSkeletonAnimAsset& asset, int32_t* width, int32_t* height)
{
    if (!asset.IsValid())
        return false;
    SkBone_SetYDown(true);
    CSkSkeleton skeleton(&asset.data);
    float box[4];
    auto measure = [&] {
        skeleton.SetToSetupPose();
        skeleton.UpdateWorldTransform();
        if (!AttachmentBounds(skeleton, box))
            return false;
        *width = int32_t(box[2] - box[0] + 0.5f);
        *height = int32_t(box[3] - box[1] + 0.5f);
        return true;
    };
    if (asset.data.defaultSkin != nullptr)
        skeleton.SetSkin(asset.data.defaultSkin);
    if (measure())
        return true;
    for (const std::unique_ptr<CSkSkin>& skin : asset.data.skins) {
        skeleton.SetSkin(skin.get());
        if (measure())
            return true;
    }
    return false;
}
