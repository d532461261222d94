#include "gfx/texture_group.h"

#include "core/game_data.h"
#include "gfx/batch.h"
#include "gfx/gr_texture.h"
#include "gfx/image_codec.h"
#include "gfx/texture.h"
#include "value/console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

TextureLoadManager g_TextureLoadManager;

namespace {

std::vector<TextureGroup> s_groups;

bool IsInternal(const char* name) { return name && std::strncmp(name, "__TB__", 6) == 0; }

int32_t NextId(int32_t& counter)
{
    const int32_t id = counter;
    counter = counter == INT32_MAX ? 0 : counter + 1;
    return id;
}

// A page's own device texture exists.
bool PageLoaded(const TextureRecord* r) { return r && r->texture && !r->borrowed; }

} // namespace

bool (*TextureLoad_ReadFile)(const char* name, uint8_t** data, uint32_t* length) = nullptr;

// --- requests --------------------------------------------------------------------

struct TexturePageRequest {
    int32_t id = 0;
    int32_t page = -1;
    bool prefetch = true;
    std::string fileName;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    int decoder = 0;
    std::atomic<int> state{0};
    bool cancelled = false;
    TextureRecord* record = nullptr;

    void FreeData()
    {
        std::free(data);
        data = nullptr;
        length = 0;
    }
    void FreePixels()
    {
        if (pixels) Image_Free(pixels);
        pixels = nullptr;
    }
    ~TexturePageRequest()
    {
        FreeData();
        FreePixels();
    }
};

struct TextureGroupRequest {
    int32_t id = 0;
    int32_t group = -1;
    bool prefetch = true;
    std::atomic<int> state{0};
    bool cancelled = false;
};

// --- the group table ---------------------------------------------------------------

bool TextureGroups_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    s_groups.clear();
    uint32_t version = 0, count = 0;
    if (!chunk.Read(0, &version) || version > 1) return false;
    if (!chunk.Read(4, &count) || count > (chunk.size - 8) / 4) {
        DebugLogConsole.Output("TGIN (%u bytes) cannot hold its %u texture groups\n", chunk.size, count);
        return false;
    }
    std::vector<TextureGroup> groups(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        chunk.Read(8 + i * 4, &at);
        uint32_t f[8];
        bool ok = image.Has(at, sizeof f);
        if (ok) std::memcpy(f, image.data + at, sizeof f);
        TextureGroup& g = groups[i];
        ok = ok && image.Text(f[0], &g.name) && image.Text(f[1], &g.directory) && image.Text(f[2], &g.extension);
        g.loadMode = ok ? int32_t(f[3]) : 0;
        // Each list: a count, then that many ids.
        uint32_t n[4] = {};
        GameDataSpan words[4];
        for (int k = 0; ok && k < 4; ++k) ok = image.List(f[4 + k], &n[k], &words[k]);
        if (!ok) {
            DebugLogConsole.Output("Texture group %u of TGIN (offset %u) lies outside the file\n", i, at);
            return false;
        }
        g.pages.resize(n[0]);
        for (uint32_t p = 0; p < n[0]; ++p) g.pages[p] = int32_t(words[0].Word(p));
        g.spriteCount = n[1];
        g.sprites = words[1].data;
        g.fontCount = n[2];
        g.fonts = words[2].data;
        g.tilesetCount = n[3];
        g.tilesets = words[3].data;
        g.loaded = g.loadMode == 0;
    }
    s_groups = std::move(groups);
    return true;
}

void TextureGroups_Clear() { s_groups.clear(); }

void TextureGroups_ResolvePages()
{
    const std::vector<int32_t>& ids = g_GameData.textureIds;
    for (TextureGroup& g : s_groups)
        for (int32_t& p : g.pages)
            if (p >= 0 && size_t(p) < ids.size()) p = ids[size_t(p)];
}

void TextureGroups_TagPages()
{
    for (size_t gi = 0; gi < s_groups.size(); ++gi)
        for (int32_t p : s_groups[gi].pages)
            if (p >= 0 && p < Texture_Count()) {
                TextureRecord* r = Texture_GetRecord(p);
                r->group = int32_t(gi);
                r->internal = IsInternal(s_groups[gi].name);
            }
}

int TextureGroup_Count() { return int(s_groups.size()); }

TextureGroup* TextureGroup_Get(int index)
{
    return index >= 0 && size_t(index) < s_groups.size() ? &s_groups[size_t(index)] : nullptr;
}

TextureGroup* TextureGroup_FindByName(const char* name, int* index)
{
    if (!name) return nullptr;
    for (size_t i = 0; i < s_groups.size(); ++i)
        if (s_groups[i].name && std::strcmp(s_groups[i].name, name) == 0) {
            if (index) *index = int(i);
            return &s_groups[i];
        }
    return nullptr;
}

