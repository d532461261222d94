#include "draw/surface.h"

#include "core/game_data.h"
#include "data/buffer.h"
#include "draw/texture_draw.h"
#include "gfx/batch.h"
#include "gfx/bitmap.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gr_texture.h"
#include "gfx/texture.h"
#include "gfx/window_geometry.h"
#include "value/console.h"
#include "value/error.h"
#include "value/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

ApplicationSurface g_ApplicationSurface;
SurfaceViewHooks g_SurfaceViewHooks;

namespace {

constexpr float kSurfaceDegToRad = 0.017453292f;
constexpr int kBuckets = 128;

// The table: 128 buckets by the id's low seven bits; it never grows.
std::vector<std::unique_ptr<SurfaceRecord>> s_buckets[kBuckets];
int32_t s_nextId = 0;

std::vector<std::unique_ptr<SurfaceRecord>>& Bucket(int32_t id) { return s_buckets[uint32_t(id) & (kBuckets - 1)]; }

void Remove(int32_t id)
{
    auto& bucket = Bucket(id);
    std::erase_if(bucket, [id](const auto& r) { return r->id == id; });
}

struct StackEntry {
    GRViewportRect viewport;
    SurfaceSavedView view;
    bool cullingOff;
    int32_t targets[4];
};

int32_t s_targets[4] = {-1, -1, -1, -1};
StackEntry s_stack[kSurfaceStackLimit];
int s_depth = 0;

bool CamerasInUse()
{
    return g_GameData.layeredMode && g_SurfaceViewHooks.applyDefaultViewArea != nullptr;
}

GRTexture* DeviceTexture(const SurfaceRecord* r)
{
    return r != nullptr && r->texture >= 0 ? Texture_GetTexture(r->texture) : nullptr;
}

void SaveView(SurfaceSavedView* v)
{
    if (CamerasInUse() && g_SurfaceViewHooks.readActiveCamera != nullptr &&
        g_SurfaceViewHooks.readActiveCamera(v)) {
        v->hasMatrices = true;
        return;
    }
    const GRViewArea& area = Graphics_GetViewArea();
    *v = SurfaceSavedView{area.x, area.y, area.width, area.height, area.angle};
}

void RestoreView(const SurfaceSavedView& v)
{
    if (CamerasInUse() && g_SurfaceViewHooks.restoreCameraView != nullptr)
        g_SurfaceViewHooks.restoreCameraView(v);
    else
        Graphics_SetViewArea(v.x, v.y, v.width, v.height, v.angle);
}

// --- the buffers' hooks -------------------------------------------------------------------------

bool BufferSurfaceInfo(int id, int* width, int* height, int* format)
{
    const SurfaceRecord* r = Surface_Find(id);
    if (r == nullptr)
        return false;
    *width = r->width;
    *height = r->height;
    *format = Surface_GetFormat(id);
    return true;
}

// The device reads and writes RGBA8 pixels only: other formats move nothing
// rather than letting a 4-byte pixel stand for another size.
uint8_t* BufferSurfaceRead(int id)
{
    const SurfaceRecord* r = Surface_Find(id);
    if (r == nullptr || Surface_GetFormat(id) != SURFACE_RGBA8UNORM)
        return nullptr;
    uint8_t* pixels = GR_Surface_ReadPixels(DeviceTexture(r), 0, 0, r->width, r->height);
    if (pixels == nullptr)
        return nullptr;
    const size_t bytes = size_t(r->width) * size_t(r->height) * 4;
    auto* block = static_cast<uint8_t*>(Memory_Alloc(bytes, MEM_HERE, false));
    if (block != nullptr)
        std::memcpy(block, pixels, bytes);
    std::free(pixels);
    return block;
}

void BufferSurfaceWrite(int id, const uint8_t* pixels)
{
    const SurfaceRecord* r = Surface_Find(id);
    if (r != nullptr && Surface_GetFormat(id) == SURFACE_RGBA8UNORM)
        GR_Surface_WritePixels(pixels, DeviceTexture(r), 0, 0, r->width, r->height);
}

} // namespace

// --- the table ----------------------------------------------------------------------------------

SurfaceRecord* Surface_Find(int32_t id)
{
    for (const auto& r : Bucket(id))
        if (r->id == id)
            return r.get();
    return nullptr;
}

