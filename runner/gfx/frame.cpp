#include "gfx/frame.h"

#include "core/game_data.h"
#include "core/instance_variables.h"
#include "gfx/batch.h"
#include "gfx/device_matrices.h"
#include "gfx/display.h"
#include "gfx/gr_device.h"
#include "gfx/gr_shader.h"
#include "gfx/gr_texture.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/vertex_buffer.h"
#include "gfx/window_geometry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct FrameState {
    int backWidth = 0, backHeight = 0;
    GRViewportRect scissor{};
    GRViewportRect viewport{};
    GRViewArea view{};
    GRCullRect cull{};
    GRPlane frustum[6] = {};
    bool frustumStale = true;
    GRTexture* fallback = nullptr;
    bool frameOpen = false;
    bool presented = false;
    int64_t presentCost = 0;
} s_frame;

// The clock of the present's cost: the display pacing's clock.
int64_t Now() { return Display_DefaultPacingHooks().now(); }

constexpr float kDegToRad = 0.017453292f;

} // namespace

GRFrameCounters s_counters;
const GRFrameCounters& Graphics_FrameCounters() { return s_counters; }
void Graphics_ResetFrameCounters() { s_counters = GRFrameCounters{}; }
void Graphics_CountTextureBind() { ++s_counters.textureBinds; }
void Graphics_CountBatch() { ++s_counters.batches; }

bool Graphics_FrameOpen() { return s_frame.frameOpen; }
bool Graphics_FramePresented() { return s_frame.presented; }
void Graphics_MarkPresented() { s_frame.presented = true; }
int64_t Graphics_GetPresentCost() { return s_frame.presentCost; }
GRTexture* Graphics_GetFallbackTexture() { return s_frame.fallback; }

// --- frames -----------------------------------------------------------------
// (Profiler markers and the debug overlay's bars join these when they exist.)

bool Start_Frame()
{
    if (!GR_Device) return false;
    Display_BeginDraw();
    return true;
}

void Display_BeginDraw()
{
    s_frame.presented = false;
    if (s_frame.frameOpen || !GR_Device) return;
    for (int stage = 0; stage < kSamplerCount; ++stage) g_RenderStateManager.SetSamplerTexture(stage, nullptr);
    GR_BindBackBuffer();
    GR_SetRenderTarget(0, GR_GetBackBufferTexture());
    s_frame.frameOpen = true;
}

bool End_Frame(bool present)
{
    if (!GR_Device) return false;
    Display_EndDraw();
    if (present) {
        int64_t start = Now();
        Display_Present();
        s_frame.presentCost = Now() - start - g_Display.lastVBlankWait;
    } else {
        Display_WaitVBlank();
        s_frame.presentCost = 0;
    }
    return true;
}

void Display_EndDraw()
{
    if (!s_frame.frameOpen) return;
    if (GR_Device) {
        GR_Batch_Flush();
        GR_Batch_NewFrame();
        s_frame.frameOpen = false;
    }
}

// --- display start-up, reset, shut-down ---------------------------------------

bool Graphics_InitDisplay(PlatformWindow* window, int width, int height, uint32_t flags)
{
    s_frame.backWidth = width < Display_GetMaxWidth() ? width : Display_GetMaxWidth();
    s_frame.backHeight = height < Display_GetMaxHeight() ? height : Display_GetMaxHeight();
    bool result = Display_Init(window, width, height, flags);
    Matrix4 identity = Matrix_Identity();
    GR_SetMatrix(MATRIX_WORLD, identity);
    // (Texture records are freed here once they exist.)
    g_RenderStateManager.InitDefaults();
    Graphics_SetDefaultStates();
    GR_Clear(0, 1.0f, 3);
    int w = g_Display.windowWidth, h = g_Display.windowHeight;
    if (GR_Device) {
        GR_Batch_Flush();
        s_frame.scissor = {0, 0, w, h};
        GR_SetViewport(0, 0, w, h);
    }
    Graphics_SetViewArea(0, 0, float(w), float(h), 0);
    if (!s_frame.fallback) {
        const uint32_t white = 0xFFFFFFFFu;
        s_frame.fallback = GR_Texture_CreateFromPixels(&white, 1, 1);
        GR_Texture_Prefetch(s_frame.fallback);
    }
    return result;
}

void (*g_GraphicsReleaseSurfaces)() = nullptr;

