#include "gfx/texture.h"

#include "core/game_data.h"
#include "core/main_loop.h"
#include "gfx/bitmap.h"
#include "gfx/frame.h"
#include "gfx/gr_texture.h"
#include "gfx/image_codec.h"
#include "gfx/texture_group.h"
#include "value/console.h"
#include "value/job_manager.h"

#include <cstdlib>
#include <cstring>
#include <vector>

bool g_SurfaceDepthDisable = false;
int g_TextureDebugLevel = 0;
int (*g_SpriteFirstFrameTexture)(int sprite) = nullptr;

namespace {

// Slots never leave the array; records keep their addresses as it grows.
// The records are the table's own, freed with it at the end of the process too.
struct RecordTable : std::vector<TextureRecord*> {
    ~RecordTable() { for (TextureRecord* r : *this) delete r; }
} s_table;
int s_used = 0;

std::vector<EmbeddedImage> s_embedded;
EmbeddedImage* s_fallback = nullptr;

bool Valid(int id) { return id >= 0 && id < s_used && s_table[size_t(id)]->inUse; }

// Width, height and reciprocals from the device texture the record owns.
void SizeFromDevice(TextureRecord& r, const GRTexture* t)
{
    r.deviceWidth = int16_t(t->width);
    r.deviceHeight = int16_t(t->height);
    r.rcpWidth = t->width ? 1.0f / float(t->width) : 1.0f;
    r.rcpHeight = t->height ? 1.0f / float(t->height) : 1.0f;
}

int AddOwn(GRTexture* t, int width, int height)
{
    const int id = Texture_AllocSlot();
    TextureRecord& r = *s_table[size_t(id)];
    r.inUse = 1;
    r.width = int16_t(width);
    r.height = int16_t(height);
    r.texture = t;
    if (t) {
        t->textureId = id;
        SizeFromDevice(r, t);
    }
    return id;
}

bool OwnTexture(const TextureRecord& r) { return r.texture && !r.borrowed; }

// Borrows the device texture of another loaded texture.
bool Borrow(TextureRecord& r, int from, bool wantRequest)
{
    if (!Texture_EnsureLoaded(from, wantRequest, true, false, false)) return false;
    const TextureRecord& s = *s_table[size_t(from)];
    if (!OwnTexture(s)) return false;
    r.texture = s.texture;
    r.borrowed = 1;
    return true;
}

void LogLine(const GRTexture* t, const char* what)
{
    if (!g_TextureDebugLevel || !t || t->textureId < 0) return;
    if (const TextureGroup* g = TextureGroup_FindByTexture(t->textureId))
        DebugLogConsole.Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what, g->name,
                               t->textureId, t->width, t->height);
    else if (g_TextureDebugLevel > 1)
        DebugLogConsole.Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what,
                               t->textureId, t->width, t->height);
}

} // namespace

void TPE_SetField(void* entry, int field, int16_t value)
{
    std::memcpy(static_cast<uint8_t*>(entry) + field * 2, &value, 2);
}

int Texture_AllocSlot()
{
    for (int i = 0; i < s_used; ++i)
        if (!s_table[size_t(i)]->inUse) {
            *s_table[size_t(i)] = TextureRecord{};
            return i;
        }
    if (size_t(s_used) == s_table.size()) s_table.push_back(new TextureRecord);
    *s_table[size_t(s_used)] = TextureRecord{};
    return s_used++;
}

int Texture_AddPage(const uint8_t* data, uint32_t length, bool scalable)
{
    GRTextureSize size;
    GRTexture* t = data ? GR_Texture_CreateFromData(data, length, &size, 6, scalable, GRData_Borrow) : nullptr;
    const int id = AddOwn(t, t ? size.width : 1, t ? size.height : 1);
    return id;
}

int Texture_AddGPUTexture(GRTexture* texture, int width, int height) { return AddOwn(texture, width, height); }

int Texture_CreateFromPixels(int width, int height, const void* data, uint32_t length)
{
    GRTexture* t = uint64_t(length) == uint64_t(width) * uint64_t(height) * 4
                       ? GR_Texture_CreateFromPixels(data, length, width, height, nullptr, GRTexFmt_RGBA8)
                       : GR_Texture_CreateFromData(data, length, nullptr, 6, false, GRData_Copy);
    return AddOwn(t, width, height);
}

int Texture_CreateFromBitmap32(CBitmap32* bitmap)
{
    if (!bitmap) return -1;
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    return Texture_CreateFromPixels(w, h, bitmap->Pixels(), uint32_t(w) * uint32_t(h) * 4);
}

int Texture_CreateEmpty(int width, int height, bool renderTarget, uint32_t extraFlags, int32_t format)
{
    uint32_t flags = 0;
    if (renderTarget) {
        flags = GRTexCreate_RenderTarget | (g_SurfaceDepthDisable ? 0u : uint32_t(GRTexCreate_Depth));
        flags |= extraFlags << 3;
    }
    return AddOwn(GR_Texture_Create(width, height, 0, flags, format), width, height);
}