bool Surface_Exists(int32_t id) { return Surface_Find(id) != nullptr; }

void Surfaces_ForEach(void (*visit)(const SurfaceRecord& record, void* context), void* context)
{
    for (const auto& bucket : s_buckets)
        for (const auto& r : bucket)
            visit(*r, context);
}

int Surface_Count()
{
    int n = 0;
    for (const auto& bucket : s_buckets)
        n += int(bucket.size());
    return n;
}

int32_t Surface_Create(int width, int height, int32_t id, int32_t format)
{
    SurfaceRecord* r = nullptr;
    if (id < 0) {
        id = s_nextId;
        while (Surface_Exists(id))
            ++id;
        s_nextId = id + 1;
        r = Bucket(id).emplace_back(new SurfaceRecord{id, 0, 0, 0}).get();
    } else if ((r = Surface_Find(id)) == nullptr) {
        return -1;
    }
    // A negative side has no texture; a side of 0 makes one that is never drawn.
    const int texture = width >= 0 && height >= 0 ? Texture_CreateEmpty(width, height, true, 0, format) : -1;
    const bool app = id == g_ApplicationSurface.id;
    if (texture < 0 || Texture_GetRecord(texture) == nullptr || Texture_GetRecord(texture)->texture == nullptr) {
        if (texture >= 0)
            Texture_Free(texture);
        if (app)
            g_ApplicationSurface.width = g_ApplicationSurface.height = 1;
        Remove(id);
        return -1;
    }
    r->texture = texture;
    r->width = width;
    r->height = height;
    if (app) {
        g_ApplicationSurface.width = width;
        g_ApplicationSurface.height = height;
    }
    return id;
}

SurfaceRecord* Surface_ReleaseTexture(int32_t id)
{
    SurfaceRecord* r = Surface_Find(id);
    if (r == nullptr)
        return nullptr;
    if (std::find(std::begin(s_targets), std::end(s_targets), id) != std::end(s_targets))
        Surface_PopTarget();
    if (r->texture >= 0)
        Texture_Free(r->texture);
    return r;
}

void Surface_Free(int32_t id, bool force)
{
    if (!force && id == g_ApplicationSurface.id)
        return;
    GR_Batch_Flush();
    if (Surface_ReleaseTexture(id) != nullptr)
        Remove(id);
}

void Surfaces_ReleaseAll()
{
    for (auto& bucket : s_buckets) {
        // Releasing may pop the stack but never adds or removes records.
        for (const auto& r : bucket)
            Surface_ReleaseTexture(r->id);
        bucket.clear();
    }
    g_ApplicationSurface.id = kSurfaceNone;
}

bool Surface_Resize(int32_t id, int width, int height)
{
    if (Surface_IsOnTargetStack(id)) {
        Error_Report("Surface in use via surface_set_target(). It can not be resized until it has been removed "
                     "from the surface stack.");
        return false;
    }
    GR_Batch_Flush();
    SurfaceRecord* r = Surface_ReleaseTexture(id);
    if (r == nullptr)
        return false;
    r->texture = -1;
    r->width = 0;
    if (id == g_ApplicationSurface.id)
        g_ApplicationSurface.width = g_ApplicationSurface.height = 1;
    return Surface_Create(width, height, id, SURFACE_RGBA8UNORM) >= 0;
}

int32_t Surface_GetTexture(int32_t id)
{
    const SurfaceRecord* r = Surface_Find(id);
    return r != nullptr ? r->texture : -1;
}

int32_t Surface_GetWidth(int32_t id)
{
    if (id == g_ApplicationSurface.id)
        return g_ApplicationSurface.width;
    const SurfaceRecord* r = Surface_Find(id);
    return r != nullptr ? r->width : -1;
}

int32_t Surface_GetHeight(int32_t id)
{
    if (id == g_ApplicationSurface.id)
        return g_ApplicationSurface.height;
    const SurfaceRecord* r = Surface_Find(id);
    return r != nullptr ? r->height : -1;
}

int32_t Surface_GetFormat(int32_t id)
{
    const SurfaceRecord* r = Surface_Find(id);
    const TextureRecord* t = r != nullptr && r->texture >= 0 ? Texture_GetRecord(r->texture) : nullptr;
    return t != nullptr && t->texture != nullptr ? t->texture->format : 0;
}

