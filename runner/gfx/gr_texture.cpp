#include "gfx/gr_texture.h"

#include "core/window.h"
#include "gfx/batch.h"
#include "gfx/display.h"
#include "gfx/image_codec.h"
#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "value/console.h"
#include "value/error.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

GRTexture* s_list = nullptr;
GRTexture* s_white = nullptr;
GRTexture* s_backBuffer = nullptr;
GRTexture* s_bound[kSamplerCount] = {};
int s_maxSide = 16384;
uint64_t s_bindCount = 0;

struct TargetLevel {
    GRTexture* colour[4];
    GRTexture* depth;
};
constexpr int kTopLevel = 8;
TargetLevel s_targets[kTopLevel + 1] = {};
int s_level = 0;

// Sides of 16,385 or more are beyond every device.
constexpr int kLargestSide = 16384;

bool IsColourTarget(const GRTexture* t)
{
    for (const TargetLevel& level : s_targets)
        for (GRTexture* c : level.colour)
            if (c == t) return true;
    return false;
}

// Takes the texture out of every slot of every stack level.
void ForgetTarget(const GRTexture* t)
{
    for (TargetLevel& level : s_targets) {
        for (GRTexture*& c : level.colour)
            if (c == t) c = nullptr;
        if (level.depth == t) level.depth = nullptr;
    }
}

bool IsRenderTarget(const GRTexture* t) { return (t->flags & GRTexFlag_RenderTarget) != 0; }

bool Stale(const GRTexture* t) { return !t->device || t->generation != GR_DeviceGeneration; }

int MipStateOf(int stage)
{
    return int(g_RenderStateManager.GetSamplerState(stage, SS_MipEnable));
}

uint32_t ReadTag(const uint8_t* d, uint32_t length)
{
    if (length < 4) return 0;
    return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
}