int Texture_CreateFromData(const void* data, uint32_t length)
{
    GRTextureSize size;
    GRTexture* t = GR_Texture_CreateFromData(data, length, &size, 6, false, GRData_Copy);
    return AddOwn(t, t ? size.width : 0, t ? size.height : 0);
}

int Texture_CreateFromCoverage(int width, int height, const uint8_t* coverage)
{
    if (width <= 0 || height <= 0 || !coverage) return -1;
    const size_t n = size_t(width) * size_t(height);
    std::vector<uint32_t> pixels(n);
    for (size_t i = 0; i < n; ++i) pixels[i] = 0x00FFFFFFu | uint32_t(coverage[i]) << 24;
    const int id = AddOwn(GR_Texture_Create(width, height, 0, 0, GRTexFmt_RGBA8), width, height);
    GRTexture* t = s_table[size_t(id)]->texture;
    if (!Graphics_CopySurface(t, width, height, pixels.data(), uint32_t(n * 4), GRTexFmt_RGBA8) ||
        t->width != width || t->height != height) {
        Texture_Free(id);
        return -1;
    }
    return id;
}

void Texture_Adopt(int id, GRTexture* texture)
{
    if (!Valid(id) || !texture) return;
    TextureRecord& r = *s_table[size_t(id)];
    r.texture = texture;
    r.borrowed = 0;
    texture->textureId = id;
    r.width = int16_t(texture->width);
    r.height = int16_t(texture->height);
    SizeFromDevice(r, texture);
}

void Texture_Free(int id)
{
    if (id < 0 || id >= s_used) return;
    TextureRecord& r = *s_table[size_t(id)];
    if (OwnTexture(r)) GR_Texture_Free(r.texture);
    r.texture = nullptr;
    r.borrowed = 0;
    if (r.group >= 0)
        if (TextureGroup* g = TextureGroup_Get(r.group)) g->loaded = 0;
    if (r.txtrIndex == -1) r.inUse = 0;
}

void Textures_FreeAll()
{
    for (int i = 0; i < s_used; ++i) Texture_Free(i);
    Textures_Reset();
    // (The surface table is emptied here once surfaces exist.)
}

void Textures_Reset()
{
    for (TextureRecord* r : s_table) delete r;
    s_table.clear();
    s_used = 0;
}

int Texture_Count() { return s_used; }

TextureRecord* Texture_GetRecord(int id) { return id >= 0 && id < s_used ? s_table[size_t(id)] : nullptr; }

bool Texture_EnsureLoaded(int id, bool wantRequest, bool force, bool synchronous, bool useGroup)
{
    if (!Valid(id)) return false;
    TextureRecord& r = *s_table[size_t(id)];
    TextureLoadManager& m = g_TextureLoadManager;
    const bool loaded = OwnTexture(r);
    if (!force && !r.internal && !m.implicit) return wantRequest || loaded;
    const bool sync = synchronous || !m.asynchronous;
    TextureGroup* g = TextureGroup_Get(r.group);
    if (useGroup && g && g->loadMode == 1) {
        if (g->loaded) return true;
        if (!m.HasGroupRequest(r.group, 1)) m.RequestGroup(r.group, sync);
    } else if (!loaded) {
        m.RequestPage(id, sync);
    }
    return wantRequest || OwnTexture(r);
}

TextureRecord* Texture_Prepare(int id, bool wantRequest, bool force, bool synchronous, bool useGroup)
{
    if (!Valid(id)) return nullptr;
    TextureRecord& r = *s_table[size_t(id)];
    if (Texture_EnsureLoaded(id, wantRequest, force, synchronous, useGroup)) return &r;
    if (OwnTexture(r)) {
        DebugLogConsole.Output("State error for texture %d\n", id);
        return &r;
    }
    const int sprite = g_TextureLoadManager.defaultSprite;
    if (sprite >= 0 && g_SpriteFirstFrameTexture) {
        const int first = g_SpriteFirstFrameTexture(sprite);
        if (first != id && first >= 0 && Borrow(r, first, true)) return &r;
    }
    if (s_fallback) {
        const int fallback = TPE_Get(s_fallback->entry).texture;
        if (fallback != id && Borrow(r, fallback, false)) return &r;
    }
    return nullptr;
}

GRTexture* Texture_GetTexture(int id)
{
    TextureRecord* r = Texture_Prepare(id, false, false, false, true);
    return r && !r->borrowed ? r->texture : nullptr;
}

void Texture_Touch(int id)
{
    if (TextureRecord* r = Texture_Prepare(id, false, true, false, true)) (void)r->texture;
}

TextureRecord* Texture_Prefetch(int id)
{
    TextureRecord* r = Texture_Prepare(id, false, true, true, true);
    if (r == nullptr || !OwnTexture(*r)) return nullptr;
    GR_Texture_Prefetch(r->texture);
    return r;
}