namespace {
constexpr struct {
    int32_t format;
    const char* name;
} kFormatNames[] = {
    {6, "surface_rgba8unorm"},  {9, "surface_r16float"},  {10, "surface_r32float"},
    {11, "surface_rgba4unorm"}, {12, "surface_r8unorm"},  {13, "surface_rg8unorm"},
    {14, "surface_rgba16float"}, {15, "surface_rgba32float"},
};
} // namespace

bool SurfaceFormat_IsSupported(int32_t format)
{
    return std::any_of(std::begin(kFormatNames), std::end(kFormatNames),
                       [format](const auto& f) { return f.format == format; });
}

const char* SurfaceFormat_GetName(int32_t format)
{
    for (const auto& f : kFormatNames)
        if (f.format == format)
            return f.name;
    return "surface_unknown";
}

// --- targets ------------------------------------------------------------------------------------

bool Surface_SetTargetSlot(int slot, int32_t id)
{
    if (slot < 0 || slot > 3)
        return false;
    if (id != s_targets[slot]) {
        if (GR_Device == nullptr)
            return false;
        GR_Batch_Flush();
    }
    const SurfaceRecord* r = Surface_Find(id);
    if (r == nullptr) {
        Error_Report("Trying to set a surface target that does not exist.");
        return false;
    }
    GRTexture* texture = DeviceTexture(r);
    if (texture == nullptr)
        return false;
    if (s_depth == kSurfaceStackLimit) {
        Error_Report("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (slot != 0) {
        if (id == s_targets[slot])
            return true;
        s_targets[slot] = id;
        return GR_SetRenderTarget(slot, texture);
    }
    StackEntry& e = s_stack[s_depth++];
    e.viewport = Graphics_GetScissor();
    SaveView(&e.view);
    e.cullingOff = g_DrawCullingOff;
    std::copy(std::begin(s_targets), std::end(s_targets), e.targets);
    if (id == s_targets[0])
        return true;
    if (!GR_PushTargetStack()) {
        Error_Report("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (!GR_SetRenderTarget(0, texture))
        return false;
    Graphics_SetScissor(0, 0, r->width, r->height);
    const float w = float(r->width), h = float(r->height);
    if (CamerasInUse())
        g_SurfaceViewHooks.applyDefaultViewArea(0, 0, w, h, 0);
    else
        Graphics_SetViewArea(0, 0, w, h, 0);
    s_targets[0] = id;
    return true;
}

bool Surface_PopTarget()
{
    if (s_depth == 0) {
        Error_Report("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    const StackEntry& e = s_stack[s_depth - 1];
    const bool changed = !std::equal(std::begin(s_targets), std::end(s_targets), e.targets);
    if (changed) {
        if (GR_Device == nullptr)
            return false;
        GR_Batch_Flush();
        if (!GR_PopTargetStack())
            return false;
    }
    --s_depth;
    std::copy(std::begin(e.targets), std::end(e.targets), s_targets);
    g_DrawCullingOff = e.cullingOff;
    if (s_depth == 0 && g_SurfaceViewHooks.guiDrawing != nullptr && g_SurfaceViewHooks.guiDrawing()) {
        if (g_SurfaceViewHooks.setFullWindowView != nullptr)
            g_SurfaceViewHooks.setFullWindowView();
        return true;
    }
    if (!changed)
        return true;
    Graphics_SetScissor(e.viewport.x, e.viewport.y, e.viewport.width, e.viewport.height);
    RestoreView(e.view);
    return true;
}

int32_t Surface_GetTarget() { return s_targets[0]; }

int32_t Surface_GetTargetExt(int slot) { return slot >= 0 && slot < 4 ? s_targets[slot] : -1; }

int32_t Surface_StackDepth() { return s_depth; }

bool Surface_IsOnTargetStack(int32_t id)
{
    const auto holds = [id](const int32_t* targets) { return std::find(targets, targets + 4, id) != targets + 4; };
    if (holds(s_targets))
        return true;
    for (int i = 0; i < s_depth; ++i)
        if (holds(s_stack[i].targets))
            return true;
    return false;
}

void SurfaceStack_ForgetCamera(int32_t camera)
{
    for (int i = 0; i < s_depth; ++i)
        if (s_stack[i].view.camera == camera)
            s_stack[i].view.camera = -2;
}

// --- drawing ------------------------------------------------------------------------------------

void Surface_Draw(int32_t id, float x, float y)
{
    if (const SurfaceRecord* r = Surface_Find(id))
        Texture_DrawPlain(r->texture, x, y);
}

void Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                     float alpha)
{
    if (const SurfaceRecord* r = Surface_Find(id))
        Texture_DrawExt(r->texture, 0, 0, x, y, xScale, yScale, angle * kSurfaceDegToRad, colour, alpha);
}

void Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    const SurfaceRecord* r = Surface_Find(id);
    if (r == nullptr || !(width > 0) || !(height > 0) || r->width <= 0 || r->height <= 0)
        return;
    Texture_DrawExt(r->texture, 0, 0, x, y, width / float(r->width), height / float(r->height), 0, colour, alpha);
}

bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                      float xScale, float yScale, uint32_t colour, float alpha)
{
    const SurfaceRecord* r = Surface_Find(id);
    if (r == nullptr) {
        Error_Report("Trying to use non-existing surface.");
        return false;
    }
    Texture_DrawPart(r->texture, left, top, width, height, x, y, xScale, yScale, 0, colour, alpha);
    return true;
}

void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                         uint32_t c4, float alpha)
{
    if (const SurfaceRecord* r = Surface_Find(id))
        Texture_DrawGeneral(r->texture, left, top, width, height, x, y, xScale, yScale, angle * kSurfaceDegToRad, c1, c2,
                            c3, c4, alpha);
}

void Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileX, bool tileY,
                       float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                       float alpha)
{
    if (const SurfaceRecord* r = Surface_Find(id))
        Texture_DrawTiled(r->texture, 0, 0, x, y, xScale, yScale, tileX, tileY, areaLeft, areaTop, areaWidth,
                          areaHeight, colour, alpha);
}