TextureGroup* TextureGroup_FindByTexture(int id, int* index)
{
    for (size_t i = 0; i < s_groups.size(); ++i)
        if (std::find(s_groups[i].pages.begin(), s_groups[i].pages.end(), id) != s_groups[i].pages.end()) {
            if (index) *index = int(i);
            return &s_groups[i];
        }
    return nullptr;
}

void TextureGroup_MarkLoaded(int index)
{
    TextureGroup* g = TextureGroup_Get(index);
    if (!g) return;
    g->loaded = g->fetched = 1;
    g->error = 0;
    for (int32_t p : g->pages) {
        const TextureRecord* r = Texture_GetRecord(p);
        if (!r || !r->inUse) {
            g->loaded = g->fetched = 0;
            return;
        }
        if (r->loadError) g->error = 1;
        if (!PageLoaded(r)) {
            g->loaded = g->fetched = 0;
            return;
        }
        if (!(r->texture->flags & GRTexFlag_Created)) g->fetched = 0;
    }
}

int TextureGroup_GetStatus(int index)
{
    const TextureGroup* g = TextureGroup_Get(index);
    if (!g) return -1;
    if (g->fetched) return 3;
    if (g_TextureLoadManager.HasGroupRequest(index)) return g->loaded ? 2 : 1;
    return g->loaded ? 2 : 0;
}

std::string TextureGroup_PageFileName(const TextureRecord& r)
{
    char name[260];
    const TextureGroup* g = TextureGroup_Get(r.group);
    const char* ext = g && g->extension ? g->extension : "";
    if (g && g->directory && *g->directory)
        std::snprintf(name, sizeof name, "%s/%s_%d%s", g->directory, g->name, r.pageInGroup, ext);
    else if (g)
        std::snprintf(name, sizeof name, "%s_%d%s", g->name ? g->name : "", r.pageInGroup, ext);
    else
        std::snprintf(name, sizeof name, "texture_%d.tbtex", r.txtrIndex);
    return name;
}

// --- the load manager --------------------------------------------------------------

namespace {

enum PageState {
    Page_Start, Page_Read, Page_Reading, Page_Decode, Page_Decoding, Page_Create, Page_CreateDecoded,
    Page_Prefetch, Page_Done, Page_Cancelled, Page_Finished, Page_NoRecord, Page_NoData, Page_Undecodable,
};

using DecodeAsync = bool (*)(const void*, size_t, ImageDecodeCompletion, void*, int, int);
bool DecodePNG(const void* d, size_t n, ImageDecodeCompletion c, void* k, int token, int)
{
    return ReadPNG_Async(d, n, c, k, token, false);
}

struct Decoder {
    int kind;
    DecodeAsync start;
};

// The decoder by the data's leading tag; kind 0: none.
Decoder DecoderFor(const uint8_t* d, uint32_t n)
{
    if (n >= 4 && std::memcmp(d, "GIF8", 4) == 0) return {3, ReadGIF_Async};
    if (n >= 4 && std::memcmp(d, "\x89PNG", 4) == 0) return {1, DecodePNG};
    if (n >= 4 && (std::memcmp(d, "fioq", 4) == 0 || std::memcmp(d, "2zoq", 4) == 0)) return {2, ReadQOI_Async};
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return {4, ReadJPEG_Async};
    return {0, nullptr};
}

} // namespace

void TextureLoadManager::PageDecoded(uint8_t* pixels, int width, int height, void* cookie, int)
{
    TextureLoadManager& m = g_TextureLoadManager;
    const auto id = int32_t(reinterpret_cast<intptr_t>(cookie));
    std::lock_guard<std::recursive_mutex> hold(m.lock_);
    for (TexturePageRequest* r : m.pages_)
        if (r->id == id) {
            r->pixels = pixels;
            r->width = width;
            r->height = height;
            r->state = pixels ? Page_CreateDecoded : Page_Undecodable;
            return;
        }
    if (pixels) Image_Free(pixels); // the request is gone
}

