#include "gfx/gr_texture.h"

#include "gfx/batch.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "value/console.h"

#include <cstdlib>
#include <cstring>

namespace {

GRTexture* s_list = nullptr;
GRTexture* s_white = nullptr;
GRTexture* s_backBuffer = nullptr;
GRTexture* s_bound[kSamplerCount] = {};

struct TargetLevel {
    GRTexture* colour[4];
    GRTexture* depth;
};
TargetLevel s_targets[9] = {};
int s_level = 0;

bool IsCurrentTarget(GRTexture* t)
{
    for (const TargetLevel& level : s_targets)
        for (GRTexture* c : level.colour)
            if (c == t) return true;
    return false;
}

} // namespace

GRTexture* GR_Texture_Create(int width, int height, uint32_t creationFlags, int32_t format)
{
    auto* t = new GRTexture;
    t->format = format;
    t->width = width > 0 ? width : 0;
    t->height = height > 0 ? height : 0;
    t->flags = creationFlags;
    if (!(creationFlags & GRTexCreate_RenderTarget) && t->width && t->height)
        t->pixels = static_cast<uint8_t*>(std::calloc(size_t(t->width) * t->height, 4));
    t->next = s_list;
    s_list = t;
    return t;
}

GRTexture* GR_Texture_CreateFromPixels(const void* rgba, int width, int height)
{
    GRTexture* t = GR_Texture_Create(width, height, 0, GRTexFmt_RGBA8);
    if (t->pixels) std::memcpy(t->pixels, rgba, size_t(width) * height * 4);
    return t;
}

bool GR_Texture_Prefetch(GRTexture* t)
{
    if (!t) return false;
    if (t->device && t->generation == GR_DeviceGeneration) return true;
    t->device = 0;
    if (!GR_Device || !t->width || !t->height) return false;
    uint32_t flags = 0;
    if (t->flags & GRTexCreate_RenderTarget) flags |= GRTex_RenderTarget;
    if (t->flags & GRTexCreate_Depth) flags |= GRTex_Depth;
    GRHandle h = 0;
    int32_t r = GR_Device->CreateTexture(t->width, t->height, t->format, flags, t->pixels, &h);
    GR_CheckHResult(r, "GR_D3D_Device->CreateTexture2D", __FILE__, __LINE__);
    if (r < 0) return false;
    t->device = h;
    t->generation = GR_DeviceGeneration;
    return true;
}

void GR_Texture_Unload(GRTexture* t)
{
    if (t->device && t->generation == GR_DeviceGeneration && GR_Device) GR_Device->ReleaseTexture(t->device);
    t->device = 0;
}

void GR_Texture_FlushAll(bool force)
{
    for (GRTexture* t = s_list; t; t = t->next) {
        if (!force && (t->flags & GRTexCreate_Keep)) continue;
        GR_Batch_ForgetTexture(t);
        GR_Texture_Unload(t);
    }
}

void GR_Texture_Free(GRTexture* t)
{
    if (!t) return;
    g_RenderStateManager.ForgetTexture(t);
    GR_Batch_ForgetTexture(t);
    if (t != s_backBuffer && IsCurrentTarget(t)) {
        // The script error proper goes through the error reporter with the
        // surfaces; this layer only refuses.
        DebugLogConsole.Output("Cannot free this surface - call surface_reset_target before calling surface_free\n");
        return;
    }
    for (TargetLevel& level : s_targets) {
        for (GRTexture*& c : level.colour)
            if (c == t) c = nullptr;
        if (level.depth == t) level.depth = nullptr;
    }
    for (int stage = 0; stage < kSamplerCount; ++stage)
        if (s_bound[stage] == t) {
            g_RenderStateManager.SetSamplerTexture(stage, nullptr);
            GR_SetSamplerTexture(stage, nullptr, true);
        }
    GR_Texture_Unload(t);
    std::free(t->pixels);
    for (GRTexture** p = &s_list; *p; p = &(*p)->next)
        if (*p == t) {
            *p = t->next;
            break;
        }
    delete t;
}

GRTexture* GR_GetBoundTexture(int stage) { return stage >= 0 && stage < kSamplerCount ? s_bound[stage] : nullptr; }

void GR_SetSamplerTexture(int stage, GRTexture* texture, bool force)
{
    if (stage < 0 || stage >= kSamplerCount) return;
    if (!force) {
        if (s_bound[stage] == texture) return;
        if (texture && s_level > 0) {
            const TargetLevel& level = s_targets[s_level];
            if (texture == level.depth) {
                DebugLogConsole.Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
                return;
            }
            for (GRTexture* c : level.colour)
                if (c == texture) {
                    DebugLogConsole.Output("Trying to set texture that is also bound as surface - bailing...\n");
                    return;
                }
        }
    }
    if (!GR_Device) return;
    if (!texture) {
        s_bound[stage] = nullptr;
        GR_Device->BindTexture(stage, GR_Texture_Prefetch(s_white) ? s_white->device : 0);
        return;
    }
    if (!s_bound[stage]) StateManager::dirty |= SM_Sampler0 << stage;
    s_bound[stage] = texture;
    if (GR_Texture_Prefetch(texture)) {
        GR_Device->BindTexture(stage, texture->device);
    } else {
        GR_Device->BindTexture(stage, GR_Texture_Prefetch(s_white) ? s_white->device : 0);
        s_bound[stage] = nullptr;
    }
}