bool Graphics_ResetDevice()
{
    if (g_GraphicsReleaseSurfaces)
        g_GraphicsReleaseSurfaces();
    Display_Reset();
    GR_Clear(0, 1.0f, 3);
    if (RenderState_GameMajorVersion() > 1)
        g_RenderStateManager.Reset();
    else
        Graphics_SetDefaultStates();
    return true;
}

void Graphics_ApplyWindowSize() { Window_ApplyPendingSize(); }

void Graphics_Shutdown()
{
    if (s_frame.fallback) {
        GR_Texture_Free(s_frame.fallback);
        s_frame.fallback = nullptr;
    }
    if (g_GraphicsReleaseSurfaces)
        g_GraphicsReleaseSurfaces();
    VertexBuffers_ReleaseDevice();
    Display_Shutdown();
    GR_Shader_FreeAll();
    GR_Batch_Shutdown();
    s_frame.frameOpen = false;
}

void Graphics_ResizeBackbuffer(int width, int height)
{
    if (width > Display_GetMaxWidth()) width = Display_GetMaxWidth();
    if (height > Display_GetMaxHeight()) height = Display_GetMaxHeight();
    if (width == s_frame.backWidth && height == s_frame.backHeight) return;
    s_frame.backWidth = width;
    s_frame.backHeight = height;
    if (GR_Device) {
        GR_Batch_Flush();
        s_frame.scissor = {0, 0, width, height};
        GR_SetViewport(0, 0, width, height);
    }
    Graphics_SetViewArea(0, 0, float(width), float(height), 0);
}

void Graphics_GetDisplaySize(int* width, int* height)
{
    *width = s_frame.backWidth;
    *height = s_frame.backHeight;
}

// --- the 2D view --------------------------------------------------------------

void View_SetVisibleArea(float x, float y, float w, float h, float angle)
{
    GRCullRect& c = s_frame.cull;
    if (std::fabs(angle) < 0.001f) {
        c = {x - 0.999f, y - 0.999f, x + w + 0.999f, y + h + 0.999f};
        return;
    }
    float a = angle * kDegToRad;
    float s = std::fabs(std::sin(a)), co = std::fabs(std::cos(a));
    float W = co * w + s * h, H = s * w + co * h;
    c = {x + (w - W) / 2, y + (h - H) / 2, x + (w + W) / 2, y + (h + H) / 2};
}

void Graphics_BuildView2D(float x, float y, float w, float h, float angle, Matrix4& view, Matrix4& projection)
{
    float b = -angle * kDegToRad;
    float cx = x + w / 2, cy = y + h / 2;
    Matrix_BuildLookAt(view, {cx, cy, -16000.0f}, {cx, cy, 0.0f}, {std::sin(b), std::cos(b), 0.0f});
    Matrix_BuildOrtho(projection, w, -h, 1.0f, 32000.0f);
}

void Graphics_SetViewArea(float x, float y, float w, float h, float angle)
{
    s_frame.view = {x, y, w, h, angle};
    View_SetVisibleArea(x, y, w, h, angle);
    Matrix4 view, projection;
    Graphics_BuildView2D(x, y, w, h, angle, view, projection);
    GR_SetMatrices(nullptr, &view, &projection);
}

const GRViewArea& Graphics_GetViewArea() { return s_frame.view; }
const GRCullRect& Graphics_GetCullRect() { return s_frame.cull; }
void GR_MarkFrustumStale() { s_frame.frustumStale = true; }

const GRPlane* GR_GetFrustumPlanes()
{
    if (!s_frame.frustumStale) return s_frame.frustum;
    Matrix4 m;
    Matrix_Concat(m, GR_Matrix(MATRIX_VIEW), GR_Matrix(MATRIX_PROJECTION));
    auto col = [&](int k) { return GRPlane{m.at(0, k), m.at(1, k), m.at(2, k), m.at(3, k)}; };
    auto add = [](GRPlane a, GRPlane b, float sign) {
        return GRPlane{a.a + sign * b.a, a.b + sign * b.b, a.c + sign * b.c, a.d + sign * b.d};
    };
    GRPlane c0 = col(0), c1 = col(1), c2 = col(2), c3 = col(3);
    GRPlane planes[6] = {add(c3, c0, 1), add(c3, c0, -1), add(c3, c1, -1), add(c3, c1, 1), c2, add(c3, c2, -1)};
    for (int i = 0; i < 6; ++i) {
        GRPlane& p = planes[i];
        float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
        if (len > 0) p = {p.a / len, p.b / len, p.c / len, p.d / len};
        s_frame.frustum[i] = p;
    }
    s_frame.frustumStale = false;
    return s_frame.frustum;
}