constexpr uint32_t Tag(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// The image kinds that encoded data can hold, by leading bytes.
enum ImageKind { Kind_None, Kind_Raw, Kind_GIF, Kind_PNG, Kind_QOI, Kind_JPEG };

ImageKind KindOf(const uint8_t* d, uint32_t length)
{
    const uint32_t tag = ReadTag(d, length);
    if (tag == Tag("RAW ")) return Kind_Raw;
    if (tag == Tag("GIF8")) return Kind_GIF;
    if (tag == Tag("\x89PNG")) return Kind_PNG;
    if (tag == Tag("fioq") || tag == Tag("2zoq")) return Kind_QOI;
    if (length >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Kind_JPEG;
    return Kind_None;
}

constexpr uint32_t kRawHeader = 16;

// The pixels of a "RAW " block: null when its header claims more than it holds.
const uint8_t* RawPixels(const GRTexture* t, int* width, int* height)
{
    int32_t w, h;
    std::memcpy(&w, t->pending + 4, 4);
    std::memcpy(&h, t->pending + 8, 4);
    const uint64_t bytes = uint64_t(w < 0 ? 0 : w) * uint64_t(h < 0 ? 0 : h) * GR_FormatBytes(t->format);
    if (w <= 0 || h <= 0 || bytes > t->pendingLength - kRawHeader) return nullptr;
    *width = w;
    *height = h;
    return t->pending + kRawHeader;
}

// Decodes pending data: the pixels (null on failure) and whether they are
// the PNG reader's shared block, a block of the codecs, or inside the data.
enum PixelOwner { Owner_None, Owner_PNG, Owner_Image };
const uint8_t* DecodePending(GRTexture* t, int* width, int* height, PixelOwner* owner)
{
    *owner = Owner_None;
    const uint8_t* d = t->pending;
    const size_t n = t->pendingLength;
    uint8_t* out = nullptr;
    switch (KindOf(d, t->pendingLength)) {
    case Kind_Raw: return RawPixels(t, width, height);
    case Kind_PNG:
        *owner = Owner_PNG;
        return ReadPNG_ToRGBA(d, n, width, height, (t->flags & GRTexFlag_NotScalable) == 0);
    case Kind_QOI: out = ReadQOI_ToRGBA(d, n, width, height); break;
    case Kind_GIF: out = ReadGIF_ToRGBA(d, n, width, height, true); break;
    case Kind_JPEG: out = ReadJPEG_ToRGBA(d, n, width, height); break;
    case Kind_None: break;
    }
    *owner = Owner_Image;
    return out;
}

void ReleasePixels(const uint8_t* p, PixelOwner owner)
{
    if (owner == Owner_PNG) ReadPNG_Free();
    else if (owner == Owner_Image && p) Image_Free(const_cast<uint8_t*>(p));
}

// One mip level from the one above it: 2 x 2 averages, or pairs along the
// side that is already one pixel.
void BuildLevel(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh)
{
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            for (int c = 0; c < 4; ++c) {
                uint8_t* o = dst + (size_t(y) * dw + x) * 4 + c;
                if (sw == 1 || sh == 1) {
                    const size_t a = sw == 1 ? size_t(2 * y) * sw : size_t(2 * x);
                    const size_t b = sw == 1 ? size_t(2 * y + 1) * sw : size_t(2 * x + 1);
                    *o = uint8_t((src[a * 4 + c] + src[b * 4 + c]) >> 1);
                } else {
                    const size_t r0 = size_t(2 * y) * sw, r1 = size_t(2 * y + 1) * sw;
                    *o = uint8_t((src[(r0 + 2 * x) * 4 + c] + src[(r0 + 2 * x + 1) * 4 + c] +
                                  src[(r1 + 2 * x) * 4 + c] + src[(r1 + 2 * x + 1) * 4 + c]) >> 2);
                }
            }
}

void UploadMips(GRTexture* t, const uint8_t* base, int w, int h, int levels)
{
    const int w1 = std::max(w / 2, 1), h1 = std::max(h / 2, 1);
    uint8_t* buffers[2] = {static_cast<uint8_t*>(std::malloc(size_t(w1) * h1 * 4)),
                           static_cast<uint8_t*>(std::malloc(size_t(w1) * h1 * 4))};
    const uint8_t* src = base;
    for (int level = 1; level < levels && buffers[0] && buffers[1]; ++level) {
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        uint8_t* dst = buffers[level & 1];
        BuildLevel(src, w, h, dst, nw, nh);
        GR_Device->UpdateTextureLevel(t->device, level, nw, nh, dst);
        src = dst;
        w = nw;
        h = nh;
        if (w == 1 && h == 1) break;
    }
    std::free(buffers[0]);
    std::free(buffers[1]);
    t->state |= GRTexState_MipsBuilt;
}

void ReleaseDevice(GRTexture* t)
{
    GR_Batch_ForgetTexels(t);
    if (t->device && t->generation == GR_DeviceGeneration && GR_Device) GR_Device->ReleaseTexture(t->device);
    t->device = 0;
    t->state = 0;
    t->levels = 0;
}

GRTexture* Link(GRTexture* t)
{
    t->next = s_list;
    s_list = t;
    return t;
}

void FillSize(GRTextureSize* size, const GRTexture* t, int bits)
{
    if (size) *size = {t->width, t->height, bits, t->format};
}

} // namespace

int GR_FormatBytes(int32_t format)
{
    static const int8_t kBytes[16] = {1, 1, 1, 1, 1, 1, 4, 1, 1, 2, 4, 2, 1, 2, 8, 16};
    return format >= 0 && format < 16 ? kBytes[format] : 1;
}

// --- creation ----------------------------------------------------------------

GRTexture* GR_Texture_Create(int width, int height, int mipCount, uint32_t creationFlags, int32_t format)
{
    auto* t = new GRTexture;
    t->format = format;
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (creationFlags & GRTexCreate_Keep) t->flags |= GRTexFlag_Keep;
    if (creationFlags & GRTexCreate_MipCount) t->flags |= GRTexFlag_MipCount;
    if (creationFlags & GRTexCreate_RenderTarget) {
        t->flags |= GRTexFlag_RenderTarget;
        if (creationFlags & GRTexCreate_Depth) t->flags |= GRTexFlag_Depth;
    } else {
        width = std::min(width, s_maxSide);
        height = std::min(height, s_maxSide);
        t->mipCount = mipCount;
        if (width && height)
            t->pixels = static_cast<uint8_t*>(std::calloc(size_t(width) * height, size_t(GR_FormatBytes(format))));
    }
    t->width = width;
    t->height = height;
    return Link(t);
}

GRTexture* GR_Texture_CreateFromPixels(const void* pixels, uint32_t length, int width, int height,
                                       GRTextureSize* size, int32_t format)
{
    GRTexture* t = GR_Texture_Create(width, height, 0, 0, format);
    Graphics_CopySurface(t, width, height, pixels, length, format);
    FillSize(size, t, GR_FormatBytes(format) * 8);
    return t;
}

GRTexture* GR_Texture_CreateFromData(const void* data, uint32_t length, GRTextureSize* size, int32_t,
                                     bool scalable, GRDataHold hold)
{
    const auto* d = static_cast<const uint8_t*>(data);
    const ImageKind kind = d ? KindOf(d, length) : Kind_None;
    if (kind == Kind_None || (kind == Kind_Raw && length < kRawHeader)) {
        if (hold == GRData_Adopt) std::free(const_cast<uint8_t*>(d));
        return nullptr;
    }
    auto* t = new GRTexture;
    if (hold == GRData_Copy) {
        auto* copy = static_cast<uint8_t*>(std::malloc(length));
        if (!copy) {
            delete t;
            return nullptr;
        }
        std::memcpy(copy, d, length);
        d = copy;
    }
    t->pending = d;
    t->pendingLength = length;
    t->pendingOwned = hold != GRData_Borrow;
    if (kind == Kind_Raw) {
        int32_t w, h, flag;
        std::memcpy(&w, d + 4, 4);
        std::memcpy(&h, d + 8, 4);
        std::memcpy(&flag, d + 12, 4);
        t->width = w;
        t->height = h;
        t->format = flag == 1 ? GRTexFmt_RGBA4 : GRTexFmt_RGBA8;
        FillSize(size, t, GR_FormatBytes(t->format) * 8);
        return Link(t);
    }
    t->width = t->height = 1;
    t->format = 0;
    if (!scalable) t->flags |= GRTexFlag_NotScalable;
    int w = 0, h = 0;
    bool ok = false;
    switch (kind) {
    case Kind_GIF: ok = ReadGIF_GetSize(d, length, &w, &h); break;
    case Kind_PNG: ok = ReadPNG_GetSize(d, length, &w, &h); break;
    case Kind_QOI: ok = ReadQOI_GetSize(d, length, &w, &h); break;
    case Kind_JPEG: ok = ReadJPEG_GetSize(d, length, &w, &h); break;
    default: break;
    }
    if (ok) {
        t->width = w;
        t->height = h;
        t->format = GRTexFmt_RGBA8;
    } else {
        DebugLogConsole.Output("an error occured\n");
    }
    FillSize(size, t, t->format == GRTexFmt_RGBA8 ? 32 : 16);
    return Link(t);
}

bool Graphics_CopySurface(GRTexture* t, int w, int h, const void* pixels, uint32_t length, int32_t format)
{
    if (!t || !t->width || !t->height || w <= 0 || h <= 0) return true;
    if (format != t->format) {
        DebugLogConsole.Output(
            "Graphics::CopySurface - source buffer does not match format of destination texture\n");
        return false;
    }
    const size_t b = size_t(GR_FormatBytes(format));
    const int rows = std::min(t->height, h), cols = std::min(t->width, w);
    if (uint64_t(length) < uint64_t(b) * rows * w) {
        DebugLogConsole.Output(
            "Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
        return false;
    }
    if (!t->pixels) return false; // a render target has no CPU copy to fill
    const auto* src = static_cast<const uint8_t*>(pixels);
    const size_t pitch = size_t(t->width) * b, srcPitch = size_t(w) * b;
    for (int y = 0; y < rows; ++y) {
        uint8_t* row = t->pixels + y * pitch;
        std::memcpy(row, src + y * srcPitch, cols * b);
        // Repeat the edge so that filtering at it reads no stray texels.
        if (w < t->width) std::memcpy(row + w * b, row + (w - 1) * b, b);
    }
    if (h < t->height) {
        std::memcpy(t->pixels + h * pitch, t->pixels + (h - 1) * pitch, cols * b);
        if (w < t->width) std::memcpy(t->pixels + h * pitch + w * b, t->pixels + (h - 1) * pitch + (w - 1) * b, b);
    }
    if (t->device && !Stale(t)) GR_Device->UpdateTexture(t->device, 0, 0, t->width, t->height, t->pixels);
    return true;
}

// --- device objects ------------------------------------------------------------

void SetupD3DTexture(GRTexture* t, int mipState, const void* given, int gw, int gh)
{
    if (!GR_Device || !t) return;
    const uint8_t* source = t->pixels;
    int w = t->width, h = t->height;
    PixelOwner owner = Owner_None;
    if (t->pending) {
        if (given) {
            source = static_cast<const uint8_t*>(given);
            w = gw;
            h = gh;
        } else {
            source = DecodePending(t, &w, &h, &owner);
            if (!source) return; // undecodable: stays without device objects
        }
        if (t->format == 0) t->format = GRTexFmt_RGBA8;
    }
    if (w > kLargestSide || h > kLargestSide) {
        char text[192];
        std::snprintf(text, sizeof text,
                      "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the "
                      "maximum allowable dimension (%d)\n",
                      t->width, t->height, kLargestSide);
        ShowMessageBox(text);
        ReleasePixels(source, owner);
        return;
    }
    if (w <= 0 || h <= 0) return;
    if (t->pending) {
        t->width = w; // a decoded page may be smaller than its size query said (the global scale)
        t->height = h;
    }
    const bool target = IsRenderTarget(t);
    const bool mipsAllowed = t->format == GRTexFmt_RGBA8 && !target;
    int levels = 1;
    if (mipsAllowed && (mipState == 1 || (mipState == 2 && (t->flags & GRTexFlag_MipCount)))) {
        for (int side = std::max(w, h); side > 1; side >>= 1) ++levels;
        if (t->mipCount >= 1 && levels > t->mipCount + 1) levels = t->mipCount + 1;
    }
    uint32_t flags = uint32_t(levels) << GRTex_LevelShift;
    uint32_t state = mipsAllowed ? uint32_t(GRTexState_MipsAllowed) : 0u;
    if (target) {
        flags |= GRTex_RenderTarget;
        if (t->flags & GRTexFlag_Depth) flags |= GRTex_Depth;
        const int samples = g_Display.aaLevel;
        if (samples >= 1 && samples <= GR_Device->MaxSamples()) {
            flags |= uint32_t(samples) << GRTex_SampleShift;
            state |= GRTexState_Multisampled;
        }
    }
    GRHandle handle = 0;
    GR_Batch_ForgetTexels(t);
    const int32_t r = GR_Device->CreateTexture(w, h, t->format, flags, source, &handle);
    GR_CheckHResult(r, "GR_D3D_Device->CreateTexture2D", __FILE__, __LINE__);
    if (r >= 0) {
        t->device = handle;
        t->generation = GR_DeviceGeneration;
        t->state = state;
        t->levels = levels;
        if (levels >= 2 && source) UploadMips(t, source, w, h, levels);
    }
    ReleasePixels(source, owner);
    if (r < 0) return;
    if (!(t->flags & GRTexFlag_Created)) {
        t->flags |= GRTexFlag_Created;
        Texture_LogUnpacked(t);
        Texture_RefreshGroupStatus(t->textureId);
    }
}

bool GR_Texture_Bind(GRTexture* t, bool resolve, int mipState, const void* pixels, int width, int height)
{
    if (!t) return false;
    bool remake = Stale(t);
    if (!remake && mipState != -1) {
        const bool built = (t->state & GRTexState_MipsBuilt) != 0;
        remake = (mipState == 1 && (t->state & GRTexState_MipsAllowed) && !built) ||
                 (mipState == 2 && ((t->flags & GRTexFlag_MipCount) != 0) != built) || (mipState == 0 && built);
    }
    if (remake) {
        ReleaseDevice(t);
        SetupD3DTexture(t, mipState, pixels, width, height);
    }
    if (resolve && (t->state & GRTexState_ResolveNeeded) && (t->state & GRTexState_Multisampled)) {
        GR_Device->ResolveTexture(t->device);
        // A texture still drawn into gets newer samples after this read.
        bool drawnInto = false;
        for (GRTexture* c : s_targets[s_level].colour) drawnInto |= c == t;
        if (!drawnInto) t->state &= ~GRTexState_ResolveNeeded;
    }
    return t->device != 0;
}

bool GR_Texture_Prefetch(GRTexture* t) { return GR_Texture_Bind(t, true, MipStateOf(0), nullptr, 0, 0); }

void GR_Texture_Update(GRTexture* t, const void* pixels, int width, int height)
{
    GR_Texture_Bind(t, false, MipStateOf(0), pixels, width, height);
}

bool GR_Texture_IsFetched(const GRTexture* t) { return t && !Stale(t); }

bool GR_Texture_UpdateRegion(GRTexture* t, int x, int y, int width, int height)
{
    if (!t || !t->pixels) return false;
    if (Stale(t)) return true;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = int(std::min<int64_t>(int64_t(x) + width, t->width));
    const int y1 = int(std::min<int64_t>(int64_t(y) + height, t->height));
    if (x1 <= x0 || y1 <= y0) return true;
    const size_t b = size_t(GR_FormatBytes(t->format)), rowBytes = size_t(x1 - x0) * b;
    auto* block = static_cast<uint8_t*>(std::malloc(rowBytes * size_t(y1 - y0)));
    if (!block) return false;
    for (int row = y0; row < y1; ++row)
        std::memcpy(block + (row - y0) * rowBytes, t->pixels + (size_t(row) * t->width + x0) * b, rowBytes);
    GR_Device->UpdateTexture(t->device, x0, y0, x1 - x0, y1 - y0, block);
    std::free(block);
    return true;
}

void GR_Texture_Unload(GRTexture* t)
{
    if (!t) return;
    ReleaseDevice(t);
    if (t->flags & GRTexFlag_Created) {
        t->flags &= ~GRTexFlag_Created;
        Texture_LogFlushed(t);
        Texture_RefreshGroupStatus(t->textureId);
    }
}

void GR_Texture_Flush(GRTexture* t)
{
    GR_Batch_ForgetTexture(t);
    ForgetTarget(t);
    GR_Texture_Unload(t);
}

void GR_Texture_FlushAll(bool force)
{
    for (GRTexture* t = s_list; t; t = t->next)
        if (force || !(t->flags & GRTexFlag_Keep)) GR_Texture_Flush(t);
}

void GR_Texture_Free(GRTexture* t)
{
    if (!t) return;
    g_RenderStateManager.ForgetTexture(t);
    GR_Batch_ForgetTexture(t);
    if (t != s_backBuffer && IsColourTarget(t)) {
        Error_Report("Cannot free this surface - call surface_reset_target before calling surface_free\n");
        return;
    }
    ForgetTarget(t);
    for (int stage = 0; stage < kSamplerCount; ++stage)
        if (s_bound[stage] == t) {
            g_RenderStateManager.SetSamplerTexture(stage, nullptr);
            GR_SetSamplerTexture(stage, nullptr, true);
        }
    GR_Texture_Unload(t);
    if (t->pendingOwned) std::free(const_cast<uint8_t*>(t->pending));
    std::free(t->pixels);
    for (GRTexture** p = &s_list; *p; p = &(*p)->next)
        if (*p == t) {
            *p = t->next;
            break;
        }
    delete t;
}

void GR_SetMaxTextureSize()
{
    const int32_t level = g_Display.featureLevel;
    s_maxSide = level >= 0xb000 && level <= 0xb100 ? 16384 : level == 0xa000 || level == 0xa100 ? 8192
                : level == 0x9300                                                             ? 4096
                                                                                              : 2048;
}

int GR_GetMaxTextureSize() { return s_maxSide; }
uint64_t GR_GetTextureBindCount() { return s_bindCount; }

// --- samplers ------------------------------------------------------------------

GRTexture* GR_GetBoundTexture(int stage) { return stage >= 0 && stage < kSamplerCount ? s_bound[stage] : nullptr; }

namespace {
void BindWhite(int stage)
{
    GRTexture* w = s_white;
    GR_Device->BindTexture(stage, w && GR_Texture_Bind(w, true, -1, nullptr, 0, 0) ? w->device : 0);
}
} // namespace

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
    ++s_bindCount;
    if (!texture) {
        s_bound[stage] = nullptr;
        BindWhite(stage);
        return;
    }
    if (!s_bound[stage]) StateManager::dirty |= SM_Sampler0 << stage;
    s_bound[stage] = texture;
    if (GR_Texture_Bind(texture, true, MipStateOf(stage), nullptr, 0, 0)) {
        GR_Device->BindTexture(stage, texture->device);
    } else {
        BindWhite(stage);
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
        if (GR_Device) BindWhite(stage);
    }
}

// --- built-in textures -----------------------------------------------------------

GRTexture* GR_GetWhiteTexture() { return s_white; }
GRTexture* GR_GetBackBufferTexture() { return s_backBuffer; }

void GR_CreateWhiteTexture()
{
    GR_SetMaxTextureSize();
    uint8_t pixels[16 * 16 * 4];
    std::memset(pixels, 0xFF, sizeof pixels);
    s_white = GR_Texture_CreateFromPixels(pixels, 16, 16);
    s_white->flags |= GRTexFlag_Keep;
    GR_Texture_Bind(s_white, false, -1, nullptr, 0, 0);
}

void GR_CreateBackBufferTexture()
{
    const int w = Display_GetMaxWidth(), h = Display_GetMaxHeight();
    s_backBuffer = GR_Texture_Create(std::max(w, 1), std::max(h, 1), 0,
                                     GRTexCreate_RenderTarget | GRTexCreate_Depth | GRTexCreate_Keep, GRTexFmt_RGBA8);
    GR_Texture_Bind(s_backBuffer, false, -1, nullptr, 0, 0);
}

namespace {
void FreeBuiltin(GRTexture*& t)
{
    GRTexture* old = t;
    t = nullptr; // the back-buffer texture may be freed while bound as target
    ForgetTarget(old);
    GR_Texture_Free(old);
}
} // namespace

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
    const bool wasTarget = old && s_targets[s_level].colour[0] == old;
    if (old) FreeBuiltin(s_backBuffer);
    GR_CreateBackBufferTexture();
    if (wasTarget) GR_SetRenderTarget(0, s_backBuffer);
}