// --- read-back ----------------------------------------------------------------------------------

uint8_t* Surface_ReadRect(int32_t id, int x, int y, int w, int h)
{
    const SurfaceRecord* r = Surface_Find(id);
    GRTexture* texture = DeviceTexture(r);
    // A rectangle without area has no pixels to hand out.
    if (GR_Device == nullptr || texture == nullptr || w <= 0 || h <= 0)
        return nullptr;
    GR_Batch_Flush();
    if (texture->format != SURFACE_RGBA8UNORM) {
        DebugLogConsole.Output("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                               SurfaceFormat_GetName(texture->format), "surface_rgba8unorm");
        return nullptr;
    }
    const bool outside = x < 0 || y < 0 || int64_t(x) + w > texture->width || int64_t(y) + h > texture->height;
    if (outside)
        DebugLogConsole.Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n",
                               x, y, w, h);
    // The device's read-back leaves zero where the rectangle leaves the texture.
    uint8_t* pixels = GR_Surface_ReadPixels(texture, x, y, w, h);
    if (pixels == nullptr && outside)
        pixels = static_cast<uint8_t*>(std::calloc(size_t(w) * size_t(h), 4));
    return pixels;
}

TBitmap* GR_Surface_Screenshot_Part(int32_t id, int x, int y, int w, int h)
{
    uint8_t* pixels = Surface_ReadRect(id, x, y, w, h);
    if (pixels == nullptr)
        return nullptr;
    auto* bitmap = new TBitmap;
    bitmap->SetPixelKind(BITMAP_KIND_32BIT);
    bitmap->SetWidth(w);
    bitmap->SetHeight(h);
    const size_t rowBytes = size_t(w) * 4;
    for (int row = 0; row < h; ++row) {
        uint8_t* at = nullptr;
        uint8_t* start = bitmap->LockScanLine(row, &at, nullptr);
        if (at != nullptr)
            std::memcpy(at, pixels + size_t(row) * rowBytes, rowBytes);
        bitmap->UnlockScanLine(start);
    }
    std::free(pixels);
    return bitmap;
}

void Surfaces_InstallHooks()
{
    g_BufferGraphicsHooks.surfaceInfo = BufferSurfaceInfo;
    g_BufferGraphicsHooks.surfaceRead = BufferSurfaceRead;
    g_BufferGraphicsHooks.surfaceWrite = BufferSurfaceWrite;
    g_GraphicsReleaseSurfaces = Surfaces_ReleaseAll;
}