void Texture_Flush(int id)
{
    if (!Valid(id)) return;
    TextureRecord& r = *s_table[size_t(id)];
    if (OwnTexture(r)) GR_Texture_Flush(r.texture);
}

bool Texture_IsReady(int id)
{
    return Valid(id) && OwnTexture(*s_table[size_t(id)]) && GR_Texture_IsFetched(s_table[size_t(id)]->texture);
}

TextureRecord* Texture_SetPriority(int id) { return Texture_Prepare(id, false, false, false, true); }

float Texture_GetUVWidth(int id)
{
    const TextureRecord* r = Texture_Prepare(id, false, false, false, true);
    return r ? float(r->width) * r->rcpWidth : 1.0f;
}

float Texture_GetUVHeight(int id)
{
    const TextureRecord* r = Texture_Prepare(id, false, false, false, true);
    return r ? float(r->height) * r->rcpHeight : 1.0f;
}

bool Texture_FormatSupported(int format) { return GR_FormatSupported(format); }

void Texture_RefreshGroupStatus(int32_t id)
{
    if (Valid(id)) TextureGroup_MarkLoaded(s_table[size_t(id)]->group);
}

void Texture_LogUnpacked(const GRTexture* t) { LogLine(t, "unpacked"); }
void Texture_LogFlushed(const GRTexture* t) { LogLine(t, "flushed"); }

// --- the game data ----------------------------------------------------------------

void Texture_SetPage(int32_t id, int32_t page, const TexturePageRecord& record)
{
    if (!Valid(id)) return;
    TextureRecord& r = *s_table[size_t(id)];
    r.txtrIndex = page;
    r.pageInGroup = int32_t(record.groupIndex);
    r.mipCount = int32_t(record.extraCount);
    if (!r.texture) {
        // An external page: its size comes from the record until it loads.
        r.width = r.deviceWidth = int16_t(record.width);
        r.height = r.deviceHeight = int16_t(record.height);
        r.rcpWidth = r.width ? 1.0f / float(r.width) : 1.0f;
        r.rcpHeight = r.height ? 1.0f / float(r.height) : 1.0f;
    } else if (record.extraCount != 0) {
        r.texture->mipCount = int32_t(record.extraCount);
        r.texture->flags |= GRTexFlag_MipCount;
    }
}

bool EmbeddedImages_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    uint32_t version = 0, count = 0;
    if (!chunk.Read(0, &version) || version != 1) return false;
    if (!chunk.Read(4, &count) || count > (chunk.size - 8) / 8)
        GameData_Fatal("Error attempting to load wad file: EMBI (%u bytes) cannot hold its %u images\n", chunk.size,
                       count);
    s_embedded.assign(count, EmbeddedImage{nullptr, nullptr});
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameAt = 0, entryAt = 0;
        chunk.Read(8 + i * 8, &nameAt);
        chunk.Read(12 + i * 8, &entryAt);
        if (!image.Text(nameAt, &s_embedded[i].name) || !image.Has(entryAt, sizeof(TexturePageEntry)))
            GameData_Fatal("Error attempting to load wad file: embedded image %u of EMBI lies outside the file\n", i);
        s_embedded[i].entry = const_cast<uint8_t*>(image.data + entryAt);
    }
    return true;
}

EmbeddedImage* EmbeddedImages_Find(const char* name, bool bySubstring)
{
    if (!name) return nullptr;
    for (EmbeddedImage& e : s_embedded)
        if (e.name && (bySubstring ? std::strstr(e.name, name) != nullptr : std::strcmp(e.name, name) == 0))
            return &e;
    return nullptr;
}

void EmbeddedImages_FindFallback() { s_fallback = EmbeddedImages_Find("fallbacktexture", true); }
EmbeddedImage* EmbeddedImages_Fallback() { return s_fallback; }

void EmbeddedImages_Clear()
{
    s_embedded.clear();
    s_fallback = nullptr;
}

void Textures_InstallHooks()
{
    GameLoadHooks& h = g_GameLoadHooks;
    h.textureAddPage = Texture_AddPage;
    h.textureSetPage = Texture_SetPage;
    h.textureGroupsResolvePages = TextureGroups_ResolvePages;
    h.textureGroupsTagPages = TextureGroups_TagPages;
    h.embeddedImagesFindFallback = EmbeddedImages_FindFallback;
    GameData_SetChunkReader(GameData_Tag("EMBI"),
                            [](const GameDataSpan& c, const GameDataImage& i) { EmbeddedImages_Load(c, i); });
    GameData_SetChunkReader(GameData_Tag("TGIN"),
                            [](const GameDataSpan& c, const GameDataImage& i) { TextureGroups_Load(c, i); });
    g_FrameHooks.textureLoadUpdate = [] { g_TextureLoadManager.Update(); };
    // The asynchronous image decoders run on the job workers.
    Image_SubmitJob = [](ImageJobRoutine routine, void* argument, int taskToken) {
        return JobManager_Submit(routine, 0, argument, taskToken, nullptr, 0);
    };
}