// One step of a page request; the step's result as the states say.
bool TextureLoadManager::StepPage(TexturePageRequest& r, bool synchronous)
{
    auto finish = [&](int state) {
        r.state = state;
        return false;
    };
    auto loaded = [&] { return PageLoaded(r.record); };
    switch (r.state.load()) {
    case Page_Start:
        r.record = Texture_GetRecord(r.page);
        r.state = r.record && r.record->inUse ? Page_Read : Page_NoRecord;
        return false;
    case Page_Read: {
        if (r.cancelled) return finish(Page_Cancelled);
        if (loaded()) return finish(r.prefetch ? Page_Prefetch : Page_Done);
        r.fileName = TextureGroup_PageFileName(*r.record);
        if (TextureLoad_ReadFile == nullptr || !TextureLoad_ReadFile(r.fileName.c_str(), &r.data, &r.length) ||
            !r.data) {
            r.record->loadError = -1;
            return finish(Page_NoData);
        }
        return finish(synchronous || !r.prefetch ? Page_Create : Page_Decode);
    }
    case Page_Decode: {
        if (r.cancelled) {
            r.FreeData();
            return finish(Page_Cancelled);
        }
        if (loaded()) {
            r.FreeData();
            return finish(r.prefetch ? Page_Prefetch : Page_Done);
        }
        const Decoder d = DecoderFor(r.data, r.length);
        r.decoder = d.kind;
        r.state = Page_Decoding;
        if (!d.start || !d.start(r.data, r.length, PageDecoded, reinterpret_cast<void*>(intptr_t(r.id)), -1, 1))
            r.state = Page_Create; // decoded when the device texture is made
        return false;
    }
    case Page_Create:
    case Page_CreateDecoded: {
        const bool decoded = r.state == Page_CreateDecoded;
        if (r.cancelled) {
            r.FreeData();
            r.FreePixels();
            return finish(Page_Cancelled);
        }
        if (loaded()) {
            r.FreeData();
            r.FreePixels();
            return finish(decoded || !r.prefetch ? Page_Done : Page_Prefetch);
        }
        DebugLogConsole.Output("Loaded texture - %s - %u(%08x)\n", r.fileName.c_str(), r.length, r.length);
        GRTexture* t = GR_Texture_CreateFromData(r.data, r.length, nullptr, 6, false, GRData_Adopt);
        r.data = nullptr;
        r.length = 0;
        if (!t) {
            r.record->loadError = -1;
            return finish(Page_Undecodable);
        }
        Texture_Adopt(r.page, t);
        if (decoded && r.pixels) {
            GR_Texture_Update(t, r.pixels, r.width, r.height);
            Texture_Adopt(r.page, t); // sizes of the decoded pixels
            r.FreePixels();
        }
        return finish(decoded || !r.prefetch ? Page_Done : Page_Prefetch);
    }
    case Page_Prefetch:
        if (r.cancelled) return finish(Page_Cancelled);
        GR_Texture_Prefetch(r.record->texture);
        Texture_Adopt(r.page, r.record->texture);
        return finish(Page_Done);
    case Page_Done:
    case Page_Cancelled:
        TextureGroup_MarkLoaded(r.record ? r.record->group : -1);
        r.state = Page_Finished;
        return r.record != nullptr;
    case Page_NoRecord:
    case Page_NoData:
    case Page_Undecodable:
    case 14:
        TextureGroup_MarkLoaded(r.record ? r.record->group : -1);
        r.state = Page_Finished;
        return false;
    default: // reading, decoding: the completions move on; finished
        return false;
    }
}

void TextureLoadManager::ProcessPage(TexturePageRequest* r, bool synchronous)
{
    if (!synchronous) {
        StepPage(*r, false);
        pages_.push_back(r);
        return;
    }
    while (r->state != Page_Finished) StepPage(*r, true);
    delete r;
}

void TextureLoadManager::RequestPage(int id, bool synchronous)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (TexturePageRequest* p : pages_)
        if (p->page == id && p->prefetch) return;
    auto* r = new TexturePageRequest;
    r->id = NextId(nextPage_);
    r->page = id;
    ProcessPage(r, synchronous);
}

enum GroupState { Group_Start, Group_Wait, Group_Loaded, Group_Cancelled, Group_Finished, Group_Invalid, Group_Error };

bool TextureLoadManager::StepGroup(TextureGroupRequest& r, bool synchronous)
{
    TextureGroup* g = TextureGroup_Get(r.group);
    switch (r.state.load()) {
    case Group_Start:
        if (!g) {
            r.state = Group_Invalid;
            return false;
        }
        for (int32_t p : g->pages)
            if (Texture_GetRecord(p) && Texture_GetRecord(p)->inUse) {
                auto* page = new TexturePageRequest;
                page->id = NextId(nextPage_);
                page->page = p;
                page->prefetch = r.prefetch;
                ProcessPage(page, synchronous);
            }
        r.state = Group_Wait;
        return false;
    case Group_Wait:
        if (r.cancelled) r.state = Group_Cancelled;
        else if (!g) r.state = Group_Invalid;
        else if (g->error) r.state = Group_Error;
        else if (g->loaded && (!r.prefetch || g->fetched)) r.state = Group_Loaded;
        return false;
    case Group_Loaded:
    case Group_Cancelled:
        r.state = Group_Finished;
        return true;
    case Group_Invalid:
    case Group_Error:
        r.state = Group_Finished;
        return false;
    default:
        return false;
    }
}

