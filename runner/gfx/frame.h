// The runner's side of the display: frame begin and end, display start-up,
// reset and shut-down, the logical back-buffer size, the 2D view with its
// culling rectangle and frustum, viewport and scissor, default states,
// blend-mode shortcuts, texture filtering and pixel read-back and write.
#pragma once

#include <cstdint>

struct PlatformWindow;
struct GRTexture;
struct Matrix4;

struct GRViewportRect {
    int x, y, width, height;
};
struct GRViewArea {
    float x, y, width, height, angle;
};
struct GRCullRect {
    float left, top, right, bottom;
};
struct GRPlane {
    float a, b, c, d;
};

bool Start_Frame();
bool End_Frame(bool present);
void Display_BeginDraw();
void Display_EndDraw();
bool Graphics_InitDisplay(PlatformWindow* window, int width, int height, uint32_t flags);
bool Graphics_ResetDevice();
// Frees every surface (the surfaces fill it): a display reset and the
// shut-down leave none behind; scripts create them again.
extern void (*g_GraphicsReleaseSurfaces)();
void Graphics_ApplyWindowSize();
void Graphics_Shutdown();
void Graphics_ResizeBackbuffer(int width, int height);
void Graphics_GetDisplaySize(int* width, int* height);

void Graphics_SetViewArea(float x, float y, float width, float height, float angle);
void View_SetVisibleArea(float x, float y, float width, float height, float angle);
// The 2D view and projection for a rectangle (shared with Draw_SetViewArea).
void Graphics_BuildView2D(float x, float y, float width, float height, float angle, Matrix4& view,
                          Matrix4& projection);
const GRViewArea& Graphics_GetViewArea();
const GRCullRect& Graphics_GetCullRect();
const GRPlane* GR_GetFrustumPlanes(); // six planes: left, right, top, bottom, near, far
void GR_MarkFrustumStale();

void Graphics_SetScissor(int x, int y, int width, int height);
void GR_SetViewport(int x, int y, int width, int height);
const GRViewportRect& Graphics_GetViewport();
const GRViewportRect& Graphics_GetScissor();

void Graphics_SetDefaultStates();
void Graphics_SetBlendMode(int mode);
void Graphics_SetTextureFilterAll(bool linear);
bool Graphics_GetTextureFilter();
// The loader's render-state, cursor and filter steps and the anti-aliasing
// query, filled at start-up.
void Graphics_InstallHooks();

// Read-back: a new buffer of width x height pixels (free with std::free),
// rows top first, zero outside the texture; null when nothing is readable.
uint8_t* GR_Surface_ReadPixels(GRTexture* texture, int x, int y, int width, int height);
uint8_t* GR_Surface_ReadPixelsRect(GRTexture* texture, int x, int y, int width, int height);
uint8_t* GR_ReadBackBuffer(int x, int y, int* width, int* height, int* format);
// The colour of one back-buffer pixel; false (and 0) when it cannot be read.
// (The pixel decoding of other surface formats comes with the surfaces.)
bool Graphics_GetPixel(int x, int y, uint32_t* out);
void GR_Surface_WritePixels(const void* pixels, GRTexture* texture, int x, int y, int width, int height);
void GR_Surface_CopyPart(GRTexture* dest, int dx, int dy, GRTexture* src, int sx, int sy, int width, int height);
bool GR_FormatSupported(int format);

bool Graphics_FrameOpen();
bool Graphics_FramePresented();
// Counted since the debug overlay's frame start: sampler texture binds and vertex batches submitted.
struct GRFrameCounters {
    int32_t textureBinds = 0;
    int32_t batches = 0;
};
const GRFrameCounters& Graphics_FrameCounters();
void Graphics_ResetFrameCounters();
void Graphics_CountTextureBind();
void Graphics_CountBatch();
void Graphics_MarkPresented();
int64_t Graphics_GetPresentCost();
GRTexture* Graphics_GetFallbackTexture();