// --- viewport, scissor, states ------------------------------------------------

void GR_SetViewport(int x, int y, int w, int h)
{
    s_frame.viewport = {x, y, w, h};
    if (!GR_Device) return;
    GR_Device->SetViewport(x, y, w, h);
    GR_Device->SetScissor(x, y, x + w, y + h);
}

void Graphics_SetScissor(int x, int y, int w, int h)
{
    if (!GR_Device) return;
    GR_Batch_Flush();
    s_frame.scissor = {x, y, w, h};
    GR_SetViewport(x, y, w, h);
}

const GRViewportRect& Graphics_GetViewport() { return s_frame.viewport; }
const GRViewportRect& Graphics_GetScissor() { return s_frame.scissor; }

void Graphics_SetDefaultStates()
{
    if (!GR_Device) return;
    ResetRenderState();
    g_RenderStateManager.SetState(RS_BlendEnable, 1);
    GR_SetTexture(0, nullptr);
    Graphics_SetTextureFilterAll((g_Display.flags & DisplayFlag_Interpolate) != 0);
    GR_Batch_Flush();
    g_RenderStateManager.Reset();
}

void Graphics_SetBlendMode(int mode)
{
    static const uint32_t kModes[4][2] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};
    const uint32_t* m = kModes[mode >= 1 && mode <= 3 ? mode : 0];
    g_RenderStateManager.SetState(RS_SrcBlend, m[0]);
    g_RenderStateManager.SetState(RS_SrcBlendAlpha, m[0]);
    g_RenderStateManager.SetState(RS_DestBlend, m[1]);
    g_RenderStateManager.SetState(RS_DestBlendAlpha, m[1]);
}

void Graphics_SetTextureFilterAll(bool linear)
{
    for (int s = 0; s < kSamplerCount; ++s) {
        g_RenderStateManager.SetSamplerState(s, SS_MagFilter, linear ? 1 : 0);
        g_RenderStateManager.SetSamplerState(s, SS_MinFilter, linear ? 1 : 0);
    }
}

bool Graphics_GetTextureFilter() { return g_RenderStateManager.GetSamplerState(0, SS_MagFilter) == 1; }

void Graphics_InstallHooks()
{
    GameLoadHooks& h = g_GameLoadHooks;
    h.pushRenderStates = [] { g_RenderStateManager.PushStates(); };
    h.setCursor = Window_SetCursor;
    h.setTextureFilterAll = Graphics_SetTextureFilterAll;
    // The sample counts of 2 to 16 that the device can draw with, as bits.
    g_InstanceVariableHooks.displayAA = [] {
        const int most = GR_Device != nullptr ? GR_Device->MaxSamples() : 0;
        int32_t levels = 0;
        for (int count = 2; count <= 16; count *= 2)
            if (count <= most)
                levels |= count;
        return levels;
    };
}

// --- pixels ------------------------------------------------------------------

namespace {

// The part of (x, y, w, h) inside a texture: origin and size; false when empty.
bool Clip(const GRTexture* t, int x, int y, int w, int h, int* x0, int* y0, int* rw, int* rh)
{
    *x0 = x > 0 ? x : 0;
    *y0 = y > 0 ? y : 0;
    *rw = int64_t(x) + w > t->width ? t->width - *x0 : w + (x < 0 ? x : 0);
    *rh = int64_t(y) + h > t->height ? t->height - *y0 : h + (y < 0 ? y : 0);
    return *rw > 0 && *rh > 0;
}

constexpr int kBytesPerPixel = 4; // RGBA8, the only surface format so far

} // namespace