void TextureLoadManager::ProcessGroup(TextureGroupRequest* r, bool synchronous)
{
    if (!synchronous) {
        StepGroup(*r, false);
        groups_.push_back(r);
        return;
    }
    int stalls = 0;
    while (r->state != Group_Finished) {
        const int before = r->state;
        StepGroup(*r, true);
        // A group whose pages cannot all load stays waiting: give up then.
        if (r->state == Group_Wait && before == Group_Wait && ++stalls > 1) r->state = Group_Error;
    }
    delete r;
}

void TextureLoadManager::RequestGroup(int group, bool synchronous)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto* r = new TextureGroupRequest;
    r->id = NextId(nextGroup_);
    r->group = group;
    ProcessGroup(r, synchronous);
}

bool TextureLoadManager::HasGroupRequest(int group, int prefetch)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (TextureGroupRequest* r : groups_)
        if (r->group == group && (prefetch < 0 || r->prefetch == (prefetch != 0))) return true;
    return false;
}

bool TextureLoadManager::LoadGroup(int group, bool prefetch, bool async)
{
    TextureGroup* g = TextureGroup_Get(group);
    if (!g) {
        DebugLogConsole.Output("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", group);
        return false;
    }
    if (g->loaded && (!prefetch || g->fetched)) return false;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (HasGroupRequest(group, prefetch)) return false;
    auto* r = new TextureGroupRequest;
    r->id = NextId(nextGroup_);
    r->group = group;
    r->prefetch = prefetch;
    ProcessGroup(r, !async);
    return !async && g->loaded && (!prefetch || g->fetched);
}

bool TextureLoadManager::UnloadGroup(int group)
{
    TextureGroup* g = TextureGroup_Get(group);
    if (!g) {
        DebugLogConsole.Output("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", group);
        return false;
    }
    if (g->loadMode == 0) {
        DebugLogConsole.Output("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
                               g->name ? g->name : "");
        return false;
    }
    FlushTexture(group, true);
    GR_Batch_Flush();
    for (int32_t p : g->pages) {
        const TextureRecord* r = Texture_GetRecord(p);
        if (r && r->inUse && r->txtrIndex >= 0 && size_t(r->txtrIndex) < g_GameData.textureIds.size())
            Texture_Free(g_GameData.textureIds[size_t(r->txtrIndex)]);
        else if (r && r->inUse)
            Texture_Free(p);
    }
    TextureGroup_MarkLoaded(group);
    return true;
}

void TextureLoadManager::Update()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (size_t i = 0; i < pages_.size();) {
        TexturePageRequest* r = pages_[i];
        if (r->state == Page_Finished) {
            pages_.erase(pages_.begin() + long(i));
            delete r;
            continue;
        }
        StepPage(*r, false);
        ++i;
    }
    // (Image-load requests of sprites added at run time advance here once
    // the sprites make them.)
    for (size_t i = 0; i < groups_.size();) {
        TextureGroupRequest* r = groups_[i];
        if (r->state == Group_Finished) {
            groups_.erase(groups_.begin() + long(i));
            delete r;
            continue;
        }
        StepGroup(*r, false);
        ++i;
    }
}

void TextureLoadManager::FlushTexture(int group, bool alsoPages)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const TextureGroup* g = TextureGroup_Get(group);
    for (TextureGroupRequest* r : groups_)
        if (r->group == group) r->cancelled = true;
    if (alsoPages && g)
        for (TexturePageRequest* r : pages_)
            if (std::find(g->pages.begin(), g->pages.end(), r->page) != g->pages.end()) r->cancelled = true;
}

void TextureLoadManager::FlushRequests(int id, bool alsoGroup)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (TexturePageRequest* r : pages_)
        if (r->page == id) r->cancelled = true;
    const TextureRecord* t = Texture_GetRecord(id);
    if (alsoGroup && t)
        for (TextureGroupRequest* r : groups_)
            if (r->group == t->group) r->cancelled = true;
}

int TextureLoadManager::PendingPages()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return int(pages_.size());
}

int TextureLoadManager::PendingGroups()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return int(groups_.size());
}

void TextureLoadManager::Clear()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (TexturePageRequest* r : pages_) delete r;
    for (TextureGroupRequest* r : groups_) delete r;
    pages_.clear();
    groups_.clear();
    implicit = asynchronous = true;
    debug = false;
    defaultSprite = -1;
}