void GR_SetTexture(int stage, GRTexture* texture)
{
    g_RenderStateManager.SetSamplerTexture(stage, texture);
    GR_SetSamplerTexture(stage, texture, false);
}

void GR_BindBackBuffer()
{
    for (int stage = 0; stage < kSamplerCount; ++stage) {
        s_bound[stage] = nullptr;
        if (GR_Device) GR_Device->BindTexture(stage, GR_Texture_Prefetch(s_white) ? s_white->device : 0);
    }
}

GRTexture* GR_GetWhiteTexture() { return s_white; }
GRTexture* GR_GetBackBufferTexture() { return s_backBuffer; }

void GR_CreateWhiteTexture()
{
    uint8_t pixels[16 * 16 * 4];
    std::memset(pixels, 0xFF, sizeof pixels);
    s_white = GR_Texture_CreateFromPixels(pixels, 16, 16);
    s_white->flags |= GRTexCreate_Keep;
    GR_Texture_Prefetch(s_white);
}

void GR_CreateBackBufferTexture()
{
    int w = Display_GetMaxWidth(), h = Display_GetMaxHeight();
    s_backBuffer = GR_Texture_Create(w > 1 ? w : 1, h > 1 ? h : 1,
                                     GRTexCreate_RenderTarget | GRTexCreate_Depth | GRTexCreate_Keep, GRTexFmt_RGBA8);
    GR_Texture_Prefetch(s_backBuffer);
}

static void FreeBuiltin(GRTexture*& t)
{
    GRTexture* old = t;
    t = nullptr; // the back-buffer texture may be freed while bound as target
    for (TargetLevel& level : s_targets) {
        for (GRTexture*& c : level.colour)
            if (c == old) c = nullptr;
        if (level.depth == old) level.depth = nullptr;
    }
    GR_Texture_Free(old);
}

void GR_FreeBuiltinTextures()
{
    if (s_white) FreeBuiltin(s_white);
    if (s_backBuffer) FreeBuiltin(s_backBuffer);
}

void GR_RecreateBuiltinTextures()
{
    GR_FreeBuiltinTextures();
    GR_CreateWhiteTexture();
    GR_CreateBackBufferTexture();
}

void GR_RecreateBackBufferTexture()
{
    GRTexture* old = s_backBuffer;
    bool wasTarget = old && s_targets[s_level].colour[0] == old;
    if (old) FreeBuiltin(s_backBuffer);
    GR_CreateBackBufferTexture();
    if (wasTarget) GR_SetRenderTarget(0, s_backBuffer);
}

bool GR_SetRenderTarget(int slot, GRTexture* texture)
{
    GR_Batch_Flush();
    if (slot < 0 || slot > 3) return false;
    s_targets[s_level].colour[slot] = texture;
    if (slot == 0) s_targets[s_level].depth = texture;
    GR_ApplyRenderTargets();
    return true;
}

bool GR_PushTargetStack()
{
    if (s_level == 8) return false;
    s_targets[s_level + 1] = s_targets[s_level];
    ++s_level;
    return true;
}

bool GR_PopTargetStack()
{
    GR_Batch_Flush();
    if (s_level > 0) --s_level;
    GR_ApplyRenderTargets();
    return true;
}

void GR_ApplyRenderTargets()
{
    if (!GR_Device) return;
    TargetLevel& level = s_targets[s_level];
    GRHandle colour[4] = {};
    for (int i = 0; i < 4; ++i) {
        GRTexture* t = level.colour[i];
        if (!t || !GR_Texture_Prefetch(t)) continue;
        colour[i] = t->device;
        for (int stage = 0; stage < kSamplerCount; ++stage)
            if (s_bound[stage] == t) GR_SetSamplerTexture(stage, nullptr, true);
    }
    GRHandle depth = level.depth && (level.depth->flags & GRTexCreate_Depth) && GR_Texture_Prefetch(level.depth)
                         ? level.depth->device
                         : 0;
    GR_Device->SetRenderTargets(colour, depth);
}

GRTexture* GR_GetRenderTarget(int slot) { return slot >= 0 && slot < 4 ? s_targets[s_level].colour[slot] : nullptr; }
GRTexture* GR_GetDepthTarget() { return s_targets[s_level].depth; }