uint8_t* GR_Surface_ReadPixels(GRTexture* t, int x, int y, int w, int h)
{
    GR_Batch_Flush();
    int x0, y0, rw, rh;
    if (!t || w <= 0 || h <= 0 || !Clip(t, x, y, w, h, &x0, &y0, &rw, &rh)) return nullptr;
    if (!GR_Texture_Prefetch(t)) return nullptr;
    auto* out = static_cast<uint8_t*>(std::calloc(size_t(w) * h, kBytesPerPixel));
    if (!out) return nullptr;
    // The readable rows land at their place in the requested rectangle.
    uint8_t* at = out + (size_t(y < 0 ? -y : 0) * w + (x < 0 ? -x : 0)) * kBytesPerPixel;
    int32_t r = GR_Device->ReadPixels(t->device, x0, y0, rw, rh, at, uint32_t(w) * kBytesPerPixel);
    GR_CheckHResult(r, "GR_D3D_Context->Map", __FILE__, __LINE__);
    if (r < 0) {
        std::free(out);
        return nullptr;
    }
    return out;
}

uint8_t* GR_Surface_ReadPixelsRect(GRTexture* t, int x, int y, int w, int h)
{
    return GR_Surface_ReadPixels(t, x, y, w, h);
}

uint8_t* GR_ReadBackBuffer(int x, int y, int* width, int* height, int* format)
{
    GR_Batch_Flush();
    // The current colour target: a surface while one is set, else the back buffer.
    GRTexture* target = GR_GetRenderTarget(0);
    if (target == nullptr)
        target = GR_GetBackBufferTexture();
    *format = target ? target->format : 0;
    return target ? GR_Surface_ReadPixels(target, x, y, *width, *height) : nullptr;
}

bool Graphics_GetPixel(int x, int y, uint32_t* out)
{
    int w = 1, h = 1, format = 0;
    uint8_t* p = GR_ReadBackBuffer(x, y, &w, &h, &format);
    *out = 0;
    if (!p) return false;
    std::memcpy(out, p, 4);
    std::free(p);
    return true;
}

void GR_Surface_WritePixels(const void* pixels, GRTexture* t, int x, int y, int w, int h)
{
    GR_Batch_Flush();
    int x0, y0, rw, rh;
    if (!t || w <= 0 || h <= 0 || !Clip(t, x, y, w, h, &x0, &y0, &rw, &rh)) return;
    if (!GR_Texture_Prefetch(t)) return;
    GR_Batch_ForgetTexels(t);
    auto* src = static_cast<const uint8_t*>(pixels);
    if (x0 == x && y0 == y && rw == w && rh == h) {
        GR_Device->UpdateTexture(t->device, x, y, w, h, src);
        return;
    }
    for (int r = y0; r < y0 + rh; ++r)
        GR_Device->UpdateTexture(t->device, x0, r, rw, 1,
                                 src + (size_t(x0 - x) + size_t(r - y) * w) * kBytesPerPixel);
}

void GR_Surface_CopyPart(GRTexture* dest, int dx, int dy, GRTexture* src, int sx, int sy, int w, int h)
{
    if (!dest || !src || src->width <= 0 || src->height <= 0) return;
    GR_Batch_Flush();
    Matrix4 saved[3] = {GR_Matrix(MATRIX_WORLD), GR_Matrix(MATRIX_VIEW), GR_Matrix(MATRIX_PROJECTION)};
    Draw_SetViewArea(0, 0, float(dest->width), float(dest->height), 0);
    struct V { float u, v; uint32_t c; float x, y, z; };
    float u0 = float(sx) / src->width, u1 = float(sx + w) / src->width;
    float v0 = float(sy) / src->height, v1 = float(sy + h) / src->height;
    float x0 = float(dx), x1 = float(dx + w), y0 = float(dy), y1 = float(dy + h);
    auto* v = static_cast<V*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, src, 24, 6));
    const uint32_t white = 0xFFFFFFFFu;
    v[0] = {u0, v0, white, x0, y0, 0};
    v[1] = {u1, v0, white, x1, y0, 0};
    v[2] = {u1, v1, white, x1, y1, 0};
    v[3] = v[2];
    v[4] = {u0, v1, white, x0, y1, 0};
    v[5] = v[0];
    GR_Batch_Flush();
    GR_SetMatrices(&saved[0], &saved[1], &saved[2]);
    const GRViewportRect& vp = s_frame.viewport;
    GR_SetViewport(vp.x, vp.y, vp.width, vp.height);
}

bool GR_FormatSupported(int format)
{
    if (!g_Display.deviceReady) {
        switch (format) {
        case 6: case 9: case 10: case 12: case 13: case 14: case 15: return true;
        default: return false;
        }
    }
    // The device makes RGBA8 targets so far; the other surface formats come
    // with the device textures' formats.
    return format == GRTexFmt_RGBA8;
}
