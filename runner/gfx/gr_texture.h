// Device textures, render targets and sampler binding: the least form the
// device, the state manager and the batch need (RGBA8 only, no encoded
// data, no mipmaps, no multisampling, no texture-page records). The device
// textures' own work completes it behind the same names.
#pragma once

#include "gfx/gr_device.h"

#include <cstdint>

enum : uint32_t {
    GRTexCreate_RenderTarget = 2,
    GRTexCreate_Depth = 4,
    GRTexCreate_Keep = 0x40, // kept by a flush of all textures
};

struct GRTexture {
    int32_t format = GRTexFmt_RGBA8;
    int32_t width = 0, height = 0;
    uint32_t flags = 0;        // creation flags
    GRHandle device = 0;       // device texture, 0 while not made
    uint32_t generation = 0;   // device generation it was made in
    uint8_t* pixels = nullptr; // CPU copy (not for render targets)
    GRTexture* next = nullptr;
};

GRTexture* GR_Texture_Create(int width, int height, uint32_t creationFlags, int32_t format);
// A texture holding a copy of width x height RGBA8 pixels (rows top first).
GRTexture* GR_Texture_CreateFromPixels(const void* rgba, int width, int height);
void GR_Texture_Free(GRTexture* texture);
// Makes sure the device texture exists (made from the CPU copy); false when
// it cannot be made.
bool GR_Texture_Prefetch(GRTexture* texture);
void GR_Texture_Unload(GRTexture* texture);
void GR_Texture_FlushAll(bool force);

void GR_SetSamplerTexture(int stage, GRTexture* texture, bool force);
void GR_SetTexture(int stage, GRTexture* texture);
GRTexture* GR_GetBoundTexture(int stage); // null: the white texture
void GR_BindBackBuffer();

GRTexture* GR_GetWhiteTexture();
GRTexture* GR_GetBackBufferTexture();
void GR_CreateWhiteTexture();
void GR_CreateBackBufferTexture();
void GR_FreeBuiltinTextures();
void GR_RecreateBuiltinTextures();
void GR_RecreateBackBufferTexture();

// The render-target stack: nine levels of four colour slots and a depth slot.
bool GR_SetRenderTarget(int slot, GRTexture* texture);
bool GR_PushTargetStack();
bool GR_PopTargetStack();
void GR_ApplyRenderTargets();
GRTexture* GR_GetRenderTarget(int slot);
GRTexture* GR_GetDepthTarget();