// --- render targets --------------------------------------------------------------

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
    if (s_level == kTopLevel) return false;
    s_targets[s_level + 1] = s_targets[s_level];
    ++s_level;
    return true;
}

bool GR_PopTargetStack()
{
    GR_Batch_Flush();
    // The popped level forgets its targets: they are no longer bound anywhere.
    if (s_level > 0) s_targets[s_level--] = TargetLevel{};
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
        if (!t || !GR_Texture_Bind(t, false, -1, nullptr, 0, 0)) continue;
        GR_Batch_ForgetTexels(t); // drawn into from now on
        if (t->state & GRTexState_Multisampled) t->state |= GRTexState_ResolveNeeded;
        colour[i] = t->device;
        for (int stage = 0; stage < kSamplerCount; ++stage)
            if (s_bound[stage] == t) GR_SetSamplerTexture(stage, nullptr, true);
    }
    GRTexture* d = level.depth;
    const GRHandle depth =
        d && (d->flags & GRTexFlag_Depth) && GR_Texture_Bind(d, false, -1, nullptr, 0, 0) ? d->device : 0;
    GR_Device->SetRenderTargets(colour, depth);
}

GRTexture* GR_GetRenderTarget(int slot) { return slot >= 0 && slot < 4 ? s_targets[s_level].colour[slot] : nullptr; }
GRTexture* GR_GetDepthTarget() { return s_targets[s_level].depth; }
int GR_GetTargetStackLevel() { return s_level; }
